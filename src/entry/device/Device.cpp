#include "entry/device/Device.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/ContextPrivateData.h"
#include "commands/QueryResolver.h"
#include "entry/device/DeviceHooks.h"
#include "platform/ddi/DdiHandles.h"
#include "resources/memory/GpuAllocation.h"
#include "resources/postprocess/InPlaceObjects.h"

#include <cstdlib>
#include <mutex>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace K = pd::KernelCallback;
namespace C = pd::CoreLayerCallback;

constexpr std::uint32_t kWindowlessUsages[5] = {40, 49, 40, 50, 21};
constexpr std::uint32_t kInPlaceInterface = 0xC0032;

// The runtime hands the two shader-cache callbacks over in its core-layer table; a table without
// them (or no table) leaves the device without a runtime store.
template <unsigned Position>
auto ShaderCacheCallback(const pd::D3D12DDI_CORELAYER_DEVICECALLBACKS* table)
{
    using Shape = typename pd::CallbackShape<pd::D3D12DDI_CORELAYER_DEVICECALLBACKS, Position>::Type;
    return table != nullptr ? pd::CallbackAt<Position>(*table) : Shape{};
}

}  // namespace

Device::DeviceMemory::DeviceMemory(Adapter& adapter, const pd::D3D12DDIARG_CREATEDEVICE_0003& args)
{
    layoutClient = adapter.LayoutLibrary().Client();
    // Without bit 20 the kernel gives the device no GPU virtual addresses of its own choosing.
    memoryMode = adapter.Record().Bit(RecordField::AddressingWord, 20) ? MemoryMode::GpuVirtualAddress
                                                                          : MemoryMode::CpuPage;
    addressRanges = adapter.Record().At(RecordField::AddressRanges);
    if (CpuPageMode()) {
        CreatePagePools();
    }
    void* runtimeDevice = const_cast<void*>(args.hRTDevice.handle);
    callbacks.coreLayer.table = args.p12UMCallbacks;
    callbacks.coreLayer.runtimeDevice = runtimeDevice;
    callbacks.kernel.table = args.pKTCallbacks;
    callbacks.kernel.runtimeDevice = runtimeDevice;
    callbacks.allocation.ddiVersion = adapter.InterfaceVersion();
}

Device::PagingQueueOwner::PagingQueueOwner(DevicePagingQueue& pagingQueue) : queue(pagingQueue)
{
    const HRESULT hr = CreatePagingQueue(queue);
    if (Failed(hr)) {
        Throw(hr);
    }
}

Device::PagingQueueOwner::~PagingQueueOwner()
{
    if (queue.handle != 0) {
        DestroyPagingQueue(queue);
        queue.handle = 0;
    }
}

Device::OwnedPool::OwnedPool(DeviceMemoryContext& memory, PoolWindow window, ChunkRelease releaseKind,
                             std::uint32_t parameter)
    : ChunkPool(&memory, window, false, &memory.callbacks, parameter, 0), release(releaseKind)
{
}

Device::DeviceMetrics::DeviceMetrics(Device& device, pd::D3D12DDI_HDEVICE driverDevice)
{
    try {
        LoadMetricsLibrary(*this, device, driverDevice);
    } catch (...) {
        active = 0;   // the metrics never fail the device
    }
}

Device::Device(Adapter& adapter, const pd::D3D12DDIARG_CREATEDEVICE_0003& args, void* handleMemory)
    : adapter_(&adapter),
      layoutClient_(adapter.LayoutLibrary().Client()),
      interface_(args.Interface),
      version_(args.Version),
      flags_(args.Flags),
      runtimeDevice_(args.hRTDevice),
      coreCallbacks_(args.p12UMCallbacks),
      kernelCallbacks_(args.pKTCallbacks),
      findValue_(ShaderCacheCallback<C::ShaderCacheFindValue>(args.p12UMCallbacks)),
      storeValue_(ShaderCacheCallback<C::ShaderCacheStoreValue>(args.p12UMCallbacks)),
      memory_(adapter, args),
      pagingQueue_(memory_.callbacks.pagingQueue),
      layoutRecord_(RegisterDeviceWithLayoutLibrary(adapter, memory_.callbacks.coreLayer, memory_.callbacks.kernel,
                                                    memory_.callbacks.pagingQueue, args.Interface)),
      firstRange1_(memory_, PoolWindow::FirstRange, ChunkRelease::PagePool),
      firstRange2_(memory_, PoolWindow::FirstRange, ChunkRelease::PagePool),
      auxiliaryBuffers_(firstRange2_),
      firstRange3_(memory_, PoolWindow::FirstRange, ChunkRelease::PagePool),
      firstRange4_(memory_, PoolWindow::FirstRange, ChunkRelease::PagePool),
      windowless_{{{memory_, PoolWindow::None, ChunkRelease::GpuOnly, kWindowlessUsages[0]},
                   {memory_, PoolWindow::None, ChunkRelease::GpuOnly, kWindowlessUsages[1]},
                   {memory_, PoolWindow::None, ChunkRelease::GpuOnly, kWindowlessUsages[2]},
                   {memory_, PoolWindow::None, ChunkRelease::GpuOnly, kWindowlessUsages[3]},
                   {memory_, PoolWindow::None, ChunkRelease::GpuOnly, kWindowlessUsages[4]}}},
      scratchCaches_(firstRange4_),
      bufferSet_(memory_, &memory_.callbacks, this),
      systemRoutine_(*this, InstructionPool(), adapter.Record(), adapter.Compiler()),
      borderColors_(memory_, &memory_.callbacks, true),
      samplerStates_(memory_, &memory_.callbacks, false),
      metrics_(*this, args.hDrvDevice),
      vendorExtension_{0, 0, 0, 0, this},
      commandListSetup_(*this, memory_, &memory_.callbacks, adapter.Compiler(), firstRange2_),
      enablePostProcessAa_(adapter.InPlaceParts().antiAliasing),
      enableSharpen_(adapter.InPlaceParts().sharpening),
      postProcessAaReplacesMsaa_(enablePostProcessAa_ && adapter.ControlPanel().PostProcessAaMode() == 1),
      d3d9On12Loaded_(IsD3d9On12Loaded()),
      programs_(adapter.Compiler()),
      encoders_(this),
      legacyCompile_(args.Interface < kLegacyCompileInterface || adapter.AppProfile().workaround6.enabled),
      frameCapture_(*this, adapter),
      debugBuffers_(bufferSet_.FirstPool(), this),
      translationTables_(layoutClient_, adapter),
      queryResolver_(std::make_unique<QueryResolver>(*this)),
      handleMemory_(handleMemory)
{
    try {
        BuildInPlaceParts(args);
        InstrumentationBridge& instrumentation = adapter.Instrumentation();
        reachedToolStep_ = true;
        if (instrumentation.Enabled() && instrumentation.CreateDeviceHook() != nullptr) {
            instrumentation.CreateDeviceHook()(this);
        }
        NotifyCompositorState(*this);
    } catch (...) {
        TeardownHooksAndParts();
        throw;
    }
}

Device::~Device() { TeardownHooksAndParts(); }

ChunkPool& Device::FirstRangePool(unsigned number)
{
    switch (number) {
    case 1:
        return firstRange1_;
    case 2:
        return firstRange2_;
    case 3:
        return firstRange3_;
    default:
        return firstRange4_;
    }
}

bool Device::UsageTracking() const
{
    return interface_ >= kLegacyCompileInterface && !adapter_->Switches().usageTrackingOff;
}

void Device::BuildInPlaceParts(const pd::D3D12DDIARG_CREATEDEVICE_0003& args)
{
    if (!enablePostProcessAa_ && !enableSharpen_) {
        return;
    }
    const DevicePagingQueue& queue = memory_.callbacks.pagingQueue;
    const InPlaceInitBlock init{0,
                                adapter_->Entry(),
                                args.hDrvDevice.pDrvPrivate,
                                args.hRTDevice.handle,
                                adapter_->CommandListTableHandle(0).handle,
                                reinterpret_cast<const void*>(adapter_->InPlaceParts().savedFillEntry),
                                args.pKTCallbacks,
                                0,
                                args.Version,
                                kInPlaceInterface,
                                &queue,
                                queue.fenceObject};
    InPlaceObjects::Build(*this, init, static_cast<std::byte*>(handleMemory_) + sizeof(DeviceHandleRecord),
                          inPlaceA_, inPlaceB_);
}

void Device::TeardownHooksAndParts() noexcept
{
    InPlaceObjects::Teardown(inPlaceA_, inPlaceB_);
    translationTables_.Release();
    if (adapter_->Record().Bit(RecordField::SiblingFolderWord, 9) && metrics_.active != 0) {
        NotifyMetricsDeviceDestroyed(metrics_, handleMemory_);
        metrics_.active = 0;
    }
    InstrumentationBridge& instrumentation = adapter_->Instrumentation();
    // No lock of the driver's is held: the tool may wait on or test its queues' fences meanwhile, and
    // finds them all until it returns.
    if (reachedToolStep_ && instrumentation.Enabled() && instrumentation.DestroyDeviceHook() != nullptr) {
        instrumentation.DestroyDeviceHook()(this);
    }
    reachedToolStep_ = false;
    {
        std::lock_guard lock(instrumentation.Mutex());
        // Only this device's queue fences: the map is the adapter's, other devices' fences stay.
        auto& fences = instrumentation.QueueFences();
        for (auto entry = fences.begin(); entry != fences.end();) {
            if (entry->second.device != this) {
                ++entry;
                continue;
            }
            DestroySyncObject(entry->second.handle);
            entry = fences.erase(entry);
        }
    }
    FinishFrameCapture();
    auxiliaryBuffers_.ReleaseAll();
}

void Device::DestroySyncObject(std::uint32_t& handle) noexcept
{
    if (handle == 0 || kernelCallbacks_ == nullptr ||
        kernelCallbacks_->Entries[K::pfnDestroySynchronizationObjectCb] == nullptr) {
        return;
    }
    const pd::D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT args{handle};
    if (Succeeded(pd::CallbackAt<K::pfnDestroySynchronizationObjectCb>(*kernelCallbacks_)(RuntimeDeviceHandle(), &args))) {
        handle = 0;
    }
}

// The capture runs its step once more, then its heap and resource go through the driver's own
// destroy DDI (slot 61 of the adapter's internal device-core table), and its fence.
void Device::FinishFrameCapture() noexcept
{
    FrameCapture& capture = frameCapture_;
    if (!capture.enabled) {
        return;
    }
    try {
        capture.AdvanceFrame();
    } catch (...) {
        // A capture that cannot be written is lost; the device goes on.
    }
    using DestroyHeapAndResource = void(VANTO_STDCALL*)(pd::D3D12DDI_HDEVICE, pd::D3D12DDI_HHEAP, pd::D3D12DDI_HRESOURCE);
    constexpr unsigned kDestroyHeapAndResourceSlot = 61;
    const auto& table = adapter_->InternalDeviceCoreTable();
    if (kDestroyHeapAndResourceSlot < table.size() && table[kDestroyHeapAndResourceSlot] != nullptr) {
        reinterpret_cast<DestroyHeapAndResource>(table[kDestroyHeapAndResourceSlot])(
            pd::D3D12DDI_HDEVICE{handleMemory_}, pd::D3D12DDI_HHEAP{capture.readbackHeap},
            pd::D3D12DDI_HRESOURCE{capture.readbackResource});
    }
    std::free(capture.readbackHeap);
    std::free(capture.readbackResource);
    capture.readbackHeap = nullptr;
    capture.readbackResource = nullptr;
    DestroySyncObject(capture.syncObject);
    capture.enabled = false;
}

}  // namespace VANTO
