// Compute pipeline states: construction, the compile rules of the compute compile block, the
// pre-encoded dispatch state, the kernel announcement and destruction.
#include "PipelineFixture.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/ShaderObject.h"
#include "shadercache/HashDwords64.h"

#include <array>
#include <cstring>
#include <set>
#include <thread>

namespace pipelinetest {
namespace {

namespace C = platform::ddi::CoreLayerCallback;
using VANTO::ComputeDispatchPackets;
using VANTO::CompiledKernelInfo;

// Adds a counter over the fixture's recorded shader-cache traffic. The count covers look-ups and
// stores alike, so a test that expects zero rules out both with one check.
class ComputePipelines : public PipelineFixture {
protected:
    // The recorded calls pile up over a test, so the tests clear the list right before the build
    // they want to measure.
    std::size_t CacheCalls() { return host.valueStore.Calls().size(); }
};

// The first hash of the compute workaround, in its byte order.
constexpr std::uint32_t kWorkaroundHash[4] = {0xD0B08C1B, 0xF54BABCF, 0x288390CD, 0x0ACFDA59};

// Builds two pipelines from one shader and a third from a new one, then follows the kernel from
// the compile block into the instruction chunk and the descriptor that points at it.
TEST_F(ComputePipelines, APipelineCompilesPlacesItsKernelAndGetsConsecutiveIdsAndItsHash)
{
    const Words tokens = TokenStream(24);
    VANTO::ShaderObject& shader = ComputeShader(tokens);
    auto first = Compute(&shader);
    auto second = Compute(&shader, VANTO::kCompileWithRebuild);
    EXPECT_EQ(first->pipelineId, 1u) << "every test is a process of its own";
    EXPECT_EQ(second->pipelineId, 2u);
    EXPECT_EQ(first->GetKind(), VANTO::PipelineState::Kind::Compute);
    EXPECT_EQ(first->device, &TheDevice());
    EXPECT_EQ(first->BuildState(), VANTO::PipelineBuildState::Initial);
    EXPECT_EQ(first->selectBlock.pipeline, VANTO::HardwarePipeline::Compute);
    ASSERT_NE(first->variantMeta, nullptr);
    ASSERT_NE(first->rebuildMeta, nullptr);
    EXPECT_NE(first->variantMeta, first->rebuildMeta);
    EXPECT_EQ(first->parent, nullptr);

    // The expected hash is a chain: the mode is hashed with seed 0, and that result seeds the hash
    // of the second word. Swapping the two steps gives another value. The mode is read back from
    // each state because the second pipeline asks for a rebuild but may find the first one's
    // kernel in the cache and end in another mode.
    for (const auto* state : {first.get(), second.get()}) {
        const std::uint32_t mode = state->CompileMode();
        const std::uint32_t present = 0;
        EXPECT_EQ(state->pipelineHash, ::HashDwords64Seeded(&present, 1, ::HashDwords64Seeded(&mode, 1, 0)));
    }
    // A mode-3 pipeline (a shader the cache does not hold yet) hashes its mode.
    auto third = Compute(&ComputeShader(TokenStream(25)), VANTO::kCompileWithRebuild);
    // The two hash checks below rest on mode 3, so any other mode has to stop the test here.
    ASSERT_EQ(third->CompileMode(), 3u);
    EXPECT_NE(third->pipelineHash, first->pipelineHash);
    const std::uint32_t mode = 3, present = 0;
    EXPECT_EQ(third->pipelineHash, ::HashDwords64Seeded(&present, 1, ::HashDwords64Seeded(&mode, 1, 0)));

    // The kernel is in the instruction chunk and the interface descriptor points at it.
    const VANTO::ComputeCompileBlock& block = *first->computeBlock;
    const CompiledKernelInfo& kernel = block.Kernel();
    ASSERT_NE(+kernel.kernelCode, nullptr);
    ASSERT_TRUE(block.instructionCursor.HasChunk());
    // The reserved size is the kernel plus 512 bytes; a kernel of 200 bytes would take 712. A
    // pipeline built from a stored blob uses the blob's own size instead.
    EXPECT_EQ(block.instructionSize, kernel.kernelSize + 512);
    ASSERT_NE(block.kernelReservation.cpuAddress, nullptr);
    EXPECT_EQ(std::memcmp(block.kernelReservation.cpuAddress, kernel.kernelCode, kernel.kernelSize), 0);
    // Only the low 32 bits of the GPU address are in this dword. Its low six bits are masked off
    // before the comparison, which can only hold because the kernel starts on a 64-byte boundary,
    // as the next check confirms.
    EXPECT_EQ(block.interfaceDescriptor[0] & ~0x3Fu, static_cast<std::uint32_t>(block.kernelReservation.gpuAddress));
    EXPECT_EQ(block.kernelReservation.gpuAddress % 64, 0u);
    EXPECT_EQ(first->frontEndState[0], 0x70000007u);
    EXPECT_EQ(first->walker[0], 0x7105000Du);
    EXPECT_EQ(first->noDispatch, 0u);
    // Entry 37 made the pipeline's kernel for the root signature's layout.
    EXPECT_EQ(Ztc().Calls(37).lastArguments[3], reinterpret_cast<std::uintptr_t>(root.Object()->Layout()));
}

TEST_F(ComputePipelines, ComputeCompileModeFollowsTheBackgroundModeAndThePlatform)
{
    struct Case {
        std::uint32_t background;
        std::uint32_t platform;
        std::uint32_t mode;
    };
    // Background modes 0 and 1 give compile mode 3, while 2 and 3 give 0. The platform value can
    // overrule this: with background mode 0, 3080 still gives 3 but 3081 gives 0, and 5000 turns
    // background mode 1 into 0 as well.
    const Case cases[] = {{3, 0, 0}, {0, 0, 3}, {1, 0, 3}, {2, 0, 0}, {0, 3080, 3}, {0, 3081, 0}, {1, 5000, 0}};
    for (const Case& c : cases) {
        // Both inputs are written on each pass, so no case depends on what the one before it left
        // in the device or the adapter record.
        TheDevice().SetBackgroundMode(c.background);
        TheAdapter().Record().SetU32(532, c.platform);
        EXPECT_EQ(VANTO::GetPipelineCompileMode(TheDevice(), nullptr, nullptr), c.mode)
            << c.background << " " << c.platform;
    }
    // A new device starts in background mode 3.
    EXPECT_EQ(VANTO::Device::kInitialBackgroundMode, 3u);
}

TEST_F(ComputePipelines, UrbAndL3FollowTheConstantDataAndSharedMemory)
{
    CompiledKernelInfo kernel{};
    // The entry size counts units of 32 bytes, rounded up: 100 bytes need 4 units, and 64 bytes
    // would need 2.
    kernel.constantDataSize = 100;
    ComputeDispatchPackets packets;
    // Starting from all ones shows that the call replaces bits 8 to 15 of this dword and leaves
    // the other bits as they were.
    packets.frontEndState[3] = 0xFFFFFFFF;
    VANTO::CalcComputeUrbAllocation(packets, TheDevice(), 0x60000160, kernel);
    EXPECT_EQ(packets.frontEndState[5], 4u << 16) << "entry size 4, CURBE size 0";
    // 384 KB in 32-byte units is 12288. Less the 64 units set aside and divided by the entry size
    // of 4, that leaves 3056 entries, which the limit cuts to 128.
    EXPECT_EQ((packets.frontEndState[3] >> 8) & 0xFF, 128u) << "384 KB of URB: min((12288 - 64) / 4, 128)";
    EXPECT_EQ(packets.frontEndState[3] & 0xFFFF00FFu, 0xFFFF00FFu);

    kernel.constantDataSize = 0;
    // The same packets are used again on purpose. The entry size has to fall from 4 to 0 and the
    // entry count from 128 to 1, which would fail if the new values were merely ORed over the old
    // ones.
    VANTO::CalcComputeUrbAllocation(packets, TheDevice(), 0x60000160, kernel);
    EXPECT_EQ(packets.frontEndState[5], 0u);
    EXPECT_EQ((packets.frontEndState[3] >> 8) & 0xFF, 1u) << "no CURBE data: one entry of size 0";

    for (const bool shared : {false, true}) {
        VANTO::PipelineSelectBlock select;
        // The bits from 16 upward in descriptor dword 6 tell the L3 choice that the kernel uses
        // shared memory. A nonzero value there selects 0x60000121, and zero selects 0x60000160.
        kernel.interfaceDescriptor[6] = shared ? 3u << 16 : 0;
        kernel.constantDataSize = 100;
        // Both arrays start with leftover values in dword 5. The live packet must have its
        // leftover overwritten with the new entry size, and the template copy must have its URB
        // fields cleared, so that no old allocation is carried along in it.
        std::uint32_t frontEnd[9] = {0x70000007, 0, 0, 0, 0, 0x1234, 0, 0, 0};
        std::uint32_t copy[9] = {0x70000007, 0, 0, 0xFF00, 0, 0x1234, 0, 0, 0};
        VANTO::ComputeL3AndUrb(frontEnd, copy, TheDevice(), select, kernel);
        const std::uint32_t l3 = shared ? 0x60000121u : 0x60000160u;
        EXPECT_EQ(select.configValue, l3) << shared;
        EXPECT_EQ(select.configWrite[2], l3) << shared;
        EXPECT_EQ(frontEnd[5], 4u << 16);
        EXPECT_EQ(copy[3] & 0xFF00u, 0u) << "the template keeps no URB fields";
        EXPECT_EQ(copy[5], 0u);
    }
}

TEST_F(ComputePipelines, AKernelThatIsNotProducedLeavesTheDisabledDispatchState)
{
    // Each bit stands for the compiler entry of that number. Entry 25 does the compile and entry
    // 37 makes the pipeline's own kernel, so with both bits set no kernel comes back on either
    // path.
    Ztc().knobs.kernellessEntries = (1ull << 25) | (1ull << 37);
    const Words tokens = TokenStream(12);
    auto state = Compute(&ComputeShader(tokens));
    EXPECT_EQ(state->frontEndState[0], 0x70000007u);
    EXPECT_EQ(state->walker[0], 0x7105000Du);
    // Only the header dwords survive. The front-end template is checked along with the live packet
    // because both must stay zero past the header when there is no kernel to fill them.
    for (unsigned i = 1; i < 9; ++i) {
        EXPECT_EQ(state->frontEndState[i], 0u) << i;
        EXPECT_EQ(state->computeBlock->frontEndTemplate[i], 0u) << i;
    }
    for (unsigned i = 1; i < 15; ++i) {
        EXPECT_EQ(state->walker[i], 0u) << i;
    }
    EXPECT_FALSE(state->computeBlock->kernelReservation.cpuAddress != nullptr);
    // Cleared before the second half, so that the next pipeline is disabled by its missing program
    // and not by a missing kernel.
    Ztc().knobs.kernellessEntries = 0;

    // Without a program nothing dispatches.
    auto empty = Compute(nullptr);
    EXPECT_EQ(empty->noDispatch, 1u);
    EXPECT_EQ(empty->walker[0], 0x7105000Du);
}

TEST_F(ComputePipelines, EncodeComputeDispatchStateWritesTheFourPackets)
{
    CompiledKernelInfo kernel{};
    // Every dword gets its own value, so a packet copied from the wrong template or shifted by one
    // dword shows up in the checks.
    for (unsigned i = 0; i < 9; ++i) {
        kernel.stateTemplate[i] = 0x100 + i;
    }
    for (unsigned i = 0; i < 8; ++i) {
        kernel.interfaceDescriptor[i] = 0x200 + i;
    }
    for (unsigned i = 0; i < 15; ++i) {
        kernel.walkerTemplate[i] = 0xFFFE0000u | i;
    }
    kernel.constantDataSize = 0x140;
    VANTO::BufferChunkCursor cursor;
    VANTO::InitConstantCursor(cursor, TheDevice().InternalBufferPool(), 4096);
    // An uneven start makes the alignment visible: 10 rounds up to 64, the 32-byte descriptor goes
    // there, and the cursor ends at 96.
    cursor.used = 10;
    ComputeDispatchPackets packets;
    VANTO::EncodeComputeDispatchState(packets, cursor, kernel);
    EXPECT_EQ(packets.frontEndState[0], 0x100u);
    EXPECT_EQ(packets.frontEndState[8], 0x108u);
    EXPECT_EQ(packets.stateFlush[0], 0x70040000u);
    EXPECT_EQ(packets.stateFlush[1], 0u);
    EXPECT_EQ(packets.descriptorLoad[0], 0x70020002u);
    EXPECT_EQ(packets.descriptorLoad[1], 0u);
    EXPECT_EQ(packets.descriptorLoad[2], 32u);
    const std::uint64_t at = cursor.chunk.gpuAddress + 64;
    EXPECT_EQ(packets.descriptorLoad[3], static_cast<std::uint32_t>(at)) << "64-aligned, no slack before it";
    EXPECT_EQ(cursor.used, 96u) << "and none after it";
    EXPECT_EQ(std::memcmp(cursor.cpuBase + 64, kernel.interfaceDescriptor, 32), 0);
    // The template holds 0xFFFE0002 here and the result is 0xFFFE0140. The high bits stay, while
    // the low ones are replaced by the constant data size; ORing the size in would have left
    // 0xFFFE0142.
    EXPECT_EQ(packets.walker[2], 0xFFFE0000u | 0x140);
    // Dwords 7, 10 and 12 are overwritten whole, high bits included, whereas dword 3 below keeps
    // its template value.
    EXPECT_EQ(packets.walker[7], 1u);
    EXPECT_EQ(packets.walker[10], 1u);
    EXPECT_EQ(packets.walker[12], 1u);
    EXPECT_EQ(packets.walker[3], 0xFFFE0003u);
    // No pipeline owns this cursor, so the test has to give its chunk back itself.
    cursor.Release();
}

TEST_F(ComputePipelines, TheWorkaroundShadersGetSimd32AndNothingElseOverridden)
{
    std::uint8_t hash[16];
    std::memcpy(hash, kWorkaroundHash, 16);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        TheAdapter().Switches().computeWorkaround = on;
        // Each pass gets different tokens, so the second one cannot pick up the kernel that the
        // first one stored in the cache.
        const Words tokens = TokenStream(10, on ? 7 : 8);
        VANTO::ShaderObject& shader = ComputeShader(tokens, hash);
        // The rebuild request matters: it gives mode 3, so the workaround's reset to 0 can be told
        // apart from a mode that was 0 all along.
        auto state = Compute(&shader, VANTO::kCompileWithRebuild);
        const VANTO::KernelCompileOverrides& overrides = shader.Compute()->overrides;
        EXPECT_EQ(std::memcmp(overrides.shaderHash, hash, 16), 0);
        EXPECT_EQ(+overrides.forcedSimdWidth, on ? 32u : 0u);
        EXPECT_EQ(+overrides.hashSeed, 0u);
        EXPECT_EQ(+overrides.compileMode, on ? 0u : 3u) << "the mode reaches the overrides unless reset";
        if (on) {
            VANTO::KernelCompileOverrides expected{};
            std::memcpy(expected.shaderHash, hash, 16);
            expected.forcedSimdWidth = 32;
            // Comparing the whole structure byte for byte catches any field set besides the hash
            // and the width, including fields added later.
            EXPECT_EQ(std::memcmp(&overrides, &expected, sizeof expected), 0);
            EXPECT_EQ(state->walker[4] >> 30, 2u) << "SIMD 32";
        }
    }
}

TEST_F(ComputePipelines, AShaderInTheBuiltInSetCompilesInModeZeroWithoutTheCache)
{
    const Words tokens = TokenStream(14);
    VANTO::ShaderObject& shader = ComputeShader(tokens);
    host.valueStore.ClearCalls();
    auto cached = Compute(&shader, VANTO::kCompileWithRebuild);
    EXPECT_GT(CacheCalls(), 0u) << "an ordinary shader is looked up and stored";
    EXPECT_EQ(cached->CompileMode(), 3u);

    // The hash joins the set only after a normal build, so the same shader is seen on both paths.
    // That first build went through the cache, yet exactly one more compile must follow, which
    // shows that a stored kernel is not even looked for.
    TheAdapter().CacheBypassHashes().insert(shader.TokenHash());
    host.valueStore.ClearCalls();
    const std::uint32_t compiles = Ztc().Calls(25).count;
    auto state = Compute(&shader, VANTO::kCompileWithRebuild);
    EXPECT_EQ(state->CompileMode(), 0u);
    EXPECT_EQ(CacheCalls(), 0u) << "no look-up and no store";
    EXPECT_EQ(Ztc().Calls(25).count, compiles + 1);
    EXPECT_NE(+state->computeBlock->Kernel().kernelCode, nullptr);
}

TEST_F(ComputePipelines, AKernelFoundInTheCacheIsTakenFromThereAndNotCompiled)
{
    const Words tokens = TokenStream(16);
    VANTO::ShaderObject& shader = ComputeShader(tokens);
    // A mode-0 build (as the background rebuild is) stores under the key the mode-3 probe looks for.
    auto stored = Compute(&shader, VANTO::kCompileNow);
    // The rest of the test needs exactly one stored kernel for the probe to find; without it the
    // second build would simply compile.
    ASSERT_EQ(host.valueStore.ValueCount(), 1u);
    const std::uint32_t compiles = Ztc().Calls(25).count;
    auto state = Compute(&shader, VANTO::kCompileWithRebuild);
    EXPECT_EQ(state->CompileMode(), 0u) << "found by the probe";
    EXPECT_EQ(Ztc().Calls(25).count, compiles);
    const CompiledKernelInfo& kernel = state->computeBlock->Kernel();
    ASSERT_NE(+kernel.kernelCode, nullptr);
    EXPECT_EQ(+kernel.kernelSize, +stored->computeBlock->Kernel().kernelSize);
    EXPECT_EQ(std::memcmp(kernel.kernelCode, stored->computeBlock->Kernel().kernelCode, kernel.kernelSize), 0);
    EXPECT_EQ(state->kernelHash, 0u) << "not compiled under a key";
}

TEST_F(ComputePipelines, AKernelFromTheThreadsRequestIsNeverKeyedLookedUpOrStored)
{
    const Words tokens = TokenStream(18);
    VANTO::ShaderObject& shader = ComputeShader(tokens);
    const Bytes container = ComputeContainer(kShex, 8);
    RequestRecord request(3);
    const std::uint32_t at = request.Append(container);
    // The record refers to the container by the offset that Append returned, followed by its size,
    // so the container must be appended before these two fields can be filled in.
    request.Set(32 + 4, at);
    request.Set(32 + 8, std::uint32_t(container.size()));
    // The request belongs to the calling thread, so the pipeline has to be built on this same
    // thread to consume it.
    request.Park();
    host.valueStore.ClearCalls();
    const std::size_t attachments = Ztc().LiveAttachments();
    auto state = Compute(&shader, VANTO::kCompileWithRebuild);
    EXPECT_FALSE(VANTO::PendingThreadRequest()) << "the request is consumed";
    EXPECT_EQ(state->CompileMode(), 0u);
    EXPECT_NE(state->computeBlock->linkFlags & 0x20, 0u);
    EXPECT_EQ(CacheCalls(), 0u);
    EXPECT_EQ(state->kernelHash, 0u);
    // The key step copies the compile mode into the overrides. A rebuild was asked for, which
    // would have left a 3 here, so the 0 shows that the step was skipped.
    EXPECT_EQ(+shader.Compute()->overrides.compileMode, 0u) << "the key step did not run";
    ASSERT_NE(+state->computeBlock->Kernel().kernelCode, nullptr);
    // The pipeline holds the request's compile output, so the count can return to its starting
    // value only after the pipeline is gone.
    state.reset();
    EXPECT_EQ(Ztc().LiveAttachments(), attachments) << "the request's compile output went with it";
}

TEST_F(ComputePipelines, TheKernelIsAnnouncedWhenTheToolRegistered)
{
    const Words tokens = TokenStream(20);
    VANTO::ShaderObject& shader = ComputeShader(tokens);
    auto silent = Compute(&shader);
    EXPECT_TRUE(g_announced.empty()) << "off by default";
    // Turned on only after the first pipeline exists, so the single record expected below must
    // come from the second one.
    AnnounceTo(true);
    auto state = Compute(&shader);
    ASSERT_EQ(g_announced.size(), 1u);
    const VANTO::KernelNotification& record = g_announced.front();
    EXPECT_EQ(record.stageKind, 5u);
    EXPECT_EQ(record.simdWidth, 16u) << "the stand-in's default width";
    // The shift binds tighter than the OR: the pipeline id sits above the low four bits, which
    // hold 8. Pipeline 2 gives 0x28.
    EXPECT_EQ(record.kernelId, state->pipelineId << 4 | 8);
    EXPECT_EQ(record.pipelineId, state->pipelineId);
    EXPECT_EQ(record.codeSize, +state->computeBlock->Kernel().kernelSize);
    EXPECT_EQ(record.codeAddress, reinterpret_cast<std::uintptr_t>(+state->computeBlock->Kernel().kernelCode));
    EXPECT_STREQ(record.constantTable, "");
    EXPECT_EQ(state->computeKernel.code, +state->computeBlock->Kernel().kernelCode);
    EXPECT_EQ(state->computeKernel.size, record.codeSize);
}

TEST_F(ComputePipelines, DestructionReturnsEveryChunkAndLeavesTheMetasWithoutOwner)
{
    const Words tokens = TokenStream(22);
    VANTO::ShaderObject& shader = ComputeShader(tokens);
    // Taken after the shader is made and before the pipeline, so the difference covers only what
    // the pipeline allocates.
    const std::size_t allocations = LiveAllocations();
    auto state = Compute(&shader);
    const std::size_t attachments = Ztc().LiveAttachments();
    EXPECT_GT(LiveAllocations(), allocations);
    // These copies keep both metas alive past the pipeline. Without them the owner could not be
    // read after the destruction.
    std::shared_ptr<VANTO::AsyncMeta> variant = state->variantMeta;
    std::shared_ptr<VANTO::AsyncMeta> rebuild = state->rebuildMeta;
    // Set by hand, so that the null found afterwards proves that the destruction cleared it.
    variant->owner = state.get();
    rebuild->owner = state.get();
    const VANTO::ComputeCompileBlock& block = *state->computeBlock;
    // The block lives inside the pipeline, so its cursors must be counted before the reset. At
    // least one chunk has to be held, or the check that all were returned would prove nothing.
    const std::size_t taken = std::size_t{block.instructionCursor.HasChunk()} + block.constantCursor.HasChunk() +
                              block.auxiliaryCursors[0].HasChunk() + block.auxiliaryCursors[1].HasChunk();
    ASSERT_GE(taken, 1u);
    state.reset();
    EXPECT_EQ(variant->owner, nullptr);
    EXPECT_EQ(rebuild->owner, nullptr);
    EXPECT_EQ(variant.use_count(), 1) << "the pipeline's references went";
    EXPECT_EQ(LiveAllocations(), allocations) << "every chunk released for good, none left retired";
    EXPECT_EQ(Ztc().LiveAttachments(), attachments - 1) << "the pipeline's kernel went back through entry 38";
}

TEST_F(ComputePipelines, ADestructionWaitsForATaskThatHoldsTheMeta)
{
    const Words tokens = TokenStream(9);
    auto state = Compute(&ComputeShader(tokens));
    std::shared_ptr<VANTO::AsyncMeta> meta = state->rebuildMeta;
    meta->owner = state.get();
    std::atomic<bool> sawOwner{false};
    // The lock is taken before the thread starts, so the destruction cannot get ahead of the
    // simulated task.
    std::unique_lock held(meta->mutex);
    std::thread destroyer([&] { state.reset(); });
    // The pause gives the other thread time to reach the mutex. If that thread is slow the owner
    // is still set, so the timing can hide a missing wait but cannot fail a correct one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sawOwner = meta->owner != nullptr;
    // The lock must be dropped before the join; otherwise the destroying thread would wait for the
    // mutex and this one for the thread, forever.
    held.unlock();
    destroyer.join();
    EXPECT_TRUE(sawOwner) << "destruction waited for the task";
    EXPECT_EQ(meta->owner, nullptr);
}

TEST_F(ComputePipelines, PipelinesFromOneShaderBuiltAtOnceEachKeepAWholeKernel)
{
    const Words tokens = TokenStream(30);
    VANTO::ShaderObject& shader = ComputeShader(tokens);
    constexpr unsigned kThreads = 8;
    std::array<VANTO::OwnedPipelineState, kThreads> states;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own array element, so the array needs no lock.
        threads.emplace_back([&, t] { states[t] = Compute(&shader); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& state : states) {
        ASSERT_NE(state, nullptr);
        const CompiledKernelInfo& kernel = state->computeBlock->Kernel();
        ASSERT_NE(+kernel.kernelCode, nullptr);
        // Each pipeline's placed copy must match its own kernel over the full length. Code mixed
        // or cut short by a build running at the same time would differ.
        EXPECT_EQ(std::memcmp(state->computeBlock->kernelReservation.cpuAddress, kernel.kernelCode, kernel.kernelSize),
                  0);
    }
    // Equal ids collapse in a set, so a size of 8 means that no two threads were given the same
    // id.
    std::set<std::uint64_t> ids;
    for (const auto& state : states) {
        ids.insert(state->pipelineId);
    }
    EXPECT_EQ(ids.size(), kThreads);
}

}  // namespace
}  // namespace pipelinetest

namespace pipelinetest {
namespace {

// Fills a blob by hand and builds a pipeline from it, checking that the stored values are taken
// over, that the compiler is not called and that the code changes owner.
TEST_F(ComputePipelines, AStoredBlobsKernelIsPlacedWithoutACompileAndFreedWithThePipeline)
{
    VANTO::ShaderObject& shader = ComputeShader(TokenStream(26));
    auto blob = std::make_unique<VANTO::CachedComputeBlob>();
    blob->compileMode = VANTO::kCompileNow;
    blob->hashSeed = 0x1122334455667788ull;
    blob->constantDataSize = 64;
    blob->dispatchModeFlag = 1;
    // Must be large enough for the 200 bytes of code. It is taken over as it stands, whereas a
    // fresh compile would have worked out 200 + 512 = 712.
    blob->instructionSize = 1024;
    constexpr std::uint32_t kCode = 200;
    auto* code = static_cast<std::uint8_t*>(std::malloc(kCode));   // the reader's allocation
    std::memset(code, 0x5A, kCode);
    blob->kernel.kernelCode = code;
    blob->kernel.kernelSize = kCode;
    blob->kernel.stateTemplate[0] = 0x70000007;
    blob->kernel.walkerTemplate[0] = 0x7105000D;
    // The top two bits of this dword hold the width code. The 2 stored here is what the
    // announcement below reports as SIMD 32.
    blob->kernel.walkerTemplate[4] = 2u << 30;
    blob->kernel.constantDataSize = 64;
    const std::uint32_t compiles = Ztc().Calls(25).count;
    AnnounceTo(true);
    void* memory = VANTO::AllocatePipelineState();
    VANTO::PipelineState* state =
        VANTO::ConstructComputePipelineStateFromCachedBlob(memory, TheDevice(), *blob, &shader, root.Object(), nullptr);
    EXPECT_EQ(Ztc().Calls(25).count, compiles);
    EXPECT_EQ(+blob->kernel.kernelCode, nullptr) << "the pipeline took the stored kernel";
    const VANTO::ComputeCompileBlock& block = *state->computeBlock;
    EXPECT_EQ(block.fromBlob, 1u);
    EXPECT_EQ(block.instructionSize, 1024u);
    EXPECT_TRUE(block.auxiliaryCursors[1].HasChunk() || block.auxiliarySize == 0);
    EXPECT_EQ(block.constantBytes, 64u);
    EXPECT_EQ(state->hashSeed, 0x1122334455667788ull);
    ASSERT_NE(block.kernelReservation.cpuAddress, nullptr);
    // Checking the last of the 200 bytes shows that the copy into the instruction chunk reached
    // the end of the code.
    EXPECT_EQ(std::to_integer<int>(block.kernelReservation.cpuAddress[kCode - 1]), 0x5A);
    EXPECT_EQ((state->frontEndState[5] >> 16), 2u) << "64 CURBE bytes: entry size 2";
    ASSERT_EQ(g_announced.size(), 1u);
    EXPECT_EQ(g_announced[0].simdWidth, 32u);
    // The same hash chain as for a compiled pipeline, except that it starts from the blob's seed
    // in place of 0.
    const std::uint32_t mode = 0, present = 0;
    EXPECT_EQ(state->pipelineHash, ::HashDwords64Seeded(&present, 1, ::HashDwords64Seeded(&mode, 1, blob->hashSeed)));
    VANTO::DestroyComputePipelineState(state, 1);   // frees the stored code: a leak shows under ASan
}

}  // namespace
}  // namespace pipelinetest

namespace pipelinetest {
namespace {

TEST_F(ComputePipelines, ScratchComesFromTheProgramsCacheOnlyWithTheFeatureBitAndWithoutTheWorkaround)
{
    struct Case {
        std::uint32_t feature, workaround;
        bool own;
    };
    // Bit 14 of the feature word turns the program's own scratch cache on, and bit 12 of the
    // workaround word turns it off again even when the feature bit is set.
    const Case cases[] = {{0, 0, false}, {1u << 14, 0, true}, {1u << 14, 1u << 12, false}};
    TheAdapter().Switches().scratchCounts = {2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature | c.workaround);
        TheAdapter().Switches().featureWord = c.feature;
        TheAdapter().Switches().workaroundWord = c.workaround;
        // Each pass needs a shader of its own: the third case expects no scratch cache, right
        // after the second case has created one.
        VANTO::ShaderObject& shader = ComputeShader(TokenStream(27));
        VANTO::CachedComputeBlob blob;
        // The pipeline takes this code over and frees it, so it comes from malloc and the test
        // does not release it.
        auto* code = static_cast<std::uint8_t*>(std::malloc(64));
        std::memset(code, 1, 64);
        blob.kernel.kernelCode = code;
        blob.kernel.kernelSize = 64;
        blob.kernel.scratchSize = 1024;
        blob.kernel.stateTemplate[0] = 0x70000007;
        blob.kernel.stateTemplate[1] = 0x3;   // scratch-size code
        blob.instructionSize = 1024;
        auto state = VANTO::OwnedPipelineState(VANTO::ConstructComputePipelineStateFromCachedBlob(
            VANTO::AllocatePipelineState(), TheDevice(), blob, &shader, root.Object(), nullptr));
        // One dword carries two values: the size code in the low ten bits and the scratch address
        // above them. The address has to be aligned to 1024 bytes, or it would spill into the
        // code.
        EXPECT_EQ(state->frontEndState[1] & 0x3FFu, 3u);
        EXPECT_NE(state->frontEndState[1] & ~0x3FFu, 0u) << "the scratch chunk's address";
        // An address is present in all three cases, so only the program's cache pointer tells
        // which source supplied the scratch memory.
        EXPECT_EQ(shader.Compute()->scratchCache != nullptr, c.own);
    }
}

}  // namespace
}  // namespace pipelinetest

namespace pipelinetest {
namespace {

TEST_F(ComputePipelines, OnePipelineTakesTheProgramsFrontEndResultAndReleasesItOnce)
{
    VANTO::ShaderObject& shader = ComputeShader(TokenStream(28));
    VANTO::CompilerFrontEnd& sprv = TheAdapter().SprvFrontEnd();
    ASSERT_NE(sprv.LoadCompilerFrontEndSprv(), 0u);
    static const std::uint8_t kSource[] = {3, 2, 0x23, 7};
    void* result = nullptr;
    ASSERT_EQ(sprv.CompileSprv(kSource, sizeof kSource, "", &result), 0);
    ASSERT_NE(result, nullptr);
    // Counted once the result exists, so a lower number later means that an output was really
    // released.
    const std::size_t live = FrontEnds().LiveOutputs();
    // From here the program owns the result. The first pipeline built moves it out and leaves null
    // behind, which is why the second finds nothing to take.
    shader.Compute()->program.info.sprvResult = result;
    auto first = Compute(&shader);
    auto second = Compute(&shader);
    EXPECT_EQ(first->computeBlock->programRecord.info.sprvResult, result);
    EXPECT_EQ(second->computeBlock->programRecord.info.sprvResult, nullptr) << "one owner";
    EXPECT_EQ(shader.Compute()->program.info.sprvResult, nullptr);
    first.reset();
    // Counted between the two resets: the drop is due to the first pipeline alone, and an
    // unchanged number after the second shows that nothing is released twice.
    const std::size_t released = FrontEnds().LiveOutputs();
    EXPECT_LT(released, live) << "the pipeline that took it released it";
    second.reset();
    EXPECT_EQ(FrontEnds().LiveOutputs(), released) << "and no other";
}

}  // namespace
}  // namespace pipelinetest

namespace pipelinetest {
namespace {

TEST_F(ComputePipelines, ACompileIntoTheProgramsSlotGivesTheEarlierCompilesOutputBack)
{
    VANTO::ShaderObject& shader = ComputeShader(TokenStream(29));
    TheAdapter().CacheBypassHashes().insert(shader.TokenHash());   // every pipeline compiles
    const std::size_t before = Ztc().LiveAttachments();
    const std::uint32_t compiles = Ztc().Calls(25).count;
    for (int i = 0; i < 3; ++i) {
        // Each pipeline dies at the end of its pass and returns its own kernel, so whatever is
        // still held after the loop belongs to the program's slot.
        auto state = Compute(&shader);
    }
    EXPECT_EQ(Ztc().Calls(25).count, compiles + 3);
    EXPECT_EQ(Ztc().LiveAttachments(), before + 1) << "only the program's last compile is still held";

    // Through the shader cache: the second and third pipelines find the first one's kernel, whose load
    // takes the slot's place.
    VANTO::ShaderObject& cached = ComputeShader(TokenStream(31));
    const std::size_t start = Ztc().LiveAttachments();
    for (int i = 0; i < 3; ++i) {
        auto state = Compute(&cached);
    }
    // One less than in the bypass case: the first pass leaves a compile output in the slot, and
    // the next pass's load pushes it out without adding a held output of its own.
    EXPECT_EQ(Ztc().LiveAttachments(), start);
}

}  // namespace
}  // namespace pipelinetest
