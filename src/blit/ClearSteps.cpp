/*
 * Patches the packets of clear command templates and fills the small tables their draws use.
 * WriteClearPipeline copies the templates into the memory the caller reserved; the Set functions
 * then change single fields of packets already in place and mostly leave the other template bits
 * alone, so the copy has to come first. The functions work on the pointers they are given and do
 * not check the packet type. The only value kept between calls is the vertex-buffer cache policy.
 */
#include "blit/ClearSteps.h"

#include "blit/BlitKernelTable.h"
#include "blit/BlitTemplates.h"
#include "commands/PacketAddress.h"
#include "resources/LayoutClient.h"

#include <bit>
#include <cstring>

namespace VANTO {

namespace {

namespace F = SurfaceFields;

constexpr std::uint32_t kClearVertexUsage = 73;
constexpr std::uint32_t kAddressTypeBit = 1u << 24;

// Where the colour words lie in a clear-colour record, and in a surface state.
constexpr std::uint32_t kRecordColour = 16;
constexpr std::uint32_t kSurfaceColour = 48;

// What the address-type query is asked with: process-wide, zero, never written here.
alignas(8) std::uint8_t g_addressTypeBlock[8] = {};

// Dword n of the pointer run, and the low bits each keeps.
struct StatePointer {
    unsigned dword;
    std::uint32_t offset;
    std::uint32_t keptBits;
};

// Each packet is two dwords with its pointer in the second, hence the odd dword numbers. The kept
// bits are those below the pointer's alignment, 32 bytes for 0x1F and 64 for 0x3F, and each offset
// is a multiple of its alignment.
constexpr StatePointer kStatePointers[] = {
    {1, 96, 0x1F},    // scissor rectangle
    {3, 128, 0x3F},   // clip viewport
    {5, 224, 0x1F},   // colour-calc viewport
    {7, 0, 0x3F},     // blend state
    {9, 192, 0x3F},   // colour-calc state
};

}  // namespace

void SetDwordBits(std::uint32_t& word, unsigned low, unsigned width, std::uint32_t value)
{
    // The mask is built in 64 bits so that a width of 32 is a valid shift. Low 16 and width 7 give
    // 0x007F0000; value bits beyond the width are dropped instead of spilling into the next field.
    const std::uint32_t mask = static_cast<std::uint32_t>(((std::uint64_t{1} << width) - 1) << low);
    word = (word & ~mask) | ((value << low) & mask);
}

std::uint32_t ClearVertexCachePolicy(LayoutClient& client)
{
    // The initializer of a function-local static runs once, even when threads race for it, so the
    // client of later calls is not consulted. The value starts at 0 in case the query leaves it
    // unwritten.
    static const std::uint32_t policy = [&client] {
        std::uint32_t value = 0;
        client.GetCachePolicyForUsage(&value, nullptr, kClearVertexUsage);
        return value & 0x7F;
    }();
    return policy;
}

bool QueryPostSyncAddressType(LayoutClient& client)
{
    // Asked anew on each call, unlike the cache policy.
    return client.QueryAddressTypeFlag(1, 16, g_addressTypeBlock) != 0;
}

void SetPostSyncAddressType(std::uint32_t* pipeControl, bool addressType)
{
    pipeControl[1] = addressType ? pipeControl[1] | kAddressTypeBit : pipeControl[1] & ~kAddressTypeBit;
}

void SetRasterApiMode(std::uint32_t* raster, std::uint32_t rasterModeIndex)
{
    constexpr std::uint32_t kApiModes[] = {0, 0, 0, 1, 2, 2};
    // Indices 4 and 5 give mode 2, index 3 gives 1, and anything past the table gives 0. Index 5
    // thus writes 0x00800000 into the field.
    const std::uint32_t mode = rasterModeIndex < std::size(kApiModes) ? kApiModes[rasterModeIndex] : 0;
    SetDwordBits(raster[1], 22, 2, mode);
}

std::uint32_t* WriteClearPipeline(const BlitMemory& memory, const BlitTemplate& pipeline, unsigned raster,
                                  std::uint32_t rasterModeIndex, const BlitTemplate& dynamicState,
                                  const SurfaceState& view)
{
    // The two areas are reserved independently: a null answer means there is no command piece 0,
    // but the dynamic state may still have been written.
    if (memory.dynamicState.cpu != nullptr) {
        SetViewportMaxima(CopyTemplate(memory.dynamicState.cpu, dynamicState), view);
    }
    if (memory.commandPieces[0] == nullptr) {
        return nullptr;
    }
    std::uint32_t* dw = CopyTemplate(memory.commandPieces[0], pipeline);
    SetRasterApiMode(dw + raster, rasterModeIndex);
    return dw;
}

void PointAtDynamicState(std::uint32_t* pointers, std::uint64_t dynamicState)
{
    for (const StatePointer& p : kStatePointers) {
        // Only the low 32 bits of the sum are used, and low bits under the alignment are lost, so
        // the block should start on a 64-byte boundary. A block at 0x1000 puts the scissor pointer
        // at 0x1060 and the colour-calc state at 0x10C0.
        const std::uint32_t address = static_cast<std::uint32_t>(dynamicState + p.offset);
        pointers[p.dword] = (pointers[p.dword] & p.keptBits) | (address & ~p.keptBits);
    }
}

void SetViewportMaxima(std::uint32_t* dynamicState, const SurfaceState& view)
{
    // The clip viewport starts at byte 128, dword 32, so these are its dwords 13 and 15. The
    // fields hold the extent less 1: 1919 becomes 1920.0.
    dynamicState[45] = std::bit_cast<std::uint32_t>(static_cast<float>(GetSurfaceField(view, F::Width) + 1));
    dynamicState[47] = std::bit_cast<std::uint32_t>(static_cast<float>(GetSurfaceField(view, F::Height) + 1));
}

void SetMultisampleCount(std::uint32_t* multisample, const SurfaceState& view)
{
    // Sample-count codes 0 to 4 (1 to 16 samples); the others are not sample counts.
    constexpr std::uint32_t kCounts[] = {0, 1, 2, 3, 4, 0, 0, 0};
    // The field takes the base-2 logarithm of the count, so 4 samples are written as 2; codes 5 to
    // 7 become 0, a single sample.
    SetDwordBits(multisample[1], 1, 3, kCounts[GetSurfaceField(view, F::SampleCountCode)]);
}

void SetPixelShaderKernel(std::uint32_t* pixelShader, const BlitKernelRecord& kernel, std::uint64_t address)
{
    SetAddressField(pixelShader, 1, 0x3F, AddressForm::Low16, address);
    // The enables are ORed in and none is cleared, so the packet must be a fresh template copy; a
    // second call with another width would leave both bits set.
    switch (kernel.dispatchWidth) {
    case BlitDispatch::Simd32:
        pixelShader[6] |= 0x4;
        break;
    case BlitDispatch::Simd8:
        pixelShader[6] |= 0x1;
        break;
    default:
        pixelShader[6] |= 0x2;
        break;
    }
    SetDwordBits(pixelShader[7], 16, 7, kernel.grfStart);
}

void CopyKernelCode(const BlitArea& area, const BlitKernelRecord& kernel)
{
    // Does nothing when either side is null. The reserved area must hold codeSize bytes.
    if (area.cpu != nullptr && kernel.code != nullptr) {
        std::memcpy(area.cpu, kernel.code, kernel.codeSize);
    }
}

void SetVertexBuffer(std::uint32_t* vertexBuffers, std::uint64_t address, std::uint32_t bytes,
                     std::uint32_t cachePolicy)
{
    SetDwordBits(vertexBuffers[1], 16, 7, cachePolicy);
    // The address takes dwords 2 and 3, which puts the size in dword 4.
    SetAddressField(vertexBuffers, 2, 0, AddressForm::Canonical, address);
    vertexBuffers[4] = bytes;
}

void SetBindingTablePointer(std::uint32_t* bindingTablePointers, std::uint64_t tableOffset)
{
    // The field holds the offset in 32-byte units, the size of one table, and its place at bit 5
    // restores the byte offset: 0x1240 is stored as 0x92 and reads as 0x1240. Offsets of 65536 and
    // more lose their upper bits.
    SetDwordBits(bindingTablePointers[1], 5, 11, static_cast<std::uint32_t>(tableOffset) >> 5);
}

void SetDrawPredicate(std::uint32_t* primitive, std::uint32_t predicate)
{
    SetDwordBits(primitive[0], 8, 1, predicate & 1);
}

void SetDrawVertexCount(std::uint32_t* primitive, std::uint32_t vertices) { primitive[2] = vertices; }

void SetClearColorRecordStores(std::uint32_t* markerStore, std::uint32_t* recordStore, std::uint64_t record,
                               std::uint32_t surfaceDword0, const std::uint32_t (&colour)[4])
{
    // Data starts at dword 3 of each packet, after the header and the 64-bit address. The first
    // store fills bytes 0 to 7 of the record and the second bytes 8 to 31, which puts the colour
    // at byte 16, where SetClearColorCopies reads it.
    SetBatchStartAddress(markerStore, record);
    markerStore[3] = kClearColorMarker;
    markerStore[4] = 0;
    SetBatchStartAddress(recordStore, record + 8);
    recordStore[3] = surfaceDword0;
    recordStore[4] = 0;
    std::memcpy(recordStore + 5, colour, sizeof colour);
}

void SetClearColorCopies(std::uint32_t* fourCopies, std::uint64_t record, std::uint64_t surface)
{
    // One packet moves one dword; the last, c = 3, copies record byte 28 to surface byte 60. The
    // GPU reads the record when it runs the copies, so the record must be filled by then.
    for (unsigned c = 0; c < 4; ++c) {
        std::uint32_t* copy = fourCopies + c * kCopyMemMemDwords;
        SetCopyMemMemDestination(copy, surface + kSurfaceColour + 4 * c);
        SetCopyMemMemSource(copy, record + kRecordColour + 4 * c);
    }
}

void WriteBindingTable(std::byte* table, std::uint64_t surfaceStateOffset)
{
    std::uint32_t entries[kClearBindingTableBytes / 4] = {};
    // Surface states lie on 64-byte boundaries, so the low six bits of an entry are cleared. All
    // eight entries are written, which leaves nothing from earlier use of the memory.
    entries[0] = static_cast<std::uint32_t>(surfaceStateOffset) & ~0x3Fu;
    std::memcpy(table, entries, sizeof entries);
}

void WriteBindingTable(std::byte* table, std::uint64_t entry0Offset, std::uint64_t entry1Offset)
{
    std::uint32_t entries[kClearBindingTableBytes / 4] = {};
    entries[0] = static_cast<std::uint32_t>(entry0Offset) & ~0x3Fu;
    entries[1] = static_cast<std::uint32_t>(entry1Offset) & ~0x3Fu;
    std::memcpy(table, entries, sizeof entries);
}

void WriteStatisticsOn(std::byte* piece)
{
    const std::uint32_t dword = kStatisticsOn;
    // Copied as bytes, so the piece needs 4 bytes of room but no particular alignment.
    std::memcpy(piece, &dword, sizeof dword);
}

}  // namespace VANTO
