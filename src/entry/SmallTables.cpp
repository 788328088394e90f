/*
 * Answers three small groups of driver calls. The DXGI functions find their device through the
 * argument record and either answer from constants or ask the kernel. The extended-feature
 * functions write the driver's own answer first and then call the video side with the same
 * arguments, so the video side can add to or replace it. The type 9 functions keep a small object
 * behind handle memory and answer queries with constants. Bad arguments mostly leave as a thrown
 * E_INVALIDARG.
 */
#include "entry/SmallTables.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "entry/device/DeviceHooks.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/DxgiArgs.h"
#include "resources/ResourceAllocation.h"

#include <cstring>
#include <new>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace sh = pd::shape;
namespace K = pd::KernelCallback;

void Require(bool ok)
{
    if (!ok) {
        Throw(E_INVALIDARG);
    }
}

// ---- Type 3 ----

constexpr std::uint32_t kGammaPoints = 256;

// The device of a DXGI argument record; E_INVALIDARG for a record or handle without one.
template <typename Args>
Device& DeviceOf(const Args* args)
{
    // The record is checked before its hDevice is read.
    Require(args != nullptr);
    return GetExistingObject(args->hDevice);
}

// ---- Type 8 ----

constexpr std::uint32_t kFeatureIds[] = {3, 4};
constexpr std::uint32_t kExtendedFeatureKind = 10;

bool OwnFeature(std::uint32_t id) { return id == kFeatureIds[0] || id == kFeatureIds[1]; }

// The video side's entry of the same number, when the video part filled it.
template <typename Shape, unsigned Entry, typename... A>
void CallSecondary(Device& device, A... args)
{
    // An empty table slot is skipped silently, and whatever the entry returns is dropped, so the
    // callers' S_OK does not depend on the video side.
    const auto& table = device.GetAdapter().DdiTables().secondaryExtendedFeatures;
    if (auto entry = reinterpret_cast<pd::Pfn<Shape>>(table[Entry])) {
        entry(pd::D3D12DDI_HDEVICE{device.HandleMemory()}, args...);
    }
}

// ---- Type 9 ----

struct Type9Object {
    std::uint32_t reserved0;
    void* handleMemory;
    std::uint32_t reserved[2];
};
// Holds with 4-byte pointers: 4 + 4 + 8 bytes.
static_assert(sizeof(Type9Object) == 16);

constexpr std::uint32_t kType9Entries = 3;
constexpr std::uint32_t kType9Entry[2] = {3, 0};
constexpr std::uint32_t kType9Value = 2;

}  // namespace

// A missing record or capabilities pointer is answered with S_OK and nothing written, unlike the
// throwing checks of the functions below.
HRESULT GetGammaCaps(void* argument)
{
    auto* args = static_cast<pd::DXGI_DDI_ARG_GET_GAMMA_CONTROL_CAPS*>(argument);
    if (args == nullptr || args->pGammaCapabilities == nullptr) {
        return S_OK;
    }
    pd::DXGI_GAMMA_CONTROL_CAPABILITIES& caps = *args->pGammaCapabilities;
    caps.ScaleAndOffsetSupported = 0;
    caps.MaxConvertedValue = 1.0f;
    caps.MinConvertedValue = 0.0f;
    caps.NumGammaControlPoints = kGammaPoints;
    for (std::uint32_t i = 0; i < kGammaPoints; ++i) {
        // Dividing by 255 spreads the 256 points over the full range: point 0 is 0.0, point 51 is
        // 0.2 and point 255 is 1.0.
        caps.ControlPointPositions[i] = static_cast<float>(i) / 255.0f;
    }
    return S_OK;
}

HRESULT SetDisplayMode(void* argument)
{
    const auto* args = static_cast<const pd::DXGI_DDI_ARG_SETDISPLAYMODE*>(argument);
    Device& device = DeviceOf(args);
    const pd::D3DDDI_DEVICECALLBACKS* kernel = device.KernelCallbacks();
    // A missing kernel callback is a returned E_FAIL, not a throw.
    if (kernel == nullptr || kernel->Entries[K::SetDisplayMode] == nullptr) {
        return E_FAIL;
    }
    const pd::D3DDDICB_SETDISPLAYMODE mode{ResourceKernelAllocation(args->hResource), 0};
    return pd::CallbackAt<K::SetDisplayMode>(*kernel)(device.RuntimeDeviceHandle(), &mode);
}

HRESULT CheckPresentDurationSupport(void* argument)
{
    auto* args = static_cast<pd::DXGI_DDI_ARG_CHECKPRESENTDURATIONSUPPORT*>(argument);
    Device& device = DeviceOf(args);
    pd::PresentDurationEscape escape;
    escape.vidPnTargetId = args->VidPnTargetId;
    escape.desiredDuration = args->DesiredPresentDuration;
    const void* runtimeAdapter = reinterpret_cast<const void*>(
        static_cast<std::uintptr_t>(device.GetAdapter().Record().U32(RecordField::RuntimeAdapterHandle)));
    const HRESULT hr = SendKernelEscape(device.Callbacks().kernel, runtimeAdapter, &escape, sizeof escape);
    // A failed escape is not passed on: the caller sees success with both durations 0.
    if (Failed(hr)) {
        args->ClosestSmallerDuration = 0;
        args->ClosestLargerDuration = 0;
        return S_OK;
    }
    args->ClosestSmallerDuration = escape.closestSmaller;
    args->ClosestLargerDuration = escape.closestLarger;
    return hr;
}

HRESULT ExtendedFeatureIds(Device& device, std::uint32_t* count, std::uint32_t* ids)
{
    // Both answers go through the count: without it there is nowhere to answer.
    Require(count != nullptr);
    // Null ids asks for the count, which is 2; otherwise the caller's count must have room for
    // both ids.
    if (ids == nullptr) {
        *count = std::size(kFeatureIds);
    } else {
        Require(*count >= std::size(kFeatureIds));
        std::copy(std::begin(kFeatureIds), std::end(kFeatureIds), ids);
    }
    // The video side sees the count or ids just written.
    CallSecondary<sh::ExtendedFeatureIds, 0>(device, count, ids);
    return S_OK;
}

HRESULT ExtendedFeatureSupport(Device& device, std::uint32_t id, std::uint32_t* a, std::uint32_t* b)
{
    Require(a != nullptr);
    // The pointer b selects the form. Without it, a receives 1 or 0; with it, b is set to 1 for
    // the driver's own ids and left untouched for others, for the video side to answer.
    if (b == nullptr) {
        *a = OwnFeature(id) ? 1 : 0;
    } else if (OwnFeature(id)) {
        *b = 1;
    }
    CallSecondary<sh::ExtendedFeatureSupport, 1>(device, id, a, b);
    return S_OK;
}

HRESULT ExtendedFeatureEnable(Device& device, std::uint32_t id, std::uint32_t value)
{
    // Id 4 is passed on with 1 whatever the caller's value; other ids keep theirs.
    CallSecondary<sh::ExtendedFeatureEnable, 2>(device, id, id == kFeatureIds[1] ? 1u : value);
    return S_OK;
}

HRESULT ExtendedFeatureData(Device& device, std::uint32_t kind, const void* data, std::size_t size)
{
    if (kind == kExtendedFeatureKind) {
        // The size must be 8 even when data is null, which stores 0.
        Require(size == sizeof(std::uint64_t));
        std::uint64_t value = 0;
        if (data != nullptr) {
            std::memcpy(&value, data, sizeof value);
        }
        device.SetExtendedFeatureValue(value);
    }
    // Runs for every kind, including the one the driver has just stored.
    CallSecondary<sh::ExtendedFeatureData, 3>(device, kind, data, size);
    return S_OK;
}

HRESULT CreateType9Object(Device&, const void*, pd::D3D12DDI_HTYPE9OBJECT object)
{
    Require(object.pDrvPrivate != nullptr);
    // Cleared before the allocation, so a failed one leaves word 0 null instead of stale.
    std::memset(object.pDrvPrivate, 0, 12);
    // The object points back at its handle memory, and word 0 of that memory then points at the
    // object.
    auto* created = new (std::align_val_t{16}, std::nothrow) Type9Object{0, object.pDrvPrivate, {0, 0}};
    if (created == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    *static_cast<Type9Object**>(object.pDrvPrivate) = created;
    return S_OK;
}

void DestroyType9Object(Device&, pd::D3D12DDI_HTYPE9OBJECT object)
{
    Require(object.pDrvPrivate != nullptr);
    // Word 0 is cleared after the free, and deleting null does nothing, so a second destroy on the
    // same memory frees nothing.
    auto** slot = static_cast<Type9Object**>(object.pDrvPrivate);
    ::operator delete(*slot, std::align_val_t{16});
    *slot = nullptr;
}

HRESULT QueryType9(Device&, std::uint32_t, std::uint32_t* count, void* entries)
{
    Require(count != nullptr);
    if (entries == nullptr) {
        *count = kType9Entries;
        return S_OK;
    }
    auto* out = static_cast<std::uint32_t*>(entries);
    // The caller's count sets how many identical pairs are written: a count of 2 gives 3, 0, 3, 0.
    for (std::uint32_t i = 0; i < *count; ++i) {
        out[2 * i] = kType9Entry[0];
        out[2 * i + 1] = kType9Entry[1];
    }
    return S_OK;
}

std::uint32_t Type9DeviceValue(Device&) { return kType9Value; }

}  // namespace VANTO
