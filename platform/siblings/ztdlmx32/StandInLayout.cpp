#include "platform/siblings/ztdlmx32/StandInLayout.h"

#include "platform/siblings/ztdlmx32/LayoutStandIn.h"

#include <algorithm>
#include <cstring>
#include <optional>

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

// Sizes beyond the 48-bit GPU address space cannot be laid out.
constexpr std::uint64_t kLargestLayout = std::uint64_t{1} << 48;

// a * b, or nothing when the product leaves the address space.
std::optional<std::uint64_t> Times(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product) || product > kLargestLayout) {
        return std::nullopt;
    }
    return product;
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

StandInLayout* StandInLayout::Create(const VANTO::LayoutRequest& request, const LibraryState& library)
{
    const bool buffer = request.resourceType == kBufferType;
    if (request.width == 0 || request.width > kLargestLayout ||
        (!buffer && (request.resourceType < 1 || request.resourceType > 3))) {
        return nullptr;
    }

    const RI::FormatFacts facts = buffer ? RI::FormatFacts{1, 1} : library.Facts(request.formatCode);
    const std::uint32_t bits = buffer ? 8 : BitsOf(request.formatCode);
    const std::uint32_t height = buffer ? 1 : std::max(request.height, 1u);
    const std::uint32_t depth = request.resourceType == 3 ? std::max(request.depth, 1u) : 1;
    const std::uint32_t arraySize = std::max(request.arraySize, 1u);
    const std::uint32_t samples = std::max(request.sampleCount, 1u);
    const std::uint32_t mips = buffer ? 0 : request.maxLod;

    std::uint64_t pitch = 0;
    std::uint32_t sliceRows = 0;
    std::optional<std::uint64_t> bytes;
    if (buffer) {
        pitch = request.width;
        sliceRows = 1;
        bytes = request.width;
    } else {
        const std::uint64_t elements = (request.width + facts.elementWidth - 1) / facts.elementWidth;
        pitch = AlignUp(elements * bits / 8, kPitchAlignment);
        // Mips past the 32nd have one row, as the last ones before them.
        for (std::uint32_t mip = 0; mip <= mips && mip < 64; ++mip) {
            const std::uint32_t rows =
                (std::max(mip < 32 ? height >> mip : 0u, 1u) + facts.elementHeight - 1) / facts.elementHeight;
            sliceRows += static_cast<std::uint32_t>(AlignUp(rows, kRowAlignment));
        }
        bytes = Times(pitch, sliceRows);
        for (std::uint64_t factor : {std::uint64_t{depth}, std::uint64_t{arraySize}, std::uint64_t{samples}}) {
            bytes = bytes ? Times(*bytes, factor) : std::nullopt;
        }
    }
    if (!bytes) {
        return nullptr;
    }
    const std::uint64_t size = AlignUp(*bytes, std::max<std::uint64_t>(kLayoutGranularity, request.baseAlignment));
    auto* layout = new StandInLayout();
    std::memset(reinterpret_cast<unsigned char*>(layout) + sizeof(void*), 0, RI::kObjectSize - sizeof(void*));
    layout->elementHeight_ = facts.elementHeight;
    layout->uses64KPages_ = request.baseAlignment >= k64KPagesAlignment;

    layout->Write(RI::kOffType, request.resourceType);
    layout->Write(RI::kOffFormat, request.formatCode);
    layout->Write(RI::kOffBitsPerElement, bits);
    for (unsigned word = 0; word < 4; ++word) {
        layout->Write(RI::kOffFlags + 4 * word, request.flags[word] | (word == 2 ? kLinearFlag : 0));
    }
    layout->Write(RI::kOffWidth, static_cast<std::uint32_t>(request.width));
    layout->Write(RI::kOffHeight, height);
    layout->Write(RI::kOffDepth, depth);
    layout->Write(RI::kOffHighestMip, mips);
    layout->Write(RI::kOffArraySize, arraySize);
    layout->Write(RI::kOffUsage, request.usageCode);
    layout->Write(RI::kOffSamplePattern, request.samplePattern);
    layout->Write(RI::kOffSampleCount, samples);
    layout->Write(RI::kOffBaseAlignment, std::max<std::uint32_t>(request.baseAlignment, kLayoutGranularity));
    layout->Write(RI::kOffHAlign, kSurfaceAlignment);
    layout->Write(RI::kOffVAlign, kSurfaceAlignment);
    layout->Write(RI::kOffSliceRows, sliceRows);
    layout->Write(RI::kOffRowPitch, pitch);
    layout->Write(RI::kOffSize, size);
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

std::uint32_t StandInLayout::RowsBefore(std::uint32_t mip) const
{
    const std::uint32_t height = Read<std::uint32_t>(kOffHeight);
    std::uint32_t rows = 0;
    for (std::uint32_t m = 0; m < mip && m <= Read<std::uint32_t>(kOffHighestMip); ++m) {
        rows += static_cast<std::uint32_t>(
            AlignUp((std::max(height >> m, 1u) + elementHeight_ - 1) / elementHeight_, kRowAlignment));
    }
    return rows;
}

void StandInLayout::QueryOffsets(VANTO::LayoutOffsetRequest* request) const
{
    const std::uint64_t pitch = RowPitch();
    const std::uint64_t slice = pitch * SliceRows();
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

std::uint32_t StandInLayout::MipDepth(std::uint32_t mip) const
{
    return mip < 32 ? std::max(Read<std::uint32_t>(kOffDepth) >> mip, 1u) : 1u;
}

void StandInLayout::Describe(std::uint64_t blockAddress) const
{
    auto* block = reinterpret_cast<VANTO::LayoutDescriptionBlock*>(static_cast<std::uintptr_t>(blockAddress));
    if (block != nullptr && block->kind == 1) {
        block->value = MainSize();
    }
}

}  // namespace platform::siblings::layout
