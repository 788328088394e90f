// The runtime's argument records of the heap and resource DDIs, in the 32-bit layout (64-bit members
// 8-aligned, as the runtime lays them out): the resource description (three sizes by interface version;
// the fields up to byte 64 are the same in all of them), heap descriptions, clear values, the open
// arguments of shared objects, residency lists, and the records the queries fill.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// The resource type field.
namespace ResourceType {
inline constexpr std::uint32_t Buffer = 1;
inline constexpr std::uint32_t Texture1D = 2;
inline constexpr std::uint32_t Texture2D = 3;
inline constexpr std::uint32_t Texture3D = 4;
inline constexpr std::uint32_t TextureCube = 5;
}  // namespace ResourceType

// The description sizes: the newest layout (0xC0050 build 8 on), 0xC0046 and 0xC0050 below build 8,
// and every older interface.
inline constexpr std::size_t kResourceArgsSize88 = 88;
inline constexpr std::size_t kResourceArgsSize80 = 80;
inline constexpr std::size_t kResourceArgsSize72 = 72;

// Bit 63 of the width marks a resource in an extension heap.
inline constexpr std::uint64_t kExtensionHeapMarker = 1ull << 63;

struct D3D12DDIARG_CREATERESOURCE {
    D3D12DDI_HRESOURCE placement;      // the backing resource of a placed resource's heap; null otherwise
    std::uint32_t reserved4;
    std::uint64_t placementOffset;
    std::uint32_t type;                // ResourceType
    std::uint32_t reserved20;
    std::uint64_t width;               // bytes for buffers
    std::uint32_t height;
    std::uint16_t depthOrArraySize;
    std::uint16_t mipLevels;
    std::uint32_t format;              // DXGI format
    std::uint32_t sampleCount;
    std::uint32_t sampleQuality;
    std::uint32_t layout;              // texture layout
    std::uint32_t flags;               // resource flags
    std::uint32_t initialState;        // 80- and 72-byte layouts
    std::uint8_t tail[24];             // fields this driver does not read
};
static_assert(sizeof(D3D12DDIARG_CREATERESOURCE) == kResourceArgsSize88);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, placementOffset) == 8);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, type) == 16);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, width) == 24);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, height) == 32);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, depthOrArraySize) == 36);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, mipLevels) == 38);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, format) == 40);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, sampleCount) == 44);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, sampleQuality) == 48);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, layout) == 52);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, flags) == 56);
static_assert(offsetof(D3D12DDIARG_CREATERESOURCE, initialState) == 60);


// D3D12DDI_HEAP_FLAGS bit of a swap-chain (primary) heap.
inline constexpr std::uint32_t kHeapFlagPrimary = 0x10;

struct D3D12DDIARG_CREATEHEAP_0001 {
    alignas(8) std::uint64_t ByteSize;
    alignas(8) std::uint64_t Alignment;
    std::uint32_t MemoryPool;       // 0 L0, 1 L1
    std::uint32_t CPUPageProperty;  // 0 not available, 1 write-combine, 2 write-back
    std::uint32_t Flags;
    std::uint32_t CreationNodeMask;
    std::uint32_t VisibleNodeMask;
};
static_assert(sizeof(D3D12DDIARG_CREATEHEAP_0001) == 40);
static_assert(offsetof(D3D12DDIARG_CREATEHEAP_0001, MemoryPool) == 16);
static_assert(offsetof(D3D12DDIARG_CREATEHEAP_0001, Flags) == 24);

// D3D12DDI_CLEAR_VALUES: a format, then a colour or a depth and a stencil byte.
struct D3D12DDI_CLEAR_VALUES {
    std::uint32_t Format;
    union {
        float Color[4];
        struct {
            float Depth;
            std::uint8_t Stencil;
        } DepthStencil;
    };
};
static_assert(sizeof(D3D12DDI_CLEAR_VALUES) == 20);

// One allocation of a shared object: the kernel handle and the private driver data its creator kept.
struct D3D12DDI_OPENALLOCATIONINFO {
    D3DKMT_HANDLE hAllocation;
    const void* pPrivateDriverData;
    std::uint32_t PrivateDriverDataSize;
};
static_assert(sizeof(D3D12DDI_OPENALLOCATIONINFO) == 12);

// Bit 22 of the word at 20: the opened resource is a ray-tracing acceleration structure.
inline constexpr std::uint32_t kOpenFlagAccelerationStructure = 0x400000;

struct D3D12DDIARG_OPENHEAP_0003 {
    std::uint32_t NumAllocations;
    const D3D12DDI_OPENALLOCATIONINFO* pOpenAllocationInfo;
    std::uint32_t Reserved8[3];
    std::uint32_t Flags;
};
static_assert(sizeof(D3D12DDIARG_OPENHEAP_0003) == 24);
static_assert(offsetof(D3D12DDIARG_OPENHEAP_0003, Flags) == 20);

// The handle types of pageable objects and of the debug allocation query.
namespace HandleType {
inline constexpr std::uint32_t CommandQueue = 19;
inline constexpr std::uint32_t CommandAllocator = 20;
inline constexpr std::uint32_t PipelineState = 21;
inline constexpr std::uint32_t CommandList = 22;
inline constexpr std::uint32_t Fence = 23;
inline constexpr std::uint32_t DescriptorHeap = 24;
inline constexpr std::uint32_t Heap = 25;
inline constexpr std::uint32_t QueryHeap = 27;
inline constexpr std::uint32_t CommandSignature = 28;
inline constexpr std::uint32_t Resource = 34;
inline constexpr std::uint32_t CommandPool = 40;
}  // namespace HandleType

struct D3D12DDI_PAGEABLE_OBJECT {
    void* hObject;           // the object's handle memory
    std::uint32_t HandleType;
};
static_assert(sizeof(D3D12DDI_PAGEABLE_OBJECT) == 8);

struct D3D12DDIARG_MAKERESIDENT_0001 {
    std::uint32_t NumAdapters;
    const D3DKMT_HANDLE* pPagingQueue;
    std::uint32_t NumObjects;
    const D3D12DDI_PAGEABLE_OBJECT* pObjects;
    std::uint32_t Flags;
    std::uint64_t* pPagingFenceValue;  // out
    std::uint32_t Pending;             // out: 1 when the runtime must wait for the fence value
};
static_assert(sizeof(D3D12DDIARG_MAKERESIDENT_0001) == 28);

struct D3D12DDIARG_EVICT {
    std::uint32_t NumObjects;
    const D3D12DDI_PAGEABLE_OBJECT* pObjects;
    std::uint32_t Flags;
};
static_assert(sizeof(D3D12DDIARG_EVICT) == 12);

struct D3D12DDIARG_OFFERRESOURCES {
    std::uint32_t NumObjects;
    const D3D12DDI_PAGEABLE_OBJECT* pObjects;
    std::uint32_t Priority;
};
static_assert(sizeof(D3D12DDIARG_OFFERRESOURCES) == 12);

struct D3D12DDIARG_RECLAIMRESOURCES {
    const D3DKMT_HANDLE* pPagingQueue;         // one per adapter; the first serves
    const D3D12DDI_PAGEABLE_OBJECT* pObjects;
    std::uint32_t NumObjects;
    std::uint32_t Flags;
    std::uint32_t* pResults;                   // optional: one reclaim result per object
    alignas(8) std::uint64_t PagingFenceValue; // out
    std::uint32_t Pending;                     // out: 1 when the runtime must wait for the fence value
};
static_assert(sizeof(D3D12DDIARG_RECLAIMRESOURCES) == 40);
static_assert(offsetof(D3D12DDIARG_RECLAIMRESOURCES, PagingFenceValue) == 24);
static_assert(offsetof(D3D12DDIARG_RECLAIMRESOURCES, Pending) == 32);

// What CheckSubresourceInfo fills.
struct D3D12DDI_SUBRESOURCE_INFO {
    alignas(8) std::uint64_t Offset;
    alignas(8) std::uint64_t RowPitch;
    alignas(8) std::uint64_t DepthPitch;
    std::uint16_t XOffset;
    std::uint16_t YOffset;
    std::uint16_t Reserved;
    std::uint8_t Pad[2];
};
static_assert(sizeof(D3D12DDI_SUBRESOURCE_INFO) == 32);
static_assert(offsetof(D3D12DDI_SUBRESOURCE_INFO, XOffset) == 24);

// The two record kinds of GetDebugAllocationInfo.
struct D3D12DDI_DEBUG_ADDRESS_RANGE {
    std::uint32_t Reserved0;
    std::uint32_t Unwritten;
    alignas(8) std::uint64_t Start;
    alignas(8) std::uint64_t End;   // first address behind the block
};
static_assert(sizeof(D3D12DDI_DEBUG_ADDRESS_RANGE) == 24);

struct D3D12DDI_DEBUG_ALLOCATION {
    std::uint32_t Reserved0;
    D3DKMT_HANDLE hAllocation;
    alignas(8) std::uint64_t Offset;
    std::uint32_t Size;
    std::uint32_t Reserved20;
};
static_assert(sizeof(D3D12DDI_DEBUG_ALLOCATION) == 24);
static_assert(offsetof(D3D12DDI_DEBUG_ALLOCATION, Size) == 16);

// D3DDDI_RESERVEGPUVIRTUALADDRESS, handed to the translation-table manager.
struct D3DDDI_RESERVEGPUVIRTUALADDRESS {
    D3DKMT_HANDLE hPagingQueue;
    alignas(8) D3DGPU_VIRTUAL_ADDRESS BaseAddress;
    alignas(8) D3DGPU_VIRTUAL_ADDRESS MinimumAddress;
    alignas(8) D3DGPU_VIRTUAL_ADDRESS MaximumAddress;
    alignas(8) std::uint64_t Size;
    std::uint32_t ReservationType;
    alignas(8) std::uint64_t DriverProtection;
    alignas(8) D3DGPU_VIRTUAL_ADDRESS VirtualAddress;  // out
    alignas(8) std::uint64_t PagingFenceValue;         // out
};
static_assert(sizeof(D3DDDI_RESERVEGPUVIRTUALADDRESS) == 72);
static_assert(offsetof(D3DDDI_RESERVEGPUVIRTUALADDRESS, Size) == 32);
static_assert(offsetof(D3DDDI_RESERVEGPUVIRTUALADDRESS, VirtualAddress) == 56);

}  // namespace platform::ddi
