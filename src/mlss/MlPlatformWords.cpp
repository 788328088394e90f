/*
 * Converts between the block's raw bytes and four signed 32-bit words. Reading and writing go
 * through the same index constants, so a written set reads back unchanged.
 */
#include "mlss/MlPlatformWords.h"

#include "entry/Adapter.h"

#include <cstring>

namespace VANTO {

namespace {

constexpr std::size_t kProductFamilyWord = 0;
constexpr std::size_t kCoreFamilyWord = 2;
constexpr std::size_t kRenderCoreFamilyWord = 3;
constexpr std::size_t kGpuTierWord = 7;

// The index counts words, not bytes: word 7 covers bytes 28 to 31, and 11 is the last index that
// fits the 48 bytes. The copy avoids reading a byte array through a misaligned integer pointer.
std::int32_t WordAt(const MlKernelLibraryBlock& block, std::size_t index)
{
    std::int32_t value;
    std::memcpy(&value, block.platformBlock.data() + index * 4, sizeof value);
    return value;
}

void SetWordAt(MlKernelLibraryBlock& block, std::size_t index, std::int32_t value)
{
    std::memcpy(block.platformBlock.data() + index * 4, &value, sizeof value);
}

}  // namespace

MlPlatformWords ReadMlPlatformWords(const MlKernelLibraryBlock& block)
{
    return {WordAt(block, kProductFamilyWord), WordAt(block, kCoreFamilyWord), WordAt(block, kRenderCoreFamilyWord),
            WordAt(block, kGpuTierWord)};
}

MlPlatformWords MlPlatformWordsOf(const Adapter& adapter) { return ReadMlPlatformWords(adapter.MlBlock()); }

void WriteMlPlatformWords(MlKernelLibraryBlock& block, const MlPlatformWords& words)
{
    SetWordAt(block, kProductFamilyWord, words.productFamily);
    SetWordAt(block, kCoreFamilyWord, words.coreFamily);
    SetWordAt(block, kRenderCoreFamilyWord, words.renderCoreFamily);
    SetWordAt(block, kGpuTierWord, words.gpuTier);
}

}  // namespace VANTO
