// Descriptor heaps: one contiguous block of descriptor memory per heap, taken whole from a pool of its
// own, into which the view and sampler DDIs write their records. Descriptor handles are addresses: a
// CPU handle is the CPU address of a record, and a heap is stepped through by its descriptor size.
#pragma once

#include "platform/ddi/ViewArgs.h"
#include "resources/memory/ChunkBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace VANTO {

class Device;
struct DeviceMemoryContext;
class ResourceInfo;

// The bytes of one descriptor of a heap type; E_INVALIDARG for a type above 3.
std::uint32_t DescriptorSize(std::uint32_t heapType);

// The largest CBV/SRV/UAV heap; one more descriptor is out of memory.
constexpr std::uint32_t kMaxViewHeapDescriptors = 0x100000;
// The five null surface states (1, 2, 4, 8 and 16 samples) at the head of every CBV/SRV/UAV heap.
constexpr std::uint32_t kReservedNullDescriptorBytes = 320;

// Which storage a heap holds: the storage of its type, or none before it is built.
enum class DescriptorStorageKind : std::uint8_t {
    Empty = 0,
    View = 1,           // CBV/SRV/UAV
    Sampler = 3,
    RenderTarget = 4,
    DepthStencil = 5,
};

// The heap's one chunk and the pool it came from. Shader-visible CBV/SRV/UAV and sampler heaps take a
// GPU chunk from a chunk pool built for the heap; every other heap takes host memory from a plain pool.
class DescriptorHeapStorage {
public:
    // Builds the pool and acquires one chunk of `bytes`; when either fails, what was built is released
    // before the exception leaves.
    DescriptorHeapStorage(DeviceMemoryContext& memory, DescriptorStorageKind kind, bool shaderVisible,
                          std::uint32_t bytes);
    ~DescriptorHeapStorage();
    DescriptorHeapStorage(const DescriptorHeapStorage&) = delete;
    DescriptorHeapStorage& operator=(const DescriptorHeapStorage&) = delete;

    // The storage's GPU part holds the chunk (shader-visible heaps; host memory for RTV and DSV heaps).
    bool InGpuPart() const { return gpuPart_; }
    ChunkBuffer& Buffer() { return buffer_; }
    const BufferChunk& Chunk() const { return buffer_.Chunk(); }

private:
    void Release() noexcept;

    std::unique_ptr<ChunkPool> gpuPool_;
    std::unique_ptr<MemoryPool> hostPool_;
    ChunkBuffer buffer_;
    bool gpuPart_;
};

// What residency makes resident of a heap: its chunk's kernel allocation and layout object.
struct DescriptorHeapAllocation {
    std::uint32_t allocation = 0;   // 0: nothing to make resident
    ResourceInfo* layout = nullptr;
};

class alignas(16) DescriptorHeap {
public:
    DescriptorHeap(Device& device, void* handleMemory) : device_(&device), handleMemory_(handleMemory) {}
    ~DescriptorHeap() { ResetStorage(); }
    DescriptorHeap(const DescriptorHeap&) = delete;
    DescriptorHeap& operator=(const DescriptorHeap&) = delete;

    // Builds the storage of the description's type and size, and enters a CPU-visible heap's range in
    // the device's table of live heaps. E_INVALIDARG for no descriptors or a type above 3, E_OUTOFMEMORY
    // for a CBV/SRV/UAV heap above kMaxViewHeapDescriptors or memory that cannot be had; a failure
    // leaves no storage behind.
    void Construct(DeviceMemoryContext& memory, std::uint32_t serial, bool prefillNullDescriptors,
                   const platform::ddi::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP& desc);
    // Takes the heap out of the device's table, releases the chunk and the pool, and clears both start
    // handles and the block address.
    void ResetStorage() noexcept;

    Device& GetDevice() const { return *device_; }
    void* HandleMemory() const { return handleMemory_; }

    std::uint32_t Type() const { return type_; }
    std::uint32_t NumDescriptors() const { return numDescriptors_; }
    std::uint32_t Flags() const { return flags_; }
    bool ShaderVisible() const { return (flags_ & platform::ddi::kDescriptorHeapFlagShaderVisible) != 0; }
    std::uint32_t Serial() const { return serial_; }

    // 0 unless the heap is CPU visible.
    std::size_t CpuStart() const { return cpuStart_; }
    // The GPU handle of descriptor 0. Descriptor i lies at GpuStart() + i x DescriptorSize(Type()), so
    // a handle less the block's GPU address is the descriptor's byte offset in the block. Shader-visible
    // sampler heaps lie in the sampler-state window and count from its base; host-memory heaps use
    // their CPU address.
    std::uint64_t GpuStart() const { return gpuStart_; }

    // What command lists bind: the block's CPU and GPU address (before the reserved null descriptors of
    // a CBV/SRV/UAV heap) and the bytes of descriptor memory the heap asked for.
    DescriptorStorageKind StorageKind() const { return storageKind_; }
    DescriptorHeapStorage* Storage() const { return storage_.get(); }
    std::uint32_t BlockCpuAddress() const { return blockCpuAddress_; }
    std::uint64_t BlockGpuAddress() const;
    std::uint32_t BlockSize() const { return blockSize_; }

    // Only shader-visible heaps have GPU memory to make resident; CBV/SRV/UAV and sampler heaps name
    // their chunk's layout object as well, RTV and DSV heaps (host memory, allocation 0) none. A
    // storage that is not the one of the heap's type is the standard library's bad-variant error.
    DescriptorHeapAllocation ResidencyAllocation() const;

private:
    std::size_t cpuStart_ = 0;
    std::uint64_t gpuStart_ = 0;
    DescriptorStorageKind storageKind_ = DescriptorStorageKind::Empty;
    std::unique_ptr<DescriptorHeapStorage> storage_;
    std::uint32_t type_ = 0;
    std::uint32_t numDescriptors_ = 0;
    std::uint32_t flags_ = 0;
    Device* device_;
    std::uint32_t serial_ = 0;
    std::uint32_t blockCpuAddress_ = 0;
    std::uint32_t blockSize_ = 0;
    void* handleMemory_;
    bool listed_ = false;   // its CPU range is in the device's table of live heaps
};

}  // namespace VANTO
