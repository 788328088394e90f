// The heap and resource DDIs: private sizes, creation in every description layout (committed, placed,
// reserved and extension heaps), destruction, heap mapping and the opening of shared objects.
#include "resources/HeapResourceBodies.h"

#include "core/Exception.h"
#include "entry/VendorExtension.h"
#include "entry/ddi/EntryBody.h"
#include "entry/device/Device.h"
#include "entry/device/ThreadRequests.h"
#include "resources/AdapterFacts.h"
#include "resources/ExtensionHeap.h"
#include "resources/Heap.h"
#include "resources/Resource.h"
#include "resources/ResourceInfo.h"
#include "resources/SurfacePlanning.h"
#include "resources/memory/Residency.h"
#include "resources/postprocess/ResourceInPlaceObjects.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace VANTO {

namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;

namespace {

// The slot numbers tell CallVideo which entry of the video DLL is meant.
constexpr unsigned kCreateSlot = 60;
constexpr unsigned kCalcSizesSlot = 59;

pd::D3D12DDI_HDEVICE HandleOf(Device& device) { return pd::D3D12DDI_HDEVICE{device.HandleMemory()}; }

const pd::D3D12DDIARG_CREATEHEAP_0001* HeapDescription(const void* p)
{
    return static_cast<const pd::D3D12DDIARG_CREATEHEAP_0001*>(p);
}

// A description with sample count 0 counts as single-sampled.
std::uint32_t SampleCountOf(const ResourceArgs& desc) { return std::max(desc.sampleCount, 1u); }

// The resources the post-processing passes may work on: swap-chain resources, and, with the 9-on-12
// layer loaded, 2D render targets of the presentable formats.
bool IsPresentableFormatResource(Device& device, const ResourceArgs& desc,
                                 const pd::D3D12DDIARG_CREATEHEAP_0001* heap)
{
    // Placed and reserved resources come without a heap description, so they never get
    // post-processing parts.
    if (heap == nullptr) {
        return false;
    }
    // A primary heap is enough on its own; format, type and flags matter only for the 9-on-12 case
    // below.
    if ((heap->Flags & pd::kHeapFlagPrimary) != 0) {
        return true;
    }
    static constexpr std::uint32_t kPresentableFormats[] = {24, 85, 86, 87, 88};
    // Either of the two flags is enough, but the type and the format must match as well.
    return device.D3d9On12Loaded() &&
           (desc.flags & (ResourceFlag::RenderTarget | ResourceFlag::CrossAdapter)) != 0 &&
           desc.type == pd::ResourceType::Texture2D &&
           std::find(std::begin(kPresentableFormats), std::end(kPresentableFormats), desc.format) !=
               std::end(kPresentableFormats);
}

// Which post-processing parts a resource carries: a for anti-aliasing, b for sharpening.
struct InPlaceParts {
    bool a = false;
    bool b = false;
};

// Asked twice, once for the private size and once when the parts are built. Both calls pass the
// caller's description rather than the adjusted one, so the parts built fit the room reported. If
// a device switch went off in between, fewer parts are built and some room stays unused.
InPlaceParts InPlacePartsFor(Device& device, const ResourceArgs& desc,
                             const pd::D3D12DDIARG_CREATEHEAP_0001* heap)
{
    InPlaceParts parts;
    if (!IsPresentableFormatResource(device, desc, heap)) {
        return parts;
    }
    const bool singleSampled = SampleCountOf(desc) == 1;
    // With four samples, part a is still chosen when post-processing replaces multisampling, while
    // part b always needs a single sample.
    parts.a = device.EnablePostProcessAa() && (device.PostProcessAaReplacesMsaa() || singleSampled);
    parts.b = device.EnableSharpen() && singleSampled;
    return parts;
}

// Reports the driver's share as a pair of 32-bit sizes, heap first and resource second. A missing
// description gives 0 for its half. The resource's half grows by the parts chosen, because they
// live directly behind the object word in the same handle memory.
std::uint64_t OwnPrivateSizes(Device& device, const void* heapDesc, const void* resourceDesc)
{
    std::uint32_t heap = heapDesc != nullptr ? kPrivateObjectSize : 0;
    std::uint32_t resource = 0;
    if (resourceDesc != nullptr) {
        // The 72-byte layout is used here whichever layout the creation call will have; only the
        // sample count, flags, type and format are looked at.
        const ResourceArgs desc = CopyDescription(resourceDesc, DescriptionLayout::Bytes72);
        const InPlaceParts parts = InPlacePartsFor(device, desc, HeapDescription(heapDesc));
        resource = kPrivateObjectSize + (parts.a ? kResourceInPlaceObjectAPrivateSize : 0) +
                   (parts.b ? kResourceInPlaceObjectBSize : 0);
    }
    return PackPrivateSizes(heap, resource);
}

// A sum past 32 bits (a video DLL's answer near 4 GB) stays at the largest size, which no allocation
// meets, rather than wrapping to less room than the driver's own part needs.
std::uint64_t AddPairs(std::uint64_t a, std::uint64_t b)
{
    const auto add = [](std::uint64_t x, std::uint64_t y) {
        // Added in 64 bits so that the carry is visible: 0xFFFFFFF0 plus 0x40 gives 0x100000030,
        // which is then held at 0xFFFFFFFF, where 32-bit arithmetic would have left 0x30.
        const std::uint64_t sum = (x & 0xFFFFFFFFu) + (y & 0xFFFFFFFFu);
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0xFFFFFFFFu));
    };
    // Heap and resource halves are added apart, so an overflow in the heap's half cannot spill
    // into the resource's.
    return PackPrivateSizes(add(a, b), add(a >> 32, b >> 32));
}

// The objects one creation made so far; a creation that fails takes them apart again and clears the
// handle words, so that a failed call leaves nothing behind.
class MadeObjects {
public:
    MadeObjects(pd::D3D12DDI_HHEAP heapHandle, pd::D3D12DDI_HRESOURCE resourceHandle)
        : heapHandle_(heapHandle), resourceHandle_(resourceHandle)
    {
    }
    // Runs on every way out of a creation. Unless Keep was reached, which is the last step of a
    // successful one, everything made so far is taken apart.
    ~MadeObjects()
    {
        if (!kept_) {
            Unwind();
        }
    }
    MadeObjects(const MadeObjects&) = delete;
    MadeObjects& operator=(const MadeObjects&) = delete;

    // Builds the resource and stores its address in the first word of the handle memory, where the
    // other entry points look for it. The handle memory is also passed on as the last constructor
    // argument.
    template <typename... Args>
    Resource& MakeResource(Args&&... args)
    {
        Prepare(resourceHandle_.pDrvPrivate);
        // The nothrow form covers only the memory request. An exception from the constructor still
        // passes through with resource_ null, so Unwind skips the object and the constructor has
        // to clean up after itself.
        resource_ = new (std::nothrow) Resource(static_cast<Args&&>(args)..., resourceHandle_.pDrvPrivate);
        if (resource_ == nullptr) {
            Throw(E_OUTOFMEMORY);
        }
        Store(resourceHandle_.pDrvPrivate, resource_);
        return *resource_;
    }
    // Same steps for the heap. When it is made for a resource, that resource must exist first,
    // because the heap's constructor reads its layout and binds it.
    template <typename... Args>
    Heap& MakeHeap(Args&&... args)
    {
        Prepare(heapHandle_.pDrvPrivate);
        heap_ = new (std::nothrow) Heap(static_cast<Args&&>(args)..., heapHandle_.pDrvPrivate);
        if (heap_ == nullptr) {
            Throw(E_OUTOFMEMORY);
        }
        Store(heapHandle_.pDrvPrivate, heap_);
        return *heap_;
    }
    void Keep() { kept_ = true; }

private:
    static void Prepare(void* handle)
    {
        if (handle == nullptr) {
            Throw(E_INVALIDARG);
        }
        // Clears only the object word's area, so a failure before Store leaves a null word. The
        // room for the post-processing parts behind it is not touched.
        std::memset(handle, 0, kPrivateObjectSize);
    }
    static void Store(void* handle, void* object) { *static_cast<void**>(handle) = object; }

    // Usually runs while another exception is on its way out, and a second one escaping would end
    // the process, so failures are swallowed. The resource goes before the heap whose memory it is
    // bound to.
    void Unwind() noexcept
    {
        try {
            if (resource_ != nullptr) {
                resource_->Destroy();
            }
            if (heap_ != nullptr) {
                heap_->Destroy();
            }
        } catch (...) {
            // What could not be given back stays given out; the objects go all the same.
        }
        if (resource_ != nullptr) {
            delete resource_;
            // With the word back at null, a later destroy call on this handle finds no object.
            Store(resourceHandle_.pDrvPrivate, nullptr);
        }
        if (heap_ != nullptr) {
            delete heap_;
            Store(heapHandle_.pDrvPrivate, nullptr);
        }
    }

    pd::D3D12DDI_HHEAP heapHandle_;
    pd::D3D12DDI_HRESOURCE resourceHandle_;
    Resource* resource_ = nullptr;
    Heap* heap_ = nullptr;
    bool kept_ = false;
};

// The description as resource creation uses it, after the per-thread request, the post-processing
// passes and the forced sample count had their say. The device switches go off as the passes demand.
ResourceArgs AdjustedDescription(Device& device, const ResourceArgs& caller, bool primary)
{
    // Works on a copy, because the caller's values are needed again for the allocation information
    // and for choosing the post-processing parts.
    ResourceArgs copy = caller;
    if (const std::optional<std::uint16_t> mips = TakeResourceRequestMipLevels()) {
        copy.mipLevels = *mips;
    }
    // A multisampled request either becomes single-sampled or turns post-process anti-aliasing
    // off. Sharpening goes off in both cases, and for the whole device, not just for this
    // resource.
    if (copy.sampleCount > 1) {
        if (device.CreatesMultisampledSingleSampled()) {
            copy.sampleCount = 1;
            copy.sampleQuality = 0;
        } else if (device.EnablePostProcessAa()) {
            device.TurnOffPostProcessAa();
        }
        device.TurnOffSharpen();
    }
    // Must follow the block above: the switches may just have gone off, and then a primary gets no
    // post-processing flags.
    if (primary && (device.EnablePostProcessAa() || device.EnableSharpen())) {
        copy.flags |= kFlagsPostProcessed;
    }
    // A forced count of 1 flattens every resource. Counts of 2, 4, 8 and 16 only change resources
    // that are still multisampled here: with 4 forced, 8 samples become 4 while a single-sampled
    // resource stays at 1. Other values change nothing.
    const std::uint32_t forced = ForcedSampleCount(device);
    if (forced == 1) {
        copy.sampleCount = 1;
        copy.sampleQuality = 0;
    } else if ((forced == 2 || forced == 4 || forced == 8 || forced == 16) && copy.sampleCount > 1) {
        copy.sampleCount = forced;
    }
    return copy;
}

// Places the parts in the handle memory behind the object word, in the order whose sizes
// OwnPrivateSizes added up. That memory must be as large as the size query said.
void BuildInPlaceObjects(Device& device, Resource& resource, pd::D3D12DDI_HRESOURCE handle,
                         const ResourceArgs& desc, const pd::D3D12DDIARG_CREATEHEAP_0001* heap)
{
    const InPlaceParts parts = InPlacePartsFor(device, desc, heap);
    auto* memory = static_cast<std::uint8_t*>(handle.pDrvPrivate) + kPrivateObjectSize;
    ResourceInPlaceObjectA* a = nullptr;
    ResourceInPlaceObjectB* b = nullptr;
    if (parts.a) {
        a = CreateResourceInPlaceObjectA(memory, handle, desc, device.InPlacePartA());
        // The sharpening part sits behind the anti-aliasing part whether or not that one was built.
        memory += kResourceInPlaceObjectASize;
    }
    if (parts.b) {
        b = CreateResourceInPlaceObjectB(memory, handle, desc, device.InPlacePartB());
    }
    // A part that was not chosen is passed as null.
    resource.SetInPlaceObjects(a, b);
}

// Creation in every layout; the extension marker tells the caller not to share the call.
HRESULT Create(Device& device, const void* heapArg, pd::D3D12DDI_HHEAP heapHandle,
               pd::D3D10DDI_HRTRESOURCE runtimeResource, const void* resourceArg, const void* clearArg,
               pd::D3D12DDI_HPROTECTEDRESOURCESESSION session, pd::D3D12DDI_HRESOURCE resourceHandle,
               DescriptionLayout layout, bool& extensionMarker)
{
    const pd::D3D12DDIARG_CREATEHEAP_0001* heapDesc = HeapDescription(heapArg);
    // At least one description is needed, and each one given needs its handle. A heap alone or a
    // resource alone is valid.
    if ((heapDesc == nullptr && resourceArg == nullptr) || (heapDesc != nullptr && heapHandle.pDrvPrivate == nullptr) ||
        (resourceArg != nullptr && resourceHandle.pDrvPrivate == nullptr)) {
        Throw(E_INVALIDARG);
    }
    MadeObjects made(heapHandle, resourceHandle);
    if (resourceArg == nullptr) {
        // A heap alone is sized from its description.
        made.MakeHeap(*heapDesc, nullptr, device, runtimeResource, true, false);
        made.Keep();
        return S_OK;
    }

    // The runtime's description: a reserved resource is laid out with the undefined 64 KB swizzle,
    // and the extension-heap marker is taken off the width.
    auto* callerDesc = static_cast<pd::D3D12DDIARG_CREATERESOURCE*>(const_cast<void*>(resourceArg));
    // A placement handle makes the resource placed, even when a heap description comes along.
    // Without one, a heap description makes it committed, and having neither makes it reserved.
    const bool placed = callerDesc->placement.pDrvPrivate != nullptr;
    const bool committed = heapDesc != nullptr && !placed;
    const bool reserved = heapDesc == nullptr && !placed;
    // The placement names another resource's handle memory, whose first word is that resource's
    // address. A word that is null, as after a destroy, is refused below.
    const Resource* backing = placed ? *static_cast<Resource* const*>(callerDesc->placement.pDrvPrivate) : nullptr;
    if (placed && backing == nullptr) {
        Throw(E_INVALIDARG);
    }
    // These edits are made in the caller's own description, so a video call that follows sees the
    // changed layout too. The marker is looked for only on resources that are not reserved.
    if (reserved) {
        if (callerDesc->layout == kTextureLayoutStandardSwizzle64K) {
            callerDesc->layout = kTextureLayoutUndefinedSwizzle64K;
        }
    } else if ((callerDesc->width & pd::kExtensionHeapMarker) != 0) {
        callerDesc->width &= ~pd::kExtensionHeapMarker;
        extensionMarker = true;
    }
    // Copied after the marker has been taken off, so everything planned from this copy uses the
    // true width.
    const ResourceArgs caller = CopyDescription(callerDesc, layout);

    ResourceCreation creation;
    creation.reserved = reserved;
    creation.primary = heapDesc != nullptr && (heapDesc->Flags & pd::kHeapFlagPrimary) != 0;
    creation.extensionMarker = extensionMarker;
    // The heap's page property decides first; a placed resource takes over the answer of the
    // resource it is placed in, and a reserved one counts as accessible.
    creation.cpuNotAvailable = heapDesc != nullptr ? heapDesc->CPUPageProperty == 0
                               : placed           ? !backing->CpuAccessible()
                                                  : false;
    // From here on, desc shapes the surfaces, while caller remains what the application asked for.
    const ResourceArgs desc = AdjustedDescription(device, caller, creation.primary);

    // Made before the heap, since planning decides how much memory the heap must provide.
    Resource& resource = made.MakeResource(desc, layout, device, runtimeResource, session, creation,
                                               static_cast<const pd::D3D12DDI_CLEAR_VALUES*>(clearArg));
    // The stored allocation information describes the resource as the application asked for it.
    resource.SetAllocationInfo(PlanResourceSurfacesTemporary(caller, PlanningEnvironmentOf(device), 0));

    if (heapDesc != nullptr) {
        // The caller's heap description is const, so size and alignment are raised in a copy.
        pd::D3D12DDIARG_CREATEHEAP_0001 sized = *heapDesc;
        const ResourceInfo& main = *resource.MainLayout();
        // The heap holds every surface planning made: the planes and the separate auxiliary surfaces too.
        sized.ByteSize = std::max(sized.ByteSize, resource.MemoryExtent());
        // Raises the alignment to the main surface's but never lowers it: 0x1000 under a base
        // alignment of 0x10000 becomes 0x10000, while 0x400000 stays. A value that needs more than
        // 32 bits is left alone.
        if ((sized.Alignment >> 32) == 0 && sized.Alignment <= main.BaseAlignment()) {
            sized.Alignment = main.BaseAlignment();
        }
        Heap& heap = made.MakeHeap(sized, &resource, device, runtimeResource, committed, extensionMarker);
        // An ordinary heap has set this pointer itself by now, but the constructor's extension
        // path does not, so it is set here for both.
        resource.SetHeap(&heap);
    }
    // Takes the caller's description, as the size query did; the adjusted sample count could
    // choose a part for which no room was reported.
    BuildInPlaceObjects(device, resource, resourceHandle, caller, heapDesc);
    made.Keep();
    return S_OK;
}

// The driver's sizes, then the video DLL's answer for the same arguments. The video DLL sees the
// description as the caller gave it, extension-heap marker included.
std::uint64_t AddVideoSizes(Device& device, std::uint64_t own, const void* heapDesc, const void* resourceDesc,
                            pd::D3D12DDI_HPROTECTEDRESOURCESESSION session)
{
    // The session goes to the video DLL only; the driver's own sizes do not depend on it.
    const std::uint64_t video = ddi::CallVideo<sh::CalcPrivateHeapAndResourceSizes, std::uint64_t>(
        device, kCalcSizesSlot, HandleOf(device), heapDesc, resourceDesc, session);
    return AddPairs(own, video);
}

}  // namespace

std::uint64_t CalcPrivateHeapAndResourceSizes(Device& device, const void* heapDesc, const void* resourceDesc,
                                              pd::D3D12DDI_HPROTECTEDRESOURCESESSION session)
{
    return AddVideoSizes(device, OwnPrivateSizes(device, heapDesc, resourceDesc), heapDesc, resourceDesc, session);
}

// The driver's share alone: this form has no session and does not ask the video DLL.
std::uint64_t CalcPrivateHeapAndResourceSizesLegacy(Device& device, const void* heapDesc, const void* resourceDesc)
{
    return OwnPrivateSizes(device, heapDesc, resourceDesc);
}

std::uint64_t CalcPrivateHeapAndResourceSizesLegacyThenVideo(Device& device, const void* heapDesc,
                                                             const void* resourceDesc,
                                                             pd::D3D12DDI_HPROTECTEDRESOURCESESSION session)
{
    return AddVideoSizes(device, CalcPrivateHeapAndResourceSizesLegacy(device, heapDesc, resourceDesc), heapDesc,
                         resourceDesc, session);
}

template <DescriptionLayout Layout>
HRESULT CreateHeapAndResource(Device& device, const void* heapDesc, pd::D3D12DDI_HHEAP heap,
                              pd::D3D10DDI_HRTRESOURCE runtimeResource, const void* resourceDesc,
                              const void* clearValue, pd::D3D12DDI_HPROTECTEDRESOURCESESSION session,
                              pd::D3D12DDI_HRESOURCE resource)
{
    bool extensionMarker = false;
    // Failures arrive as exceptions, so reaching the next line means that the driver's own objects
    // exist and are kept.
    Create(device, heapDesc, heap, runtimeResource, resourceDesc, clearValue, session, resource, Layout, extensionMarker);
    // The marker was found on the width, so the heap is an extension heap, which the video DLL is
    // not told about.
    if (!extensionMarker) {
        ddi::CallVideo<sh::CreateHeapAndResource, HRESULT>(device, kCreateSlot, HandleOf(device), heapDesc, heap,
                                                            runtimeResource, resourceDesc, clearValue, session, resource);
    }
    return S_OK;
}

// Takes the 72-byte description and an empty session, and leaves the video DLL out altogether. The
// marker is still honoured inside Create, but its answer is not needed here.
HRESULT CreateHeapAndResourceLegacy(Device& device, const void* heapDesc, pd::D3D12DDI_HHEAP heap,
                                    pd::D3D10DDI_HRTRESOURCE runtimeResource, const void* resourceDesc,
                                    const void* clearValue, pd::D3D12DDI_HRESOURCE resource)
{
    bool extensionMarker = false;
    return Create(device, heapDesc, heap, runtimeResource, resourceDesc, clearValue, {}, resource,
                  DescriptionLayout::Bytes72, extensionMarker);
}

// Either handle may be null or hold no object. The resource goes before the heap it is bound to.
// Each word is cleared after the delete, so a repeated call with the same handles does nothing.
void DestroyHeapAndResource(Device&, pd::D3D12DDI_HHEAP heap, pd::D3D12DDI_HRESOURCE resource)
{
    if (resource.pDrvPrivate != nullptr) {
        if (Resource* object = ddi::ObjectInHandle(resource); object != nullptr) {
            object->Destroy();
            delete object;
            *static_cast<void**>(resource.pDrvPrivate) = nullptr;
        }
    }
    if (heap.pDrvPrivate != nullptr) {
        if (Heap* object = ddi::ObjectInHandle(heap); object != nullptr) {
            object->Destroy();
            delete object;
            *static_cast<void**>(heap.pDrvPrivate) = nullptr;
        }
    }
}

// The slot is a template parameter because the entry's number for the video call differs between
// the instantiations at the end.
template <unsigned Slot>
HRESULT MapHeap(Device& device, pd::D3D12DDI_HHEAP handle, void** data)
{
    Heap& heap = GetExistingObject(handle);
    // Checked before the map, so a refused call does not raise the map count.
    if (data == nullptr) {
        Throw(E_INVALIDARG);
    }
    *data = heap.Map();
    // The video DLL gets the data pointer after the driver has stored its address there, and is
    // not called for extension heaps.
    if (heap.Extension() == nullptr) {
        ddi::CallVideo<sh::MapHeap, HRESULT>(device, Slot, HandleOf(device), handle, data);
    }
    return S_OK;
}

// For an extension heap the unmap is what submits the request: the block that Map handed out is
// dispatched with its size. Nothing is unlocked, since Map took neither a lock nor a count for it.
template <unsigned Slot>
void UnmapHeap(Device& device, pd::D3D12DDI_HHEAP handle)
{
    Heap& heap = GetExistingObject(handle);
    if (ExtensionHeap* extension = heap.Extension(); extension != nullptr) {
        DispatchExtensionRequest(&heap.GetDevice(), extension->Memory(), extension->Size());
        return;
    }
    heap.Unmap();
    ddi::CallVideo<sh::UnmapHeap, void>(device, Slot, HandleOf(device), handle);
}

template <unsigned Slot>
HRESULT MakeResidentBody(Device& device, void* argsPointer)
{
    auto* args = static_cast<pd::D3D12DDIARG_MAKERESIDENT_0001*>(argsPointer);
    if (args == nullptr) {
        Throw(E_INVALIDARG);
    }
    // Comes before the array check, so an empty request with a null array succeeds.
    if (args->NumObjects == 0) {
        return S_OK;
    }
    if (args->pObjects == nullptr) {
        Throw(E_INVALIDARG);
    }
    // Video objects are the video DLL's to make resident.
    static constexpr std::uint32_t kVideoTypes[] = {30, 32, 39, 47, 48, 49};
    // The first object's type decides for the whole call; the list is not split between the driver
    // and the video DLL. The read is valid because the count is known to be at least 1 here.
    const std::uint32_t first = args->pObjects[0].HandleType;
    if (std::find(std::begin(kVideoTypes), std::end(kVideoTypes), first) != std::end(kVideoTypes)) {
        return ddi::CallVideo<sh::MakeResident, HRESULT>(device, Slot, HandleOf(device), argsPointer);
    }
    return MakeResident(device, *args);
}

HRESULT EvictBody(Device& device, const void* args)
{
    if (args == nullptr) {
        Throw(E_INVALIDARG);
    }
    return Evict(device, *static_cast<const pd::D3D12DDIARG_EVICT*>(args));
}

namespace {

// Opened objects have fixed sizes without post-processing parts, matching Open, which builds none.
// A null argument needs no room, and Open then does nothing.
std::uint64_t OwnOpenedSizes(const void* open)
{
    return open != nullptr ? PackPrivateSizes(kOpenedHeapPrivateSize, kOpenedResourcePrivateSize) : 0;
}

HRESULT Open(Device& device, const void* openArg, pd::D3D12DDI_HHEAP heapHandle, pd::D3D10DDI_HRTRESOURCE runtimeResource,
             pd::D3D12DDI_HPROTECTEDRESOURCESESSION session, pd::D3D12DDI_HRESOURCE resourceHandle)
{
    if (openArg == nullptr) {
        return S_OK;
    }
    // Unlike a creation, an opening makes both objects, so both handles are required.
    if (resourceHandle.pDrvPrivate == nullptr || heapHandle.pDrvPrivate == nullptr) {
        Throw(E_INVALIDARG);
    }
    const auto& open = *static_cast<const pd::D3D12DDIARG_OPENHEAP_0003*>(openArg);
    MadeObjects made(heapHandle, resourceHandle);
    // The order is fixed: the heap's constructor takes the allocation handle and layout from the
    // opened resource. If it throws, made takes the resource apart again.
    Resource& resource = made.MakeResource(Resource::Opened{}, open, device, runtimeResource, session);
    made.MakeHeap(Heap::Opened{}, resource, device, runtimeResource);
    made.Keep();
    return S_OK;
}

}  // namespace

// With a null argument the driver's share is 0, and the video DLL's answer is returned as it came.
template <unsigned Slot>
std::uint64_t CalcPrivateOpenedHeapAndResourceSizes(Device& device, const void* open,
                                                    pd::D3D12DDI_HPROTECTEDRESOURCESESSION session)
{
    const std::uint64_t video = ddi::CallVideo<sh::CalcPrivateOpenedHeapAndResourceSizes, std::uint64_t>(
        device, Slot, HandleOf(device), open, session);
    return AddPairs(OwnOpenedSizes(open), video);
}

// The same sum for the form without a session; the video entry has a signature of its own.
template <unsigned Slot>
std::uint64_t CalcPrivateOpenedHeapAndResourceSizesLegacy(Device& device, const void* open)
{
    const std::uint64_t video = ddi::CallVideo<sh::CalcPrivateOpenedHeapAndResourceSizesLegacy, std::uint64_t>(
        device, Slot, HandleOf(device), open);
    return AddPairs(OwnOpenedSizes(open), video);
}

HRESULT OpenHeapAndResource(Device& device, const void* open, pd::D3D12DDI_HHEAP heap,
                            pd::D3D10DDI_HRTRESOURCE runtimeResource, pd::D3D12DDI_HPROTECTEDRESOURCESESSION session,
                            pd::D3D12DDI_HRESOURCE resource)
{
    return Open(device, open, heap, runtimeResource, session, resource);
}

// The older form has no protected session and passes an empty one.
HRESULT OpenHeapAndResourceLegacy(Device& device, const void* open, pd::D3D12DDI_HHEAP heap,
                                  pd::D3D10DDI_HRTRESOURCE runtimeResource, pd::D3D12DDI_HRESOURCE resource)
{
    return Open(device, open, heap, runtimeResource, {}, resource);
}

// The template bodies are in this source file, so other files can link only against the
// instantiations listed here. A further description layout or slot needs its own line.
template HRESULT CreateHeapAndResource<DescriptionLayout::Bytes88>(Device&, const void*, pd::D3D12DDI_HHEAP,
                                                                  pd::D3D10DDI_HRTRESOURCE, const void*, const void*,
                                                                  pd::D3D12DDI_HPROTECTEDRESOURCESESSION,
                                                                  pd::D3D12DDI_HRESOURCE);
template HRESULT CreateHeapAndResource<DescriptionLayout::Bytes80>(Device&, const void*, pd::D3D12DDI_HHEAP,
                                                                  pd::D3D10DDI_HRTRESOURCE, const void*, const void*,
                                                                  pd::D3D12DDI_HPROTECTEDRESOURCESESSION,
                                                                  pd::D3D12DDI_HRESOURCE);
template HRESULT CreateHeapAndResource<DescriptionLayout::Bytes72>(Device&, const void*, pd::D3D12DDI_HHEAP,
                                                                  pd::D3D10DDI_HRTRESOURCE, const void*, const void*,
                                                                  pd::D3D12DDI_HPROTECTEDRESOURCESESSION,
                                                                  pd::D3D12DDI_HRESOURCE);
// Where an entry has two slots, they lie four apart: 57 and 61 here, 58 and 62 for the unmap. A
// number alone does not identify an entry, as 62 also serves MakeResidentBody.
template HRESULT MapHeap<57>(Device&, pd::D3D12DDI_HHEAP, void**);
template HRESULT MapHeap<61>(Device&, pd::D3D12DDI_HHEAP, void**);
template void UnmapHeap<58>(Device&, pd::D3D12DDI_HHEAP);
template void UnmapHeap<62>(Device&, pd::D3D12DDI_HHEAP);
template HRESULT MakeResidentBody<62>(Device&, void*);
template HRESULT MakeResidentBody<66>(Device&, void*);
template std::uint64_t CalcPrivateOpenedHeapAndResourceSizes<64>(Device&, const void*,
                                                                 pd::D3D12DDI_HPROTECTEDRESOURCESESSION);
template std::uint64_t CalcPrivateOpenedHeapAndResourceSizesLegacy<64>(Device&, const void*);
template std::uint64_t CalcPrivateOpenedHeapAndResourceSizesLegacy<68>(Device&, const void*);

}  // namespace VANTO
