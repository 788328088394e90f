// Pipeline variants: pipelines specialised on values their shaders read, chosen per draw or dispatch
// by the CityHash64 of the draw's variant key and built in the background on the runtime's worker
// threads. A pipeline keeps at most the device's state-keyed entry limit of them; a key being built,
// or one that failed, maps to null and draws keep the base pipeline.
#pragma once

#include "commands/CommandListFwd.h"
#include "pipeline/PipelineState.h"
#include "pipeline/VariantKeyDescription.h"

#include <cstdint>

namespace VANTO {

class Device;
struct RootConstantProfile;

using BackgroundTaskFunction = void (*)(void* data);

// A pipeline with no key description has no variant to choose.
inline bool HasKeyDescriptions(const PipelineState& pipeline)
{
    std::uintptr_t any = 0;   // one test of all of them
    for (const auto& description : pipeline.stageKeyDescriptions) {
        any |= reinterpret_cast<std::uintptr_t>(description.get());
    }
    return any != 0;
}
// The pipeline itself is what SelectPipelineVariant answers: neither a variant nor a pipeline that has any.
inline bool SelectsItself(const PipelineState& pipeline)
{
    return pipeline.variantSource == nullptr && !HasKeyDescriptions(pipeline);
}

// The pipeline the draw or dispatch uses: the pipeline's base (the pipeline itself, or the one a
// variant was made from) or a built variant of it.
PipelineState& SelectPipelineVariant(CommandListRyl9& list, PipelineState& pipeline);

// One stage's part of the key, after the stage's program was tracked for this draw.
void CollectVariantKeyEntries(CommandListRyl9& list, const PipelineState& pipeline, RootConstantProfile* program,
                              StageKeyDescription& description, std::vector<ExtensionEntry>& out);

std::uint64_t HashVariantKey(const VariantKey& key);

// Enters the key under construction (null) in base's variant map and queues its build: the task's
// sequence number, or 0 when nothing was queued (the entry then stays null).
std::uint64_t SchedulePipelineVariantBuild(CommandListRyl9& list, PipelineState& base, std::uint64_t hash,
                                           const VariantKey& key);

// The variant build task's body and clean-up; each takes over the task record.
void BuildPipelineVariantTask(void* record);
void DiscardPipelineVariantTask(void* record);

// Pushes a task on the device's compile task queue and asks the runtime to run it: its sequence
// number, or 0 when the device takes no background work or the runtime refused (then the data is
// still the caller's).
std::uint64_t QueueBackgroundTask(Device& device, BackgroundTaskFunction body, BackgroundTaskFunction cleanUp,
                                  void* data);

}  // namespace VANTO
