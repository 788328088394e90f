#include "pipeline/BackgroundCompilation.h"

#include "core/Exception.h"
#include "entry/device/Device.h"
#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/PipelineConstruction.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderObject.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <utility>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

constexpr std::uint32_t kDisableBackgroundWork = 2;
constexpr std::uint32_t kDisableProfilingBySystem = 3;

// The rebuild task's argument: its own reference to the pipeline's rebuild meta.
struct PipelineTaskArgument {
    std::shared_ptr<AsyncMeta> meta;
};
static_assert(sizeof(PipelineTaskArgument) == 8);

void SetBuildState(PipelineState& pipeline, PipelineBuildState state)
{
    std::unique_lock lock(pipeline.link.stateLock);
    pipeline.link.state = static_cast<std::uint32_t>(state);
}

std::uint64_t QueueOn(Device& device, CompileTaskQueue::Index index, CompileTaskFunction run,
                      CompileTaskFunction cancel, void* argument)
{
    const std::uint32_t mode = device.BackgroundMode();
    if (mode == kDisableBackgroundWork || mode == kDisableProfilingBySystem) {
        return 0;
    }
    CompileTaskQueue& queue = device.CompileTasks();
    const std::uint64_t sequence = queue.Push(index, run, cancel, argument);
    const auto* callbacks = device.CoreCallbacks();
    const auto work = callbacks != nullptr ? pd::CallbackAt<pd::CoreLayerCallback::QueueWork>(*callbacks) : nullptr;
    const HRESULT hr = work != nullptr ? work(device.RuntimeDeviceHandle(), RunCompileTaskCallback,
                                              CancelCompileTaskCallback, &device)
                                       : E_FAIL;
    if (hr == S_OK) {
        return sequence;
    }
    // A callback answering another submission may have popped the refused record meanwhile: then it
    // ran or cancelled the task, which owns its argument, and the caller must not cancel it again.
    return queue.Withdraw(index, sequence) ? 0 : sequence;
}

// Building the replacement with compile mode 0, from what the created pipeline was made of.
OwnedPipelineState BuildGraphicsReplacement(PipelineState& owner)
{
    void* memory = AllocatePipelineState();
    try {
        return OwnedPipelineState(ReconstructGraphicsPipelineState(memory, owner, nullptr));
    } catch (...) {
        FreePipelineState(memory);
        throw;
    }
}

// A new compute program of the owner's shader and root signature, and a pipeline compiled from it.
OwnedPipelineState BuildComputeReplacement(PipelineState& owner, std::unique_ptr<ShaderObject>& program)
{
    const ShaderObject* source = owner.computeBlock != nullptr ? owner.computeBlock->program : nullptr;
    RequireArgument(source != nullptr && source->Compute() != nullptr && owner.rootSignature != nullptr);
    ShaderCreateFields fields;
    pd::D3D12DDIARG_CREATESHADER_FIELDS& shader = fields.description.Shader;
    shader.hRootSignature = pd::D3D12DDI_HROOTSIGNATURE{owner.rootSignature->HandleMemory()};
    shader.pTokens = source->Tokens();
    shader.Flags = source->Compute()->createFlags;
    std::memcpy(shader.ShaderHash, source->ShaderHash().bytes.data(), sizeof shader.ShaderHash);
    program = std::make_unique<ShaderObject>(*owner.device, ShaderKind::Compute, fields, nullptr);
    void* memory = AllocatePipelineState();
    try {
        return OwnedPipelineState(ConstructComputePipelineStateCompiled(
            memory, *owner.device, program.get(), owner.rootSignature, owner.computeBlock->runtimeHandle, kCompileNow));
    } catch (...) {
        FreePipelineState(memory);
        throw;
    }
}

// The replacement goes in under the replacement lock, then Built under the state lock; whatever was in
// the slot before goes last.
void Publish(PipelineState& owner, OwnedPipelineState replacement)
{
    PipelineState* previous = nullptr;
    {
        std::unique_lock lock(owner.link.alternativeLock);
        previous = std::exchange(owner.link.alternative, replacement.release());
    }
    SetBuildState(owner, PipelineBuildState::Built);
    if (previous != nullptr) {
        DestroyPipelineState(previous, 1);
    }
}

void SchedulePipelineBuild(Device& device, PipelineState& pipeline, bool priority)
{
    // A state made without a head (command-list tests bind such states) has nothing to rebuild from.
    if (pipeline.rebuildMeta == nullptr || !NeedsBackgroundBuild(pipeline.link)) {
        return;
    }
    std::atomic<std::uint32_t>& flag = priority ? pipeline.priorityScheduled : pipeline.scheduled;
    if (flag.exchange(1) == 1) {
        return;   // already queued
    }
    PipelineTaskArgument* argument = new (std::nothrow) PipelineTaskArgument;
    if (argument == nullptr) {
        SetBuildState(pipeline, PipelineBuildState::Abandoned);
        return;
    }
    {
        std::lock_guard lock(pipeline.rebuildMeta->mutex);
        if (pipeline.rebuildMeta->owner == nullptr) {
            pipeline.rebuildMeta->owner = &pipeline;
        }
    }
    argument->meta = pipeline.rebuildMeta;
    std::uint64_t sequence = 0;
    try {
        sequence = priority ? QueuePriorityCompileTask(device, argument)
                            : QueueCompileTask(device, AsyncPipelineCompileTask, CancelPipelineCompileTask, argument);
    } catch (...) {
        sequence = 0;   // no room for the record: nothing was queued
    }
    if (sequence == 0) {
        CancelPipelineCompileTask(argument);
    }
}

void RunPopped(void* device, bool cancel) noexcept
{
    if (device == nullptr) {
        return;
    }
    CompileTask task;
    if (!PopCompileTask(static_cast<Device*>(device)->CompileTasks(), task)) {
        return;
    }
    const CompileTaskFunction function = cancel ? task.cancel : task.run;
    if (function == nullptr) {
        return;
    }
    try {
        function(task.argument);
    } catch (...) {
        // Nothing crosses into the runtime's worker thread; the task's own clean-up already ran.
    }
}

}  // namespace

void ScheduleGraphicsPipelineBuild(Device& device, PipelineState& pipeline, bool priority)
{
    SchedulePipelineBuild(device, pipeline, priority);
}

void ScheduleComputePipelineBuild(Device& device, PipelineState& pipeline, bool priority)
{
    SchedulePipelineBuild(device, pipeline, priority);
}

std::uint64_t QueueCompileTask(Device& device, CompileTaskFunction run, CompileTaskFunction cancel, void* argument)
{
    return QueueOn(device, CompileTaskQueue::kNormal, run, cancel, argument);
}

std::uint64_t QueuePriorityCompileTask(Device& device, void* argument)
{
    return QueueOn(device, CompileTaskQueue::kPriority, AsyncPipelineCompileTask, CancelPipelineCompileTask, argument);
}

bool PopCompileTask(CompileTaskQueue& queue, CompileTask& task) { return queue.Pop(task); }

void VANTO_STDCALL RunCompileTaskCallback(void* device) { RunPopped(device, false); }

void VANTO_STDCALL CancelCompileTaskCallback(void* device) { RunPopped(device, true); }

bool NeedsBackgroundBuild(PipelineLink& link)
{
    std::shared_lock lock(link.stateLock);
    const auto state = static_cast<PipelineBuildState>(link.state);
    return state != PipelineBuildState::Building && state != PipelineBuildState::Built &&
           state != PipelineBuildState::Abandoned;
}

PipelineState& BoundPipeline(PipelineState& pipeline)
{
    {
        std::shared_lock lock(pipeline.link.stateLock);
        if (static_cast<PipelineBuildState>(pipeline.link.state) != PipelineBuildState::Built) {
            return pipeline;
        }
    }
    std::shared_lock lock(pipeline.link.alternativeLock);
    return pipeline.link.alternative != nullptr ? *pipeline.link.alternative : pipeline;
}

void AsyncPipelineCompileTask(void* argument)
{
    // Declared first, so the meta's mutex is unlocked before the reference goes.
    const std::unique_ptr<PipelineTaskArgument> task(static_cast<PipelineTaskArgument*>(argument));
    AsyncMeta& meta = *task->meta;
    std::lock_guard lock(meta.mutex);
    PipelineState* owner = meta.owner;
    if (owner == nullptr || !NeedsBackgroundBuild(owner->link)) {
        return;
    }
    SetBuildState(*owner, PipelineBuildState::Building);
    // A build that fails (a compiler fault, no memory) leaves the first build bound for good.
    try {
        if (owner->IsGraphics()) {
            OwnedPipelineState replacement = BuildGraphicsReplacement(*owner);
            replacement->parent = owner;
            Publish(*owner, std::move(replacement));
        } else {
            std::unique_ptr<ShaderObject> program;
            OwnedPipelineState replacement = BuildComputeReplacement(*owner, program);
            replacement->parent = owner;
            // The previous program outlives the replacement built from it, which Publish destroys.
            std::unique_ptr<ShaderObject> previous = std::exchange(owner->rebuiltProgram, std::move(program));
            Publish(*owner, std::move(replacement));
        }
    } catch (...) {
        SetBuildState(*owner, PipelineBuildState::Abandoned);
    }
}

void CancelPipelineCompileTask(void* argument)
{
    const std::unique_ptr<PipelineTaskArgument> task(static_cast<PipelineTaskArgument*>(argument));
    std::lock_guard lock(task->meta->mutex);
    if (task->meta->owner != nullptr) {
        SetBuildState(*task->meta->owner, PipelineBuildState::Abandoned);
        task->meta->owner = nullptr;
    }
}

}  // namespace VANTO
