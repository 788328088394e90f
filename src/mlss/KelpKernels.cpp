/*
 * Turns Kelp, OpenCL C or precompiled source into a kernel record, going through the shader cache
 * when the caller has an entry for it, and reads from the kernel's patch tokens where its work
 * sizes belong. The order matters: options are completed first because they are part of the cache
 * key, the look-up or compile then fills the kernel record, and the token walk needs that record's
 * token list. The walk leaves offset and value pairs, flags and a source kind in the caller's
 * build state.
 */
#include "mlss/KelpKernels.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "kernels/KernelBinaryFormat.h"
#include "metacommands/MlDebugPrint.h"
#include "mlss/MlKernelCache.h"
#include "pipeline/CompilerFrontEnd.h"
#include "pipeline/ComputeProgramRecord.h"
#include "shadercache/HashDwords64.h"

#include <cstddef>
#include <cstring>

namespace VANTO {

namespace {

// An inclusive range of product codes and the processor option it gets. Codes between the ranges,
// such as 21, match nothing.
struct KelpTarget {
    std::uint32_t first;
    std::uint32_t last;
    std::string_view option;
};

constexpr KelpTarget kKelpTargets[] = {
    {18, 20, " -mcpu=PLW "},   {22, 24, " -mcpu=PLW "},     {27, 27, " -mcpu=PLDLP "},   {29, 31, " -mcpu=PLDLP "},
    {33, 38, " -mcpu=PLXLP "}, {1210, 1210, " -mcpu=PLXLP "},
};

namespace token = kernels::patch_token;
namespace parameter = kernels::data_parameter;
constexpr std::uint32_t kTokenHeaderBytes = sizeof(kernels::PatchToken);
constexpr std::uint32_t kParameterTypeAt = offsetof(kernels::DataParameterToken, type);
constexpr std::uint32_t kParameterOffsetAt = offsetof(kernels::DataParameterToken, offset);
constexpr std::uint32_t kInlineDataAt = offsetof(kernels::ThreadPayloadToken, passesInlineData);

// Bit 1 of the build flags: the kernel is built from Kelp source.
constexpr std::uint32_t kKelpBuildBit = 0x2;

// Besides turning a size of 0 into 1, this keeps the group-count division away from a zero
// divisor.
std::uint32_t OneForZero(std::uint32_t value) { return value != 0 ? value : 1; }

// A word of a token, or none when the token is too short for it.
bool TokenWord(const std::uint8_t* token, std::uint32_t tokenBytes, std::uint32_t at, std::uint32_t& word)
{
    // A word at offset 12 needs a token of at least 16 bytes; a shorter one leaves word as the
    // caller set it.
    if (tokenBytes < at + 4) {
        return false;
    }
    // Copied rather than read through a pointer cast, as the token bytes carry no alignment
    // guarantee.
    std::memcpy(&word, token + at, sizeof word);
    return true;
}

}  // namespace

void BuildKelpOptions(std::uint32_t productCode, std::string& options)
{
    options += kKelpIncludeOptions;
    for (const KelpTarget& target : kKelpTargets) {
        if (productCode >= target.first && productCode <= target.last) {
            options += target.option;
            return;
        }
    }
    // The compile goes on without a target.
    MlDebugPrint("not supported platform for DX CrossCompiler");
}

std::uint32_t LookupKelpKernelInCache(Device& device, CompiledProgramRecord& cacheEntry, std::uint32_t sourceHashLow,
                                      std::uint32_t sourceHashHigh, std::uint32_t sourceLength,
                                      std::string_view options, KernelArgumentLayout& layout,
                                      FrontEndKernelRecord& kernel, KelpCacheExtra& extra)
{
    cacheEntry.request.kernel.info = {};
    if (!LookUpKernelCacheEntry(device, cacheEntry, sourceHashLow, sourceHashHigh, sourceLength, options.data(),
                                static_cast<std::uint32_t>(options.size()))) {
        return 0;
    }
    RestoreKernelFromEntry(cacheEntry, kernel, layout);
    // Written on a hit alone, so after a miss CompileKelpKernel still holds the zeros of its own
    // KelpCacheExtra.
    extra = {cacheEntry.request.kernel.extraValue, cacheEntry.request.kernel.extraWord};
    return 1;
}

void CompileKelpKernel(Device& device, CompiledProgramRecord* cacheEntry, const void* source, std::uint32_t sourceSize,
                       std::string_view options, FrontEndKernelRecord& kernel, KernelArgumentLayout& layout)
{
    Adapter& adapter = device.GetAdapter();
    const std::uint64_t sourceHash = HashDwords64(source, sourceSize / 4);
    const auto hashLow = static_cast<std::uint32_t>(sourceHash);
    const auto hashHigh = static_cast<std::uint32_t>(sourceHash >> 32);
    KelpCacheExtra extra;
    if (cacheEntry != nullptr) {
        cacheEntry->request.kernel.info = {};
        std::memset(cacheEntry->request.kernel.argumentLayout, 0, sizeof cacheEntry->request.kernel.argumentLayout);
        if (LookupKelpKernelInCache(device, *cacheEntry, hashLow, hashHigh, sourceSize, options, layout, kernel,
                                    extra) != 0) {
            MlDebugPrint("Using KELP Shader from cache, Build Option String= %s", std::string(options));
            return;
        }
    }
    MlDebugPrint("Build Option String for KELP shader= %s", std::string(options));
    // Zeroed without releasing anything, so the caller's records must not own buffers at this
    // point.
    std::memset(&kernel, 0, sizeof kernel);
    std::memset(&layout, 0, sizeof layout);
    std::uint32_t extraOutput[3] = {};
    adapter.OclFrontEnd().CompileOpenClToSpir(source, sourceSize, options, &kernel, &layout, extraOutput,
                                              adapter.Instrumentation().Active());
    if (cacheEntry == nullptr) {
        return;
    }
    *cacheEntry = CompiledProgramRecord{};
    // The reset above wiped the entry, so the extra values go in again; after a miss they are
    // zero. The store then uses the same hash, length and options as the look-up, which is what
    // lets a later call find the kernel.
    cacheEntry->request.kernel.extraValue = extra.value;
    cacheEntry->request.kernel.extraWord = extra.word;
    StoreKernelCacheEntry(device, *cacheEntry, kernel, layout, hashLow, hashHigh, sourceSize, options.data(),
                          static_cast<std::uint32_t>(options.size()));
}

void PatchKernelWorkSizeParameters(const FrontEndKernelRecord& kernel, const std::uint32_t (&globalSizes)[3],
                                   const std::uint32_t (&localSizes)[3], KernelProgramInfo& buildState)
{
    const auto* tokens = static_cast<const std::uint8_t*>(kernel.patchTokens);
    if (tokens == nullptr || kernel.patchTokenBytes == 0) {
        return;
    }
    // Each of the four kinds writes from the first pair on, with its own position in the size lists.
    unsigned next[4] = {};
    bool statefulSeen = false;
    bool statelessSeen = false;
    // value(i): the kind's value from the i-th sizes.
    auto place = [&](unsigned kind, std::uint32_t offset, auto value) {
        // The index picks both the pair and the axis: a kind's first token takes the x size into
        // pair 0, its third the z size into pair 2, and a fourth is ignored.
        if (next[kind] < 3) {
            buildState.pairs[next[kind]] = {offset, value(next[kind])};
            ++next[kind];
        }
    };
    // The subtraction is unsigned and cannot wrap, because the length check below keeps at within
    // patchTokenBytes. That check's lower bound also makes every pass move forward, so a token of
    // length 0 ends the walk rather than looping.
    for (std::uint32_t at = 0; kernel.patchTokenBytes - at >= kTokenHeaderBytes;) {
        const std::uint8_t* entry = tokens + at;
        std::uint32_t number = 0, bytes = 0;
        std::memcpy(&number, entry, sizeof number);
        std::memcpy(&bytes, entry + 4, sizeof bytes);
        // A token shorter than its header or longer than the list ends the walk.
        if (bytes < kTokenHeaderBytes || bytes > kernel.patchTokenBytes - at) {
            break;
        }
        std::uint32_t type = 0, offset = 0, inlineData = 0;
        if (number == token::DataParameter && TokenWord(entry, bytes, kParameterTypeAt, type)) {
            TokenWord(entry, bytes, kParameterOffsetAt, offset);
            switch (type) {
            case parameter::LocalWorkSize:
                place(0, offset, [&](unsigned i) { return OneForZero(localSizes[i]); });
                break;
            case parameter::GlobalWorkSize:
                place(1, offset, [&](unsigned i) { return OneForZero(globalSizes[i]); });
                break;
            case parameter::NumWorkGroups:
                // Rounds down: global 64 with local 16 gives 4 groups. The global size is taken as
                // it is, so 0 gives 0 groups.
                place(2, offset, [&](unsigned i) { return globalSizes[i] / OneForZero(localSizes[i]); });
                break;
            case parameter::EnqueuedLocalWorkSize:
                place(3, offset, [&](unsigned i) { return OneForZero(localSizes[i]); });
                break;
            case parameter::StatefulBuffer:
                statefulSeen = true;
                break;
            default:
                break;
            }
        } else if (number == token::ThreadPayload && TokenWord(entry, bytes, kInlineDataAt, inlineData)) {
            // The last such token decides. CompileKernelFromOptions reads the flag afterwards to
            // choose where the arguments start.
            buildState.flags = inlineData != 0 ? buildState.flags | program_flag::kInlineData
                                               : buildState.flags & ~program_flag::kInlineData;
        } else if (number == token::StatelessGlobalBuffer) {
            statelessSeen = true;
        }
        at += bytes;
    }
    // Decided after the walk because the buffer tokens may come in any order. A Kelp build with a
    // stateful buffer becomes Kelp. Otherwise stateless and stateful together mean OpenCL C,
    // stateless alone means precompiled, and with no stateless buffer the caller's kind is kept.
    if ((buildState.flags & kKelpBuildBit) != 0 && statefulSeen) {
        buildState.sourceKind = KernelSourceKind::Kelp;
    } else if (statelessSeen) {
        buildState.sourceKind = statefulSeen ? KernelSourceKind::OpenClC : KernelSourceKind::Precompiled;
    }
}

}  // namespace VANTO
