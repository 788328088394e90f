// The driver object behind one runtime device, as far as the entry layer and the resources read it:
// its adapter, the runtime's core-layer callbacks with the runtime device handle (the error route of
// every device DDI), the GPU memory record, the heap-range map, the post-processing switches and
// parts, the translation-table manager and, last, the back pointer to its handle memory. Device
// creation fills in the rest.
#pragma once

#include "platform/ddi/CallbackTables.h"
#include "resources/LayoutClient.h"
#include "resources/memory/DeviceMemoryContext.h"
#include "resources/memory/HeapRangeMap.h"

namespace VANTO {

class Adapter;
class DeviceInPlaceObjectA;
class DeviceInPlaceObjectB;
class TranslationTableManager;

// The device switches of the post-processing passes and the device parts they run with. The switches
// only ever go from on to off once the device exists.
struct DevicePostProcessing {
    DeviceInPlaceObjectA* partA = nullptr;
    DeviceInPlaceObjectB* partB = nullptr;
    bool enablePostProcessAa = false;
    bool enableSharpen = false;
    bool postProcessAaReplacesMsaa = false;
    bool d3d9On12Loaded = false;
};

class alignas(16) Device {
public:
    Device(Adapter& adapter, const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* coreCallbacks,
           platform::ddi::D3D12DDI_HRTDEVICE runtimeDevice, void* handleMemory)
        : adapter_(&adapter), coreCallbacks_(coreCallbacks), runtimeDevice_(runtimeDevice), handleMemory_(handleMemory)
    {
    }

    Adapter& GetAdapter() const { return *adapter_; }
    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* CoreCallbacks() const { return coreCallbacks_; }
    platform::ddi::D3D12DDI_HRTDEVICE RuntimeDevice() const { return runtimeDevice_; }
    void* HandleMemory() const { return handleMemory_; }

    DeviceMemoryContext& Memory() { return memory_; }
    const DeviceMemoryContext& Memory() const { return memory_; }
    HeapRangeMap& HeapRanges() { return heapRanges_; }
    DevicePostProcessing& PostProcessing() { return postProcessing_; }

    // Set below interface 0xC003C or by the adapter's legacy-compile switch.
    bool LegacyCompile() const { return legacyCompile_; }
    void SetLegacyCompile(bool on) { legacyCompile_ = on; }

    // Made by the memory-layout library when the translation-table callbacks are registered.
    TranslationTableManager* TranslationTables() const { return translationTables_; }
    void SetTranslationTables(TranslationTableManager* manager) { translationTables_ = manager; }

    // The entry through which the layout library reaches the device's page-table work.
    LayoutServiceCallback LayoutService() const { return layoutService_; }
    void SetLayoutService(LayoutServiceCallback callback) { layoutService_ = callback; }

private:
    Adapter* adapter_;
    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* coreCallbacks_;
    platform::ddi::D3D12DDI_HRTDEVICE runtimeDevice_;
    DeviceMemoryContext memory_;
    HeapRangeMap heapRanges_;
    DevicePostProcessing postProcessing_;
    bool legacyCompile_ = false;
    TranslationTableManager* translationTables_ = nullptr;
    LayoutServiceCallback layoutService_ = nullptr;
    void* handleMemory_;
};

}  // namespace VANTO
