/*
 * Decides how a UAV clear writes its surface, from the view's surface state and whether clear
 * rectangles were given. BuildUavClearPlan settles whether widening and splitting may be tried,
 * ChooseWideWriteFormat picks the written element size, and BuildClearPieces cuts the element
 * count into rectangles. The order matters, because the pieces are computed from the scale,
 * bytesPerElement and elementCount that the earlier steps leave in the plan. Both helpers may
 * withdraw the flag they were called for, so useWide and split are final only when
 * BuildUavClearPlan returns.
 */
#include "blit/UavClearPlan.h"

#include "blit/BlitFieldWriters.h"

#include <algorithm>
#include <array>

namespace VANTO {

namespace {

namespace F = SurfaceFields;

// The buffer formats the wide path accepts; no other format is ever looked up.
struct WideFormatRow {
    std::uint32_t format;
    bool isSigned;
    bool isUnsigned;
    std::uint32_t componentCount;
    std::uint32_t bitsPerElement;
};

constexpr WideFormatRow kWideFormats[] = {
    {UavClearFormat::Raw, false, false, 1, 32},
    {UavClearFormat::R32Uint, false, true, 1, 32},
};

// The write formats to try, widest first, and their element sizes.
struct WriteCandidate {
    std::uint32_t format;
    std::uint32_t bytes;
};

constexpr std::array<WriteCandidate, 4> kWriteCandidates{{
    {UavClearFormat::R32G32B32A32Uint, 16},
    {UavClearFormat::R16G16B16A16Uint, 8},
    {UavClearFormat::R8G8B8A8Uint, 4},
    {UavClearFormat::R8G8Uint, 2},
}};

constexpr std::uint32_t kTypeBuffer = static_cast<std::uint32_t>(SurfaceType::Buffer);
constexpr std::uint32_t kType2D = static_cast<std::uint32_t>(SurfaceType::TwoD);

// v rounded up to a multiple of a power of two a (0 when a is 0).
std::uint64_t RoundUp(std::uint64_t v, std::uint64_t a) { return (v + a - 1) & (0 - a); }

// A buffer's pitch suits the 2D pieces when it is a multiple of 128 bytes or divides 128.
bool PitchSuitsPieces(std::uint32_t pitch)
{
    // Pitch 16 passes because 128 % 16 is 0, and 12 fails because 128 % 12 is 8. UavClearPitch
    // adds one to its field, so the divisor is not zero.
    return pitch >= 128 ? pitch % 128 == 0 : 128 % pitch == 0;
}

std::uint32_t ElementCount(const SurfaceState& view, std::uint32_t type)
{
    if (type == kType2D) {
        return GetSurfaceField(view, F::Width) + 1;
    }
    return UavClearBufferElements(view);
}

// A RAW or structured buffer is written as R32_UINT: its elements are dwords, whatever its pitch.
std::uint32_t UnwidenedElementBytes(const SurfaceState& view)
{
    return UavClearIsDwordBuffer(view) ? 4 : UavClearPitch(view);
}

}  // namespace

std::uint32_t UavClearPitch(const SurfaceState& view) { return GetSurfaceField(view, F::Pitch) + 1; }

std::uint32_t UavClearAlignment(const SurfaceState& view)
{
    // Entry 0 makes RoundUp return 0, which gives BuildClearPieces a zero threshold, so such a
    // view is not split.
    constexpr std::uint32_t kAlignments[] = {0, 4, 8, 16};
    return kAlignments[GetSurfaceField(view, F::HorizontalAlignment)];
}

bool UavClearIsDwordBuffer(const SurfaceState& view)
{
    const std::uint32_t type = GetSurfaceField(view, F::Type);
    return (type == kTypeBuffer && GetSurfaceField(view, F::Format) == UavClearFormat::Raw) ||
           type == kStructuredBufferSurfaceType;
}

std::uint32_t UavClearBufferElements(const SurfaceState& view)
{
    const std::uint32_t size = GetBufferSurfaceSize(view);
    if (GetSurfaceField(view, F::Type) == kStructuredBufferSurfaceType) {
        // The product is formed in 64 bits so that a large buffer does not wrap before the
        // division; 100 records of 16 bytes give 400 dwords.
        return static_cast<std::uint32_t>(std::uint64_t{size} * UavClearPitch(view) / 4);
    }
    return UavClearIsDwordBuffer(view) ? size / 4 : size;
}

UavClearExtent UavClearLevelExtent(const SurfaceState& view)
{
    UavClearExtent e;
    const std::uint32_t type = GetSurfaceField(view, F::Type);
    const std::uint32_t mip = GetSurfaceField(view, F::MostDetailedMip);
    if (type == kTypeBuffer || type == kStructuredBufferSurfaceType) {
        e.width = UavClearBufferElements(view);
        e.height = 1;
    } else {
        // Sizes are stored minus one. A width of 5 gives 5 >> 2 = 1 at mip 2; at mip 3 the shift
        // gives 0, which is raised to 1.
        e.width = std::max((GetSurfaceField(view, F::Width) + 1) >> mip, 1u);
        e.height = type == static_cast<std::uint32_t>(SurfaceType::OneD)
                       ? 1
                       : std::max((GetSurfaceField(view, F::Height) + 1) >> mip, 1u);
    }
    e.firstSlice = GetSurfaceField(view, F::FirstArraySlice);
    e.sliceCount = GetSurfaceField(view, F::ViewExtent) + 1;
    return e;
}

void BuildUavClearPlan(UavClearPlan& plan, const SurfaceState& view, const BlitRect* rects, std::uint32_t rectCount)
{
    // A reused plan must not keep old flags or pieces: with rectangles nothing below sets useWide
    // or split, so both stay false from this reset.
    plan = UavClearPlan{};
    plan.format = GetSurfaceField(view, F::Format);
    plan.surfaceType = GetSurfaceField(view, F::Type);
    const std::uint32_t type = plan.surfaceType;

    if (rects == nullptr || rectCount == 0) {
        plan.useWide = type == kTypeBuffer && (plan.format == UavClearFormat::Raw || plan.format == UavClearFormat::R32Uint);
        const bool aligned = (view.dw[8] & 0xFFF) == 0;
        plan.split = (type == kTypeBuffer || type == kStructuredBufferSurfaceType) &&
                     PitchSuitsPieces(UavClearPitch(view)) && aligned;
    }

    if (!plan.useWide) {
        if (plan.split) {
            // Here one written element is one view element. writeFormat and wideCount keep their
            // defaults and carry no meaning while useWide is clear.
            plan.scale = 1;
            plan.bytesPerElement = UnwidenedElementBytes(view);
            plan.elementCount = ElementCount(view, type);
            BuildClearPieces(plan, view);
        }
        return;
    }

    for (const WideFormatRow& row : kWideFormats) {
        if (row.format == plan.format) {
            plan.isSigned = row.isSigned;
            plan.isUnsigned = row.isUnsigned;
            plan.componentCount = row.componentCount;
            plan.bitsPerElement = row.bitsPerElement;
        }
    }
    plan.elementCount = ElementCount(view, type);
    ChooseWideWriteFormat(plan, view);
    if (plan.split) {
        BuildClearPieces(plan, view);
    }
}

void ChooseWideWriteFormat(UavClearPlan& plan, const SurfaceState& view)
{
    // For 32-bit elements this starts at 128 / 32 = 4. An element size of 0 gives scale 0, which
    // ends the loop at once and selects the fallback.
    plan.scale = plan.bitsPerElement != 0 ? 128 / plan.bitsPerElement : 0;
    const WriteCandidate* taken = nullptr;
    for (const WriteCandidate& candidate : kWriteCandidates) {
        if (plan.scale < 2) {
            break;
        }
        bool fits = true;
        if (plan.surfaceType == kType2D) {
            // The halved width of a 2D surface must round to the same alignment in either format.
            const std::uint64_t a = UavClearAlignment(view);
            // With alignment 4 and scale 4, a width of 64 fits (32 against 8 * 4), while 40 does
            // not (20 against 8 * 4 = 32).
            const std::uint64_t w = GetSurfaceField(view, F::Width) + 1;
            fits = RoundUp(std::max<std::uint64_t>(w / 2, 1), a) ==
                   RoundUp(std::max<std::uint64_t>(w / plan.scale / 2, 1), a) * plan.scale;
        }
        // The written elements must cover the count exactly: 1002 dwords fail at scale 4 but fit
        // at scale 2 as 501 elements of 8 bytes, and 1001 dwords fit neither.
        if (fits && plan.elementCount % plan.scale == 0) {
            plan.wideCount = plan.elementCount / plan.scale;
            plan.writeFormat = candidate.format;
            taken = &candidate;
            break;
        }
        // Halved in step with the candidates' byte sizes, so the table must keep halving from row
        // to row.
        plan.scale /= 2;
    }
    plan.useWide = taken != nullptr;
    // Scale 1 and the unwidened element size let BuildClearPieces still split the clear after
    // widening failed.
    if (!plan.useWide) {
        plan.writeFormat = plan.format;
        plan.wideCount = plan.elementCount;
        plan.scale = 1;
        plan.bytesPerElement = UnwidenedElementBytes(view);
    } else {
        plan.bytesPerElement = taken->bytes;
    }
}

// Works in view elements and divides by scale for the written width. For 600000 dwords at scale 4,
// 16 bytes and alignment 4, the threshold is 8 * 4 * 32 = 1024: the block is 4096 x 32 and takes
// 524288, the band is 584 x 32 and takes 74752, and the last row writes the remaining 960 as 240
// elements.
void BuildClearPieces(UavClearPlan& plan, const SurfaceState& view)
{
    const std::uint64_t scale = plan.scale;
    const std::uint64_t bytes = plan.bytesPerElement;
    // The smallest count worth splitting: 32 rows of one aligned 128-byte run (0 only for element
    // sizes no view has, which are not split).
    const std::uint64_t threshold = RoundUp(bytes != 0 ? 128 / bytes : 0, UavClearAlignment(view)) * scale * 32;
    std::uint64_t n = plan.elementCount;
    // The upper bound keeps n >> 14, and so the block's row count, below 16384.
    if (threshold == 0 || n < threshold || n >= 0x10000000) {
        plan.split = false;
        return;
    }
    plan.pieceCount = 0;
    // Each call lowers n by what the piece covers, so the pieces must be added in this order, each
    // sized from what is left.
    auto add = [&](std::uint64_t width, std::uint64_t height, bool tiled) {
        UavClearPiece& piece = plan.pieces[plan.pieceCount++];
        piece.width = static_cast<std::uint32_t>(width);
        piece.height = static_cast<std::uint32_t>(height);
        piece.rowBytes = static_cast<std::uint32_t>(width * bytes);
        piece.tiled = tiled;
        n -= width * height * scale;
    };
    if (n >= 0x80000) {
        // The mask rounds the rows down to a multiple of 32; the rest falls to the band and the
        // last row.
        add(16384 / scale, (n >> 14) & 0x3FFE0, true);
    }
    if (n >= threshold) {
        // Rounds n down to a multiple of the threshold, which is a power of two, and spreads it
        // over 32 rows.
        add(((n >> 5) & ((0 - threshold) >> 5)) / scale, 32, true);
    }
    if (n > 0) {
        add(n / scale, 1, false);
    }
}

}  // namespace VANTO
