// The per-resource layout object of the memory-layout library. The library creates and destroys it;
// the driver reads its fields at the library's fixed offsets, calls a few of its operations and derives
// the numbers allocations, views and surface states need through the accessors below. The object holds
// three surface descriptions of one layout: main, auxiliary (648 bytes on) and second auxiliary (1296).
#pragma once

#include "core/Core.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VANTO {

// Operation 12: offsets of one subresource.
struct LayoutOffsetRequest {
    std::uint32_t requestBits;        // bit 0 render offset, bit 1 lock offset, bit 2 standard-layout offset
    std::uint32_t arrayIndex;
    std::uint32_t mipLevel;
    std::uint32_t depthSlice;
    std::uint32_t cubeFace;           // 7 = none
    std::uint32_t plane;
    std::uint32_t reserved24[5];
    std::uint32_t lockOffset;         // 44
    std::uint32_t renderOffset;       // 48
    std::uint32_t reserved52;
    std::uint32_t xOffset;            // 56, low 16 bits
    std::uint32_t yOffset;            // 60, low 16 bits
    std::uint32_t reserved64[2];
    std::uint64_t standardLayoutOffset;       // 72
    std::uint64_t standardLayoutTileRowPitch; // 80
    std::uint64_t standardLayoutTileDepthPitch;   // 88
};
static_assert(sizeof(LayoutOffsetRequest) == 96);
static_assert(offsetof(LayoutOffsetRequest, lockOffset) == 44);
static_assert(offsetof(LayoutOffsetRequest, xOffset) == 56);
static_assert(offsetof(LayoutOffsetRequest, standardLayoutOffset) == 72);

// Operation 14: one mapping range per call; bytes 4..159 are the library's position between calls.
struct LayoutMappingRange {
    std::uint32_t rangeKind;          // 2: the ranges of a standard-swizzle layout
    std::uint32_t reserved4;
    std::uint64_t gpuAddressOffset;   // 8
    std::uint64_t allocationOffset;   // 16
    std::uint64_t size;               // 24
    std::uint8_t position[128];
};
static_assert(sizeof(LayoutMappingRange) == 160);
static_assert(offsetof(LayoutMappingRange, size) == 24);

// Operation 30: a description block; kind 1 answers a u64 at byte 8.
struct LayoutDescriptionBlock {
    std::uint32_t kind;
    std::uint32_t blockSize;          // 24
    std::uint64_t value;
    std::uint64_t reserved;
};
static_assert(sizeof(LayoutDescriptionBlock) == 24);

class ResourceInfo {
public:
    static constexpr std::size_t kObjectSize = 0x890;   // travels as the allocation's private driver data
    static constexpr std::size_t kAuxSurface = 648;
    static constexpr std::size_t kSecondAuxSurface = 1296;

    // Field offsets within one surface description.
    static constexpr std::size_t kOffType = 16;
    static constexpr std::size_t kOffFormat = 20;
    static constexpr std::size_t kOffBitsPerElement = 24;
    static constexpr std::size_t kOffFlags = 28;   // four u32 flag words
    static constexpr std::size_t kOffWidth = 48;
    static constexpr std::size_t kOffHeight = 56;
    static constexpr std::size_t kOffDepth = 60;
    static constexpr std::size_t kOffHighestMip = 64;
    static constexpr std::size_t kOffArraySize = 68;
    static constexpr std::size_t kOffUsage = 76;
    static constexpr std::size_t kOffSamplePattern = 84;
    static constexpr std::size_t kOffSampleCount = 88;
    static constexpr std::size_t kOffBaseAlignment = 96;
    static constexpr std::size_t kOffHAlign = 100;
    static constexpr std::size_t kOffVAlign = 104;
    static constexpr std::size_t kOffMipTailFirst = 112;
    static constexpr std::size_t kOffSliceRows = 128;
    static constexpr std::size_t kOffRowPitch = 264;
    static constexpr std::size_t kOffSize = 280;
    static constexpr std::size_t kOff288 = 288;
    static constexpr std::size_t kOff296 = 296;
    static constexpr std::size_t kOffPlaneOffset = 312;
    static constexpr std::size_t kOffDepthPitchFactor = 320;
    static constexpr std::size_t kOff328 = 328;
    static constexpr std::size_t kOff336 = 336;
    static constexpr std::size_t kOff368 = 368;
    static constexpr std::size_t kOffTileMode = 504;
    // Fields of the object itself.
    static constexpr std::size_t kOffSystemMemory = 1984;
    static constexpr std::size_t kOffContext = 2024;
    static constexpr std::size_t kOffPlatform = 2048;
    static constexpr std::size_t kOffVidPnSource = 2112;
    static constexpr std::size_t kOffReservedAddress = 2120;
    static constexpr std::size_t kOffPieceTable = 2144;
    static constexpr std::size_t kOffPieceCount = 2156;

    // Operation slots of the object (each a plain function taking the object first).
    static constexpr unsigned kOpSliceRows = 11;       // u32 (const ResourceInfo*)
    static constexpr unsigned kOpOffsets = 12;         // void (const ResourceInfo*, LayoutOffsetRequest*)
    static constexpr unsigned kOpMappingRange = 14;    // bool (const ResourceInfo*, LayoutMappingRange*)
    static constexpr unsigned kOp64KPages = 15;        // bool (const ResourceInfo*)
    static constexpr unsigned kOp2MPages = 16;         // bool (const ResourceInfo*)
    static constexpr unsigned kOpPackedMips = 17;      // void (const ResourceInfo*, u32*, u32*)
    static constexpr unsigned kOpMipDepth = 24;        // u32 (const ResourceInfo*, u32 mip)
    static constexpr unsigned kOpDescribe = 30;        // void (const ResourceInfo*, u64 block address)
    static constexpr unsigned kOpCount = 32;

    using SliceRowsFn = std::uint32_t (*)(const ResourceInfo*);
    using OffsetsFn = void (*)(const ResourceInfo*, LayoutOffsetRequest*);
    using MappingRangeFn = bool (*)(const ResourceInfo*, LayoutMappingRange*);
    using PagesFn = bool (*)(const ResourceInfo*);
    using PackedMipsFn = void (*)(const ResourceInfo*, std::uint32_t*, std::uint32_t*);
    using MipDepthFn = std::uint32_t (*)(const ResourceInfo*, std::uint32_t);
    using DescribeFn = void (*)(const ResourceInfo*, std::uint64_t);

    // The library context (the object's pointer at 2024): the feature word at 68, a pointer to the
    // per-format element facts at 72 ({u32 width, u32 height} in pixels per format code) with their
    // count at 76, the cache-policy object at 80, and the CPU-visible segment in the low 5 bits of 18443.
    static constexpr std::size_t kCtxFeature = 68;
    static constexpr std::size_t kCtxFormatFacts = 72;
    static constexpr std::size_t kCtxFormatCount = 76;
    static constexpr std::size_t kCtxCachePolicy = 80;
    static constexpr std::size_t kCtxSegment = 18443;
    static constexpr std::size_t kContextSize = 18448;
    static constexpr unsigned kCachePolicyOpQuery = 4;   // u32 (const void* policy, const ResourceInfo*, u32 usage)
    using CachePolicyFn = std::uint32_t (*)(const void*, const ResourceInfo*, std::uint32_t);
    struct FormatFacts {
        std::uint32_t elementWidth;
        std::uint32_t elementHeight;
    };

    // The platform interface (the object's pointer at 2048) and the records its operations answer.
    static constexpr unsigned kPlatOpAddressing = 2;    // const void* (const void*): u32 at 68, bit 19 = 57-bit
    static constexpr unsigned kPlatOpRecord = 16;       // const void* (const void*): the LayoutPlatformRecord
    static constexpr unsigned kPlatOpTiling = 17;       // const void* (const void*): byte 56 bit 7 = newer tiling
    static constexpr unsigned kPlatOpMultiPlane = 19;   // bool (const void*, u32 format)
    using PlatformRecordFn = const void* (*)(const void*);
    using MultiPlaneFn = bool (*)(const void*, std::uint32_t);
    static constexpr std::size_t kPlatProduct = 0;
    static constexpr std::size_t kPlatRenderCore = 12;
    static constexpr std::size_t kPlatTileFacts = 2656;   // 32 bytes per tile mode; word 0 = tile width
    static constexpr std::size_t kPlatCapsValue = 14144;
    static constexpr std::size_t kPlatHizFactor = 14152;
    static constexpr std::size_t kPlatformRecordSize = 14160;

    template <typename T>
    T Read(std::size_t offset) const
    {
        T value;
        std::memcpy(&value, bytes_ + offset, sizeof(T));
        return value;
    }

    // Main-description fields.
    std::uint32_t Type() const { return Read<std::uint32_t>(kOffType); }
    std::uint32_t Format() const { return Read<std::uint32_t>(kOffFormat); }
    std::uint32_t BitsPerElement() const { return Read<std::uint32_t>(kOffBitsPerElement); }
    std::uint32_t Flags(unsigned word) const { return Read<std::uint32_t>(kOffFlags + 4 * word); }
    std::uint32_t SampleCount() const { return Read<std::uint32_t>(kOffSampleCount); }
    std::uint32_t ArraySize() const { return Read<std::uint32_t>(kOffArraySize); }
    std::uint32_t Usage() const { return Read<std::uint32_t>(kOffUsage); }
    std::uint64_t MainSize() const { return Read<std::uint64_t>(kOffSize); }
    std::uint64_t RowPitch() const { return Read<std::uint64_t>(kOffRowPitch); }
    std::uint32_t VidPnSourceId() const { return Read<std::uint32_t>(kOffVidPnSource); }
    bool Presentable() const { return (Flags(0) & 0x80) != 0; }
    bool HasSecondAuxSurface() const { return Read<std::uint32_t>(kSecondAuxSurface + kOffType) != 0; }

    // Operations.
    std::uint32_t SliceRows() const;
    void QueryOffsets(LayoutOffsetRequest& request) const;
    bool NextMappingRange(LayoutMappingRange& range) const;
    bool Uses64KPages() const;
    bool Uses2MPages() const;
    void PackedMips(std::uint32_t& mips, std::uint32_t& tiles) const;
    std::uint32_t MipDepth(std::uint32_t mip) const;
    void Describe(LayoutDescriptionBlock& block) const;

    // Accessors.
    std::uint64_t GetSize(std::uint32_t selector) const;   // 1 main size, 3 allocation size
    std::uint64_t GetAuxSurfaceOffset(std::uint32_t kind) const;
    std::uint64_t GetAuxSurfaceSize(std::uint32_t kind) const;
    std::uint32_t GetAuxSlicePitch() const;
    std::uint64_t GetPitchInTiles() const;
    std::uint32_t GetMainPitchInTiles() const;
    std::uint32_t GetHorizontalAlignmentInElements() const;
    std::uint32_t GetHorizontalAlignmentCode() const;
    std::uint32_t GetVerticalAlignmentCode() const;
    std::uint32_t GetSurfaceTileMode() const;
    std::uint32_t GetTiledResourceMode() const;
    std::uint32_t GetTileModeCode() const;
    std::uint64_t GetSystemMemoryAddress() const;
    std::uint64_t GetCachePolicyBits() const;
    std::uint64_t GetStandardLayoutSize() const;

private:
    std::uint32_t Feature() const;
    const unsigned char* PlatformRecord(unsigned op) const;
    bool NewerTiling() const;
    std::uint32_t Generation() const;
    std::uint32_t TileWidth(std::uint32_t tileMode) const;
    FormatFacts FactsOf(std::uint32_t format) const;

    unsigned char bytes_[kObjectSize];
};

static_assert(sizeof(ResourceInfo) == 2192);

}  // namespace VANTO
