// The depth-stencil encoder: the packet and the three decisions on whether stencil writes can happen,
// which the pipeline uses to skip stencil writes the hardware would otherwise assume.
#include "pipeline/StateObjects.h"

#include "pipeline/EncodingTable.h"

namespace VANTO {

namespace {

namespace pd = platform::ddi;

constexpr std::uint32_t kHeader = 0x784E0002;

// Runtime comparison values.
constexpr std::uint32_t kNever = 1;
constexpr std::uint32_t kLess = 2;
constexpr std::uint32_t kEqual = 3;
constexpr std::uint32_t kLessEqual = 4;
constexpr std::uint32_t kGreater = 5;
constexpr std::uint32_t kNotEqual = 6;
constexpr std::uint32_t kGreaterEqual = 7;
constexpr std::uint32_t kAlways = 8;
constexpr std::uint32_t kWriteAll = 1;

// Runtime value -> hardware code; values outside a table encode as never (comparisons) or keep (ops).
constexpr std::array<std::uint32_t, 9> kComparisons = {1, 1, 2, 3, 4, 5, 6, 7, 0};
constexpr std::array<std::uint32_t, 9> kStencilOps = {0, 0, 1, 2, 3, 4, 7, 5, 6};
constexpr std::uint32_t kKeepCode = 0;
constexpr std::uint32_t kEqualCode = 3;

std::uint32_t ComparisonCode(std::uint32_t func) { return TableCode(kComparisons, func, kComparisons[kNever]); }
std::uint32_t OpCode(std::uint32_t op) { return TableCode(kStencilOps, op, kKeepCode); }

enum class Outcome { Always, Never, Open };

// What is known of a stencil test without the reference: a zero read mask compares 0 with 0.
Outcome StencilTest(std::uint32_t func, std::uint8_t readMask)
{
    if (func == kAlways) {
        return Outcome::Always;
    }
    if (func == kNever) {
        return Outcome::Never;
    }
    if (readMask == 0) {
        if (func == kLessEqual || func == kGreaterEqual || func == kEqual) {
            return Outcome::Always;
        }
        if (func == kLess || func == kGreater || func == kNotEqual) {
            return Outcome::Never;
        }
    }
    return Outcome::Open;
}

// The same with the reference 0: 0 <= x always holds and 0 > x never does.
Outcome StencilTestAtReference0(std::uint32_t func, std::uint8_t readMask)
{
    const Outcome known = StencilTest(func, readMask);
    if (known != Outcome::Open) {
        return known;
    }
    return func == kLessEqual ? Outcome::Always : func == kGreater ? Outcome::Never : Outcome::Open;
}

// The same with the reference 255: 255 >= x always holds under a full mask, 255 < x never does.
Outcome StencilTestAtReference255(std::uint32_t func, std::uint8_t readMask)
{
    const Outcome known = StencilTest(func, readMask);
    if (known != Outcome::Open) {
        return known;
    }
    if (func == kGreaterEqual && readMask == 0xFF) {
        return Outcome::Always;
    }
    return func == kLess ? Outcome::Never : Outcome::Open;
}

struct DepthOutcome {
    bool alwaysPasses;
    bool neverPasses;
};

// Whether one face can write: an operation it can reach is not keep.
bool FaceWrites(const pd::D3D12DDI_DEPTH_STENCILOP_DESC& face, Outcome stencil, DepthOutcome depth)
{
    const bool fail = OpCode(face.StencilFailOp) != kKeepCode;
    const bool depthFail = OpCode(face.StencilDepthFailOp) != kKeepCode;
    const bool pass = OpCode(face.StencilPassOp) != kKeepCode;
    switch (stencil) {
    case Outcome::Never:
        return fail;
    case Outcome::Always:
        return depth.neverPasses ? depthFail : depth.alwaysPasses ? pass : pass || depthFail;
    case Outcome::Open:
        break;
    }
    return fail || depthFail || pass;
}

template <typename Test>
bool StencilWrites(const pd::D3D12DDI_DEPTH_STENCIL_DESC& d, DepthOutcome depth, Test test)
{
    if (d.StencilEnable == 0 || d.StencilWriteMask == 0) {
        return false;
    }
    return (d.FrontEnable != 0 && FaceWrites(d.FrontFace, test(d.FrontFace.StencilFunc, d.StencilReadMask), depth)) ||
           (d.BackEnable != 0 && FaceWrites(d.BackFace, test(d.BackFace.StencilFunc, d.StencilReadMask), depth));
}

bool Settled(std::uint32_t func, std::uint8_t readMask) { return StencilTest(func, readMask) != Outcome::Open; }

std::uint32_t FaceBits(const pd::D3D12DDI_DEPTH_STENCILOP_DESC& face, unsigned funcShift, unsigned failShift,
                       unsigned depthFailShift, unsigned passShift)
{
    return ComparisonCode(face.StencilFunc) << funcShift | OpCode(face.StencilFailOp) << failShift |
           OpCode(face.StencilDepthFailOp) << depthFailShift | OpCode(face.StencilPassOp) << passShift;
}

}  // namespace

void EncodeDepthStencilState(DepthStencilState& state)
{
    const pd::D3D12DDI_DEPTH_STENCIL_DESC& d = state.description;
    const bool depthEnabled = d.DepthEnable != 0;
    const DepthOutcome depth{!depthEnabled || d.DepthFunc == kAlways, depthEnabled && d.DepthFunc == kNever};

    std::uint32_t control = 0;
    if (depthEnabled) {
        const std::uint32_t code = ComparisonCode(d.DepthFunc);
        control |= code << 5;
        if (code != 0) {
            control |= 1u << 1;
        }
        // An equal test writes back the value it found: no write.
        if (d.DepthWriteMask == kWriteAll && code != kEqualCode) {
            control |= 1;
        }
    }

    const bool stencilEnabled = d.StencilEnable != 0;
    const bool writes = StencilWrites(d, depth, StencilTest);
    std::uint32_t masks = 0;
    if (stencilEnabled) {
        control |= 0x3u << 3;
        control |= (writes ? 1u : 0u) << 2;
        if (d.FrontEnable != 0) {
            control |= FaceBits(d.FrontFace, 8, 29, 26, 23);
        }
        if (d.BackEnable != 0) {
            control |= FaceBits(d.BackFace, 20, 17, 14, 11);
        }
        const std::uint32_t read = d.StencilReadMask;
        const std::uint32_t write = d.StencilWriteMask;
        masks = read << 24 | read << 8 | write << 16 | write;
    }
    state.packet = {kHeader, control, masks, 0};

    state.stencilWritesAtReference0 = StencilWrites(d, depth, StencilTestAtReference0) ? 1 : 0;
    state.stencilWritesAtReference255 = StencilWrites(d, depth, StencilTestAtReference255) ? 1 : 0;
    const bool facesSettled = (d.FrontEnable == 0 || Settled(d.FrontFace.StencilFunc, d.StencilReadMask)) &&
                              (d.BackEnable == 0 || Settled(d.BackFace.StencilFunc, d.StencilReadMask));
    state.stencilWritesReferenceFree = !writes || depth.neverPasses || facesSettled ? 1 : 0;
}

}  // namespace VANTO
