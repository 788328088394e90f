#include "mlss/KelpKernels.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/CompilerFrontEnd.h"
#include "pipeline/ComputeProgramRecord.h"

#include <cstring>

namespace VANTO {

namespace {

struct KelpTarget {
    std::uint32_t first;
    std::uint32_t last;
    std::string_view option;
};

constexpr KelpTarget kKelpTargets[] = {
    {18, 20, " -mcpu=PLW "},   {22, 24, " -mcpu=PLW "},     {27, 27, " -mcpu=PLDLP "},   {29, 31, " -mcpu=PLDLP "},
    {33, 38, " -mcpu=PLXLP "}, {1210, 1210, " -mcpu=PLXLP "},
};

namespace token {
constexpr std::uint32_t kDataParameter = 17;
constexpr std::uint32_t kThreadPayload = 22;
constexpr std::uint32_t kStatelessBuffer = 30;
constexpr std::uint32_t kHeaderBytes = 8;
constexpr std::uint32_t kParameterTypeAt = 8;
constexpr std::uint32_t kParameterOffsetAt = 16;
constexpr std::uint32_t kInlineDataAt = 64;
}  // namespace token

namespace parameter {
constexpr std::uint32_t kLocalSize = 2;
constexpr std::uint32_t kGlobalSize = 3;
constexpr std::uint32_t kGroupCount = 4;
constexpr std::uint32_t kEnqueuedLocalSize = 28;
constexpr std::uint32_t kStatefulBuffer = 43;
}  // namespace parameter

// Bit 1 of the build flags: the kernel is built from Kelp source.
constexpr std::uint32_t kKelpBuildBit = 0x2;

std::uint32_t OneForZero(std::uint32_t value) { return value != 0 ? value : 1; }

// A word of a token, or none when the token is too short for it.
bool TokenWord(const std::uint8_t* token, std::uint32_t tokenBytes, std::uint32_t at, std::uint32_t& word)
{
    if (tokenBytes < at + 4) {
        return false;
    }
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
}

void CompileKelpKernel(Device& device, const void* source, std::uint32_t sourceSize, std::string_view options,
                       FrontEndKernelRecord& kernel, KernelArgumentLayout& layout)
{
    Adapter& adapter = device.GetAdapter();
    std::memset(&kernel, 0, sizeof kernel);
    std::memset(&layout, 0, sizeof layout);
    std::uint32_t extraOutput[3] = {};
    adapter.OclFrontEnd().CompileOpenClToSpir(source, sourceSize, options, &kernel, &layout, extraOutput,
                                              adapter.Instrumentation().Active() ? 1 : 0);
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
        if (next[kind] < 3) {
            buildState.pairs[next[kind]] = {offset, value(next[kind])};
            ++next[kind];
        }
    };
    for (std::uint32_t at = 0; kernel.patchTokenBytes - at >= token::kHeaderBytes;) {
        const std::uint8_t* entry = tokens + at;
        std::uint32_t number = 0, bytes = 0;
        std::memcpy(&number, entry, sizeof number);
        std::memcpy(&bytes, entry + 4, sizeof bytes);
        // A token shorter than its header or longer than the list ends the walk.
        if (bytes < token::kHeaderBytes || bytes > kernel.patchTokenBytes - at) {
            break;
        }
        std::uint32_t type = 0, offset = 0, inlineData = 0;
        if (number == token::kDataParameter && TokenWord(entry, bytes, token::kParameterTypeAt, type)) {
            TokenWord(entry, bytes, token::kParameterOffsetAt, offset);
            switch (type) {
            case parameter::kLocalSize:
                place(0, offset, [&](unsigned i) { return OneForZero(localSizes[i]); });
                break;
            case parameter::kGlobalSize:
                place(1, offset, [&](unsigned i) { return OneForZero(globalSizes[i]); });
                break;
            case parameter::kGroupCount:
                place(2, offset, [&](unsigned i) { return globalSizes[i] / OneForZero(localSizes[i]); });
                break;
            case parameter::kEnqueuedLocalSize:
                place(3, offset, [&](unsigned i) { return OneForZero(localSizes[i]); });
                break;
            case parameter::kStatefulBuffer:
                statefulSeen = true;
                break;
            default:
                break;
            }
        } else if (number == token::kThreadPayload && TokenWord(entry, bytes, token::kInlineDataAt, inlineData)) {
            buildState.flags = inlineData != 0 ? buildState.flags | program_flag::kInlineData
                                               : buildState.flags & ~program_flag::kInlineData;
        } else if (number == token::kStatelessBuffer) {
            statelessSeen = true;
        }
        at += bytes;
    }
    if ((buildState.flags & kKelpBuildBit) != 0 && statefulSeen) {
        buildState.sourceKind = KernelSourceKind::Kelp;
    } else if (statelessSeen) {
        buildState.sourceKind = statefulSeen ? KernelSourceKind::OpenClC : KernelSourceKind::Precompiled;
    }
}

}  // namespace VANTO
