/*
 * Sets up the head that both pipeline kinds share, tears pipeline states down, and works out their
 * ids, hashes, compile modes and sample counts. Teardown goes through DestroyPipelineState, which
 * runs the destructor and then frees the memory if asked. The destructor first cuts off background
 * tasks, then destroys variants and the replacement, which are pipeline states themselves and take
 * the same path. Recordings, their buffer's chunks and the pool's chunks go last, in that order.
 */
#include "pipeline/PipelineState.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/ChildObject.h"
#include "entry/device/Device.h"
#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/GraphicsStageBlock.h"
#include "pipeline/PipelineConstruction.h"
#include "pipeline/ShaderObject.h"
#include "resources/memory/ChunkPool.h"
#include "shadercache/HashDwords64.h"

#include <atomic>
#include <new>

namespace VANTO {

namespace {

constexpr std::uint32_t kStateBufferFirstChunk = 2048;
constexpr std::uint32_t kNoRebuildPlatform = 3081;
constexpr std::uint32_t kDisableBackgroundWork = 2;
constexpr std::uint32_t kDisableProfilingBySystem = 3;

std::atomic<std::uint64_t> g_pipelineIds{0};

// Destruction step 1: a task still holding a meta finds no owner; a running one holds the mutex, so
// this waits for it.
void DetachAsyncMetas(PipelineState& state)
{
    // Null in a state made from its kind alone, which never ran ConstructPipelineHead.
    if (state.variantMeta != nullptr) {
        if (state.variantMeta->owner != nullptr) {
            std::lock_guard lock(state.variantMeta->mutex);
            state.variantMeta->owner = nullptr;
        }
        state.variantMeta.reset();
    }
    if (state.rebuildMeta != nullptr) {
        {
            std::lock_guard lock(state.rebuildMeta->mutex);
            state.rebuildMeta->owner = nullptr;
        }
        // The lock's scope has closed by now: if this is the last reference, reset destroys the
        // mutex, which must not be held then.
        state.rebuildMeta.reset();
    }
}

// Takes the pointer out under the lock and destroys the object after releasing it, so readers of
// the link do not wait for a whole teardown.
void DestroyReplacement(PipelineState& state)
{
    PipelineState* replacement = nullptr;
    {
        std::unique_lock lock(state.link.alternativeLock);
        replacement = std::exchange(state.link.alternative, nullptr);
    }
    if (replacement != nullptr) {
        DestroyPipelineState(replacement, 1);
    }
}

}  // namespace

PipelineState::PipelineState(Kind kind) : kind_(kind) {}

void PipelineState::DestroyGraphicsBody() noexcept
{
    vertexElements.clear();
    pixelOutput.clear();
    vertexInputBlock.instancing.clear();
    vertexInputBlock.secondInstancing.clear();
    // The stage block gives its chunks back and releases the programs the pipeline owns.
    stageBlock.reset();
}

void PipelineStateDeleter::operator()(PipelineState* state) const noexcept { DestroyPipelineState(state, 1); }

PipelineState::~PipelineState()
{
    DetachAsyncMetas(*this);
    {
        std::lock_guard lock(variantMutex);
        variants.clear();
    }
    usage = StageUsageTracker{};
    {
        std::lock_guard lock(recordingMutex);
        // The map's entries point into segments, so they go before the list is cleared.
        transitions.clear();
    }
    if (IsGraphics()) {
        DestroyGraphicsBody();
        DestroyReplacement(*this);
        viewInstanceCopy.reset();
    } else {
        computeBlock.reset();
        DestroyReplacement(*this);
        rebuiltProgram.reset();
    }
    // The head: the recordings, the state buffer's chunks and the pool they came from.
    segments.clear();
    if (memoryPool != nullptr) {
        stateBuffer.ReturnChunks();
        memoryPool->ReleaseAllHostChunks();
    }
}

// A failed exchange reloads current, so the id returned is the one this call installed. Relaxed
// order is enough because only uniqueness matters.
std::uint64_t NextPipelineId()
{
    std::uint64_t current = g_pipelineIds.load(std::memory_order_relaxed);
    while (!g_pipelineIds.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) {
    }
    return current + 1;
}

void ConstructPipelineHead(PipelineState& state, Device& device)
{
    state.device = &device;
    BuildPipelineSelectBlock(state.selectBlock,
                             state.IsGraphics() ? HardwarePipeline::ThreeD : HardwarePipeline::Compute, device);
    // The pool must exist before the buffer is attached to it, and the buffer must be attached
    // before it grows.
    state.memoryPool = std::make_unique<MemoryPool>(&device.Memory(), false, nullptr);
    state.stateBuffer.Attach(ChunkSource(*state.memoryPool, HostFlavour::HostChunk));
    state.stateBuffer.Grow(kStateBufferFirstChunk);
    state.pipelineId = NextPipelineId();
    state.variantSource = nullptr;
    state.variantMeta = std::make_shared<AsyncMeta>();
    state.rebuildMeta = std::make_shared<AsyncMeta>();
    state.parent = nullptr;
    state.hashSeed = 0;
}

// A rebuild is chosen only without either stage, with background mode neither 2 nor 3, and with a
// render-core code below 3081: 3080 qualifies, 3081 does not.
std::uint32_t GetPipelineCompileMode(const Device& device, const ShaderObject* stageY, const ShaderObject* stageX)
{
    const std::uint32_t background = device.BackgroundMode();
    const bool rebuild = stageY == nullptr && stageX == nullptr && background != kDisableBackgroundWork &&
                         background != kDisableProfilingBySystem &&
                         device.GetAdapter().Record().U32(RecordField::RenderCoreCode) < kNoRebuildPlatform;
    return rebuild ? kCompileWithRebuild : kCompileNow;
}

// A forced 1 always wins. Forced 2, 4, 8 or 16 replaces only a multisampled request: forced 4
// turns 8 into 4 but leaves 1 alone, and forced 0 or 3 changes nothing.
std::uint32_t ApplyForcedSampleCount(std::uint32_t forced, std::uint32_t requested)
{
    const bool supported = forced == 2 || forced == 4 || forced == 8 || forced == 16;
    if (forced != 1 && (requested < 2 || !supported)) {
        return requested;
    }
    return forced;
}

// The first hash seeds the second. Only whether second is nonzero counts, so two different
// addresses give the same hash; hashSeed must be set beforehand.
void ComputePipelineHash(PipelineState& state, std::uint32_t first, std::uintptr_t second)
{
    const std::uint64_t hash = HashDwords64Seeded(&first, 1, state.hashSeed);
    const std::uint32_t present = second != 0 ? 1 : 0;
    state.pipelineHash = HashDwords64Seeded(&present, 1, hash);
}

// Returns raw memory without running a constructor; FreePipelineState must release it with the
// same alignment.
void* AllocatePipelineState()
{
    try {
        return ::operator new(sizeof(PipelineState), ChildAlignment<PipelineState>());
    } catch (const std::bad_alloc&) {
        Throw(E_OUTOFMEMORY);
    }
}

void FreePipelineState(void* memory) noexcept { ::operator delete(memory, ChildAlignment<PipelineState>()); }

// Same as the compute version: the destructor picks the teardown from the state's own kind.
void DestroyGraphicsPipelineState(PipelineState* state, std::uint32_t deleteFlag)
{
    DestroyPipelineState(state, deleteFlag);
}

void DestroyComputePipelineState(PipelineState* state, std::uint32_t deleteFlag)
{
    DestroyPipelineState(state, deleteFlag);
}

void DestroyPipelineState(PipelineState* state, std::uint32_t deleteFlag)
{
    if (state == nullptr) {
        return;
    }
    state->~PipelineState();
    // Bit 0 clear leaves the memory to the caller, for a state built in storage that did not come
    // from AllocatePipelineState.
    if ((deleteFlag & 1) != 0) {
        FreePipelineState(state);
    }
}

}  // namespace VANTO
