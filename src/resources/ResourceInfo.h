// The per-resource layout object of the memory-layout library. The library creates and destroys it;
// the driver reads its fields at the library's fixed offsets, calls a few of its operations and derives
// the numbers allocations, views and surface states need through the accessors below. The object holds
// three surface descriptions of one layout: main, auxiliary (648 bytes on) and second auxiliary (1296).
// Its operations, like those of every library interface, are virtual functions whose vtable slot is
// their number; the order below is the library's.
#pragma once

#include "core/Core.h"
#include "platform/kernel/StructuredException.h"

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
    std::uint32_t zOffset;            // 64: the slice a standard-tiled volume's mip starts at
    std::uint32_t reserved68;
    std::uint64_t standardLayoutOffset;       // 72
    std::uint64_t standardLayoutTileRowPitch; // 80
    std::uint64_t standardLayoutTileDepthPitch;   // 88
};
static_assert(sizeof(LayoutOffsetRequest) == 96);
static_assert(offsetof(LayoutOffsetRequest, lockOffset) == 44);
static_assert(offsetof(LayoutOffsetRequest, xOffset) == 56);
static_assert(offsetof(LayoutOffsetRequest, zOffset) == 64);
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

// A reserved slot of one of the library's interfaces: calling an operation the library lacks faults.
#define VANTO_LAYOUT_SLOT(n) \
    virtual void Reserved##n() const { platform::RaiseFault(); }

// The library's platform interface (reached from every layout object) and the records it answers.
class LayoutPlatform {
public:
    VANTO_LAYOUT_SLOT(0) VANTO_LAYOUT_SLOT(1)
    // 2: a record whose u32 at byte 68 has bit 19 on platforms with 57-bit addresses.
    virtual const void* GetAddressingRecord() const { platform::RaiseFault(); }
    VANTO_LAYOUT_SLOT(3) VANTO_LAYOUT_SLOT(4) VANTO_LAYOUT_SLOT(5) VANTO_LAYOUT_SLOT(6) VANTO_LAYOUT_SLOT(7)
    VANTO_LAYOUT_SLOT(8) VANTO_LAYOUT_SLOT(9) VANTO_LAYOUT_SLOT(10) VANTO_LAYOUT_SLOT(11) VANTO_LAYOUT_SLOT(12)
    VANTO_LAYOUT_SLOT(13) VANTO_LAYOUT_SLOT(14) VANTO_LAYOUT_SLOT(15)
    // 16: the LayoutPlatformRecord.
    virtual const void* GetPlatformRecord() const { platform::RaiseFault(); }
    // 17: a record whose byte 56 has bit 7 on platforms with the newer tiling rules.
    virtual const void* GetTilingRecord() const { platform::RaiseFault(); }
    VANTO_LAYOUT_SLOT(18)
    // 19: true for multi-plane formats.
    virtual bool IsMultiPlaneFormat(std::uint32_t format) const { platform::RaiseFault(); }

protected:
    ~LayoutPlatform() = default;
};

class ResourceInfo;

// The library's cache-policy object.
class LayoutCachePolicy {
public:
    VANTO_LAYOUT_SLOT(0) VANTO_LAYOUT_SLOT(1) VANTO_LAYOUT_SLOT(2) VANTO_LAYOUT_SLOT(3)
    // 4: the 32-bit policy value of a usage code (no resource: the usage alone decides).
    virtual std::uint32_t GetPolicy(const ResourceInfo* resource, std::uint32_t usage) const { platform::RaiseFault(); }

protected:
    ~LayoutCachePolicy() = default;
};

class ResourceInfo {
public:
    static constexpr std::size_t kObjectSize = 0x890;   // travels as the allocation's private driver data
    static constexpr std::size_t kAuxSurface = 648;
    static constexpr std::size_t kSecondAuxSurface = 1296;

    // Field offsets within one surface description (from the object's start, the table pointer at 0).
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
    static constexpr std::size_t kOffCachePolicyLowBit = 116;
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
    static constexpr std::size_t kOffContext = 2024;    // the library context (below)
    static constexpr std::size_t kOffPlatform = 2048;   // the LayoutPlatform
    static constexpr std::size_t kOffVidPnSource = 2112;
    static constexpr std::size_t kOffReservedAddress = 2120;
    static constexpr std::size_t kOffAllocationInfo = 2128;   // u64 the allocation is described by
    static constexpr std::size_t kOffPieceTable = 2144;
    static constexpr std::size_t kOffPieceCapacity = 2148;
    static constexpr std::size_t kOffPieceCount = 2156;

    // The library context: the feature word at 68, a pointer to the per-format element facts at 72
    // ({u32 width, u32 height} in pixels per format code) with their count at 76, the LayoutCachePolicy
    // at 80, and the CPU-visible segment in the low 5 bits of byte 18443.
    static constexpr std::size_t kCtxFeature = 68;
    static constexpr std::size_t kCtxFormatFacts = 72;
    static constexpr std::size_t kCtxFormatCount = 76;
    static constexpr std::size_t kCtxCachePolicy = 80;
    static constexpr std::size_t kCtxSegment = 18443;
    static constexpr std::size_t kContextSize = 18448;
    struct FormatFacts {
        std::uint32_t elementWidth;
        std::uint32_t elementHeight;
    };

    // Offsets in the LayoutPlatformRecord.
    static constexpr std::size_t kPlatProduct = 0;
    static constexpr std::size_t kPlatRenderCore = 12;
    static constexpr std::size_t kPlatTileFacts = 2656;   // 32 bytes per tile mode; word 0 = tile width
    static constexpr std::size_t kPlatCapsValue = 14144;
    static constexpr std::size_t kPlatHizFactor = 14152;
    static constexpr std::size_t kPlatformRecordSize = 14160;

    // Operations of the object, by slot.
    VANTO_LAYOUT_SLOT(0) VANTO_LAYOUT_SLOT(1) VANTO_LAYOUT_SLOT(2) VANTO_LAYOUT_SLOT(3) VANTO_LAYOUT_SLOT(4)
    VANTO_LAYOUT_SLOT(5) VANTO_LAYOUT_SLOT(6) VANTO_LAYOUT_SLOT(7) VANTO_LAYOUT_SLOT(8) VANTO_LAYOUT_SLOT(9)
    VANTO_LAYOUT_SLOT(10)
    // 11: the distance between array slices of the main surface, in rows.
    virtual std::uint32_t GetQPitchRows() const { platform::RaiseFault(); }
    // 12: fills the answer fields of an offset request.
    virtual void GetRenderOffset(LayoutOffsetRequest* request) const { platform::RaiseFault(); }
    VANTO_LAYOUT_SLOT(13)
    // 14: fills the next mapping range; true while another follows (the last one is used too).
    virtual bool NextMappingRange(LayoutMappingRange* range) const { platform::RaiseFault(); }
    // 15: the allocation uses 64 KB pages; 16: 2 MB pages.
    virtual bool Uses64KPages() const { platform::RaiseFault(); }
    virtual bool Uses2MPages() const { platform::RaiseFault(); }
    // 17: the number of packed mip levels and the tiles they take.
    virtual void PackedMips(std::uint32_t* mips, std::uint32_t* tiles) const { platform::RaiseFault(); }
    VANTO_LAYOUT_SLOT(18) VANTO_LAYOUT_SLOT(19) VANTO_LAYOUT_SLOT(20) VANTO_LAYOUT_SLOT(21)
    // 22, 23, 24: the width, height and depth of a mip level (a returned 0 counts as 1).
    virtual std::uint32_t GetMipWidth(std::uint32_t mip) const { platform::RaiseFault(); }
    virtual std::uint32_t GetMipHeight(std::uint32_t mip) const { platform::RaiseFault(); }
    virtual std::uint32_t GetMipDepth(std::uint32_t mip) const { platform::RaiseFault(); }
    VANTO_LAYOUT_SLOT(25) VANTO_LAYOUT_SLOT(26) VANTO_LAYOUT_SLOT(27) VANTO_LAYOUT_SLOT(28) VANTO_LAYOUT_SLOT(29)
    // 30: fills the description block at a 64-bit address.
    virtual void Describe(std::uint64_t blockAddress) const { platform::RaiseFault(); }

    // A field at its byte offset from the object's start.
    template <typename T>
    T Read(std::size_t offset) const
    {
        T value;
        std::memcpy(&value, reinterpret_cast<const unsigned char*>(this) + offset, sizeof(T));
        return value;
    }

    // Main-description fields.
    std::uint32_t Type() const { return Read<std::uint32_t>(kOffType); }
    std::uint32_t Format() const { return Read<std::uint32_t>(kOffFormat); }
    std::uint32_t BitsPerElement() const { return Read<std::uint32_t>(kOffBitsPerElement); }
    std::uint32_t Flags(unsigned word) const { return Read<std::uint32_t>(kOffFlags + 4 * word); }
    std::uint32_t SampleCount() const { return Read<std::uint32_t>(kOffSampleCount); }
    std::uint32_t MipTailFirstLevel() const { return Read<std::uint32_t>(kOffMipTailFirst); }
    // Non-zero: bit 0 of the layout's surface cache-policy value is set.
    std::uint32_t CachePolicyLowBit() const { return Read<std::uint32_t>(kOffCachePolicyLowBit); }
    // The distance from the first to the second plane of a multi-plane surface.
    std::uint64_t PlaneDistance() const { return Read<std::uint64_t>(kOffPlaneOffset); }
    std::uint32_t ArraySize() const { return Read<std::uint32_t>(kOffArraySize); }
    std::uint32_t Usage() const { return Read<std::uint32_t>(kOffUsage); }
    std::uint64_t MainSize() const { return Read<std::uint64_t>(kOffSize); }
    std::uint64_t RowPitch() const { return Read<std::uint64_t>(kOffRowPitch); }
    std::uint32_t BaseAlignment() const { return Read<std::uint32_t>(kOffBaseAlignment); }
    // Flag word 1 bit 3: the layout holds a reserved GPU address range.
    bool HasReservedAddress() const { return (Flags(1) & 0x8) != 0; }
    std::uint32_t VidPnSourceId() const { return Read<std::uint32_t>(kOffVidPnSource); }
    std::uint32_t Width() const { return Read<std::uint32_t>(kOffWidth); }
    std::uint32_t Height() const { return Read<std::uint32_t>(kOffHeight); }
    std::uint32_t Depth() const { return Read<std::uint32_t>(kOffDepth); }
    std::uint32_t HighestMip() const { return Read<std::uint32_t>(kOffHighestMip); }
    std::uint32_t SamplePattern() const { return Read<std::uint32_t>(kOffSamplePattern); }
    std::uint64_t AllocationInfoWord() const { return Read<std::uint64_t>(kOffAllocationInfo); }
    // Types 8 and 11, or flag word 0 bits 7 and 19 together: the library maps the layout's memory.
    bool LibraryMapsMemory() const { return Type() == 8 || Type() == 11 || (Flags(0) & 0x80080) == 0x80080; }
    bool Presentable() const { return (Flags(0) & 0x80) != 0; }
    bool HasSecondAuxSurface() const { return Read<std::uint32_t>(kSecondAuxSurface + kOffType) != 0; }
    // The GPU address range reserved for the layout in the standard-swizzle window; 0 for none.
    std::uint64_t ReservedAddress() const { return Read<std::uint64_t>(kOffReservedAddress); }
    void SetReservedAddress(std::uint64_t address)
    {
        std::memcpy(reinterpret_cast<unsigned char*>(this) + kOffReservedAddress, &address, sizeof address);
    }

    void Describe(LayoutDescriptionBlock& block) const;

    // A layout spread over several allocations: a table of 8-byte entries whose first word points at
    // a piece; entry 0 is the layout's own allocation. The library allocates the table and the pieces'
    // block from the general heap (malloc), and the owner of the layout frees them.
    struct Piece {
        std::uint32_t allocation;
        ResourceInfo* layout;
    };
    struct PieceEntry {
        Piece* piece;
        std::uint32_t reserved;
    };
    PieceEntry* PieceTable() const { return Read<PieceEntry*>(kOffPieceTable); }
    std::uint32_t PieceCount() const { return Read<std::uint32_t>(kOffPieceCount); }
    void ClearPieceTable()
    {
        Write<PieceEntry*>(kOffPieceTable, nullptr);
        Write<std::uint32_t>(kOffPieceCapacity, 0);
        Write<std::uint32_t>(kOffPieceCount, 0);
    }

    // The few fields the driver changes: the flag words, and the size, alignment and allocation word
    // a resource layout borrows from its heap's layout while the heap's allocation is made.
    void SetFlags(unsigned word, std::uint32_t value) { Write(kOffFlags + 4 * word, value); }
    void SetMainSize(std::uint64_t value) { Write(kOffSize, value); }
    void SetBaseAlignment(std::uint32_t value) { Write(kOffBaseAlignment, value); }
    void SetAllocationInfoWord(std::uint64_t value) { Write(kOffAllocationInfo, value); }

    // Accessors.
    // 1 main size, 3 allocation size, kAuxiliarySizeQuery the auxiliary surfaces' size.
    static constexpr std::uint32_t kAuxiliarySizeQuery = 0x4000000;
    std::uint64_t GetSize(std::uint32_t selector) const;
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
    // The platform has the 4 KB and 64 KB standard tiling of tiled resources (the tiling record's
    // byte 56 bit 7, the newer tiling rules).
    bool SupportsStandardTiling() const { return NewerTiling(); }

private:
    std::uint32_t Feature() const;
    const LayoutPlatform* Platform() const { return Read<const LayoutPlatform*>(kOffPlatform); }
    const unsigned char* Record() const;
    bool NewerTiling() const;
    std::uint32_t Generation() const;
    std::uint32_t TileWidth(std::uint32_t tileMode) const;
    FormatFacts FactsOf(std::uint32_t format) const;

protected:
    template <typename T>
    void Write(std::size_t offset, T value)
    {
        std::memcpy(reinterpret_cast<unsigned char*>(this) + offset, &value, sizeof(T));
    }

    ResourceInfo() = default;
    ~ResourceInfo() = default;

private:
    unsigned char fields_[kObjectSize - sizeof(void*)];   // behind the operation table pointer
};

static_assert(sizeof(ResourceInfo) == 2192);

#undef VANTO_LAYOUT_SLOT

}  // namespace VANTO
