#include "platform/siblings/ztdlmx32/StandInLayout.h"

#include "platform/siblings/ztdlmx32/LayoutStandIn.h"

#include <algorithm>
#include <cstring>

namespace platform::siblings::layout {

namespace {

using RI = VANTO::ResourceInfo;

constexpr std::uint64_t AlignUp(std::uint64_t value, std::uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

std::uint32_t BitsOf(std::uint32_t format)
{
    for (const FormatBits& row : kFormatBits) {
        if (row.format == format) {
            return row.bits;
        }
    }
    return kDefaultFormatBits;
}

constexpr std::uint32_t kBufferType = 6;

// An extent at a mip level: halved per level, at least 1.
std::uint32_t MipExtent(std::uint32_t extent, std::uint32_t mip) { return mip < 32 ? std::max(extent >> mip, 1u) : 1u; }

// Element rows of a mip level of a surface of the given height.
std::uint64_t RowsOf(std::uint32_t height, std::uint32_t mip, std::uint32_t elementHeight)
{
    return (std::uint64_t{MipExtent(height, mip)} + elementHeight - 1) / elementHeight;
}

}  // namespace

LibraryState::LibraryState(const std::uint8_t* platformRecord)
    : platform_(platformRecord), facts_(kFormatCodeCount, RI::FormatFacts{1, 1}), context_(RI::kContextSize, 0)
{
    for (const FormatElement& row : kFormatElements) {
        facts_[row.format] = {row.width, row.height};
    }
    const void* facts = facts_.data();
    const std::uint32_t count = kFormatCodeCount;
    const VANTO::LayoutCachePolicy* policy = &policy_;
    std::memcpy(&context_[RI::kCtxFormatFacts], &facts, sizeof facts);
    std::memcpy(&context_[RI::kCtxFormatCount], &count, sizeof count);
    std::memcpy(&context_[RI::kCtxCachePolicy], &policy, sizeof policy);
    context_[RI::kCtxSegment] = kCpuVisibleSegment;
}

RI::FormatFacts LibraryState::Facts(std::uint32_t format) const
{
    return format < facts_.size() ? facts_[format] : RI::FormatFacts{1, 1};
}

bool LibraryState::PlatformInterface::IsMultiPlaneFormat(std::uint32_t format) const
{
    return std::find(std::begin(kMultiPlaneFormats), std::end(kMultiPlaneFormats), format) !=
           std::end(kMultiPlaneFormats);
}

std::uint32_t LibraryState::CachePolicy::GetPolicy(const VANTO::ResourceInfo*, std::uint32_t usage) const
{
    return CacheValueFor(usage);
}

namespace {

// Checked arithmetic: a request whose size does not fit cannot be laid out.
bool Mul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }

bool AlignChecked(std::uint64_t value, std::uint64_t multiple, std::uint64_t& out)
{
    std::uint64_t padded = 0;
    if (__builtin_add_overflow(value, multiple - 1, &padded)) {
        return false;
    }
    out = padded / multiple * multiple;
    return true;
}

// The number of mip levels of an extent: floor(log2(extent)) + 1.
std::uint32_t LevelsOf(std::uint64_t extent) { return 64 - static_cast<std::uint32_t>(__builtin_clzll(extent)); }

}  // namespace

StandInLayout* StandInLayout::Create(const VANTO::LayoutRequest& request, const LibraryState& library)
{
    const bool buffer = request.resourceType == kBufferType;
    const bool texture = request.resourceType >= 1 && request.resourceType <= 3;
    if (request.width == 0 || (!buffer && !texture)) {
        return nullptr;
    }
    const std::uint32_t depth = request.resourceType == 3 ? request.depth : 1;
    if (texture && (request.height == 0 || depth == 0 || request.arraySize == 0 || request.formatCode == 0 ||
                    request.maxLod >= LevelsOf(std::max<std::uint64_t>({request.width, request.height, depth})))) {
        return nullptr;
    }

    const RI::FormatFacts facts = buffer ? RI::FormatFacts{1, 1} : library.Facts(request.formatCode);
    const std::uint32_t bits = buffer ? 8 : BitsOf(request.formatCode);
    const std::uint32_t height = buffer ? 1 : request.height;
    const std::uint32_t arraySize = std::max(request.arraySize, 1u);
    const std::uint32_t samples = std::max(request.sampleCount, 1u);
    const std::uint32_t mips = buffer ? 0 : request.maxLod;
    const bool tiled64K = (request.flags[3] & k64KTilingFlags3) != 0 || (request.flags[2] & kStandardSwizzleFlag2) != 0;
    const std::uint64_t alignment = std::max<std::uint64_t>({kLayoutGranularity, request.baseAlignment,
                                                             tiled64K && !buffer ? k64KPagesAlignment : 0});

    std::uint64_t pitch = 0;
    std::uint32_t sliceRows = 0;
    std::uint64_t size = 0;
    if (buffer) {
        pitch = request.width;
        sliceRows = 1;
        if (!AlignChecked(request.width, alignment, size)) {
            return nullptr;
        }
    } else {
        const std::uint64_t elements = (request.width - 1) / facts.elementWidth + 1;
        std::uint64_t rowBits = 0;
        if (!Mul(elements, bits, rowBits) || !AlignChecked((rowBits + 7) / 8, kPitchAlignment, pitch)) {
            return nullptr;
        }
        std::uint64_t rows = 0;
        for (std::uint32_t mip = 0; mip <= mips; ++mip) {
            rows += AlignUp(RowsOf(height, mip, facts.elementHeight), kRowAlignment);
        }
        if (rows > 0xFFFFFFFFu) {
            return nullptr;
        }
        sliceRows = static_cast<std::uint32_t>(rows);
        std::uint64_t bytes = pitch;
        for (const std::uint64_t factor : {std::uint64_t{sliceRows}, std::uint64_t{depth}, std::uint64_t{arraySize},
                                           std::uint64_t{samples}}) {
            if (!Mul(bytes, factor, bytes)) {
                return nullptr;
            }
        }
        if (!AlignChecked(bytes, alignment, size)) {
            return nullptr;
        }
    }

    // Colour compression and clear colour behind the main surface, in the auxiliary description.
    std::uint64_t compression = 0;
    std::uint64_t clearColour = 0;
    std::uint64_t auxSize = 0;
    const bool compressionInMain = !buffer && (request.flags[1] & kCompressionInMainFlag1) != 0;
    if (compressionInMain) {
        compression = AlignUp((size + kCompressionRatio - 1) / kCompressionRatio, kLayoutGranularity);
        clearColour = (request.flags[0] & kClearColourInMainFlag0) ? kClearColourBytes : 0;
        auxSize = AlignUp(compression + clearColour, kLayoutGranularity);
    }
    if (size > kLargestLayout || auxSize > kLargestLayout - size) {
        return nullptr;
    }

    auto* layout = new StandInLayout();
    std::memset(reinterpret_cast<unsigned char*>(layout) + sizeof(void*), 0, RI::kObjectSize - sizeof(void*));
    layout->elementHeight_ = facts.elementHeight;
    layout->uses64KPages_ = alignment >= k64KPagesAlignment;

    layout->Write(RI::kOffType, request.resourceType);
    layout->Write(RI::kOffFormat, request.formatCode);
    layout->Write(RI::kOffBitsPerElement, bits);
    for (unsigned word = 0; word < 4; ++word) {
        layout->Write(RI::kOffFlags + 4 * word, request.flags[word] | (word == 2 && buffer ? kLinearFlag : 0));
    }
    layout->Write(RI::kOffWidth, static_cast<std::uint32_t>(request.width));
    layout->Write(RI::kOffHeight, height);
    layout->Write(RI::kOffDepth, depth);
    layout->Write(RI::kOffHighestMip, mips);
    layout->Write(RI::kOffArraySize, arraySize);
    layout->Write(RI::kOffUsage, request.usageCode);
    layout->Write(RI::kOffSamplePattern, request.samplePattern);
    layout->Write(RI::kOffSampleCount, samples);
    layout->Write(RI::kOffBaseAlignment, static_cast<std::uint32_t>(alignment));
    layout->Write(RI::kOffHAlign, kSurfaceAlignment);
    layout->Write(RI::kOffVAlign, kSurfaceAlignment);
    layout->Write(RI::kOffSliceRows, sliceRows);
    layout->Write(RI::kOffRowPitch, pitch);
    layout->Write(RI::kOffSize, size);
    if (compressionInMain) {
        layout->Write(RI::kAuxSurface + RI::kOffType, request.resourceType);
        layout->Write(RI::kAuxSurface + RI::kOffSize, auxSize);
        layout->Write(RI::kAuxSurface + RI::kOff288, clearColour);
        layout->Write(RI::kAuxSurface + RI::kOff296, compression);
    }
    layout->Write(RI::kOffSystemMemory, request.systemMemoryAddress);
    layout->Write(RI::kOffContext, library.Context());
    layout->Write(RI::kOffPlatform, library.Platform());
    return layout;
}

StandInLayout* StandInLayout::FromImage(const void* image, const LibraryState& library)
{
    auto* layout = new StandInLayout();
    std::memcpy(reinterpret_cast<unsigned char*>(layout) + sizeof(void*),
                static_cast<const unsigned char*>(image) + sizeof(void*), RI::kObjectSize - sizeof(void*));
    // The image names the creator's library; this one serves the copy.
    layout->Write(RI::kOffContext, library.Context());
    layout->Write(RI::kOffPlatform, library.Platform());
    layout->elementHeight_ = library.Facts(layout->Format()).elementHeight;
    layout->uses64KPages_ = layout->BaseAlignment() >= k64KPagesAlignment;
    return layout;
}

void StandInLayout::MarkReserved(bool reserved)
{
    const std::uint32_t flags1 = Read<std::uint32_t>(kOffFlags + 4);
    Write(kOffFlags + 4, reserved ? flags1 | kReservedAddressFlag1 : flags1 & ~kReservedAddressFlag1);
}

std::uint32_t StandInLayout::RowsBefore(std::uint32_t mip) const
{
    const std::uint32_t height = Read<std::uint32_t>(kOffHeight);
    std::uint32_t rows = 0;
    for (std::uint32_t m = 0; m < mip && m <= Read<std::uint32_t>(kOffHighestMip); ++m) {
        rows += static_cast<std::uint32_t>(AlignUp(RowsOf(height, m, elementHeight_), kRowAlignment));
    }
    return rows;
}

void StandInLayout::GetRenderOffset(VANTO::LayoutOffsetRequest* request) const
{
    const std::uint64_t pitch = RowPitch();
    const std::uint64_t slice = pitch * GetQPitchRows();
    const std::uint64_t depth = Read<std::uint32_t>(kOffDepth);
    const std::uint64_t offset =
        (request->arrayIndex * depth + request->depthSlice) * slice + pitch * RowsBefore(request->mipLevel);
    if (request->requestBits & 1) {
        request->renderOffset = static_cast<std::uint32_t>(offset);
    }
    if (request->requestBits & 2) {
        request->lockOffset = static_cast<std::uint32_t>(offset);
    }
    if (request->requestBits & 4) {
        // The preset with every bit set asks for the whole resource.
        request->standardLayoutOffset = request->standardLayoutOffset == ~std::uint64_t{0} ? MainSize() : offset;
        request->standardLayoutTileRowPitch = 0;
        request->standardLayoutTileDepthPitch = 0;
    }
    request->xOffset = 0;
    request->yOffset = 0;
}

bool StandInLayout::NextMappingRange(VANTO::LayoutMappingRange* range) const
{
    range->gpuAddressOffset = 0;
    range->allocationOffset = 0;
    range->size = MainSize();
    return false;   // one range covers the layout
}

void StandInLayout::PackedMips(std::uint32_t* mips, std::uint32_t* tiles) const
{
    *mips = 0;
    *tiles = 0;
}

std::uint32_t StandInLayout::GetMipWidth(std::uint32_t mip) const { return MipExtent(Width(), mip); }
std::uint32_t StandInLayout::GetMipHeight(std::uint32_t mip) const { return MipExtent(Height(), mip); }
std::uint32_t StandInLayout::GetMipDepth(std::uint32_t mip) const { return MipExtent(Depth(), mip); }

void StandInLayout::Describe(std::uint64_t blockAddress) const
{
    auto* block = reinterpret_cast<VANTO::LayoutDescriptionBlock*>(static_cast<std::uintptr_t>(blockAddress));
    if (block != nullptr && block->kind == 1) {
        block->value = MainSize();
    }
}

}  // namespace platform::siblings::layout
