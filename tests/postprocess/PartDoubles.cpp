/*
 * Stands between the post-processing parts and the driver by swapping chosen entries in each table
 * the parts fill. Install puts Fill in the adapter's saved entry; Fill lets the driver write the
 * table, keeps the entries about to be replaced in `originals`, and writes the doubles over them.
 * A double then records its arguments in the PartDoubles singleton and either answers by itself or
 * goes on to the driver through Original. One non-recursive mutex guards the records, so a double
 * must have released it before it calls Original. Tests read the records as copies through the
 * accessors at the end.
 */
#include "PartDoubles.h"

#include "entry/Adapter.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"

#include <cstring>
#include <stdexcept>

namespace passtest {

namespace {

namespace sh = ddi::shape;
using VANTO::E_FAIL;
using VANTO::E_OUTOFMEMORY;
using VANTO::HRESULT;
using VANTO::S_OK;

constexpr std::uint32_t kCore = ddi::TableType::DeviceCore;
constexpr std::uint32_t kList = ddi::TableType::CommandList;

PartDoubles& D() { return PartDoubles::Get(); }

// Looks up the driver entry that Fill saved for this table type and slot; `at` throws if no table
// of that type has been filled. It takes the mutex itself and releases it on return, so the caller
// must not hold it, and the driver's entry then runs unlocked.
template <typename Shape>
ddi::Pfn<Shape> Original(std::uint32_t type, unsigned slot)
{
    std::lock_guard lock(D().mutex);
    return reinterpret_cast<ddi::Pfn<Shape>>(D().originals.at({type, slot}));
}

// A fake object: the handle memory's own address in word 0.
void MakeFake(void* handle)
{
    *static_cast<void**>(handle) = handle;
    // The count is not atomic: each caller of MakeFake and DropFake holds the mutex.
    ++D().liveFakes;
}
// Clears word 0 and takes the object off the live count. The kind goes into destroyOrder, so tests
// can check the order in which a part takes its objects down.
void DropFake(void* handle, const char* kind)
{
    // A null handle, a create that failed and left word 0 clear, and a second destroy of the same
    // handle all end here, neither lowering the count nor entering the order.
    if (handle == nullptr || *static_cast<void**>(handle) == nullptr) {
        return;
    }
    *static_cast<void**>(handle) = nullptr;
    --D().liveFakes;
    D().destroyOrder.push_back(kind);
}

void LogList(ListCall call)
{
    // The hook runs before the mutex is taken, so it may call accessors such as ListCalls()
    // without deadlock; the current call is not in that log yet.
    if (D().onListCall) {
        D().onListCall(call);
    }
    std::lock_guard lock(D().mutex);
    D().listCalls.push_back(std::move(call));
}

// Widens a pointer to the 64-bit form used in ListCall::values, so handles and scalars share one
// vector.
std::uint64_t Word(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// ---- Device core ----

void VANTO_STDCALL CheckFormatSupport(ddi::D3D12DDI_HDEVICE, std::uint32_t, std::uint32_t* support)
{
    *support = D().formatSupport;
}

void VANTO_STDCALL CreateComputeShader(ddi::D3D12DDI_HDEVICE, const void* args, ddi::D3D12DDI_HSHADER shader)
{
    std::lock_guard lock(D().mutex);
    const auto* fields = static_cast<const ddi::D3D12DDIARG_CREATESHADER_FIELDS*>(args);
    // Only the token pointer is kept, not the tokens, so a test that reads through it depends on
    // the bytecode still being there.
    D().shaders.push_back({fields->pTokens, shader.pDrvPrivate, fields->hRootSignature.pDrvPrivate});
    MakeFake(shader.pDrvPrivate);
}

void VANTO_STDCALL DestroyShader(ddi::D3D12DDI_HDEVICE, ddi::D3D12DDI_HSHADER shader)
{
    std::lock_guard lock(D().mutex);
    DropFake(shader.pDrvPrivate, "shader");
}

std::size_t VANTO_STDCALL PipelineSize(ddi::D3D12DDI_HDEVICE device, const void* args)
{
    {
        // The inner scope ends the lock before Original takes the same mutex; without it this call
        // would lock twice on one thread.
        std::lock_guard lock(D().mutex);
        D().pipelineSizeShaders.push_back(
            static_cast<const ddi::D3D12DDIARG_CREATE_PIPELINE_STATE*>(args)->hComputeShader.pDrvPrivate);
    }
    return Original<sh::CalcPrivateSize>(kCore, 33)(device, args);
}

HRESULT VANTO_STDCALL CreatePipelineState(ddi::D3D12DDI_HDEVICE, const void* args, ddi::D3D12DDI_HPIPELINESTATE state,
                                          ddi::D3D12DDI_HRTPIPELINESTATE)
{
    std::lock_guard lock(D().mutex);
    const auto& desc = *static_cast<const ddi::D3D12DDIARG_CREATE_PIPELINE_STATE*>(args);
    D().pipelines.push_back({desc.hComputeShader.pDrvPrivate, desc.hRootSignature.pDrvPrivate, state.pDrvPrivate});
    // The counter is compared before it goes up, so failPipelineAt = 2 fails the third create, and
    // the default -1 matches none. The attempt has already been logged, so Pipelines() lists
    // failed creates too.
    if (D().pipelineCreates++ == D().failPipelineAt) {
        // Clearing the start of the handle memory leaves word 0 null, which DropFake takes as no
        // object; a later destroy of this handle therefore does not unbalance the live count.
        std::memset(state.pDrvPrivate, 0, 12);
        return E_FAIL;
    }
    MakeFake(state.pDrvPrivate);
    return S_OK;
}

void VANTO_STDCALL DestroyPipelineState(ddi::D3D12DDI_HDEVICE, ddi::D3D12DDI_HPIPELINESTATE state)
{
    std::lock_guard lock(D().mutex);
    DropFake(state.pDrvPrivate, "pipeline");
}

std::size_t VANTO_STDCALL RootSignatureSize(ddi::D3D12DDI_HDEVICE device, const void* args)
{
    // The size query is answered with 0 without reaching the driver; otherwise the driver's own
    // size is passed back unchanged.
    return D().zeroRootSignatureSize ? 0 : Original<sh::CalcPrivateSize>(kCore, 54)(device, args);
}

std::size_t VANTO_STDCALL CpuStart(ddi::D3D12DDI_HDEVICE device, ddi::D3D12DDI_HDESCRIPTORHEAP heap)
{
    return D().noCpuStart ? 0 : Original<sh::GetCpuDescriptorHandleForHeapStart>(kCore, 46)(device, heap);
}

HRESULT VANTO_STDCALL CreateRootSignature(ddi::D3D12DDI_HDEVICE, const void* args, ddi::D3D12DDI_HROOTSIGNATURE handle)
{
    std::lock_guard lock(D().mutex);
    const auto& create = *static_cast<const ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE*>(args);
    const auto& desc = *static_cast<const ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1*>(create.pRootSignature);
    RootSignatureCall call{{}, {}, {}, create.Version, handle.pDrvPrivate};
    for (std::uint32_t i = 0; i < desc.NumParameters; ++i) {
        const ddi::D3D12DDI_ROOT_PARAMETER_1_1& p = desc.pParameters[i];
        // The copied parameter still points at the caller's range array, which may be gone by the
        // time a test looks; the ranges are therefore copied out separately.
        call.parameters.push_back(p);
        std::vector<ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1> ranges;
        if (p.ParameterType == ddi::RootParameterType::DescriptorTable) {
            ranges.assign(p.DescriptorTable.pDescriptorRanges,
                          p.DescriptorTable.pDescriptorRanges + p.DescriptorTable.NumDescriptorRanges);
        }
        // An empty list is pushed for a parameter that is not a table, which keeps both vectors on
        // the same index: with constants at 0 and a table at 1, the table's ranges are ranges[1].
        call.ranges.push_back(ranges);
    }
    call.samplers.assign(desc.pStaticSamplers, desc.pStaticSamplers + desc.NumStaticSamplers);
    D().rootSignatures.push_back(call);
    // Counts like failPipelineAt, from 0 and with the attempt already logged, but reports success,
    // so the caller can notice only by looking at the handle memory.
    if (D().rootSignatureCreates++ == D().failRootSignatureAt) {
        std::memset(handle.pDrvPrivate, 0, 12);
        return S_OK;   // a create that says it worked yet made nothing
    }
    MakeFake(handle.pDrvPrivate);
    return S_OK;
}

void VANTO_STDCALL DestroyRootSignature(ddi::D3D12DDI_HDEVICE, ddi::D3D12DDI_HROOTSIGNATURE handle)
{
    std::lock_guard lock(D().mutex);
    DropFake(handle.pDrvPrivate, "root signature");
}

HRESULT VANTO_STDCALL CreateCommandSignature(ddi::D3D12DDI_HDEVICE, const void* args,
                                             ddi::D3D12DDI_HCOMMANDSIGNATURE handle)
{
    std::lock_guard lock(D().mutex);
    const auto& desc = *static_cast<const ddi::D3D12DDIARG_CREATE_COMMAND_SIGNATURE*>(args);
    // The argument descriptions are copied by value, because the array belongs to the caller.
    D().commandSignatures.push_back({desc.ByteStride,
                                     {desc.pArgumentDescs, desc.pArgumentDescs + desc.NumArgumentDescs},
                                     desc.hRootSignature.pDrvPrivate, handle.pDrvPrivate});
    MakeFake(handle.pDrvPrivate);
    return S_OK;
}

void VANTO_STDCALL DestroyCommandSignature(ddi::D3D12DDI_HDEVICE, ddi::D3D12DDI_HCOMMANDSIGNATURE handle)
{
    std::lock_guard lock(D().mutex);
    DropFake(handle.pDrvPrivate, "command signature");
}

// The slot is a template argument because a table entry carries no extra data: each instance knows
// from it which record type `args` has and which driver entry to go on to.
template <unsigned Slot>
void VANTO_STDCALL CreateView(ddi::D3D12DDI_HDEVICE device, const void* args, ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE at)
{
    {
        std::lock_guard lock(D().mutex);
        // Both view records start zeroed and just one is filled, as unorderedAccess tells. The
        // descriptor address is cut to 32 bits, the same width PassFixture::Descriptor returns, so
        // the two can be compared.
        ViewCall call{Slot == 51, static_cast<std::uint32_t>(at.ptr), {}, {}};
        if (Slot == 51) {
            call.uav = *static_cast<const ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW*>(args);
        } else {
            call.srv = *static_cast<const ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW*>(args);
        }
        D().views.push_back(call);
    }
    Original<sh::CreateView>(kCore, Slot)(device, args, at);
}

// The mapped memory is filled with a pattern, so that only the part's own copy can clear it.
HRESULT VANTO_STDCALL MapHeap(ddi::D3D12DDI_HDEVICE device, ddi::D3D12DDI_HHEAP heap, void** data)
{
    // Fails before the driver is reached, so nothing is mapped and *data keeps whatever the caller
    // had put there.
    if (D().failMap) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = Original<sh::MapHeap>(kCore, 57)(device, heap, data);
    // Only the first 64 bytes get the pattern, and only after a successful map that gave an
    // address.
    if (hr == S_OK && *data != nullptr) {
        std::memset(*data, 0xAB, 64);
    }
    return hr;
}

std::uint32_t PagingQueueWord(const ddi::D3D12DDIARG_MAKERESIDENT_0001& args)
{
    // A request without a paging queue is recorded as 0. MakeResident reads the word after the
    // driver has returned, so the record shows its value at that moment.
    return args.pPagingQueue != nullptr ? *args.pPagingQueue : 0;
}

HRESULT VANTO_STDCALL MakeResident(ddi::D3D12DDI_HDEVICE device, void* args)
{
    // The driver goes first so that its result can be stored with the request, and the mutex is
    // taken only afterwards, since Original needs it free.
    const HRESULT hr = Original<sh::MakeResident>(kCore, 62)(device, args);
    const auto& request = *static_cast<const ddi::D3D12DDIARG_MAKERESIDENT_0001*>(args);
    std::lock_guard lock(D().mutex);
    D().residency.push_back(
        {false, {request.pObjects, request.pObjects + request.NumObjects}, PagingQueueWord(request), hr});
    return hr;
}

HRESULT VANTO_STDCALL Evict(ddi::D3D12DDI_HDEVICE device, const void* args)
{
    const HRESULT hr = Original<sh::Evict>(kCore, 63)(device, args);
    const auto& request = *static_cast<const ddi::D3D12DDIARG_EVICT*>(args);
    std::lock_guard lock(D().mutex);
    // An evict request has no paging-queue word here, so the field is set to 0; both kinds share
    // one vector, which keeps their relative order.
    D().residency.push_back({true, {request.pObjects, request.pObjects + request.NumObjects}, 0, hr});
    return hr;
}

void VANTO_STDCALL CopyDescriptorsSimple(ddi::D3D12DDI_HDEVICE device, std::uint32_t count,
                                         ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE destination,
                                         ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE source, std::uint32_t heapType)
{
    {
        std::lock_guard lock(D().mutex);
        D().copies.push_back({count, static_cast<std::uint32_t>(destination.ptr),
                              static_cast<std::uint32_t>(source.ptr), heapType});
    }
    Original<sh::CopyDescriptorsSimple>(kCore, 67)(device, count, destination, source, heapType);
}

// ---- Command list ----

void VANTO_STDCALL Dispatch(ddi::D3D12DDI_HCOMMANDLIST list, std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    // The first field is the table slot, and it must match the slot in Doubles().
    // PassFixture::Describe picks the meaning of each value by this number and by position, so the
    // order of the values in these doubles is part of the contract.
    LogList({4, list.pDrvPrivate, {x, y, z}, {}});
}

void VANTO_STDCALL ExecuteIndirect(ddi::D3D12DDI_HCOMMANDLIST list, ddi::D3D12DDI_HCOMMANDSIGNATURE signature,
                                   std::uint32_t maxCount, ddi::D3D12DDI_HRESOURCE arguments, std::uint64_t offset,
                                   ddi::D3D12DDI_HRESOURCE count, std::uint64_t countOffset)
{
    LogList({16,
             list.pDrvPrivate,
             {Word(signature.pDrvPrivate), maxCount, Word(arguments.pDrvPrivate), offset, Word(count.pDrvPrivate),
              countOffset},
             {}});
}

void VANTO_STDCALL ResourceBarrier(ddi::D3D12DDI_HCOMMANDLIST list, std::uint32_t count, const void* barriers)
{
    const auto* first = static_cast<const ddi::D3D12DDI_RESOURCE_BARRIER*>(barriers);
    // The barrier records are copied, as the caller's array need only last for the call.
    LogList({17, list.pDrvPrivate, {count}, {first, first + count}});
}

void VANTO_STDCALL SetPipelineState(ddi::D3D12DDI_HCOMMANDLIST list, ddi::D3D12DDI_HPIPELINESTATE state)
{
    LogList({29, list.pDrvPrivate, {Word(state.pDrvPrivate)}, {}});
}

void VANTO_STDCALL SetDescriptorHeaps(ddi::D3D12DDI_HCOMMANDLIST list, std::uint32_t count,
                                      const ddi::D3D12DDI_HDESCRIPTORHEAP* heaps)
{
    ListCall call{30, list.pDrvPrivate, {count}, {}};
    for (std::uint32_t i = 0; i < count; ++i) {
        // The handles follow the count, so the first heap is values[1].
        call.values.push_back(Word(heaps[i].pDrvPrivate));
    }
    LogList(std::move(call));
}

void VANTO_STDCALL SetComputeRootSignature(ddi::D3D12DDI_HCOMMANDLIST list, ddi::D3D12DDI_HROOTSIGNATURE signature)
{
    LogList({31, list.pDrvPrivate, {Word(signature.pDrvPrivate)}, {}});
}

void VANTO_STDCALL SetComputeRootDescriptorTable(ddi::D3D12DDI_HCOMMANDLIST list, std::uint32_t index,
                                                 ddi::D3D12DDI_GPU_DESCRIPTOR_HANDLE base)
{
    LogList({33, list.pDrvPrivate, {index, base.ptr}, {}});
}

void VANTO_STDCALL SetComputeRoot32BitConstant(ddi::D3D12DDI_HCOMMANDLIST list, std::uint32_t index,
                                               std::uint32_t value, std::uint32_t offset)
{
    LogList({35, list.pDrvPrivate, {index, value, offset}, {}});
}

struct SlotDouble {
    std::uint32_t type;
    unsigned slot;
    ddi::DdiFunction entry;
};

// Turns entries with different signatures into the one pointer type the tables hold. Such a
// pointer may be called only after a cast back to its real signature, which is why the slot
// numbers below must be exact.
template <typename F>
ddi::DdiFunction Entry(F* f)
{
    return reinterpret_cast<ddi::DdiFunction>(f);
}

// The replacements Fill makes, by table type and slot. A double that calls Original must name the
// same type and slot there as in its row here; otherwise the lookup throws or gives an entry with
// another signature. The list is built on first use and then shared.
const std::vector<SlotDouble>& Doubles()
{
    static const std::vector<SlotDouble> doubles = {
        {kCore, 0, Entry(&CheckFormatSupport)},
        {kCore, 19, Entry(&CreateComputeShader)},
        {kCore, 25, Entry(&DestroyShader)},
        {kCore, 33, Entry(&PipelineSize)},
        {kCore, 34, Entry(&CreatePipelineState)},
        {kCore, 35, Entry(&DestroyPipelineState)},
        {kCore, 46, Entry(&CpuStart)},
        {kCore, 48, Entry(&CreateView<48>)},
        {kCore, 51, Entry(&CreateView<51>)},
        {kCore, 54, Entry(&RootSignatureSize)},
        {kCore, 55, Entry(&CreateRootSignature)},
        {kCore, 56, Entry(&DestroyRootSignature)},
        {kCore, 57, Entry(&MapHeap)},
        {kCore, 62, Entry(&MakeResident)},
        {kCore, 63, Entry(&Evict)},
        {kCore, 67, Entry(&CopyDescriptorsSimple)},
        {kCore, 72, Entry(&CreateCommandSignature)},
        {kCore, 73, Entry(&DestroyCommandSignature)},
        {kList, 4, Entry(&Dispatch)},
        {kList, 16, Entry(&ExecuteIndirect)},
        {kList, 17, Entry(&ResourceBarrier)},
        {kList, 29, Entry(&SetPipelineState)},
        {kList, 30, Entry(&SetDescriptorHeaps)},
        {kList, 31, Entry(&SetComputeRootSignature)},
        {kList, 33, Entry(&SetComputeRootDescriptorTable)},
        {kList, 35, Entry(&SetComputeRoot32BitConstant)},
    };
    return doubles;
}

HRESULT VANTO_STDCALL Fill(ddi::D3D12DDI_HADAPTER adapter, std::uint32_t type, void* table, std::uint32_t size,
                           std::uint32_t variant, ddi::D3D12DDI_HRTTABLE runtimeTable)
{
    // The fill's number is taken and its arguments recorded in one locked scope, which ends before
    // the callback and the driver's fill run, so neither runs under the mutex.
    PartDoubles& d = D();
    int fill = 0;
    {
        std::lock_guard lock(d.mutex);
        fill = d.fillCount++;
        d.fills.push_back({type, size, variant, runtimeTable.handle,
                           d.runtimeCallbacks->Entries[ddi::CoreLayerCallback::pfnSetCommandListDDITableCb] !=
                               d.runtimeEntry2,
                           d.adapter->InterfaceVersion()});
    }
    // What a fill may do with the runtime's callback reaches no one while the parts build.
    int token = 0;
    // The entry is read from the callback table at this moment, so if it has been replaced for the
    // time of the fill, the replacement gets the call.
    ddi::CallbackAt<ddi::CoreLayerCallback::pfnSetCommandListDDITableCb>(*d.runtimeCallbacks)(
        ddi::D3D12DDI_HRTCOMMANDLIST{&token}, runtimeTable);
    // The throw comes after the fill was recorded but before the driver runs, so the table is
    // untouched and no originals are saved for it.
    if (fill == d.throwOnFill) {
        throw std::runtime_error("fill");
    }
    const HRESULT hr = d.realFill(adapter, type, table, size, variant, runtimeTable);
    // A failed fill is handed back as it is: no entry of the table is replaced.
    if (hr != S_OK) {
        return hr;
    }
    auto* entries = static_cast<ddi::DdiFunction*>(table);
    std::lock_guard lock(d.mutex);
    for (const SlotDouble& slot : Doubles()) {
        if (slot.type == type) {
            // The save has to come before the overwrite; the other way round Original would return
            // the double, which would then call itself without end. Entries are keyed by type and
            // slot, not by table, so a later fill of the same type replaces them.
            d.originals[{type, slot.slot}] = entries[slot.slot];
            entries[slot.slot] = slot.entry;
        }
    }
    return hr;
}

// The argument is a reference, so the vector is first read under the lock, and the returned copy
// is complete before the lock is released.
template <typename T>
std::vector<T> Copy(const std::vector<T>& v)
{
    std::lock_guard lock(D().mutex);
    return v;
}

}  // namespace

PartDoubles& PartDoubles::Get()
{
    static PartDoubles doubles;
    return doubles;
}

void PartDoubles::Install(VANTO::Adapter& a, ddi::Pfn<sh::FillDdiTable> fill,
                          const ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* callbacks)
{
    adapter = &a;
    realFill = fill;
    runtimeCallbacks = callbacks;
    // Fill compares the callback table with this value to tell whether the entry was replaced, so
    // Install has to run while the runtime's own entry is still in place and before the device
    // with the parts is created.
    runtimeEntry2 = callbacks->Entries[ddi::CoreLayerCallback::pfnSetCommandListDDITableCb];
    a.InPlaceParts().savedFillEntry = reinterpret_cast<ddi::DdiFunction>(&Fill);
}

std::vector<FillCall> PartDoubles::Fills() { return Copy(fills); }
std::vector<ListCall> PartDoubles::ListCalls() { return Copy(listCalls); }
std::vector<ShaderCall> PartDoubles::Shaders() { return Copy(shaders); }
std::vector<PipelineCall> PartDoubles::Pipelines() { return Copy(pipelines); }
std::vector<void*> PartDoubles::PipelineSizeShaders() { return Copy(pipelineSizeShaders); }
std::vector<RootSignatureCall> PartDoubles::RootSignatures() { return Copy(rootSignatures); }
std::vector<CommandSignatureCall> PartDoubles::CommandSignatures() { return Copy(commandSignatures); }
std::vector<ViewCall> PartDoubles::Views() { return Copy(views); }
std::vector<ResidencyCall> PartDoubles::Residency() { return Copy(residency); }
std::vector<CopyCall> PartDoubles::Copies() { return Copy(copies); }
std::vector<std::string> PartDoubles::DestroyOrder() { return Copy(destroyOrder); }

// Drops the residency log along with the list calls. Views, pipelines, the other creation records
// and the live count stay, so ViewWrittenAt still finds views made before the clearing.
void PartDoubles::ClearListCalls()
{
    std::lock_guard lock(mutex);
    listCalls.clear();
    residency.clear();
}

int PartDoubles::LiveFakes()
{
    std::lock_guard lock(mutex);
    return liveFakes;
}

}  // namespace passtest
