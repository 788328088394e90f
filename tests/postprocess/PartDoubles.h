// Recording doubles for the post-processing parts' own DDI tables. The adapter's saved table fill is
// replaced by a wrapper that calls the driver's fill and then puts doubles into the parts' copies:
// the DDIs not built yet (shaders, pipeline states, root signatures, command signatures, format
// support, and on command lists the root arguments, pipeline binding, dispatch, indirect execution and
// barriers) answer from here and leave a fake object in their handle memory; a few built ones (views,
// mapping, residency, descriptor copies, pipeline sizes) are recorded and passed on. One set per test
// process; each test case runs in its own process.
#pragma once

#include "platform/ddi/BarrierArgs.h"
#include "platform/ddi/CallbackTables.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/PipelineArgs.h"
#include "platform/ddi/ResourceArgs.h"
#include "platform/ddi/ViewArgs.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace VANTO {
class Adapter;
}

namespace passtest {

namespace ddi = platform::ddi;

struct FillCall {
    std::uint32_t type;
    std::uint32_t size;
    std::uint32_t variant;
    const void* runtimeTable;
    bool commandListCallbackReplaced;   // the runtime's entry 2 was not its own during the fill
    std::uint64_t adapterVersion;
};

// A call through a part's command-list table.
struct ListCall {
    unsigned slot;
    void* list;
    std::vector<std::uint64_t> values;                       // scalar arguments and handles, in order
    std::vector<ddi::D3D12DDI_RESOURCE_BARRIER> barriers;    // ResourceBarrier's records
};

struct ShaderCall {
    const std::uint32_t* tokens;
    void* handle;
    void* rootSignature;
};
struct PipelineCall {
    void* shader;
    void* rootSignature;
    void* handle;
};
struct RootSignatureCall {
    std::vector<ddi::D3D12DDI_ROOT_PARAMETER_1_1> parameters;
    std::vector<std::vector<ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1>> ranges;   // per parameter
    std::vector<ddi::D3D12DDI_STATIC_SAMPLER_DESC> samplers;
    std::uint32_t version;
    void* handle;
};
struct CommandSignatureCall {
    std::uint32_t stride;
    std::vector<ddi::D3D12DDI_INDIRECT_ARGUMENT_DESC> arguments;
    void* rootSignature;
    void* handle;
};
struct ViewCall {
    bool unorderedAccess;
    std::uint32_t descriptor;
    ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW uav;
    ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW srv;
};
struct ResidencyCall {
    bool evict;
    std::vector<ddi::D3D12DDI_PAGEABLE_OBJECT> objects;
    std::uint32_t pagingQueueWord;   // the word the request's paging-queue entry points at
    std::int32_t result;
};
struct CopyCall {
    std::uint32_t count;
    std::uint32_t destination;
    std::uint32_t source;
    std::uint32_t heapType;
};

class PartDoubles {
public:
    static PartDoubles& Get();

    // The adapter's saved fill becomes the wrapper around `fill`, the driver's own.
    void Install(VANTO::Adapter& adapter, ddi::Pfn<ddi::shape::FillDdiTable> fill,
                 const ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* runtimeCallbacks);

    // ---- What the doubles answer ----
    std::uint32_t formatSupport = 0;    // CheckFormatSupport of any format
    int failPipelineAt = -1;            // the n-th CreatePipelineState (from 0) fails and leaves no object
    int failRootSignatureAt = -1;       // likewise, returning success but leaving no object
    int throwOnFill = -1;               // the n-th fill (from 0) throws
    bool failMap = false;               // MapHeap answers E_OUTOFMEMORY
    bool zeroRootSignatureSize = false; // CalcPrivateRootSignatureSize answers 0
    bool noCpuStart = false;            // GetCpuDescriptorHandleForHeapStart answers 0
    // Called at every list call, on the calling thread, before it is logged.
    std::function<void(const ListCall&)> onListCall;

    // ---- What the doubles saw ----
    std::vector<FillCall> Fills();
    std::vector<ListCall> ListCalls();
    std::vector<ShaderCall> Shaders();
    std::vector<PipelineCall> Pipelines();
    std::vector<void*> PipelineSizeShaders();   // the shader handle of every pipeline-size query
    std::vector<RootSignatureCall> RootSignatures();
    std::vector<CommandSignatureCall> CommandSignatures();
    std::vector<ViewCall> Views();
    std::vector<ResidencyCall> Residency();
    std::vector<CopyCall> Copies();
    void ClearListCalls();
    // Fake objects still alive in handle memory (created minus destroyed), by kind.
    int LiveFakes();
    std::vector<std::string> DestroyOrder();

    // Used by the doubles.
    std::mutex mutex;
    VANTO::Adapter* adapter = nullptr;
    ddi::Pfn<ddi::shape::FillDdiTable> realFill = nullptr;
    const ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* runtimeCallbacks = nullptr;
    ddi::DdiFunction runtimeEntry2 = nullptr;
    std::map<std::pair<std::uint32_t, unsigned>, ddi::DdiFunction> originals;   // (table type, slot)
    std::vector<FillCall> fills;
    std::vector<ListCall> listCalls;
    std::vector<ShaderCall> shaders;
    std::vector<PipelineCall> pipelines;
    std::vector<void*> pipelineSizeShaders;
    std::vector<RootSignatureCall> rootSignatures;
    std::vector<CommandSignatureCall> commandSignatures;
    std::vector<ViewCall> views;
    std::vector<ResidencyCall> residency;
    std::vector<CopyCall> copies;
    std::vector<std::string> destroyOrder;
    int liveFakes = 0;
    int pipelineCreates = 0;
    int rootSignatureCreates = 0;
    int fillCount = 0;
};

}  // namespace passtest
