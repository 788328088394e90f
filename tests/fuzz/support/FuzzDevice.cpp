#include "support/FuzzDevice.h"

#include "core/Core.h"
#include "entry/OpenAdapter.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/ShaderCacheValueStore.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

namespace sh = ddi::shape;
namespace rt = platform::runtime;

constexpr std::uint32_t kMetaCommandSupport = 1071;
constexpr std::uint32_t kRenderCore = 15;
constexpr unsigned kEveryKindBit = 9;

// The host cannot run without its device: a target that found none would find nothing.
void Require(bool made, const char* what)
{
    if (!made) {
        std::fprintf(stderr, "fuzz: the host could not make %s\n", what);
        std::abort();
    }
}

FuzzDevice* g_device = nullptr;

void ReleaseDevice()
{
    delete g_device;
    g_device = nullptr;
}

}  // namespace

FuzzDevice& FuzzDevice::Get(std::uint32_t interface)
{
    if (g_device == nullptr) {
        g_device = new FuzzDevice(interface);
        // Registered once the host stands, so it runs before the exit takes down what the host made on
        // the way (the platform's and the driver's own objects).
        std::atexit(&ReleaseDevice);
    }
    Require(g_device->interface_ == interface, "devices of two interfaces");
    // The runtime stand-in logs every call: a long run's memory would grow with the log.
    g_device->ForgetCalls();
    return *g_device;
}

void FuzzDevice::ForgetCalls()
{
    host_.adapterCallbacks.ClearCalls();
    host_.kernel.ClearCalls();
    host_.coreLayer.ClearCalls();
    host_.kmd.ForgetSubmissions();
}

FuzzDevice::FuzzDevice(std::uint32_t interface) : interface_(interface), host_(&OpenAdapter_Ryl9)
{
    // In process the driver's folder is the program's: the stand-ins load by bare name.
    host_.adapter.Record().SetBit32(ddi::AdapterRecordField::SiblingFolderWord, 10, false);
    // The runtime's shader cache finds nothing and keeps nothing: no input depends on what an earlier
    // one stored (a finding replays alone), and a long run's memory does not grow with the values.
    host_.coreLayer.SetHandler(ddi::CoreLayerCallback::ShaderCacheFindValue,
                               [](const rt::CallbackCall&) { return rt::kValueNotFound; });
    host_.coreLayer.SetHandler(ddi::CoreLayerCallback::ShaderCacheStoreValue,
                               [](const rt::CallbackCall&) { return VANTO::S_OK; });
    // The render core and interface bit that offer every metacommand kind, mean-variance normalization
    // and LSTM among them.
    host_.adapter.Record().Set32(ddi::AdapterRecordField::RenderCoreCode, kRenderCore);
    host_.adapter.Record().SetBit32(ddi::AdapterRecordField::InterfaceBits, kEveryKindBit, true);
    Require(VANTO::Succeeded(host_.adapter.Open()), "an adapter");
    std::uint32_t support = 0;
    host_.adapter.Caps(kMetaCommandSupport, nullptr, &support, sizeof support);
    device_ = std::make_unique<rt::RuntimeDevice>(host_, interface);
    Require(VANTO::Succeeded(device_->Create()), "a device");
    const std::uint64_t version = ddi::MakeInterfaceVersion(interface, rt::RuntimeDevice::kNewestBuild >> 16);
    Require(VANTO::Succeeded(host_.adapter.FillTable(ddi::TableType::DeviceCore, deviceCore_,
                                                     rt::DdiTableSize(ddi::TableType::DeviceCore, version))),
            "the device-core table");
    if (interface == kNewest) {
        MakeListAndShaders();
    }
}

void FuzzDevice::MakeListAndShaders()
{
    const std::uint64_t version = ddi::MakeInterfaceVersion(interface_, rt::RuntimeDevice::kNewestBuild >> 16);
    Require(VANTO::Succeeded(host_.adapter.FillTable(ddi::TableType::CommandList, commandList_,
                                                     rt::DdiTableSize(ddi::TableType::CommandList, version))),
            "the command-list table");

    const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
    const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
    const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
    const auto pool = allocator_.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>();
    const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, pool, {nullptr}, 1};
    Require(VANTO::Succeeded(Call<sh::CreateCommandQueue>(27, &queueArgs, queue_.As<ddi::D3D12DDI_HCOMMANDQUEUE>(),
                                                          ddi::D3D12DDI_HRTCOMMANDQUEUE{&runtimeQueue_})),
            "a command queue");
    Require(VANTO::Succeeded(Call<sh::CreateCommandAllocator>(30, &allocatorArgs, pool)), "a command allocator");
    Call<sh::CreateCommandRecorder>(93, &recorderArgs, recorder_.As<ddi::D3D12DDI_HCOMMANDRECORDER>());
    Call<sh::CommandRecorderSetCommandPoolAsTarget>(95, recorder_.As<ddi::D3D12DDI_HCOMMANDRECORDER>(), pool);
    Require(VANTO::Succeeded(Call<sh::CreateCommandList>(37, &listArgs, list_.As<ddi::D3D12DDI_HCOMMANDLIST>(),
                                                         ddi::D3D12DDI_HRTCOMMANDLIST{&runtimeList_})),
            "a command list");
    CloseList();

    static const ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1 range{ddi::DescriptorRangeType::Srv, 1, 0, 0, 0, 0};
    ddi::D3D12DDI_ROOT_PARAMETER_1_1 parameter{};
    parameter.ParameterType = ddi::RootParameterType::DescriptorTable;
    parameter.DescriptorTable = {1, &range};
    const ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 description{1, &parameter, 0, nullptr, 0};
    const ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE rootArgs{ddi::kRootSignatureVersion1_1, &description};
    Require(VANTO::Succeeded(Call<sh::CreateRootSignature>(55, static_cast<const void*>(&rootArgs), Root())),
            "a root signature");
    // A token stream: the version token, its length in words, a pattern the compiler stand-in compiles.
    tokens_.resize(16);
    tokens_[0] = 0x00050050;
    tokens_[1] = static_cast<std::uint32_t>(tokens_.size());
    for (std::uint32_t i = 2; i < tokens_.size(); ++i) {
        tokens_[i] = 0x9E3779B9u * i;
    }
    ddi::D3D12DDIARG_CREATESHADER_FIELDS fields{};
    fields.hRootSignature = Root();
    fields.pTokens = tokens_.data();
    Call<sh::CreateShader>(16, static_cast<const void*>(&fields), VertexShader());
    Call<sh::CreateShader>(19, static_cast<const void*>(&fields), ComputeShader());
    Require(vertex_.Made() && compute_.Made(), "shaders");
}

FuzzDevice::~FuzzDevice()
{
    if (interface_ != kNewest) {
        device_.reset();
        host_.adapter.Close();
        return;
    }
    Call<sh::DestroyShader>(25, ComputeShader());
    Call<sh::DestroyShader>(25, VertexShader());
    Call<sh::DestroyRootSignature>(56, Root());
    Call<sh::DestroyCommandList>(38, list_.As<ddi::D3D12DDI_HCOMMANDLIST>());
    Call<sh::DestroyCommandRecorder>(94, recorder_.As<ddi::D3D12DDI_HCOMMANDRECORDER>());
    Call<sh::DestroyCommandAllocator>(31, allocator_.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
    Call<sh::DestroyCommandQueue>(28, queue_.As<ddi::D3D12DDI_HCOMMANDQUEUE>());
    device_.reset();
    host_.adapter.Close();
}

ddi::HRESULT FuzzDevice::Caps(std::uint32_t type, void* info, void* data, std::uint32_t size)
{
    return host_.adapter.Caps(type, info, data, size);
}

void FuzzDevice::ResetList()
{
    // The list never runs: the allocator's memory goes back at once, as after a submission completed.
    Call<sh::ResetCommandAllocator>(32, allocator_.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>());
    const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{recorder_.As<ddi::D3D12DDI_HCOMMANDRECORDER>(), {nullptr}, 0, 0, 0};
    CallList<sh::ResetCommandList>(1, static_cast<const void*>(&reset));
}

void FuzzDevice::CloseList()
{
    CallList<sh::CloseCommandList>(0);
}

}  // namespace fuzz
