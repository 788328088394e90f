// Pipelines stored in a pipeline library and made again from it through the built driver library and
// the runtime stand-in. A damaged entry (each field and packet the reader checks, and a blob cut at
// every section boundary) is refused, by CreatePipelineState and by a shader naming the entry, with
// every allocation the attempt took given back; an intact entry afterwards binds, draws and dispatches,
// and the submission decodes to its batch end.
#include "RuntimeSession.h"

#include "platform/ddi/PipelineArgs.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "platform/runtime/CommandStreamReader.h"

#include <cstring>
#include <string>
#include <vector>

namespace e2e {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr ddi::HRESULT kOk = 0;
constexpr ddi::HRESULT kInvalidArg = static_cast<ddi::HRESULT>(0x80070057);
constexpr std::uint32_t kGraphicsEntry = 0;
constexpr std::uint32_t kComputeEntry = 1;

std::uint32_t WordAt(const Bytes& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
void PutWord(Bytes& bytes, std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

class StoredPipelines : public RuntimeSession {
protected:
    void SetUp() override
    {
        RuntimeSession::SetUp();
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        parameter_.ParameterType = ddi::RootParameterType::DescriptorTable;
        parameter_.DescriptorTable = {1, &range_};
        const ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 description{1, &parameter_, 0, nullptr, 0};
        const ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE rootArgs{ddi::kRootSignatureVersion1_1, &description};
        ASSERT_EQ(Core<sh::CreateRootSignature>(55)(dev, &rootArgs, root_.As<ddi::D3D12DDI_HROOTSIGNATURE>()), kOk);
        tokens_[0] = 0x00050050;
        tokens_[1] = static_cast<std::uint32_t>(tokens_.size());
        for (std::uint32_t i = 2; i < tokens_.size(); ++i) {
            tokens_[i] = 0x9E3779B9u + i;
        }
        for (const auto& [slot, handle] : {std::pair{16u, &vertex_}, {17u, &pixel_}, {19u, &compute_}}) {
            const ddi::D3D12DDIARG_CREATESHADER_FIELDS shader = ShaderFields();
            Core<sh::CreateShader>(slot)(dev, &shader, handle->As<ddi::D3D12DDI_HSHADER>());
            ASSERT_NE(handle->Object(), nullptr) << slot;
        }
        ASSERT_EQ(CreatePipeline(GraphicsArgs(), graphics_), kOk);
        ASSERT_EQ(CreatePipeline(ComputeArgs(), computeState_), kOk);

        // Serialised: the graphics pipeline at entry 0, the compute one at entry 1.
        Handle made;
        const ddi::D3D12DDIARG_CREATE_PIPELINE_LIBRARY empty{0, nullptr};
        ASSERT_EQ(Core<sh::CreatePipelineLibrary>(86)(dev, &empty, made.As<ddi::D3D12DDI_HPIPELINELIBRARY>()), kOk);
        for (const auto& [state, index] : {std::pair{&graphics_, kGraphicsEntry}, {&computeState_, kComputeEntry}}) {
            ASSERT_EQ(Core<sh::AddPipelineStateToLibrary>(88)(dev, made.As<ddi::D3D12DDI_HPIPELINELIBRARY>(),
                                                               state->As<ddi::D3D12DDI_HPIPELINESTATE>(), index),
                      kOk);
        }
        library_.resize(Core<sh::GetSerializedLibrarySize>(89)(dev, made.As<ddi::D3D12DDI_HPIPELINELIBRARY>()));
        ASSERT_EQ(Core<sh::SerializeLibrary>(90)(dev, made.As<ddi::D3D12DDI_HPIPELINELIBRARY>(), library_.data()), kOk);
        Core<sh::DestroyPipelineLibrary>(87)(dev, made.As<ddi::D3D12DDI_HPIPELINELIBRARY>());
        ASSERT_EQ(WordAt(library_, 0), 2u);
    }

    void TearDown() override
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        for (Handle* state : {&graphics_, &computeState_}) {
            if (state->Object() != nullptr) {
                Core<sh::DestroyPipelineState>(35)(dev, state->As<ddi::D3D12DDI_HPIPELINESTATE>());
            }
        }
        for (Handle* shader : {&vertex_, &pixel_, &compute_}) {
            if (shader->Object() != nullptr) {
                Core<sh::DestroyShader>(25)(dev, shader->As<ddi::D3D12DDI_HSHADER>());
            }
        }
        if (root_.Object() != nullptr) {
            Core<sh::DestroyRootSignature>(56)(dev, root_.As<ddi::D3D12DDI_HROOTSIGNATURE>());
        }
        RuntimeSession::TearDown();
    }

    ddi::D3D12DDIARG_CREATESHADER_FIELDS ShaderFields()
    {
        ddi::D3D12DDIARG_CREATESHADER_FIELDS shader{};
        shader.hRootSignature = root_.As<ddi::D3D12DDI_HROOTSIGNATURE>();
        shader.pTokens = tokens_.data();
        return shader;
    }
    ddi::D3D12DDIARG_CREATE_PIPELINE_STATE GraphicsArgs()
    {
        ddi::D3D12DDIARG_CREATE_PIPELINE_STATE args{};
        args.hVertexShader = vertex_.As<ddi::D3D12DDI_HSHADER>();
        args.hPixelShader = pixel_.As<ddi::D3D12DDI_HSHADER>();
        args.hRootSignature = root_.As<ddi::D3D12DDI_HROOTSIGNATURE>();
        args.Word8 = 0xFFFFFFFF;   // sample mask
        args.Words12[1] = 3;       // triangles
        args.Words12[2] = 1;       // one render target
        args.Words12[3] = 28;      // R8G8B8A8_UNORM
        args.SampleCount = 1;
        return args;
    }
    ddi::D3D12DDIARG_CREATE_PIPELINE_STATE ComputeArgs()
    {
        ddi::D3D12DDIARG_CREATE_PIPELINE_STATE args{};
        args.hComputeShader = compute_.As<ddi::D3D12DDI_HSHADER>();
        args.hRootSignature = root_.As<ddi::D3D12DDI_HROOTSIGNATURE>();
        return args;
    }
    ddi::HRESULT CreatePipeline(const ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& args, Handle& state)
    {
        return Core<sh::CreatePipelineState>(34)(device->Handle(), &args, state.As<ddi::D3D12DDI_HPIPELINESTATE>(),
                                                 {&runtimePipeline_});
    }

    // Where entry i's pipeline blob starts in the library's bytes, and how long it is.
    std::size_t EntryAt(std::uint32_t i) const { return 4 + 8 * 2 + WordAt(library_, 8 + 8 * i); }
    std::size_t GraphicsBlobBytes() const { return EntryAt(kComputeEntry) - EntryAt(kGraphicsEntry); }

    // A library made of these bytes, a create from its entry (the create's description of the entry's
    // kind), and the library destroyed: what the create answered.
    ddi::HRESULT CreateFrom(const Bytes& bytes, std::uint32_t entry, Handle& state)
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        Handle library;
        const ddi::D3D12DDIARG_CREATE_PIPELINE_LIBRARY args{static_cast<std::uint32_t>(bytes.size()), bytes.data()};
        EXPECT_EQ(Core<sh::CreatePipelineLibrary>(86)(dev, &args, library.As<ddi::D3D12DDI_HPIPELINELIBRARY>()), kOk);
        ddi::D3D12DDIARG_CREATE_PIPELINE_STATE create = entry == kGraphicsEntry ? GraphicsArgs() : ComputeArgs();
        create.hPipelineLibrary = library.As<ddi::D3D12DDI_HPIPELINELIBRARY>();
        create.LibraryIndex = entry;
        const ddi::HRESULT result = CreatePipeline(create, state);
        Core<sh::DestroyPipelineLibrary>(87)(dev, library.As<ddi::D3D12DDI_HPIPELINELIBRARY>());
        return result;
    }
    // A vertex shader whose record is the graphics entry's: the error it reports (0 when it is made).
    ddi::HRESULT VertexShaderFrom(const Bytes& bytes)
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        Handle library;
        const ddi::D3D12DDIARG_CREATE_PIPELINE_LIBRARY args{static_cast<std::uint32_t>(bytes.size()), bytes.data()};
        EXPECT_EQ(Core<sh::CreatePipelineLibrary>(86)(dev, &args, library.As<ddi::D3D12DDI_HPIPELINELIBRARY>()), kOk);
        const ddi::D3D12DDI_HPIPELINELIBRARY libraryHandle = library.As<ddi::D3D12DDI_HPIPELINELIBRARY>();
        ddi::D3D12DDIARG_CREATESHADER_FIELDS shader = ShaderFields();
        shader.pPipelineLibrary = &libraryHandle;
        shader.LibraryIndex = kGraphicsEntry;
        const std::size_t errors = ErrorCalls().size();
        Handle made;
        Core<sh::CreateShader>(16)(dev, &shader, made.As<ddi::D3D12DDI_HSHADER>());
        const auto calls = ErrorCalls();
        const ddi::HRESULT result = calls.size() > errors ? static_cast<ddi::HRESULT>(calls.back().args.at(1)) : kOk;
        if (made.Object() != nullptr) {
            Core<sh::DestroyShader>(25)(dev, made.As<ddi::D3D12DDI_HSHADER>());
        }
        Core<sh::DestroyPipelineLibrary>(87)(dev, libraryHandle);
        return result;
    }
    std::vector<rt::CallbackCall> ErrorCalls() { return host.coreLayer.Calls(ddi::CoreLayerCallback::pfnSetErrorCb); }

    Bytes library_;
    Handle root_, vertex_, pixel_, compute_, graphics_, computeState_;
    std::uint8_t runtimePipeline_ = 0;

private:
    ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1 range_{ddi::DescriptorRangeType::Srv, 1, 0, 0, 0, 0};
    ddi::D3D12DDI_ROOT_PARAMETER_1_1 parameter_{};
    std::vector<std::uint32_t> tokens_ = std::vector<std::uint32_t>(16);
};

TEST_F(StoredPipelines, DamagedEntriesAreRefusedWithNothingLeftAndAnIntactOneRunsToItsBatchEnd)
{
    const std::size_t g = EntryAt(kGraphicsEntry), c = EntryAt(kComputeEntry);
    const auto field = [&](std::size_t at) { return WordAt(library_, g + at); };
    const std::uint32_t rasterAt = field(80), depthAt = field(84), inputAt = field(88), vertexAt = field(96);
    struct Damage {
        std::string what;
        std::uint32_t entry;
        std::size_t at;   // in the library's bytes
        std::uint32_t value;
        ddi::HRESULT result;
        bool vertexShaderToo;   // a vertex shader naming the entry reads the damaged record
    };
    std::vector<Damage> damages = {
        {"a view-instance count of five", kGraphicsEntry, g + 64, 5, kInvalidArg, false},
        {"a view-instance count whose locations wrap", kGraphicsEntry, g + 64, 0x20000001u, kInvalidArg, false},
        {"a view-instance count of two for a create of none", kGraphicsEntry, g + 64, 2, kInvalidArg, false},
        {"a clip packet sixteen dwords longer", kGraphicsEntry, g + rasterAt, 0x78120012, kInvalidArg, false},
        {"a raster section offset into the header", kGraphicsEntry, g + 80, 32, kInvalidArg, false},
        {"a depth-stencil section offset at the header", kGraphicsEntry, g + 84, 0, kInvalidArg, false},
        {"a depth-stencil packet one dword longer", kGraphicsEntry, g + depthAt, 0x784E0003, kInvalidArg, false},
        {"a vertex-fetch packet that is no packet", kGraphicsEntry, g + inputAt + field(156) + 12, 0, kInvalidArg,
         false},
        {"a vertex-stage packet one dword longer", kGraphicsEntry, g + vertexAt + 105, 0x78100008, kInvalidArg, true},
        {"a vertex URB packet of another stage", kGraphicsEntry, g + vertexAt, 0x78320000, kInvalidArg, true},
        {"a kind that is neither graphics nor compute", kGraphicsEntry, g, 2, kInvalidArg, false},
        {"no samples", kGraphicsEntry, g + 12, 0, kInvalidArg, false},
        {"64 samples", kGraphicsEntry, g + 12, 64, kInvalidArg, false},
        {"all-ones samples", kGraphicsEntry, g + 12, 0xFFFFFFFFu, kInvalidArg, false},
        {"a placed geometry stage without a kernel", kGraphicsEntry, g + 184, field(184) | 0x4, kInvalidArg, false},
        {"a vertex record past the blob", kGraphicsEntry, g + 96, 0xFFFFFF00u, kInvalidArg, true},
        {"an instruction heap smaller than the kernels", kGraphicsEntry, g + 128, 1, kInvalidArg, false},
        {"a compute kind of 2", kComputeEntry, c, 2, kInvalidArg, false},
        {"a compute no-code byte beside the kernel's code", kComputeEntry, c + 233, 1, kInvalidArg, false},
        {"a compute walker template of another opcode", kComputeEntry, c + 248 + 165, 0x7104000D, kInvalidArg,
         false},
        {"an entry offset past the library's data", kGraphicsEntry, 8, 0x7FFFFFF0u, kInvalidArg, true},
    };
    struct Cut {
        std::string what;
        std::uint32_t entry;
        std::size_t length;   // of the library's bytes
    };
    std::vector<Cut> cuts;
    const std::pair<const char*, std::size_t> graphicsBoundaries[] = {
        {"header", 0},           {"blend section", 248},       {"raster section", rasterAt},
        {"depth-stencil section", depthAt}, {"vertex input", inputAt}, {"vertex record", vertexAt},
        {"hull record", field(100)}, {"domain record", field(104)}, {"geometry record", field(108)},
        {"pixel record", field(112)}, {"pixel record's last byte", GraphicsBlobBytes() - 1},
    };
    for (const auto& [section, at] : graphicsBoundaries) {
        cuts.push_back({std::string("graphics cut at the ") + section, kGraphicsEntry, g + at});
    }
    // The kernel record's fixed part, then its parts: code, constants, dispatch data, pairs, entries.
    const auto kernelField = [&](std::size_t at) { return WordAt(library_, c + 248 + at); };
    const std::size_t parts[] = {kernelField(229), kernelField(293), WordAt(library_, c + 212), 8 * kernelField(254),
                                 39 * kernelField(16)};
    std::size_t end = 248 + 323;
    cuts.push_back({"compute cut at the header", kComputeEntry, c});
    cuts.push_back({"compute cut at the kernel record", kComputeEntry, c + 248});
    for (const std::size_t bytes : parts) {
        if (bytes != 0) {
            cuts.push_back({"compute cut at a part of " + std::to_string(bytes) + " bytes", kComputeEntry, c + end});
            end += bytes;
        }
    }
    cuts.push_back({"compute cut at the record's last byte", kComputeEntry, c + end - 1});

    const rt::LiveCounts before = host.kmd.Live();
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Bytes bytes = library_;
        PutWord(bytes, d.at, d.value);
        Handle state;
        ASSERT_EQ(CreateFrom(bytes, d.entry, state), d.result);
        EXPECT_EQ(state.Object(), nullptr);
        if (d.vertexShaderToo) {
            EXPECT_EQ(VertexShaderFrom(bytes), kInvalidArg);
        }
        EXPECT_EQ(host.kmd.Live(), before) << "everything the failed create took is back";
    }
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        const Bytes bytes(library_.begin(), library_.begin() + static_cast<std::ptrdiff_t>(cut.length));
        Handle state;
        ASSERT_EQ(CreateFrom(bytes, cut.entry, state), kInvalidArg);
        EXPECT_EQ(state.Object(), nullptr);
        EXPECT_EQ(host.kmd.Live(), before);
    }
    EXPECT_EQ(VertexShaderFrom(library_), kOk) << "the intact entry's record serves a shader";

    // Heap sizes no pool could give are cut to what the records take: those entries serve too.
    Bytes asking = library_;
    PutWord(asking, g + 132, 0x7FFFFFFFu);
    PutWord(asking, c + 204, 0x7FFFFFFFu);
    PutWord(asking, c + 216, 0x7FFFFFFFu);
    for (const std::uint32_t entry : {kGraphicsEntry, kComputeEntry}) {
        Handle state;
        ASSERT_EQ(CreateFrom(asking, entry, state), kOk) << entry;
        Core<sh::DestroyPipelineState>(35)(device->Handle(), state.As<ddi::D3D12DDI_HPIPELINESTATE>());
    }
    EXPECT_EQ(host.kmd.Live(), before);

    // The intact entries serve, and their pipelines bind, draw and dispatch.
    Handle fromGraphics, fromCompute;
    ASSERT_EQ(CreateFrom(library_, kGraphicsEntry, fromGraphics), kOk);
    ASSERT_EQ(CreateFrom(library_, kComputeEntry, fromCompute), kOk);
    const ddi::D3D12DDI_HDEVICE dev = device->Handle();
    Handle queue, allocator, recorder, list;
    int runtimeQueue = 0, runtimeList = 0;
    const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
    const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
    const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
    const auto allocatorHandle = allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>();
    const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, allocatorHandle, {nullptr}, 1};
    const auto queueHandle = queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>();
    const auto recorderHandle = recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>();
    const auto listHandle = list.As<ddi::D3D12DDI_HCOMMANDLIST>();
    ASSERT_EQ(Core<sh::CreateCommandQueue>(27)(dev, &queueArgs, queueHandle, {&runtimeQueue}), kOk);
    ASSERT_EQ(Core<sh::CreateCommandAllocator>(30)(dev, &allocatorArgs, allocatorHandle), kOk);
    ASSERT_EQ(Core<sh::CreateCommandRecorder>(93)(dev, &recorderArgs, recorderHandle), kOk);
    Core<sh::CommandRecorderSetCommandPoolAsTarget>(95)(dev, recorderHandle, allocatorHandle);
    ASSERT_EQ(Core<sh::CreateCommandList>(37)(dev, &listArgs, listHandle, {&runtimeList}), kOk);
    const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{recorderHandle, {nullptr}, 0, 0, 0};
    List<sh::ResetCommandList>(1)(listHandle, &reset);
    const auto rootHandle = root_.As<ddi::D3D12DDI_HROOTSIGNATURE>();
    List<sh::SetRootSignature>(32)(listHandle, rootHandle);
    List<sh::SetPipelineState>(29)(listHandle, fromGraphics.As<ddi::D3D12DDI_HPIPELINESTATE>());
    List<sh::IaSetTopology>(24)(listHandle, 4);
    List<sh::DrawInstanced>(2)(listHandle, 3, 1, 0, 0);
    List<sh::SetRootSignature>(31)(listHandle, rootHandle);
    List<sh::SetPipelineState>(29)(listHandle, fromCompute.As<ddi::D3D12DDI_HPIPELINESTATE>());
    List<sh::Dispatch>(4)(listHandle, 2, 1, 1);
    List<sh::CloseCommandList>(0)(listHandle);
    const std::size_t from = host.kmd.Submissions().size();
    const ddi::D3D12DDI_HCOMMANDLIST lists[] = {listHandle};
    Queue<sh::ExecuteCommandLists>(0)(queueHandle, 1, lists);
    const auto submitted = host.kmd.Submissions();
    ASSERT_EQ(submitted.size(), from + 1) << host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetCommandListErrorCb)
                                          << " list errors, " << ErrorCalls().size() << " device errors";
    const rt::DecodedStream& stream = submitted.back().walk;
    ASSERT_FALSE(stream.packets.empty());
    EXPECT_EQ(stream.packets.back().Name(), "BatchEnd");
    std::size_t primitives = 0, walkers = 0;
    for (const rt::DecodedPacket& packet : stream.packets) {
        primitives += packet.Name() == "Primitive" ? 1 : 0;
        walkers += packet.Name() == "ComputeWalker" ? 1 : 0;
    }
    EXPECT_EQ(primitives, 1u);
    EXPECT_EQ(walkers, 1u);
    EXPECT_EQ(host.coreLayer.CallCount(ddi::CoreLayerCallback::pfnSetCommandListErrorCb), 0u);

    Core<sh::DestroyCommandList>(38)(dev, listHandle);
    Core<sh::DestroyCommandRecorder>(94)(dev, recorderHandle);
    Core<sh::DestroyCommandAllocator>(31)(dev, allocatorHandle);
    Core<sh::DestroyCommandQueue>(28)(dev, queueHandle);
    for (Handle* state : {&fromGraphics, &fromCompute}) {
        Core<sh::DestroyPipelineState>(35)(dev, state->As<ddi::D3D12DDI_HPIPELINESTATE>());
    }
}

}  // namespace
}  // namespace e2e
