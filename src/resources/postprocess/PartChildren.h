// The objects the parts make through their tables, each in handle memory taken from the part's child
// block: root signatures, compute pipelines (a shader and its pipeline state), command signatures,
// heaps with their resources, descriptor heaps, and the views written into them. While the block only
// sizes, each maker asks its private sizes and creates nothing. A create that fails, or that leaves its
// handle memory without an object, fails the part's step (E_FAIL); what was made is kept in the
// records so that the part's teardown destroys it.
#pragma once

#include "kernels/Placeholders.h"
#include "platform/ddi/PipelineArgs.h"
#include "platform/ddi/ResourceArgs.h"
#include "resources/postprocess/ChildBlock.h"
#include "resources/postprocess/DevicePartBase.h"
#include "resources/postprocess/RootSignatureForm.h"

#include <cstdint>

namespace VANTO::postprocess {

// 12 bytes: the owning part, the compute shader's and the pipeline state's handle memory.
struct PipelineRecord {
    const void* owner;
    void* shader;
    void* pipeline;
};
static_assert(sizeof(PipelineRecord) == 12);

// A root signature's or a command signature's record: the owning part and the handle memory.
struct ChildRecord {
    const void* owner;
    void* handle;
};

// A heap and the resource that spans it, by handle memory.
struct HeapResourceRecord {
    void* resource;
    void* heap;
};

// The owning part, the descriptor heap's handle memory, the size of one descriptor.
struct DescriptorHeapRecord {
    const void* owner;
    void* handle;
    std::uint32_t descriptorSize;
};
static_assert(sizeof(DescriptorHeapRecord) == 12);

// Where a descriptor heap starts for the CPU and the GPU.
struct DescriptorStart {
    std::uint32_t cpu = 0;
    std::uint64_t gpu = 0;
};

// The placeholder shader handle the sizing pass gives the pipeline-state size query.
inline constexpr std::uintptr_t kSizingShaderHandle = 0xDEADBEEF;

void MakeRootSignature(const DevicePartBase& part, ChildBlock& block, const CompactRootSignature& compact,
                       void*& handle);
void MakePipeline(const DevicePartBase& part, ChildBlock& block, const kernels::PlaceholderBlob& program,
                  void* rootSignature, PipelineRecord& record);
void MakeCommandSignature(const DevicePartBase& part, ChildBlock& block,
                          const platform::ddi::D3D12DDIARG_CREATE_COMMAND_SIGNATURE& desc, void*& handle);
void MakeHeapAndResource(const DevicePartBase& part, ChildBlock& block, const platform::ddi::D3D12DDIARG_CREATEHEAP_0001& heap,
                         const platform::ddi::D3D12DDIARG_CREATERESOURCE& resource, HeapResourceRecord& record);
// A shader-visible CBV/SRV/UAV heap of `count` descriptors.
void MakeDescriptorHeap(const DevicePartBase& part, ChildBlock& block, std::uint32_t count, DescriptorHeapRecord& record);
// E_FAIL when the heap has no CPU or GPU start.
DescriptorStart StartOf(const DevicePartBase& part, const DescriptorHeapRecord& record);

// Each destroys what its record holds and clears it.
void DestroyPipeline(const DevicePartBase& part, PipelineRecord& record);
void DestroyRootSignature(const DevicePartBase& part, void*& handle);
void DestroyCommandSignature(const DevicePartBase& part, void*& handle);
void DestroyHeapAndResource(const DevicePartBase& part, HeapResourceRecord& record);
void DestroyDescriptorHeap(const DevicePartBase& part, DescriptorHeapRecord& record);

// Resource descriptions: on default heaps (no CPU access), unordered access allowed, created in the
// unordered-access state; the control buffer's heap is CPU-writable.
platform::ddi::D3D12DDIARG_CREATEHEAP_0001 DefaultHeap();
platform::ddi::D3D12DDIARG_CREATEHEAP_0001 CpuWritableHeap();
platform::ddi::D3D12DDIARG_CREATERESOURCE WorkingTexture(std::uint32_t width, std::uint32_t height, std::uint32_t format);
platform::ddi::D3D12DDIARG_CREATERESOURCE WorkingBuffer(std::uint64_t bytes);

// Views written at a CPU descriptor: a slice of a 2D texture, or a buffer.
void WriteTextureUav(const DevicePartBase& part, std::uint32_t descriptor, void* resource, std::uint32_t format,
                     std::uint32_t slice);
void WriteTextureSrv(const DevicePartBase& part, std::uint32_t descriptor, void* resource, std::uint32_t format,
                     std::uint32_t slice);
void WriteBufferUav(const DevicePartBase& part, std::uint32_t descriptor, void* resource, std::uint32_t format,
                    std::uint32_t elements, std::uint32_t stride, std::uint32_t flags);

// The pageable-object entries of residency requests.
platform::ddi::D3D12DDI_PAGEABLE_OBJECT HeapObject(void* heap);
platform::ddi::D3D12DDI_PAGEABLE_OBJECT DescriptorHeapObject(void* heap);

}  // namespace VANTO::postprocess
