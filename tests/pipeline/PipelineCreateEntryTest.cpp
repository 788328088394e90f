// CreatePipelineState through the device-core table: the compile mode each pipeline gets, compute over
// graphics, refused arguments, the video DLL's turn, the library path and its sample flag, the older
// layouts and the 0xC0002 cached-blob entries.
#include "PipelineFixture.h"

#include "commands/FailingAllocation.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/PipelineBlob.h"
#include "pipeline/PipelineLibrary.h"
#include "pipeline/ShaderObject.h"

#include <cstdlib>

namespace pipelinetest {
namespace {

using VANTO::E_INVALIDARG;
using VANTO::S_OK;

constexpr unsigned kVertexSlot = 16;
constexpr unsigned kVertexCompile = 3;
using PipelineHandle = ChildHandle<pd::D3D12DDI_HPIPELINESTATE, VANTO::PipelineState>;

// The video DLL's slot 34: its calls' arguments.
struct VideoCreate {
    static inline std::vector<std::uintptr_t> calls;
    static VANTO::HRESULT VANTO_STDCALL Create(pd::D3D12DDI_HDEVICE device, const void* args,
                                               pd::D3D12DDI_HPIPELINESTATE state, pd::D3D12DDI_HRTPIPELINESTATE runtime)
    {
        calls.insert(calls.end(), {Address(device.pDrvPrivate), Address(args), Address(state.pDrvPrivate),
                                   Address(runtime.handle)});
        return VANTO::E_FAIL;   // never looked at
    }
};

class PipelineCreation : public PipelineFixture {
protected:
    void SetUp() override
    {
        PipelineFixture::SetUp();
        TheAdapter().DdiTables().videoDeviceCore[34] = reinterpret_cast<pd::DdiFunction>(&VideoCreate::Create);
        VideoCreate::calls.clear();
    }
    void TearDown() override
    {
        for (PipelineHandle& handle : pipelines_) {
            DestroyPipeline(handle);
        }
        for (LibraryHandle& handle : libraries_) {
            DestroyLibrary(handle);
        }
        for (ShaderHandle& handle : graphicsShaders_) {
            DestroyShader(handle);
        }
        if (vertex_.words[0] != 0xCDCDCDCD) {
            DestroyShader(vertex_);
        }
        PipelineFixture::TearDown();
    }

    pd::D3D12DDI_HSHADER VertexShader()
    {
        if (vertex_.words[0] == 0xCDCDCDCD) {
            auto fields = Fields(&tokens_, root);
            CreateShader(kVertexSlot, &fields, vertex_);
        }
        return vertex_.Get();
    }
    pd::D3D12DDI_HSHADER NewShader(unsigned slot, const Words* tokens = nullptr)
    {
        auto fields = Fields(tokens != nullptr ? tokens : &tokens_, root);
        ShaderHandle& handle = graphicsShaders_.emplace_back();
        CreateShader(slot, &fields, handle);
        return handle.Get();
    }
    pd::D3D12DDI_HSHADER ComputeHandle()
    {
        VANTO::ShaderObject& shader = ComputeShader(TokenStream(24));
        return {shader.HandleMemory()};
    }

    pd::D3D12DDIARG_CREATE_PIPELINE_STATE Graphics()
    {
        pd::D3D12DDIARG_CREATE_PIPELINE_STATE args{};
        args.hVertexShader = VertexShader();
        args.hRootSignature = root.Handle();
        args.Word8 = 0xFFFFFFFF;
        args.Words12[2] = 1;        // one render target
        args.Words12[3] = 28;       // of format 28
        args.SampleCount = 1;
        return args;
    }

    VANTO::HRESULT Create(const pd::D3D12DDIARG_CREATE_PIPELINE_STATE& args, PipelineHandle& handle)
    {
        return Slot<sh::CreatePipelineState>(34)(DeviceHandle(), &args, handle.Get(), {&runtimePipeline_});
    }
    PipelineHandle& Created(const pd::D3D12DDIARG_CREATE_PIPELINE_STATE& args)
    {
        PipelineHandle& handle = pipelines_.emplace_back();
        EXPECT_EQ(Create(args, handle), S_OK);
        return handle;
    }
    void DestroyPipeline(PipelineHandle& handle)
    {
        if (handle.words[0] != 0 && handle.words[0] != 0xCDCDCDCD) {
            Slot<sh::DestroyPipelineState>(35)(DeviceHandle(), handle.Get());
        }
        handle.words[0] = 0;
    }

    std::uint32_t StageCompiles() { return Ztc().Calls(kVertexCompile).count; }

    // A library loaded from the serialised form of a library holding these pipelines at 0, 1, ...
    LibraryHandle& LoadedLibrary(std::initializer_list<PipelineHandle*> pipelines)
    {
        LibraryHandle made;
        EXPECT_EQ(CreateLibrary(nullptr, made), S_OK);
        std::uint32_t index = 0;
        for (PipelineHandle* pipeline : pipelines) {
            EXPECT_EQ(Slot<sh::AddPipelineStateToLibrary>(88)(DeviceHandle(), made.Get(), pipeline->Get(), index++),
                      S_OK);
        }
        Bytes& bytes = libraryBytes_.emplace_back(Slot<sh::GetSerializedLibrarySize>(89)(DeviceHandle(), made.Get()));
        EXPECT_EQ(Slot<sh::SerializeLibrary>(90)(DeviceHandle(), made.Get(), bytes.data()), S_OK);
        DestroyLibrary(made);
        LibraryHandle& loaded = libraries_.emplace_back();
        EXPECT_EQ(CreateLibrary(&bytes, loaded), S_OK);
        return loaded;
    }

    Words tokens_ = TokenStream(16);
    ShaderHandle vertex_;
    std::list<ShaderHandle> graphicsShaders_;
    std::list<PipelineHandle> pipelines_;
    std::list<LibraryHandle> libraries_;
    std::list<Bytes> libraryBytes_;
    std::list<Words> otherTokens_;
};

TEST_F(PipelineCreation, TheInitialBackgroundModeCompilesEveryPipelineAtOnce)
{
    ASSERT_EQ(TheDevice().BackgroundMode(), 3u);
    EXPECT_EQ(Created(Graphics()).Obj().CompileMode(), VANTO::kCompileNow);
    auto compute = Graphics();
    compute.hComputeShader = ComputeHandle();
    EXPECT_EQ(Created(compute).Obj().CompileMode(), VANTO::kCompileNow);
}

TEST_F(PipelineCreation, AfterModeZeroAGraphicsPipelineIsRebuiltUnlessItNamesAFurtherShader)
{
    TheDevice().SetBackgroundMode(0);
    EXPECT_EQ(Created(Graphics()).Obj().CompileMode(), VANTO::kCompileWithRebuild);
    for (bool field32 : {true, false}) {
        auto args = Graphics();
        (field32 ? args.hShader32 : args.hShader33) = NewShader(kVertexSlot);
        EXPECT_EQ(Created(args).Obj().CompileMode(), VANTO::kCompileNow) << (field32 ? "field 32" : "field 33");
    }
}

TEST_F(PipelineCreation, ADescriptionWithComputeAndGraphicsShadersMakesAComputeState)
{
    auto args = Graphics();
    args.hComputeShader = ComputeHandle();
    PipelineHandle& handle = Created(args);
    ASSERT_NE(handle.Ptr(), nullptr);
    EXPECT_FALSE(handle.Obj().IsGraphics());
    EXPECT_EQ(VideoCreate::calls, (std::vector<std::uintptr_t>{Address(DeviceHandle().pDrvPrivate), Address(&args),
                                                               Address(handle.words.data()),
                                                               Address(&runtimePipeline_)}))
        << "the video DLL's slot 34 comes last with the four arguments";
}

TEST_F(PipelineCreation, NullArgumentsAreRefused)
{
    PipelineHandle handle;
    EXPECT_EQ(Slot<sh::CreatePipelineState>(34)(DeviceHandle(), nullptr, handle.Get(), {}), E_INVALIDARG);
    const auto args = Graphics();
    EXPECT_EQ(Slot<sh::CreatePipelineState>(34)({nullptr}, &args, handle.Get(), {}), E_INVALIDARG);
    EXPECT_EQ(Slot<sh::CreatePipelineState>(34)(DeviceHandle(), &args, {nullptr}, {}), E_INVALIDARG);
    EXPECT_TRUE(VideoCreate::calls.empty()) << "a failed create does not reach the video DLL";
}

TEST_F(PipelineCreation, ALibraryEntryIsUsedOnlyWithTheSampleFlagItWasWrittenWith)
{
    PipelineHandle& first = Created(Graphics());
    LibraryHandle& library = LoadedLibrary({&first});
    const VANTO::LibraryBlob stored = library.Obj().LoadedBlob(0);
    ASSERT_EQ(stored.data[VANTO::kBlobForceSingleSampleAt], 0u);

    auto args = Graphics();
    args.hPipelineLibrary = library.Get();
    args.LibraryIndex = 0;
    const std::uint32_t compiles = StageCompiles();
    PipelineHandle& fromLibrary = Created(args);
    EXPECT_EQ(StageCompiles(), compiles) << "built from the stored blob";
    EXPECT_EQ(fromLibrary.Obj().stageBlock->record->fromBlob, 1u);
    EXPECT_EQ(library.Obj().Entries().at(0).pipelineState, Address(fromLibrary.words.data()));

    // Written with sample flag 1, the entry does not serve a device whose flag is 0.
    const_cast<std::uint8_t*>(stored.data)[VANTO::kBlobForceSingleSampleAt] = 1;
    PipelineHandle& compiled = Created(args);
    EXPECT_EQ(compiled.Obj().stageBlock->record->fromBlob, 0u);
    EXPECT_EQ(library.Obj().Entries().at(0).pipelineState, Address(compiled.words.data()))
        << "the entry records the new handle all the same";

    // A control panel that forces single sampling gives the create sample flag 1: the entry serves again.
    TheAdapter().ControlPanel().SetWord(8, 1);
    PipelineHandle& forced = Created(args);
    EXPECT_EQ(forced.Obj().stageBlock->record->fromBlob, 1u);
    TheAdapter().ControlPanel().SetWord(8, 0);

    // An index the library did not load compiles, and the entry is inserted.
    args.LibraryIndex = 5;
    PipelineHandle& inserted = Created(args);
    EXPECT_EQ(inserted.Obj().stageBlock->record->fromBlob, 0u);
    EXPECT_EQ(library.Obj().Entries().at(5).pipelineState, Address(inserted.words.data()));
}

TEST_F(PipelineCreation, AFailedCreateLeavesTheLibraryEntryAsItWas)
{
    PipelineHandle& first = Created(Graphics());
    LibraryHandle& library = LoadedLibrary({&first});
    const VANTO::LibraryBlob stored = library.Obj().LoadedBlob(0);
    const_cast<std::uint8_t*>(stored.data)[VANTO::kBlobForceSingleSampleAt] = 1;   // the blob does not serve
    const std::uint32_t loaded = library.Obj().Entries().at(0).pipelineState;
    Ztc().knobs.faultingEntries = 1ull << kVertexCompile;
    for (const std::uint32_t index : {0u, 5u}) {
        SCOPED_TRACE(index);
        auto args = Graphics();
        // Tokens of its own, so the stage is compiled afresh and the fault is reached.
        const Words& tokens = otherTokens_.emplace_back(TokenStream(16, 2 + index));
        args.hVertexShader = NewShader(kVertexSlot, &tokens);
        args.hPipelineLibrary = library.Get();
        args.LibraryIndex = index;
        PipelineHandle failed;
        EXPECT_EQ(Create(args, failed), VANTO::E_FAIL);
    }
    Ztc().knobs.faultingEntries = 0;
    EXPECT_EQ(library.Obj().Entries().at(0).pipelineState, loaded) << "the loaded entry keeps its state";
    EXPECT_EQ(library.Obj().Entries().count(5), 0u) << "no entry names the handle that was never made";
}

TEST_F(PipelineCreation, AStoredComputePipelineIsBuiltFromItsBlob)
{
    auto args = Graphics();
    args.hComputeShader = ComputeHandle();
    PipelineHandle& first = Created(args);
    LibraryHandle& library = LoadedLibrary({&first});
    args.hPipelineLibrary = library.Get();
    PipelineHandle& fromLibrary = Created(args);
    ASSERT_NE(fromLibrary.Ptr(), nullptr);
    EXPECT_FALSE(fromLibrary.Obj().IsGraphics());
    EXPECT_EQ(fromLibrary.Obj().computeBlock->fromBlob, 1u);
    EXPECT_EQ(fromLibrary.Obj().computeKernel.size, first.Obj().computeKernel.size);
}

// A damaged entry is no entry a pipeline can be made of: the create fails, leaving nothing behind and
// the entry as it was. An intact one serves the next create.
TEST_F(PipelineCreation, ALibraryEntryThatCannotBeUsedIsRefusedAndGivesBackWhatTheCreateTook)
{
    PipelineHandle& first = Created(Graphics());
    LibraryHandle& library = LoadedLibrary({&first});
    auto* stored = const_cast<std::uint8_t*>(library.Obj().LoadedBlob(0).data);
    const Bytes intact(stored, stored + 248);
    auto args = Graphics();
    args.hPipelineLibrary = library.Get();
    const std::uint32_t entry = library.Obj().Entries().at(0).pipelineState;
    constexpr std::uint32_t kIntact = ~0u;
    struct Damage {
        const char* what;
        std::uint32_t at;   // kIntact: the blob as written
        std::uint32_t value;
        VANTO::HRESULT result;
        std::size_t failedAllocation = 0;
    };
    const Damage damages[] = {
        {"a vertex record past the blob", 96, 0xFFFFFF00u, E_INVALIDARG},
        {"a kind that is neither graphics nor compute", 0, 2, E_INVALIDARG},
        // The recorders' copy of the declaration list, taken once the stages are placed: the create
        // fails after it has taken its chunks.
        {"no memory once the stages are placed", kIntact, 0, VANTO::E_OUTOFMEMORY,
         4 * VANTO::GeometryStageState::kDeclListWords},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::memcpy(stored, intact.data(), intact.size());
        if (d.at != kIntact) {
            VANTO::WriteAt(stored, d.at, d.value);
        }
        const std::size_t live = LiveAllocations();
        const std::size_t attached = Ztc().LiveAttachments();
        for (int i = 0; i < 100; ++i) {
            PipelineHandle failed;
            if (d.failedAllocation != 0) {
                test::FailNextAllocationOf(d.failedAllocation);
            }
            ASSERT_EQ(Create(args, failed), d.result) << i;
            EXPECT_TRUE(failed.words[0] == 0 || failed.words[0] == 0xCDCDCDCD) << "no object";
        }
        EXPECT_EQ(LiveAllocations(), live) << "every chunk the failed creates took is back";
        EXPECT_EQ(Ztc().LiveAttachments(), attached);
        EXPECT_EQ(library.Obj().Entries().at(0).pipelineState, entry) << "the entry keeps its state";
    }
    std::memcpy(stored, intact.data(), intact.size());
    PipelineHandle& made = Created(args);
    EXPECT_EQ(made.Obj().stageBlock->record->fromBlob, 1u) << "the intact entry serves";

    // A stored constant heap no pool could give is cut to what the records take.
    VANTO::WriteAt(stored, 132, 0x7FFFFFFFu);
    PipelineHandle& cut = Created(args);
    EXPECT_EQ(cut.Obj().stageBlock->record->fromBlob, 1u);
    EXPECT_EQ(cut.Obj().stageBlock->constants.capacity, made.Obj().stageBlock->constants.capacity);
}

// Devices of the older interfaces, each made by its test.
class OlderPipelineCreation : public ShaderFixture {
protected:
    void SetUp() override { VideoCreate::calls.clear(); }
    void TearDown() override
    {
        for (PipelineHandle* handle : {&graphics_, &compute_}) {
            if (handle->words[0] != 0 && handle->words[0] != 0xCDCDCDCD) {
                Slot<sh::DestroyPipelineState>(35)(DeviceHandle(), handle->Get());
            }
        }
        for (ShaderHandle* handle : {&vertex_, &computeShader_}) {
            if (handle->words[0] != 0 && handle->words[0] != 0xCDCDCDCD) {
                DestroyShader(*handle);
            }
        }
        DestroyIfStanding(root_);
        ShaderFixture::TearDown();
    }

    void Make(std::uint32_t interface)
    {
        MakeDevice(interface);
        TheAdapter().DdiTables().videoDeviceCore[34] = reinterpret_cast<pd::DdiFunction>(&VideoCreate::Create);
        TheDevice().SetBackgroundMode(0);
        if (interface == 0xC0002) {
            const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_0 description{0, nullptr, 0, nullptr, 0};
            ASSERT_EQ(Create(description, root_), S_OK);
            const pd::D3D12DDIARG_CREATESHADER_0002 args{tokens_.data(), root_.Handle(), 0};
            CreateShader(kVertexSlot, &args, vertex_);
            CreateShader(19, &args, computeShader_);
        } else {
            MakeRoot(root_);
            auto fields = Fields(&tokens_, root_);
            CreateShader(kVertexSlot, &fields, vertex_);
            CreateShader(19, &fields, computeShader_);
        }
        ASSERT_NE(vertex_.Ptr(), nullptr);
        ASSERT_NE(computeShader_.Ptr(), nullptr);
    }

    // The newest record's graphics fields; the oldest layout takes them one word later.
    std::array<std::uint32_t, 34> GraphicsWords(unsigned shift)
    {
        std::array<std::uint32_t, 34> w{};
        w[shift + 1] = Address(vertex_.words.data());
        w[shift + 6] = Address(root_.Handle().pDrvPrivate);
        w[shift + 8] = 0xFFFFFFFF;
        w[shift + 14] = 1;
        w[shift + 15] = 28;
        w[shift + 24] = 1;
        return w;
    }

    Words tokens_ = TokenStream(16);
    RootHandle root_;
    ShaderHandle vertex_, computeShader_;
    PipelineHandle graphics_, compute_;
    std::uint32_t runtimePipeline_[4] = {};
};

TEST_F(OlderPipelineCreation, TheOlderLayoutsDecideAlikeAndOnlyFrom001ECallTheVideoDll)
{
    struct Case {
        std::uint32_t interface;
        bool video;
    };
    for (const Case c : {Case{0xC001E, true}, Case{0xC0014, false}, Case{0xC000A, false}}) {
        SCOPED_TRACE(c.interface);
        Make(c.interface);
        auto words = GraphicsWords(0);
        words[32] = Address(&words);   // not a field of these layouts: never read
        EXPECT_EQ(Slot<sh::CreatePipelineState>(34)(DeviceHandle(), words.data(), graphics_.Get(), {&runtimePipeline_}),
                  S_OK);
        ASSERT_NE(graphics_.Ptr(), nullptr);
        EXPECT_EQ(graphics_.Obj().CompileMode(), VANTO::kCompileWithRebuild);
        EXPECT_EQ(VideoCreate::calls.size(), c.video ? 4u : 0u);
        TearDown();
        graphics_ = {};
        vertex_ = {};
        computeShader_ = {};
        root_ = {};
        VideoCreate::calls.clear();
    }
}

TEST_F(OlderPipelineCreation, The0002RecordHoldsTheHandleMemoryFirstAndEveryFieldOneLater)
{
    Make(0xC0002);
    auto words = GraphicsWords(1);
    words[0] = Address(graphics_.words.data());
    EXPECT_EQ(Slot<sh::CreatePipelineStateLegacy>(34)(DeviceHandle(), words.data()), S_OK);
    ASSERT_NE(graphics_.Ptr(), nullptr);
    EXPECT_TRUE(graphics_.Obj().IsGraphics());
    EXPECT_EQ(graphics_.Obj().renderTargetCount, 1u);
    EXPECT_EQ(graphics_.Obj().renderTargetFormats[0], 28u);

    words[0] = Address(compute_.words.data());
    words[1] = Address(computeShader_.words.data());
    EXPECT_EQ(Slot<sh::CreatePipelineStateLegacy>(34)(DeviceHandle(), words.data()), S_OK);
    ASSERT_NE(compute_.Ptr(), nullptr);
    EXPECT_FALSE(compute_.Obj().IsGraphics());
    EXPECT_EQ(compute_.Obj().computeBlock->runtimeHandle, nullptr);
    EXPECT_TRUE(VideoCreate::calls.empty());
    EXPECT_EQ(Slot<sh::CreatePipelineStateLegacy>(34)(DeviceHandle(), nullptr), E_INVALIDARG);
}

TEST_F(OlderPipelineCreation, The0002CachedBlobsRoundTripAndTheirEntriesRefuseBadArguments)
{
    Make(0xC0002);
    auto words = GraphicsWords(1);
    words[0] = Address(graphics_.words.data());
    ASSERT_EQ(Slot<sh::CreatePipelineStateLegacy>(34)(DeviceHandle(), words.data()), S_OK);
    words[0] = Address(compute_.words.data());
    words[1] = Address(computeShader_.words.data());
    ASSERT_EQ(Slot<sh::CreatePipelineStateLegacy>(34)(DeviceHandle(), words.data()), S_OK);

    // Slot 59: 12 for version 21 with a description, else 0.
    const int any = 0;
    EXPECT_EQ(Slot<sh::CalcPrivatePipelineStateFromBlobSize>(59)(21, &any), 12u);
    EXPECT_EQ(Slot<sh::CalcPrivatePipelineStateFromBlobSize>(59)(20, &any), 0u);
    EXPECT_EQ(Slot<sh::CalcPrivatePipelineStateFromBlobSize>(59)(21, nullptr), 0u);

    for (PipelineHandle* pipeline : {&graphics_, &compute_}) {
        const bool graphics = pipeline == &graphics_;
        SCOPED_TRACE(graphics ? "graphics" : "compute");
        std::size_t size = 0;
        void* blob = nullptr;
        void* answer = Slot<sh::GetCachedBlob>(57)(pipeline->Get(), DeviceHandle(), &size, &blob);
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(answer, blob);
        EXPECT_EQ(ReadAt<std::uint32_t>(blob, 0), graphics ? 0u : 1u);
        if (!graphics) {
            EXPECT_EQ(size, 248u + VANTO::SerialisedRecordSize(VANTO::record_format::kKernelInfo,
                                                               &pipeline->Obj().computeBlock->Kernel(),
                                                               pipeline->Obj().computeBlock->dispatchDataSize));
        }
        const pd::D3D12DDIARG_CREATE_PIPELINE_STATE_FROM_BLOB_0002 from{DeviceHandle(), blob,
                                                                        static_cast<std::uint32_t>(size)};
        PipelineHandle made;
        EXPECT_EQ(Slot<sh::CreatePipelineStateFromBlob>(60)(21, &from, made.Get()), S_OK);
        ASSERT_NE(made.Ptr(), nullptr);
        EXPECT_EQ(made.Obj().IsGraphics(), graphics);
        Slot<sh::DestroyPipelineState>(35)(DeviceHandle(), made.Get());

        // Refused: the version, a null description, blob or handle memory, a blob that does not read.
        const pd::D3D12DDIARG_CREATE_PIPELINE_STATE_FROM_BLOB_0002 noBlob{DeviceHandle(), nullptr, 0};
        const pd::D3D12DDIARG_CREATE_PIPELINE_STATE_FROM_BLOB_0002 cut{DeviceHandle(), blob, 300};
        EXPECT_EQ(Slot<sh::CreatePipelineStateFromBlob>(60)(20, &from, made.Get()), E_INVALIDARG);
        EXPECT_EQ(Slot<sh::CreatePipelineStateFromBlob>(60)(21, nullptr, made.Get()), E_INVALIDARG);
        EXPECT_EQ(Slot<sh::CreatePipelineStateFromBlob>(60)(21, &noBlob, made.Get()), E_INVALIDARG);
        EXPECT_EQ(Slot<sh::CreatePipelineStateFromBlob>(60)(21, &from, {nullptr}), E_INVALIDARG);
        EXPECT_EQ(Slot<sh::CreatePipelineStateFromBlob>(60)(21, &cut, made.Get()), E_INVALIDARG);
        EXPECT_EQ(made.words[0], 0u);
        Slot<sh::FreeCachedBlob>(58)(DeviceHandle(), blob);
    }
    std::size_t size = 0;
    void* blob = nullptr;
    EXPECT_EQ(Slot<sh::GetCachedBlob>(57)(graphics_.Get(), {nullptr}, &size, &blob), nullptr);
    EXPECT_EQ(Slot<sh::GetCachedBlob>(57)(graphics_.Get(), DeviceHandle(), nullptr, &blob), nullptr);
    EXPECT_EQ(Slot<sh::GetCachedBlob>(57)(graphics_.Get(), DeviceHandle(), &size, nullptr), nullptr);
    EXPECT_TRUE(VideoCreate::calls.empty());
}

}  // namespace
}  // namespace pipelinetest
