// A long run of create-record-execute-destroy rounds on one device: a vertex and a pixel shader and a
// pipeline of them, a queue, an allocator, a recorder and a list made, the pipeline bound and a marker
// recorded, the list executed, all destroyed. What the process's operator new holds stays flat: the
// driver keeps nothing per round, and neither do the stand-ins once their logs are dropped.
#include "DeviceFixture.h"

#include "commands/FailingAllocation.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/PipelineArgs.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/HandleMemory.h"

#include <vector>

namespace test {
namespace {

namespace sh = ddi::shape;
namespace C = ddi::CoreLayerCallback;
using Handle = rt::HandleMemory;

#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned kRounds = 2000;   // the sanitizer build is slower; the growth it looks for is per round
#else
constexpr unsigned kRounds = 10000;
#endif
// These rounds run before the baseline is read, so whatever is allocated once on first use is
// already part of it and does not count as growth.
constexpr unsigned kWarmRounds = 100;
// Room the logs' own vectors may still take after the warm rounds; one kilobyte per round would be
// far beyond it.
constexpr std::size_t kSlackBytes = 64 * 1024;

// The device, its three function tables, the root signature and the shader tokens are made once
// and shared by all rounds. Round makes and destroys everything else, so anything left over
// belongs to the rounds.
class Soak : public DeviceFixture {
protected:
    void SetUp() override
    {
        device = CreateDevice();
        ASSERT_TRUE(device->Created());
        // The table sizes depend on this version, and the slot numbers used with At belong to
        // tables of these sizes. Changing the version means checking both.
        const std::uint64_t version = ddi::MakeInterfaceVersion(kNewestInterface, rt::RuntimeDevice::kNewestBuild >> 16);
        ASSERT_EQ(runtime.FillTable(ddi::TableType::DeviceCore, core, rt::DdiTableSize(0, version)), VANTO::S_OK);
        ASSERT_EQ(runtime.FillTable(ddi::TableType::CommandList, lists, rt::DdiTableSize(1, version)), VANTO::S_OK);
        ASSERT_EQ(runtime.FillTable(ddi::TableType::CommandQueue, queues, rt::DdiTableSize(2, version)), VANTO::S_OK);
        // An empty root signature, without parameters or static samplers, is enough for the
        // shaders and the pipeline.
        const ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 rootDesc{0, nullptr, 0, nullptr, 0};
        const ddi::D3D12DDIARG_CREATE_ROOT_SIGNATURE rootArgs{ddi::kRootSignatureVersion1_1, &rootDesc};
        ASSERT_EQ(At<sh::CreateRootSignature>(core, 55)(device->Handle(), &rootArgs, Root()), VANTO::S_OK);
        tokens.assign(16, 0);
        tokens[0] = 0x00050050;
        // The second token holds the length of the stream in words, 16 here, so it has to follow
        // the size of the vector.
        tokens[1] = static_cast<std::uint32_t>(tokens.size());
    }
    // The root signature is destroyed while the device still lives; the device goes later, with
    // the fixture's members.
    void TearDown() override { At<sh::DestroyRootSignature>(core, 56)(device->Handle(), Root()); }

    ddi::D3D12DDI_HROOTSIGNATURE Root() { return root.As<ddi::D3D12DDI_HROOTSIGNATURE>(); }

    // The use of at() turns a slot beyond the table into an exception instead of a wild call. The
    // shape itself is not checked and must match the slot.
    template <typename Shape>
    ddi::Pfn<Shape> At(const std::vector<ddi::DdiFunction>& table, unsigned slot)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(table.at(slot));
    }

    // One round; false when a create failed.
    bool Round(std::uint32_t n)
    {
        const ddi::D3D12DDI_HDEVICE dev = device->Handle();
        // Being local, the handle memory goes away with the round and does not add to what the
        // heap holds.
        Handle vertex, pixel, pipeline, queue, allocator, recorder, list;
        // Only the addresses of these three matter: they serve as distinct, non-null runtime
        // handles.
        int runtimeQueue = 0, runtimeList = 0, runtimePipeline = 0;
        const auto vs = vertex.As<ddi::D3D12DDI_HSHADER>();
        const auto ps = pixel.As<ddi::D3D12DDI_HSHADER>();
        const auto p = pipeline.As<ddi::D3D12DDI_HPIPELINESTATE>();
        const auto q = queue.As<ddi::D3D12DDI_HCOMMANDQUEUE>();
        const auto a = allocator.As<ddi::D3D12DDI_HCOMMANDALLOCATOR>();
        const auto r = recorder.As<ddi::D3D12DDI_HCOMMANDRECORDER>();
        const auto l = list.As<ddi::D3D12DDI_HCOMMANDLIST>();
        const ddi::D3D12DDIARG_CREATECOMMANDQUEUE_0050 queueArgs{1, 1, 0};
        const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{1, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, 1, a, {nullptr}, 1};
        ddi::D3D12DDIARG_CREATESHADER_FIELDS shader{};
        shader.hRootSignature = Root();
        shader.pTokens = tokens.data();
        // No result is read from the shader creates, which is one reason the test looks at
        // pfnSetErrorCb after each round.
        At<sh::CreateShader>(core, 16)(dev, &shader, vs);
        At<sh::CreateShader>(core, 17)(dev, &shader, ps);
        ddi::D3D12DDIARG_CREATE_PIPELINE_STATE pipelineArgs{};
        pipelineArgs.hVertexShader = vs;
        pipelineArgs.hPixelShader = ps;
        pipelineArgs.hRootSignature = Root();
        pipelineArgs.Word8 = 0xFFFFFFFF;   // sample mask
        pipelineArgs.Words12[1] = 3;       // triangles
        pipelineArgs.Words12[2] = 1;       // one render target
        pipelineArgs.Words12[3] = 28;      // R8G8B8A8_UNORM
        pipelineArgs.SampleCount = 1;
        // The results are gathered with &= and not with an early return, so every create is tried
        // and control always reaches the destroys below.
        bool made = At<sh::CreatePipelineState>(core, 34)(dev, &pipelineArgs, p,
                                                          ddi::D3D12DDI_HRTPIPELINESTATE{&runtimePipeline}) == VANTO::S_OK;
        made &= At<sh::CreateCommandQueue>(core, 27)(dev, &queueArgs, q, {&runtimeQueue}) == VANTO::S_OK;
        made &= At<sh::CreateCommandAllocator>(core, 30)(dev, &allocatorArgs, a) == VANTO::S_OK;
        made &= At<sh::CreateCommandRecorder>(core, 93)(dev, &recorderArgs, r) == VANTO::S_OK;
        // The recorder gets its allocator before the list is reset onto the recorder, since
        // recording draws on that allocator.
        At<sh::CommandRecorderSetCommandPoolAsTarget>(core, 95)(dev, r, a);
        made &= At<sh::CreateCommandList>(core, 37)(dev, &listArgs, l, {&runtimeList}) == VANTO::S_OK;
        if (made) {
            const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{r, {nullptr}, 0, 0, 1};   // timing records: markers
            // The list is reset, recorded and closed in this order, because a queue takes closed
            // lists only. The round number goes into the marker, so each round records a different
            // one.
            At<sh::ResetCommandList>(lists, 1)(l, &reset);
            At<sh::SetPipelineState>(lists, 29)(l, p);
            At<sh::SetMarker>(lists, 49)(l, n, 0);
            At<sh::CloseCommandList>(lists, 0)(l);
            const ddi::D3D12DDI_HCOMMANDLIST handles[] = {l};
            At<sh::ExecuteCommandLists>(queues, 0)(q, 1, handles);
        }
        // Destroyed in the exact reverse of creation: the list before the recorder and allocator
        // it records through, the pipeline before its two shaders.
        At<sh::DestroyCommandList>(core, 38)(dev, l);
        At<sh::DestroyCommandRecorder>(core, 94)(dev, r);
        At<sh::DestroyCommandAllocator>(core, 31)(dev, a);
        At<sh::DestroyCommandQueue>(core, 28)(dev, q);
        At<sh::DestroyPipelineState>(core, 35)(dev, p);
        At<sh::DestroyShader>(core, 25)(dev, ps);
        At<sh::DestroyShader>(core, 25)(dev, vs);
        return made;
    }

    // What the runtime stand-in records of the rounds, dropped.
    void ForgetLogs()
    {
        // Each log grows with every call, which would look like a leak in the heap count.
        host.kernel.ClearCalls();
        host.coreLayer.ClearCalls();
        host.adapterCallbacks.ClearCalls();
        host.valueStore.ClearCalls();
        host.kmd.ForgetSubmissions();
    }

    std::unique_ptr<rt::RuntimeDevice> device;
    std::vector<ddi::DdiFunction> core, lists, queues;
    Handle root;
    std::vector<std::uint32_t> tokens;
};

TEST_F(Soak, RoundsOfCreateRecordExecuteDestroyLeaveTheHeapFlat)
{
    for (std::uint32_t n = 0; n < kWarmRounds; ++n) {
        ASSERT_TRUE(Round(n));
    }
    // The final count is compared with this one and not with zero, because the device is still
    // alive at the end.
    const rt::LiveCounts live = host.kmd.Live();
    // The logs are dropped before both heap readings, so start and end are taken in the same
    // state.
    ForgetLogs();
    const std::size_t start = HeldBytes();
    for (std::uint32_t n = 0; n < kRounds; ++n) {
        if (!Round(n)) {
            FAIL() << "round " << n << " could not make its objects";
        }
        // Has to come before the logs are dropped below, or an error reported in round 99, 199 and
        // so on would be lost unseen.
        ASSERT_EQ(host.coreLayer.CallCount(C::pfnSetErrorCb), 0u) << "round " << n;
        // True for n = 99, 199, 299 and so on, which keeps the logs at no more than 100 rounds.
        if (n % 100 == 99) {
            ForgetLogs();
        }
    }
    ForgetLogs();
    const std::size_t end = HeldBytes();
    // Over 10000 rounds a leak of 8 bytes a round adds 80000 bytes and breaks the limit of 65536.
    // The message is built only on failure, when end is above start, so the unsigned subtraction
    // cannot wrap.
    EXPECT_LE(end, start + kSlackBytes) << "operator new's heap grew by " << (end - start) / kRounds << " bytes a round";
    EXPECT_EQ(host.kmd.Live(), live);
}

}  // namespace
}  // namespace test
