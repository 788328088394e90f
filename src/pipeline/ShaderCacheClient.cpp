#include "pipeline/ShaderCacheClient.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/PersistentStageStore.h"
#include "shadercache/DeviceIdentifier.h"

#include <mutex>

namespace VANTO {

namespace {

constexpr std::uint32_t kCacheInterface = 0xC0014;

// The front ends use the vertex-stage operations with a local record of their own, which the
// whole-request form leaves untouched.
struct LocalStageRecord {
    LocalStageRecord() { InitCompiledStageRecord(StageRecordKind::Vertex, bytes); }
    // A request that took the per-stage path read its parts into this record: they go with it.
    ~LocalStageRecord() { FreeRecordParts(record_format::kVertex, bytes); }

    std::uint8_t bytes[342] = {};
};

}  // namespace

bool IsShaderCacheableKind(const Device& device, const StageCompileRequest& request)
{
    switch (request.programKind) {
    case ProgramKind::GraphicsPipeline:
    case ProgramKind::ComputeKernel:
    case ProgramKind::FrontEndKernel:
    case ProgramKind::Kernel:
        break;
    default:
        return false;
    }
    const Adapter& adapter = device.GetAdapter();
    return (adapter.InterfaceVersion() >> 32) >= kCacheInterface && !adapter.Instrumentation().Enabled();
}

void ShaderCacheStoreKernel(Device& device, const StageCompileRequest& request, void* runtimePipeline)
{
    LocalStageRecord record;
    if ((request.requestFlags & request_flag::kStore) != 0) {
        StoreStageToPersistentStore(StageRecordKind::Vertex, device, request, runtimePipeline, record.bytes);
    }
}

void ShaderCacheLookupKernel(Device& device, StageCompileRequest& request, void* runtimePipeline)
{
    LocalStageRecord record;
    LoadStageFromPersistentStore(StageRecordKind::Vertex, device, request, runtimePipeline, record.bytes);
}

void LoadStageFromPersistentStore(StageRecordKind stage, Device& device, StageCompileRequest& request,
                                  void* runtimePipeline, void* record)
{
    if (request.programKind == ProgramKind::ProgramSet) {
        InitShaderCacheIdentity(device);
        LoadStageFromFileCache(stage, device, request, runtimePipeline, record);
    } else {
        LoadStageViaRuntime(stage, device, request, runtimePipeline, record);
    }
}

void StoreStageToPersistentStore(StageRecordKind stage, Device& device, const StageCompileRequest& request,
                                 void* runtimePipeline, const void* record)
{
    if (request.programKind == ProgramKind::ProgramSet) {
        InitShaderCacheIdentity(device);
        StoreStageToFileCache(stage, device, request, runtimePipeline, record);
    } else {
        StoreStageViaRuntime(stage, device, request, runtimePipeline, record);
    }
}

void InitShaderCacheIdentity(Device& device)
{
    // A thread that comes while another makes the identity waits for the cache to be open: the
    // handle counts as created before its cache is, so its own flag would let the thread through to
    // a cache that is not there yet, and its store would be dropped.
    std::call_once(device.ShaderCacheIdentityOnce(), [&device] {
        const AdapterPciIdentity& pci = device.GetAdapter().PciIdentity();
        CreateDeviceShaderCache(device.ShaderCacheBinding().handle,
                                ShaderCache::DeviceIdentifier(pci.deviceId, pci.revisionId,
                                                              ShaderCache::PciBusAddress(pci.bus, pci.device,
                                                                                         pci.function)));
    });
}

}  // namespace VANTO
