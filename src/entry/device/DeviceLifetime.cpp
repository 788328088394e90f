/*
 * Sizes, builds and tears down a device around handle memory the caller supplies. That memory
 * begins with a small record whose pointer leads to the Device, which has its own aligned
 * allocation. Creation registers the escape, builds the Device and then adds the video part;
 * destruction takes the video part down first. When a later step throws, the Device storage is
 * released before the exception goes on.
 */
#include "entry/device/DeviceLifetime.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/VideoDevicePart.h"
#include "entry/device/Device.h"
#include "entry/device/LayoutRegistration.h"
#include "mlss/MlKernelTables.h"
#include "resources/postprocess/InPlaceObjects.h"

#include <cstring>
#include <new>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

constexpr std::uint32_t kVideoPartBit = 0x40;   // of the record u32 at 732

bool HasVideoPart(std::uint32_t interface) { return interface >= kFirstVideoPartInterface; }

// Reads the paging queue and layout client from the Device, so it can run only once the
// constructor has finished.
VideoDeviceValues ValuesOf(Adapter& adapter, Device& device, const pd::D3D12DDIARG_CREATEDEVICE_0003& args)
{
    const DevicePagingQueue& queue = device.PagingQueue();
    VideoDeviceValues values{};
    values.interface = args.Interface;
    values.driverDevice = args.hDrvDevice.pDrvPrivate;
    values.deviceCoreTablesByVersion = adapter.DdiTables().deviceCoreByVersion.data();
    values.pagingQueue = queue.handle;
    values.pagingFence = queue.fenceObject;
    values.pagingFenceCpuAddress = const_cast<const std::uint64_t*>(queue.fenceCpuAddress);
    values.coreLayerCallbacks = args.p12UMCallbacks;
    values.layoutClient = device.GetLayoutClient();
    values.adapterCallbacks = adapter.AdapterCallbacks();
    return values;
}

// Pairs with the aligned operator new in CreateDeviceObject. It frees storage only, so a
// constructed Device must have been destroyed first.
void FreeDevice(Device* device) { ::operator delete(device, std::align_val_t{alignof(Device)}); }

}  // namespace

// With both post-processing parts and the video part the sum is 12 + 976 + 832 + 4728 = 6548
// bytes.
std::size_t CalcPrivateDeviceSize(Adapter& adapter, const pd::D3D12DDIARG_CREATEDEVICE_0003* args)
{
    RequireArgument(args != nullptr);
    std::size_t size = sizeof(DeviceHandleRecord);
    const InPlaceDeviceParts& parts = adapter.InPlaceParts();
    if (parts.antiAliasing) {
        size += kDeviceInPlaceObjectASize;
    }
    if (parts.sharpening) {
        size += kDeviceInPlaceObjectBSize;
    }
    if ((adapter.Record().U32(RecordField::InterfaceBits) & kVideoPartBit) != 0) {
        size += kVideoPartPrivateSize;
    }
    return size;
}

void CreateDeviceObject(Adapter& adapter, const pd::D3D12DDIARG_CREATEDEVICE_0003& args)
{
    RegisterEscapeWithLayoutLibrary(adapter, args);
    auto* record = static_cast<DeviceHandleRecord*>(args.hDrvDevice.pDrvPrivate);
    if (record == nullptr) {
        Throw(E_INVALIDARG);
    }
    std::memset(record, 0, sizeof *record);
    // The nothrow form returns null, so exhausted memory is reported through Throw as
    // E_OUTOFMEMORY and not as std::bad_alloc.
    void* memory = ::operator new(sizeof(Device), std::align_val_t{alignof(Device)}, std::nothrow);
    if (memory == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    Device* device = nullptr;
    // Set before the constructor runs, which also receives the record; until it returns, the
    // pointer leads to an unfinished object.
    record->device = static_cast<Device*>(memory);
    try {
        device = new (memory) Device(adapter, args, record);
    } catch (...) {
        // The runtime never destroys a device whose creation failed: nothing is left behind.
        record->device = nullptr;
        // The language has already destroyed the members that were built, so only the storage is
        // left to free.
        FreeDevice(static_cast<Device*>(memory));
        throw;
    }
    if (HasVideoPart(args.Interface)) {
        try {
            const VideoDeviceValues values = ValuesOf(adapter, *device, args);
            CreateVideoDevicePart(&adapter, &args, &values, adapter.DdiTables().secondaryExtendedFeatures.data());
        } catch (...) {
            // Here the Device is complete, so its destructor must be called by hand before the
            // storage goes.
            device->~Device();
            FreeDevice(device);
            std::memset(record, 0, sizeof *record);
            throw;
        }
    }
}

void DestroyDevice(Device& device)
{
    // Fetched while the Device is alive; the record lies outside the Device's storage and is still
    // written after that is freed.
    auto* record = static_cast<DeviceHandleRecord*>(device.HandleMemory());
    // By the device's own interface: the adapter's negotiated version is the last create's, which may be
    // another device's.
    if (HasVideoPart(device.Interface())) {
        DestroyVideoDevicePart(pd::D3D12DDI_HDEVICE{record});
    }
    // What the ML kernel library's tables hold goes back to the device's pools first.
    TeardownMlKernelTables(device.GetAdapter().MlContext());
    device.~Device();
    FreeDevice(&device);
    record->device = nullptr;
}

}  // namespace VANTO
