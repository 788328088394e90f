#include "resources/views/DescriptorHeap.h"

#include "core/Exception.h"
#include "entry/device/Device.h"
#include "resources/memory/DeviceMemoryContext.h"
#include "resources/memory/PoolAddress.h"

#include <array>
#include <variant>

namespace VANTO {

namespace {

namespace ddi = platform::ddi;

// The usage code of the chunk pool behind a shader-visible CBV/SRV/UAV heap.
constexpr std::uint32_t kViewHeapUsage = 35;

struct HeapTypeRow {
    std::uint32_t descriptorSize;
    DescriptorStorageKind storage;
    std::uint32_t reservedBytes;   // the null descriptors ahead of descriptor 0
};

// By D3D12DDI_DESCRIPTOR_HEAP_TYPE: surface states, sampler states, render-target and depth-stencil
// records.
constexpr std::array<HeapTypeRow, 4> kHeapTypes = {{
    {64, DescriptorStorageKind::View, kReservedNullDescriptorBytes},
    {16, DescriptorStorageKind::Sampler, 0},
    {78, DescriptorStorageKind::RenderTarget, 0},
    {184, DescriptorStorageKind::DepthStencil, 0},
}};

const HeapTypeRow& RowOf(std::uint32_t heapType)
{
    RequireArgument(heapType < kHeapTypes.size());
    return kHeapTypes[heapType];
}

// The GPU address of a chunk; a host chunk's is its CPU address.
std::uint64_t GpuAddressOf(const BufferChunk& chunk)
{
    return chunk.gpuAddress != 0 ? chunk.gpuAddress : SignExtendCpuAddress(chunk.cpuAddress);
}

}  // namespace

std::uint32_t DescriptorSize(std::uint32_t heapType) { return RowOf(heapType).descriptorSize; }

DescriptorHeapStorage::DescriptorHeapStorage(DeviceMemoryContext& memory, DescriptorStorageKind kind,
                                             bool shaderVisible, std::uint32_t bytes)
    : gpuPart_(shaderVisible)
{
    try {
        if (shaderVisible && kind == DescriptorStorageKind::View) {
            gpuPool_ = std::make_unique<ChunkPool>(&memory, PoolWindow::StateRange, false, nullptr, kViewHeapUsage, 0);
            buffer_ = ChunkBuffer(*gpuPool_, ChunkFlavour::ViewHeapChunk, bytes);
        } else if (shaderVisible && kind == DescriptorStorageKind::Sampler) {
            // Sampler states live inside the device's sampler-state address window.
            gpuPool_ = std::make_unique<ChunkPool>(&memory, PoolWindow::StateRange, false, nullptr);
            buffer_ = ChunkBuffer(*gpuPool_, ChunkFlavour::SamplerHeapChunk, bytes);
        } else {
            hostPool_ = std::make_unique<MemoryPool>(&memory, false, nullptr);
            buffer_ = ChunkBuffer(*hostPool_, HostFlavour::HostChunk, bytes);
        }
    } catch (...) {
        Release();
        throw;
    }
}

DescriptorHeapStorage::~DescriptorHeapStorage() { Release(); }

void DescriptorHeapStorage::Release() noexcept
{
    const ChunkRelease kind = buffer_.ReleaseKind();
    buffer_.Release();
    MemoryPool* pool = gpuPool_ != nullptr ? static_cast<MemoryPool*>(gpuPool_.get()) : hostPool_.get();
    if (pool != nullptr && kind != ChunkRelease::None) {
        pool->DestroyChunks(kind);
    }
    gpuPool_.reset();
    hostPool_.reset();
}

void DescriptorHeap::Construct(DeviceMemoryContext& memory, std::uint32_t serial, bool prefillNullDescriptors,
                               const ddi::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP& desc)
{
    type_ = desc.Type;
    numDescriptors_ = desc.NumDescriptors;
    flags_ = desc.Flags;
    cpuStart_ = 0;
    gpuStart_ = 0;
    blockCpuAddress_ = 0;
    serial_ = serial;

    RequireArgument(numDescriptors_ != 0);
    const HeapTypeRow& row = RowOf(type_);
    if (row.storage == DescriptorStorageKind::View && numDescriptors_ > kMaxViewHeapDescriptors) {
        Throw(E_OUTOFMEMORY);
    }
    // No limit holds the other types, so their size is checked for the 32-bit chunk size instead.
    const std::uint64_t bytes = std::uint64_t{numDescriptors_} * row.descriptorSize + row.reservedBytes;
    if (bytes > 0xFFFFFFFFull) {
        Throw(E_OUTOFMEMORY);
    }

    try {
        storage_ = std::make_unique<DescriptorHeapStorage>(memory, row.storage, ShaderVisible(),
                                                           static_cast<std::uint32_t>(bytes));
        storageKind_ = row.storage;
        if (row.storage == DescriptorStorageKind::View) {
            InitReservedNullDescriptors(storage_->Buffer(), prefillNullDescriptors);
        }
    } catch (...) {
        ResetStorage();
        throw;
    }

    const BufferChunk& chunk = storage_->Chunk();
    blockSize_ = static_cast<std::uint32_t>(bytes);
    blockCpuAddress_ = chunk.cpuAddress;
    if ((flags_ & ddi::kDescriptorHeapFlagCpuVisible) != 0) {
        cpuStart_ = chunk.cpuAddress + row.reservedBytes;
    }
    // Descriptor 0's own GPU address, so that every descriptor of the largest heap has a handle of its
    // own and the handle's distance from the block is the descriptor's byte offset in it.
    gpuStart_ = GpuAddressOf(chunk) + row.reservedBytes;
    // Command lists read a record only through a handle inside a live heap's range.
    if (cpuStart_ != 0) {
        try {
            device_->LiveDescriptorHeaps().Insert(cpuStart_, numDescriptors_, row.descriptorSize, type_);
        } catch (...) {
            ResetStorage();
            throw;
        }
        listed_ = true;
    }
}

void DescriptorHeap::ResetStorage() noexcept
{
    // Out of the table before the memory goes: no list reads it from then on.
    if (listed_) {
        device_->LiveDescriptorHeaps().Remove(cpuStart_);
        listed_ = false;
    }
    cpuStart_ = 0;
    gpuStart_ = 0;
    blockCpuAddress_ = 0;
    storage_.reset();
    storageKind_ = DescriptorStorageKind::Empty;
}

std::uint64_t DescriptorHeap::BlockGpuAddress() const
{
    return storage_ != nullptr ? GpuAddressOf(storage_->Chunk()) : 0;
}

DescriptorHeapAllocation DescriptorHeap::ResidencyAllocation() const
{
    if (!ShaderVisible()) {
        return {};
    }
    const HeapTypeRow& row = RowOf(type_);
    if (storageKind_ != row.storage || storage_ == nullptr) {
        throw std::bad_variant_access();
    }
    const BufferChunk& chunk = storage_->Chunk();
    const bool namesLayout = row.storage == DescriptorStorageKind::View || row.storage == DescriptorStorageKind::Sampler;
    return {chunk.allocation, namesLayout ? chunk.layout : nullptr};
}

}  // namespace VANTO
