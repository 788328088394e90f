// The driver object behind one runtime device. It keeps the runtime's callback tables and handles and
// the paging queue it makes with the runtime, owns the GPU memory pools and small tables that device
// children draw from, the per-device caches, locks and task queue of pipeline compilation and command
// lists, and the hooks of the developer tools. The members are declared in the order the device builds
// them; the constructor is the device's initialisation, the destructor its teardown. A failure while
// building destroys what was built, in reverse.
#pragma once

#include "diagnostics/FrameCapture.h"
#include "diagnostics/MetricsBridge.h"
#include "diagnostics/ShaderTracker.h"
#include "entry/device/AuxiliaryBufferTable.h"
#include "entry/device/CommandListRegistry.h"
#include "entry/device/CommandListSetupBlock.h"
#include "entry/device/CompileTaskQueue.h"
#include "entry/device/ConstantTrackingSettings.h"
#include "entry/device/DebugBufferAllocator.h"
#include "entry/device/DescriptorHeapRanges.h"
#include "entry/device/DeviceBufferSet.h"
#include "entry/device/EncoderMap.h"
#include "entry/device/HeapRangeMap.h"
#include "entry/device/LayoutRegistration.h"
#include "entry/device/PipelineDeviceValues.h"
#include "entry/device/ProgramMaps.h"
#include "entry/device/ResourceTracking.h"
#include "entry/device/SystemRoutineBlock.h"
#include "entry/device/VendorExtensionState.h"
#include "pipeline/ScratchSpaceCache.h"
#include "platform/ddi/AdapterInterface.h"
#include "resources/memory/DeviceMemoryContext.h"
#include "resources/views/BorderColorCache.h"
#include "shadercache/DeviceCacheBinding.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace VANTO {

class Adapter;
class DeviceInPlaceObjectA;
class DeviceInPlaceObjectB;
class LayoutClient;
class QueryResolver;
class TranslationTableManager;

// Where a device's handle memory puts its parts: the 12-byte record (device, video part, 0), then the
// enabled post-processing parts, then room for the video part.
struct DeviceHandleRecord {
    Device* device;
    void* videoPart;
    std::uint32_t zero;
};
static_assert(sizeof(DeviceHandleRecord) == 12);

// 64: the live descriptor heaps' reader stripes each take a cache line of their own.
class alignas(64) Device {
public:
    static constexpr std::uint32_t kLegacyCompileInterface = 0xC003C;   // below: legacy compute compiles
    static constexpr unsigned kShaderTrackers = 15;
    static constexpr unsigned kDrawLimitKinds = 6;
    static constexpr std::uint32_t kStateKeyedEntryLimit = 16;
    static constexpr std::uint32_t kInitialBackgroundMode = 3;

    // InitializeDevice. Throws VANTO::Exception: E_OUTOFMEMORY when memory or a page-pool reservation
    // fails, the paging-queue callback's own result, E_INVALIDARG without a translation-table mode.
    Device(Adapter& adapter, const platform::ddi::D3D12DDIARG_CREATEDEVICE_0003& args, void* handleMemory);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // ---- What the entry layer reads ----
    Adapter& GetAdapter() const { return *adapter_; }
    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* CoreCallbacks() const { return coreCallbacks_; }
    platform::ddi::D3D12DDI_HRTDEVICE RuntimeDevice() const { return runtimeDevice_; }
    void* HandleMemory() const { return handleMemory_; }

    // ---- The runtime's side ----
    const platform::ddi::D3DDDI_DEVICECALLBACKS* KernelCallbacks() const { return kernelCallbacks_; }
    // The runtime device handle as the kernel callbacks take it.
    void* RuntimeDeviceHandle() const { return const_cast<void*>(runtimeDevice_.handle); }
    std::uint32_t Interface() const { return interface_; }
    std::uint32_t RuntimeVersion() const { return version_; }
    std::uint32_t CreationFlags() const { return flags_; }
    LayoutClient* GetLayoutClient() const { return layoutClient_; }
    // The device and its memory record keep one client; tests put one of their own in its place.
    void SetLayoutClient(LayoutClient* client)
    {
        layoutClient_ = client;
        memory_.layoutClient = client;
    }

    // ---- Memory ----
    DeviceMemoryContext& Memory() { return memory_; }
    CallbackHolder& Callbacks() { return memory_.callbacks; }
    MemoryMode GetMemoryMode() const { return memory_.memoryMode; }
    DevicePagingQueue& PagingQueue() { return memory_.callbacks.pagingQueue; }
    HeapRangeMap& HeapRanges() { return heapRanges_; }
    // Pools 1 to 4 of the first range.
    ChunkPool& FirstRangePool(unsigned number);
    // The kernel pool (pool 2 of the first range): the code and scratch of the driver's own kernels.
    ChunkPool& KernelPool() { return firstRange2_; }
    // The five window-less pools (usage codes 40, 49, 40, 50, 21).
    ChunkPool& WindowlessPool(unsigned index) { return windowless_[index]; }
    // The auxiliary pool (window-less, usage 21): the instrumentation tool's buffers.
    ChunkPool& AuxiliaryPool() { return windowless_[4]; }
    // The pools of pipeline memory, all in the first range: kernels go to pool 2 like every piece of
    // GPU code the device places, constant data to pool 1, pipeline buffers to pool 3, scratch to pool 4.
    ChunkPool& InstructionPool() { return firstRange2_; }
    ChunkPool& InternalBufferPool() { return firstRange1_; }
    ChunkPool& PipelineBufferPool() { return firstRange3_; }
    ChunkPool& ScratchPool() { return firstRange4_; }
    ScratchSpaceCaches& ScratchCaches() { return scratchCaches_; }
    AuxiliaryBufferTable& AuxiliaryBuffers() { return auxiliaryBuffers_; }
    DeviceBufferSet& BufferSet() { return bufferSet_; }
    BorderColorCache& BorderColors() { return borderColors_; }
    BorderColorCache& SamplerStates() { return samplerStates_; }

    // ---- Tables and state of the device's children ----
    std::atomic<std::uint32_t>& CommandQueueCount() { return commandQueueCount_; }
    TranslationTableManager* TranslationTables() const { return translationTables_.Manager(); }
    // The value each submission of GPU virtual-address updates is fenced with: the next one.
    std::uint64_t NextUpdateFenceValue() { return ++updateFence_; }
    std::uint64_t ExtendedFeatureValue() const { return extendedFeatureValue_; }
    void SetExtendedFeatureValue(std::uint64_t value) { extendedFeatureValue_ = value; }
    SystemRoutineBlock& SystemRoutine() { return systemRoutine_; }
    MetricsBridge& Metrics() { return metrics_; }
    // The compute programs that resolve long runs of queries.
    QueryResolver& QueryResolve() { return *queryResolver_; }
    VendorExtensionState& VendorExtension() { return vendorExtension_; }
    CommandListSetupBlock& CommandListSetup() { return commandListSetup_; }
    // The direct lists and bundles the driver built on the device.
    CommandListRegistry& CommandLists() { return commandLists_; }
    DeviceInPlaceObjectA* InPlacePartA() const { return inPlaceA_; }
    DeviceInPlaceObjectB* InPlacePartB() const { return inPlaceB_; }
    bool EnablePostProcessAa() const { return enablePostProcessAa_; }
    bool EnableSharpen() const { return enableSharpen_; }
    bool PostProcessAaReplacesMsaa() const { return postProcessAaReplacesMsaa_; }
    // Multisampled resources are made with one sample: resolves become copies.
    bool CreatesMultisampledSingleSampled() const { return enablePostProcessAa_ && postProcessAaReplacesMsaa_; }
    bool D3d9On12Loaded() const { return d3d9On12Loaded_; }
    // Resource creation turns the passes off for the rest of the device's life when a multisampled
    // resource demands it; they never come back on.
    void TurnOffPostProcessAa()
    {
        enablePostProcessAa_ = false;
        postProcessAaReplacesMsaa_ = false;
    }
    void TurnOffSharpen() { enableSharpen_ = false; }
    std::atomic<std::uint32_t>& DescriptorHeapSerial() { return descriptorHeapSerial_; }
    // The CPU ranges of the live descriptor heaps, which command lists check handles against.
    DescriptorHeapRanges& LiveDescriptorHeaps() { return liveDescriptorHeaps_; }
    const DescriptorHeapRanges& LiveDescriptorHeaps() const { return liveDescriptorHeaps_; }
    // A heap without CPU handles answers a CPU start of 0, so a handle computed from one lies below the
    // largest such heap's size: no CPU descriptor handle below this floor names descriptor memory.
    std::size_t DescriptorAddressFloor() const
    {
        const std::size_t reach = nullCpuStartReach_.load(std::memory_order_relaxed);
        return reach > 1 ? reach : 1;
    }
    void CoverNullCpuStart(std::size_t bytes)
    {
        std::size_t reach = nullCpuStartReach_.load(std::memory_order_relaxed);
        while (bytes > reach && !nullCpuStartReach_.compare_exchange_weak(reach, bytes, std::memory_order_relaxed)) {
        }
    }
    DeviceCacheBinding& ShaderCacheBinding() { return shaderCache_; }
    // Runs the device's one making of its file-backed cache identity; later callers wait for it.
    std::once_flag& ShaderCacheIdentityOnce() { return shaderCacheIdentity_; }
    // The runtime's shader-cache callbacks (core-layer positions 14 and 15); either may be null.
    platform::ddi::PFND3D12DDI_SHADERCACHEFINDVALUECB ShaderCacheFindValue() const { return findValue_; }
    platform::ddi::PFND3D12DDI_SHADERCACHESTOREVALUECB ShaderCacheStoreValue() const { return storeValue_; }
    // The compiled stage programs and the per-key compile guards (pipeline/StageProgramCache.h).
    StageProgramMaps& Programs() { return programs_; }
    // A byte and a word every link description copies as they stand; 0 while nothing sets them.
    std::uint8_t LinkSwitch() const { return linkSwitch_; }
    std::uint32_t LinkWord() const { return linkWord_; }
    void SetLinkValues(std::uint8_t linkSwitch, std::uint32_t word)
    {
        linkSwitch_ = linkSwitch;
        linkWord_ = word;
    }
    std::atomic<std::uint32_t>& PresentCounter() { return presentCounter_; }
    // Command lists capture the frame number when they are bound; with the tracking-off byte set,
    // closing a list hands none of its tracked resources to the tracking objects.
    std::uint32_t FrameNumber() const { return frameNumber_; }
    void SetFrameNumber(std::uint32_t frame) { frameNumber_ = frame; }
    bool TrackingOff() const { return trackingOff_ != 0; }
    void SetTrackingOff(bool off) { trackingOff_ = off ? 1 : 0; }
    ResourceTracking& Tracking() { return tracking_; }
    const ResourceTracking& Tracking() const { return tracking_; }
    EncoderMap& Encoders() { return encoders_; }
    CompileTaskQueue& CompileTasks() { return compileTasks_; }
    // Set on an application thread, read by background compilation on the runtime's worker threads.
    std::uint32_t BackgroundMode() const { return backgroundMode_.load(std::memory_order_relaxed); }
    void SetBackgroundMode(std::uint32_t mode) { backgroundMode_.store(mode, std::memory_order_relaxed); }
    std::uint32_t DrawLimit(unsigned kind) const { return kind < kDrawLimitKinds ? drawLimits_[kind] : 0; }
    std::uint32_t StateKeyedEntryLimit() const { return stateKeyedEntryLimit_; }
    bool LegacyCompile() const { return legacyCompile_; }
    std::unique_ptr<ShaderTracker>& Tracker(unsigned index) { return shaderTrackers_[index]; }
    PipelineDeviceValues& PipelineValues() { return pipelineValues_; }
    ConstantTrackingSettings& ConstantTracking() { return constantTracking_; }
    // Stage usage records are built unless the interface is older than 0xC003C or the adapter turns
    // them off.
    bool UsageTracking() const;
    FrameCapture& Capture() { return frameCapture_; }
    BVLDebugBufferAllocator<AdapterTraits_Ryl9>& DebugBuffers() { return debugBuffers_; }

private:
    // Memory mode, page pools and the callback holder (construction steps 2 and 3).
    struct DeviceMemory : DeviceMemoryContext {
        DeviceMemory(Adapter& adapter, const platform::ddi::D3D12DDIARG_CREATEDEVICE_0003& args);
    };
    // The device paging queue, made with the runtime (step 4) and destroyed at the end of teardown.
    struct PagingQueueOwner {
        explicit PagingQueueOwner(DevicePagingQueue& queue);
        ~PagingQueueOwner();
        DevicePagingQueue& queue;
    };
    // A pool whose chunks all go with it, by the release member they need.
    struct OwnedPool : ChunkPool {
        OwnedPool(DeviceMemoryContext& memory, PoolWindow window, ChunkRelease release, std::uint32_t parameter = 0);
        ~OwnedPool() { DestroyChunks(release); }
        ChunkRelease release;
    };
    // The metrics bridge, loaded at step 11 (never failing the device).
    struct DeviceMetrics : MetricsBridge {
        DeviceMetrics(Device& device, platform::ddi::D3D12DDI_HDEVICE driverDevice);
        ~DeviceMetrics() { ClearAndDeleteContext(); }
    };

    void BuildInPlaceParts(const platform::ddi::D3D12DDIARG_CREATEDEVICE_0003& args);
    // Teardown steps 1 to 6, which come before the members' own: in-place parts, translation tables,
    // metrics and instrumentation hooks, frame capture, auxiliary buffers. Safe to run twice.
    void TeardownHooksAndParts() noexcept;
    void FinishFrameCapture() noexcept;
    void DestroySyncObject(std::uint32_t& handle) noexcept;

    // 1: what the create arguments and the adapter give.
    Adapter* adapter_;
    LayoutClient* layoutClient_;
    std::uint32_t interface_;
    std::uint32_t version_;
    std::uint32_t flags_;
    platform::ddi::D3D12DDI_HRTDEVICE runtimeDevice_;
    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* coreCallbacks_;
    const platform::ddi::D3DDDI_DEVICECALLBACKS* kernelCallbacks_;
    platform::ddi::PFND3D12DDI_SHADERCACHEFINDVALUECB findValue_;
    platform::ddi::PFND3D12DDI_SHADERCACHESTOREVALUECB storeValue_;
    HeapRangeMap heapRanges_;
    // 2, 3
    DeviceMemory memory_;
    // 4
    PagingQueueOwner pagingQueue_;
    // 5
    LayoutLibraryDeviceRecord layoutRecord_;
    // 6
    OwnedPool firstRange1_;
    OwnedPool firstRange2_;
    AuxiliaryBufferTable auxiliaryBuffers_;
    OwnedPool firstRange3_;
    OwnedPool firstRange4_;
    std::array<OwnedPool, 5> windowless_;
    ScratchSpaceCaches scratchCaches_;   // before the pools go, its chunks go back
    // 7, 8
    DeviceBufferSet bufferSet_;
    std::atomic<std::uint32_t> commandQueueCount_{0};
    // 9
    SystemRoutineBlock systemRoutine_;
    // 10
    BorderColorCache borderColors_;
    BorderColorCache samplerStates_;
    // 11
    DeviceMetrics metrics_;
    VendorExtensionState vendorExtension_;
    // 12
    CommandListSetupBlock commandListSetup_;
    CommandListRegistry commandLists_;
    // 13
    DeviceInPlaceObjectA* inPlaceA_ = nullptr;
    DeviceInPlaceObjectB* inPlaceB_ = nullptr;
    bool enablePostProcessAa_;
    bool enableSharpen_;
    bool postProcessAaReplacesMsaa_;
    bool d3d9On12Loaded_;
    // 14
    std::atomic<std::uint32_t> descriptorHeapSerial_{0};
    DescriptorHeapRanges liveDescriptorHeaps_;
    std::atomic<std::size_t> nullCpuStartReach_{0};
    DeviceCacheBinding shaderCache_;
    std::once_flag shaderCacheIdentity_;
    // 15, 16
    StageProgramMaps programs_;
    std::uint8_t linkSwitch_ = 0;
    std::uint32_t linkWord_ = 0;
    std::atomic<std::uint32_t> presentCounter_{0};
    std::uint32_t frameNumber_ = 0;
    std::uint8_t trackingOff_ = 0;
    ResourceTracking tracking_;
    EncoderMap encoders_;
    // 17
    CompileTaskQueue compileTasks_;
    std::atomic<std::uint32_t> backgroundMode_{kInitialBackgroundMode};
    std::array<std::uint32_t, kDrawLimitKinds> drawLimits_{1000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                                           0xFFFFFFFF};
    std::uint32_t stateKeyedEntryLimit_ = kStateKeyedEntryLimit;
    bool legacyCompile_;
    // 18
    std::array<std::unique_ptr<ShaderTracker>, kShaderTrackers> shaderTrackers_{};
    PipelineDeviceValues pipelineValues_;
    ConstantTrackingSettings constantTracking_;
    FrameCapture frameCapture_;
    BVLDebugBufferAllocator<AdapterTraits_Ryl9> debugBuffers_;
    // 19, 20
    TranslationTableRegistration translationTables_;
    std::atomic<std::uint64_t> updateFence_{0};
    std::uint64_t extendedFeatureValue_ = 0;
    bool reachedToolStep_ = false;   // creation got to the tool's step: the teardown tells the tool
    std::unique_ptr<QueryResolver> queryResolver_;   // its programs' chunks come from the pools above
    // Last: the handle memory.
    void* handleMemory_;
};

}  // namespace VANTO
