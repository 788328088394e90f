// The memory-layout library's client interface, as the library implements it. Each operation is a
// virtual function whose vtable slot is its number, so the order below is the library's and must not
// change. Operations the driver does not call yet are reserved slots; the code that first calls one
// gives it its name and shape. The default of every operation raises a fault, as calling an operation
// the library lacks would: implementations override what they provide.
#pragma once

#include "core/Core.h"
#include "platform/ddi/CallbackTables.h"
#include "platform/kernel/StructuredException.h"

#include <cstddef>
#include <cstdint>

// A reserved slot.
#define VANTO_OP(n) \
    virtual void Reserved##n() { platform::RaiseFault(); }

namespace VANTO {

class Device;
class ResourceInfo;
class TranslationTableManager;
struct LayoutDeviceRegistration;
struct LayoutRequest;
struct LayoutServiceRequest;
struct GpuVaUpdateBatch;
struct PageTableUpdateHeader;
struct TileMappingCopyRequest;
struct TileMappingRequest;
struct TranslationTableCallbackTable;

// The driver's layout-library service callback (LayoutLibraryServiceCallback), which the library calls
// for the page-table work of a request made with it.
using LayoutServiceCallback = HRESULT(VANTO_STDCALL*)(void* handleArgument, const LayoutServiceRequest* request);

// Operation 42: maps a heap's allocation for layouts whose memory the library maps itself. The
// request is a D3DDDI_MAPGPUVIRTUALADDRESS; the library answers its paging fence value in it and one
// GPU address per layout object.
struct LayoutMapRequest {
    void* request;
    std::uint8_t count;                 // 1, or 2 with a separate-stencil layout
    ResourceInfo* const* objects;
    std::uint64_t* addresses;
};
static_assert(sizeof(LayoutMapRequest) == 16);

// Operation 44: the unmapping of such a resource's memory.
struct LayoutUnmapBlock {
    std::uint64_t reserved0;
    std::uint64_t gpuAddress;
    std::uint64_t size;
    std::uint8_t count;                 // 1, or 2 with a separate-stencil layout
    ResourceInfo* const* objects;
};
static_assert(sizeof(LayoutUnmapBlock) == 32);
static_assert(offsetof(LayoutUnmapBlock, count) == 24 && offsetof(LayoutUnmapBlock, objects) == 28);

// Operation 73: residency notices around make-resident (codes 0, 1) and evict (2, 3) calls.
struct LayoutResidencyNotice {
    std::uint32_t code;
    std::uint32_t count;
    ResourceInfo* const* objects;       // the batch's layout objects, or null for the opening notice
    std::uint32_t pagingQueue;          // 0 for evictions
};
static_assert(sizeof(LayoutResidencyNotice) == 16);

namespace LayoutResidencyCode {
inline constexpr std::uint32_t MakeResidentStart = 0;
inline constexpr std::uint32_t MakeResidentBatch = 1;
inline constexpr std::uint32_t EvictStart = 2;
inline constexpr std::uint32_t EvictBatch = 3;
}  // namespace LayoutResidencyCode

class LayoutClient {
public:
    VANTO_OP(0) VANTO_OP(1) VANTO_OP(2)
    // 3: the cache value (memory-object control, bits 6:0 used) for a usage code, written through
    // result (which it returns).
    virtual std::uint32_t* GetCachePolicyForUsage(std::uint32_t* result, const void* resource, std::uint32_t usage)
    {
        platform::RaiseFault();
    }
    // 4: the same kind of value for a layout's surface.
    virtual std::uint32_t* GetCachePolicyForResource(std::uint32_t* result, const ResourceInfo* layout)
    {
        platform::RaiseFault();
    }
    VANTO_OP(5) VANTO_OP(6) VANTO_OP(7) VANTO_OP(8) VANTO_OP(9) VANTO_OP(10) VANTO_OP(11)
    VANTO_OP(12)
    // 13: asked with (1, 16, a caller-owned scratch value); non-zero: post-sync writes set the
    // destination-address-type bit of PIPE_CONTROL DW1 (bit 24).
    virtual std::uint8_t QueryAddressTypeFlag(std::uint32_t query, std::uint32_t size, void* scratch)
    {
        platform::RaiseFault();
    }
    VANTO_OP(14) VANTO_OP(15)
    // 16: the library's platform description (LayoutPlatformRecord).
    virtual const void* GetPlatformRecord() { platform::RaiseFault(); }
    VANTO_OP(17) VANTO_OP(18)
    // 19: true when a library format code is planar (more than one plane).
    virtual bool IsPlanarFormat(std::uint32_t formatCode) { platform::RaiseFault(); }
    // 20: true when a library format code is block-compressed.
    virtual bool IsBlockCompressedFormat(std::uint32_t formatCode) { platform::RaiseFault(); }
    // 21: the hardware surface-format code of a library format code: bits 8:0 the format, bit 12 a
    // flag for surface-state DW0 bit 27.
    virtual std::uint32_t GetSurfaceFormat(std::uint32_t formatCode) { platform::RaiseFault(); }
    VANTO_OP(22) VANTO_OP(23) VANTO_OP(24)
    VANTO_OP(25) VANTO_OP(26) VANTO_OP(27) VANTO_OP(28) VANTO_OP(29)
    // 30: a new layout object for a request, or null when the library cannot lay it out.
    virtual ResourceInfo* CreateLayout(const LayoutRequest* request) { platform::RaiseFault(); }
    // 31: a new layout object from the image a shared allocation kept as its private driver data.
    virtual ResourceInfo* CreateLayoutFromPrivateData(const void* image) { platform::RaiseFault(); }
    VANTO_OP(32) VANTO_OP(33)
    // 34: destroys a layout object the library made.
    virtual void DestroyLayout(ResourceInfo* layout) { platform::RaiseFault(); }
    VANTO_OP(35) VANTO_OP(36)
    // 37: the device's translation-table manager, recording its work through the callbacks.
    virtual TranslationTableManager* CreateTranslationTableManager(const TranslationTableCallbackTable* callbacks,
                                                                   std::uint32_t flags)
    {
        platform::RaiseFault();
    }
    VANTO_OP(38) VANTO_OP(39)
    // 40: gives a translation-table manager back.
    virtual void DestroyTranslationTableManager(TranslationTableManager* manager) { platform::RaiseFault(); }
    VANTO_OP(41)
    // 42: maps memory for library-mapped layouts (0, or E_PENDING to wait for the request's fence).
    virtual std::int32_t MapLayoutMemory(const LayoutMapRequest* request) { platform::RaiseFault(); }
    VANTO_OP(43)
    // 44: unmaps it again; 0 and E_PENDING are success.
    virtual std::int32_t UnmapLayoutMemory(const LayoutUnmapBlock* block) { platform::RaiseFault(); }
    // 45: changes the page mappings of a tiled resource's regions, staging the page-table work into the
    // staging area through the callback (with its context); 0 on success.
    virtual std::int32_t UpdateTileMappings(const TileMappingRequest* request, GpuVaUpdateBatch* staging,
                                            LayoutServiceCallback callback, void* context)
    {
        platform::RaiseFault();
    }
    // 46: copies the mappings of one region of tiles to another, staging in the same way.
    virtual std::int32_t CopyTileMappings(const TileMappingCopyRequest* request, GpuVaUpdateBatch* staging,
                                          LayoutServiceCallback callback, void* context)
    {
        platform::RaiseFault();
    }
    // 47: applies one staged set of page-table updates (its context words and header); negative on failure.
    virtual std::int32_t UpdatePageTables(const std::uint32_t* contexts, const PageTableUpdateHeader* header)
    {
        platform::RaiseFault();
    }
    VANTO_OP(48) VANTO_OP(49) VANTO_OP(50) VANTO_OP(51)
    // 52: registers a device (LayoutDeviceRegistration).
    virtual void RegisterDevice(LayoutDeviceRegistration* registration) { platform::RaiseFault(); }
    VANTO_OP(53) VANTO_OP(54) VANTO_OP(55) VANTO_OP(56)
    VANTO_OP(57) VANTO_OP(58) VANTO_OP(59) VANTO_OP(60) VANTO_OP(61) VANTO_OP(62) VANTO_OP(63) VANTO_OP(64)
    VANTO_OP(65) VANTO_OP(66) VANTO_OP(67) VANTO_OP(68) VANTO_OP(69) VANTO_OP(70) VANTO_OP(71) VANTO_OP(72)
    // 73: a residency notice.
    virtual void NotifyResidency(const LayoutResidencyNotice* notice) { platform::RaiseFault(); }
    VANTO_OP(74) VANTO_OP(75)
    // 76: lets the library send escapes for the device: the runtime's adapter and device handles, the
    // escape callback, then nine words (0, 0, 0, 1, 0, 0, 0, 0, 0). False: it cannot.
    virtual bool RegisterEscape(std::uint32_t runtimeAdapter, const void* runtimeDevice,
                                platform::ddi::PFND3DDDI_ESCAPECB escape, std::uint32_t w0, std::uint32_t w1,
                                std::uint32_t w2, std::uint32_t w3, std::uint32_t w4, std::uint32_t w5,
                                std::uint32_t w6, std::uint32_t w7, std::uint32_t w8)
    {
        platform::RaiseFault();
    }
    VANTO_OP(77) VANTO_OP(78) VANTO_OP(79) VANTO_OP(80)
    VANTO_OP(81) VANTO_OP(82) VANTO_OP(83) VANTO_OP(84) VANTO_OP(85) VANTO_OP(86) VANTO_OP(87) VANTO_OP(88)
    // 89: fills the 104-byte standard-swizzle answer of a swizzle-mask triple.
    virtual void FillSwizzleCaps(const std::uint32_t* masks, std::uint32_t reserved, void* answer)
    {
        platform::RaiseFault();
    }
    // 90: fills the 232-byte form of the same answer.
    virtual void FillSwizzleCapsExtended(const std::uint32_t* masks, std::uint32_t reserved, void* answer)
    {
        platform::RaiseFault();
    }
    VANTO_OP(91) VANTO_OP(92) VANTO_OP(93) VANTO_OP(94) VANTO_OP(95) VANTO_OP(96)
    // 97: reserves a GPU address range for a reserved layout; true when reserved (the layout then carries
    // flag word 1 bit 3 and the range's address). The two scratch records (24 and 28 bytes) are not read back.
    virtual bool ReserveLayoutAddress(std::uint32_t runtimeAdapter, Device* device, void* scratch24, void* scratch28,
                                      ResourceInfo* layout, LayoutServiceCallback callback, std::uint32_t zero)
    {
        platform::RaiseFault();
    }
    // 98: gives a reserved layout's range back; the same arguments.
    virtual void ReleaseLayoutAddress(std::uint32_t runtimeAdapter, Device* device, void* scratch24, void* scratch28,
                                      ResourceInfo* layout, LayoutServiceCallback callback, std::uint32_t zero)
    {
        platform::RaiseFault();
    }
    VANTO_OP(99) VANTO_OP(100) VANTO_OP(101) VANTO_OP(102)
    // 103: a per-tile-mode factor of the depth pitch, written through result.
    virtual void GetTileModeFactor(std::uint32_t tileMode, std::uint32_t zero1, std::uint32_t zero2,
                                   std::uint32_t* result)
    {
        platform::RaiseFault();
    }

protected:
    // The library owns its client and destroys it through "_LmxAdapterDestroy@4".
    ~LayoutClient() = default;
};

}  // namespace VANTO

#undef VANTO_OP
