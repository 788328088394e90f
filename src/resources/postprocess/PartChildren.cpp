/*
 * Creates, describes and destroys the driver objects that the device parts are made of. Each Make
 * function asks the driver for the private size of an object, takes that much handle memory from
 * the block, and creates the object only when the block is building, so one sequence of calls
 * serves both the sizing and the building pass. Handles are recorded as soon as an object exists,
 * and a failed step throws. The Destroy functions work from those records and skip what was never
 * made. The remaining functions fill in heap and resource descriptions, write views into
 * descriptors and wrap heaps for residency calls.
 */
#include "resources/postprocess/PartChildren.h"

#include "core/Exception.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/ViewArgs.h"
#include "resources/SurfaceRequests.h"

namespace VANTO::postprocess {

namespace {

namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;

constexpr std::uint32_t kStateUnorderedAccess = 0x8;
// Three bits per component: 0, 1 << 3, 2 << 6 and 3 << 9 select the four channels in order, and 1
// << 12 is the marker bit D3D12 sets in every valid mapping. Together they make 0x1688.
constexpr std::uint32_t kDefaultComponentMapping = 0x1688;   // red, green, blue, alpha
constexpr std::uint32_t kCpuWriteCombine = 1;

// Handle memory holds the pointer to the driver's object in its first word; a null there means
// that no object was created.
void* ObjectIn(void* handle) { return handle != nullptr ? *static_cast<void**>(handle) : nullptr; }

// Keeps the handle memory in `slot` when the create left an object there; a create that failed or left
// none fails the step.
void Keep(void*& slot, void* handle, HRESULT hr)
{
    // The slot is filled before the result is judged, so an object left behind by a failing create
    // can still be destroyed at teardown.
    if (ObjectIn(handle) != nullptr) {
        slot = handle;
    }
    // The comparison catches a create that reports success but leaves no object: the slot was not
    // set, so it differs from the handle.
    if (Failed(hr) || slot != handle) {
        Throw(E_FAIL);
    }
}

// Splits a pair of 32-bit sizes packed in 64 bits: 0x0000004000000020 gives Low 0x20 and High
// 0x40.
std::uint32_t Low(std::uint64_t pair) { return static_cast<std::uint32_t>(pair); }
std::uint32_t High(std::uint64_t pair) { return static_cast<std::uint32_t>(pair >> 32); }

}  // namespace

void MakeRootSignature(const DevicePartBase& part, ChildBlock& block, const CompactRootSignature& compact,
                       void*& handle)
{
    // The create arguments are a reference into this object, so it has to live until the create
    // call below has returned.
    const RootSignatureDescription description(compact);
    const void* args = &description.CreateArgs();
    // Taken in both passes, because every Take counts towards the layout; the memory is used only
    // when building.
    void* memory = block.Take(part.Core<sh::CalcPrivateSize>(CoreSlot::CalcPrivateRootSignatureSize, args));
    if (block.Building()) {
        Keep(handle, memory, part.Core<sh::CreateRootSignature>(CoreSlot::CreateRootSignature, args,
                                                                pd::D3D12DDI_HROOTSIGNATURE{memory}));
    }
}

// Takes two pieces of handle memory, the shader's and then the pipeline's. The shader is created
// first because the pipeline description refers to it.
void MakePipeline(const DevicePartBase& part, ChildBlock& block, const kernels::PlaceholderBlob& program,
                  void* rootSignature, PipelineRecord& record)
{
    record.owner = &part;
    // The pipeline's root signature and the program's token stream; no library entry, no shader hash.
    pd::D3D12DDIARG_CREATESHADER_FIELDS shader{};
    shader.hRootSignature.pDrvPrivate = rootSignature;
    shader.pTokens = reinterpret_cast<const std::uint32_t*>(program.data);
    void* shaderHandle = block.Take(part.Core<sh::CalcPrivateSize>(CoreSlot::CalcPrivateShaderSize, &shader));
    if (block.Building()) {
        part.Core<sh::CreateShader>(CoreSlot::CreateComputeShader, &shader, pd::D3D12DDI_HSHADER{shaderHandle});
        // The result of the shader create is not consulted; with S_OK passed in, the presence of
        // an object alone decides whether the step succeeded.
        Keep(record.shader, shaderHandle, S_OK);
    }
    pd::D3D12DDIARG_CREATE_PIPELINE_STATE desc{};
    // No shader exists in the sizing pass, so the size query gets the constant kSizingShaderHandle
    // in this field and the real handle appears only when building.
    desc.hComputeShader.pDrvPrivate = block.Building() ? shaderHandle : reinterpret_cast<void*>(kSizingShaderHandle);
    desc.hRootSignature.pDrvPrivate = rootSignature;
    void* pipelineHandle = block.Take(part.Core<sh::CalcPrivateSize>(CoreSlot::CalcPrivatePipelineStateSize, &desc));
    if (block.Building()) {
        // As with the parts' resources, the runtime knows nothing of this pipeline, so its runtime
        // handle is null.
        Keep(record.pipeline, pipelineHandle,
             part.Core<sh::CreatePipelineState>(CoreSlot::CreatePipelineState, &desc,
                                                pd::D3D12DDI_HPIPELINESTATE{pipelineHandle},
                                                pd::D3D12DDI_HRTPIPELINESTATE{nullptr}));
    }
}

// The description is used for the size query and again for the create, so it must stay the same
// between the two.
void MakeCommandSignature(const DevicePartBase& part, ChildBlock& block,
                          const pd::D3D12DDIARG_CREATE_COMMAND_SIGNATURE& desc, void*& handle)
{
    void* memory = block.Take(part.Core<sh::CalcPrivateSize>(CoreSlot::CalcPrivateCommandSignatureSize, &desc));
    if (block.Building()) {
        Keep(handle, memory, part.Core<sh::CreateCommandSignature>(CoreSlot::CreateCommandSignature, &desc,
                                                                   pd::D3D12DDI_HCOMMANDSIGNATURE{memory}));
    }
}

void MakeHeapAndResource(const DevicePartBase& part, ChildBlock& block, const pd::D3D12DDIARG_CREATEHEAP_0001& heap,
                         const pd::D3D12DDIARG_CREATERESOURCE& resource, HeapResourceRecord& record)
{
    // One query answers for both objects: the low half is the heap's private size and the high
    // half the resource's.
    const std::uint64_t sizes = part.Core<sh::CalcPrivateHeapAndResourceSizes>(
        CoreSlot::CalcPrivateHeapAndResourceSizes, &heap, &resource, pd::D3D12DDI_HPROTECTEDRESOURCESESSION{nullptr});
    void* heapHandle = block.Take(Low(sizes));
    void* resourceHandle = block.Take(High(sizes));
    // The return stands after both Take calls so that the sizing pass accounts for the heap and
    // the resource alike.
    if (!block.Building()) {
        return;
    }
    // Creation may rewrite the description it is given.
    pd::D3D12DDIARG_CREATERESOURCE desc = resource;
    // The runtime never hears of the parts' resources: they have no runtime handle.
    const HRESULT hr = part.Core<sh::CreateHeapAndResource>(
        CoreSlot::CreateHeapAndResource, &heap, pd::D3D12DDI_HHEAP{heapHandle}, pd::D3D10DDI_HRTRESOURCE{nullptr}, &desc, nullptr, pd::D3D12DDI_HPROTECTEDRESOURCESESSION{nullptr},
        pd::D3D12DDI_HRESOURCE{resourceHandle});
    // Recorded before the resource is checked, because that check may throw and the heap would
    // then be missing from the record that teardown destroys from.
    if (ObjectIn(heapHandle) != nullptr) {
        record.heap = heapHandle;
    }
    Keep(record.resource, resourceHandle, hr);
    // The create's result has already been judged above, so this call fails only when the heap
    // handle holds no object.
    Keep(record.heap, heapHandle, S_OK);
}

void MakeDescriptorHeap(const DevicePartBase& part, ChildBlock& block, std::uint32_t count, DescriptorHeapRecord& record)
{
    record.owner = &part;
    // Shader-visible, and CPU-visible so that the part can write its views into it.
    const pd::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP desc{
        pd::DescriptorHeapType::CbvSrvUav, count,
        pd::kDescriptorHeapFlagShaderVisible | pd::kDescriptorHeapFlagCpuVisible, 0};
    // The size query runs in both passes; the descriptor size is read only after the heap has been
    // created.
    void* handle = block.Take(part.Core<sh::CalcPrivateSize>(CoreSlot::CalcPrivateDescriptorHeapSize, &desc));
    if (!block.Building()) {
        return;
    }
    // Throws on failure, so descriptorSize is set only for a heap that exists.
    Keep(record.handle, handle,
         part.Core<sh::CreateDescriptorHeap>(CoreSlot::CreateDescriptorHeap, &desc, pd::D3D12DDI_HDESCRIPTORHEAP{handle}));
    record.descriptorSize =
        part.Core<sh::GetDescriptorSizeInBytes>(CoreSlot::GetDescriptorSizeInBytes, pd::DescriptorHeapType::CbvSrvUav);
}

// Reads where the heap's descriptors begin, for the CPU that writes views and for the GPU that
// reads them. Call it only in the building pass, after MakeDescriptorHeap, since it needs both the
// handle and the descriptor size. The CPU start is narrowed to 32 bits, which matches the 4-byte
// pointers this layout is built on: 114 table entries take 456 bytes.
DescriptorStart StartOf(const DevicePartBase& part, const DescriptorHeapRecord& record)
{
    const pd::D3D12DDI_HDESCRIPTORHEAP heap{record.handle};
    const DescriptorStart start{
        static_cast<std::uint32_t>(
            part.Core<sh::GetCpuDescriptorHandleForHeapStart>(CoreSlot::GetCpuDescriptorHandleForHeapStart, heap)),
        part.Core<sh::GetGpuDescriptorHandleForHeapStart>(CoreSlot::GetGpuDescriptorHandleForHeapStart, heap)};
    // A heap without both starts cannot take the part's views or be bound.
    if (start.cpu == 0 || start.gpu == 0 || record.descriptorSize == 0) {
        Throw(E_FAIL);
    }
    return start;
}

// The pipeline goes before the shader it was created from. Each handle is tested by itself, so a
// record that got only as far as the shader is handled too, and clearing the handles makes a
// second call harmless.
void DestroyPipeline(const DevicePartBase& part, PipelineRecord& record)
{
    if (record.pipeline != nullptr) {
        part.Core<sh::DestroyPipelineState>(CoreSlot::DestroyPipelineState, pd::D3D12DDI_HPIPELINESTATE{record.pipeline});
        record.pipeline = nullptr;
    }
    if (record.shader != nullptr) {
        part.Core<sh::DestroyShader>(CoreSlot::DestroyShader, pd::D3D12DDI_HSHADER{record.shader});
        record.shader = nullptr;
    }
}

// The handle is taken by reference so that the caller's copy is cleared and cannot be destroyed
// twice.
void DestroyRootSignature(const DevicePartBase& part, void*& handle)
{
    if (handle != nullptr) {
        part.Core<sh::DestroyRootSignature>(CoreSlot::DestroyRootSignature, pd::D3D12DDI_HROOTSIGNATURE{handle});
        handle = nullptr;
    }
}

void DestroyCommandSignature(const DevicePartBase& part, void*& handle)
{
    if (handle != nullptr) {
        part.Core<sh::DestroyCommandSignature>(CoreSlot::DestroyCommandSignature,
                                               pd::D3D12DDI_HCOMMANDSIGNATURE{handle});
        handle = nullptr;
    }
}

void DestroyHeapAndResource(const DevicePartBase& part, HeapResourceRecord& record)
{
    // One driver call destroys both, so it is made when either exists; if creation left only a
    // heap, the resource is passed as null.
    if (record.heap != nullptr || record.resource != nullptr) {
        part.Core<sh::DestroyHeapAndResource>(CoreSlot::DestroyHeapAndResource, pd::D3D12DDI_HHEAP{record.heap},
                                              pd::D3D12DDI_HRESOURCE{record.resource});
    }
    record = {};
}

// Only the handle is cleared. The owner and the descriptor size keep their values, so the handle
// is what tells whether a heap exists.
void DestroyDescriptorHeap(const DevicePartBase& part, DescriptorHeapRecord& record)
{
    if (record.handle != nullptr) {
        part.Core<sh::DestroyDescriptorHeap>(CoreSlot::DestroyDescriptorHeap, pd::D3D12DDI_HDESCRIPTORHEAP{record.handle});
        record.handle = nullptr;
    }
}

// A node mask of 1 has only bit 0 set, so the heap is created on and visible to the first GPU
// node. The other fields stay zero for callers to adjust.
pd::D3D12DDIARG_CREATEHEAP_0001 DefaultHeap()
{
    pd::D3D12DDIARG_CREATEHEAP_0001 heap{};
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    return heap;
}

// The default heap with a write-combined CPU mapping, which suits data the CPU writes once in
// order and does not read back, as StreamingCopy does.
pd::D3D12DDIARG_CREATEHEAP_0001 CpuWritableHeap()
{
    pd::D3D12DDIARG_CREATEHEAP_0001 heap = DefaultHeap();
    heap.CPUPageProperty = kCpuWriteCombine;
    return heap;
}

// One mip, one slice and one sample. The texture starts in the unordered-access state, so its
// first use as a writable target needs no transition.
pd::D3D12DDIARG_CREATERESOURCE WorkingTexture(std::uint32_t width, std::uint32_t height, std::uint32_t format)
{
    pd::D3D12DDIARG_CREATERESOURCE desc{};
    desc.type = pd::ResourceType::Texture2D;
    desc.width = width;
    desc.height = height;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.format = format;
    desc.sampleCount = 1;
    desc.flags = ResourceFlag::UnorderedAccess;
    desc.initialState = kStateUnorderedAccess;
    return desc;
}

// D3D12 describes a buffer as a one-row resource whose width is its size in bytes, with no format
// and a row-major layout, so 256 bytes give width 256 and height 1.
pd::D3D12DDIARG_CREATERESOURCE WorkingBuffer(std::uint64_t bytes)
{
    pd::D3D12DDIARG_CREATERESOURCE desc{};
    desc.type = pd::ResourceType::Buffer;
    desc.width = bytes;
    desc.height = 1;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 1;
    desc.sampleCount = 1;
    desc.layout = kTextureLayoutRowMajor;
    desc.flags = ResourceFlag::UnorderedAccess;
    desc.initialState = kStateUnorderedAccess;
    return desc;
}

// The view covers mip 0 of a single array slice: slice 1 gives {0, 1, 1, 0}. The format comes from
// the caller and may differ from the resource's own, as UavCompatibleFormat provides for.
void WriteTextureUav(const DevicePartBase& part, std::uint32_t descriptor, void* resource, std::uint32_t format,
                     std::uint32_t slice)
{
    pd::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW view{};
    view.hDrvResource.pDrvPrivate = resource;
    view.Format = format;
    view.ResourceDimension = pd::ViewDimension::Texture2D;
    view.Tex2D = {0, slice, 1, 0};
    part.Core<sh::CreateView>(CoreSlot::CreateUnorderedAccessView, &view, pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE{descriptor});
}

// The readable counterpart: one mip and one slice starting at `slice`, no minimum level of detail,
// and the channels in their natural order.
void WriteTextureSrv(const DevicePartBase& part, std::uint32_t descriptor, void* resource, std::uint32_t format,
                     std::uint32_t slice)
{
    pd::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW view{};
    view.hDrvResource.pDrvPrivate = resource;
    view.Format = format;
    view.ResourceDimension = pd::ViewDimension::Texture2D;
    view.Shader4ComponentMapping = kDefaultComponentMapping;
    view.Tex2D = {0, slice, 1, 1, 0, 0.0f};
    part.Core<sh::CreateView>(CoreSlot::CreateShaderResourceView, &view, pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE{descriptor});
}

// The first element stays 0 from the initialiser, so the view starts at the beginning of the
// buffer. A raw view passes stride 0, as the anti-aliasing part does for its control buffer; a
// non-zero stride is for structured access.
void WriteBufferUav(const DevicePartBase& part, std::uint32_t descriptor, void* resource, std::uint32_t format,
                    std::uint32_t elements, std::uint32_t stride, std::uint32_t flags)
{
    pd::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW view{};
    view.hDrvResource.pDrvPrivate = resource;
    view.Format = format;
    view.ResourceDimension = pd::ViewDimension::Buffer;
    view.Buffer.NumElements = elements;
    view.Buffer.StructureByteStride = stride;
    view.Buffer.Flags = flags;
    part.Core<sh::CreateView>(CoreSlot::CreateUnorderedAccessView, &view, pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE{descriptor});
}

// Both kinds of heap are passed as plain pointers, so the type tag is all that tells the driver
// which one it receives in a residency or evict request.
pd::D3D12DDI_PAGEABLE_OBJECT HeapObject(void* heap) { return {heap, pd::HandleType::Heap}; }
pd::D3D12DDI_PAGEABLE_OBJECT DescriptorHeapObject(void* heap) { return {heap, pd::HandleType::DescriptorHeap}; }

}  // namespace VANTO::postprocess
