// The sharpening pass's device part: its construction in two passes and its teardown.
#include "resources/postprocess/SharpeningPass.h"

#include <new>

namespace VANTO {

namespace {

namespace pp = postprocess;

// One table of 2 UAVs from u0 and 2 SRVs from t0; the strength as a root constant at b0.
constexpr pp::CompactRange kRanges[] = {{1, 2, 0}, {0, 2, 0}};
constexpr pp::CompactSampler kSamplers[] = {pp::kPassSampler};

}  // namespace

DeviceInPlaceObjectB::DeviceInPlaceObjectB(const InPlaceInitBlock& init, std::uint32_t strengthPercent)
    : DevicePartBase(init), strength_(StrengthOf(strengthPercent))
{
}

// Turns a percentage into a factor from 0 to 1: 50 gives 0.5, and anything above 100, such as 250,
// gives 1.0. The argument is unsigned, so no lower bound is needed.
float DeviceInPlaceObjectB::StrengthOf(std::uint32_t percent)
{
    return percent <= 100 ? static_cast<float>(percent) / 100.0f : 1.0f;
}

DeviceInPlaceObjectB* DeviceInPlaceObjectB::Create(const InPlaceInitBlock& init, void* memory,
                                                   std::uint32_t strengthPercent)
{
    auto* part = new (memory) DeviceInPlaceObjectB(init, strengthPercent);
    return pp::KeepIfBuilt(part, [&] {
        // The || keeps the build from running on unfilled tables, and initialised_ is set only
        // once both passes have succeeded.
        if (!part->FillTables(init) ||
            !pp::BuildInTwoPasses(part->block_, [part](pp::ChildBlock& block) { part->Steps(block); })) {
            return false;
        }
        part->initialised_ = 1;
        return true;
    });
}

void DeviceInPlaceObjectB::Destroy(DeviceInPlaceObjectB* part) noexcept
{
    // Teardown calls the driver through the tables inside the object, so it must run before the
    // destructor.
    part->Teardown();
    part->~DeviceInPlaceObjectB();
}

void DeviceInPlaceObjectB::Steps(pp::ChildBlock& block)
{
    // The pipelines below are created with this handle, so the root signature is made first.
    pp::MakeRootSignature(*this, block, {kRanges, true, kSamplers}, rootSignature_.handle);
    for (unsigned i = 0; i < pp::kSharpeningPrograms; ++i) {
        pp::MakePipeline(*this, block, pp::kSharpeningProgramTable[i], rootSignature_.handle, pipelines_[i]);
    }
}

// This part makes no heap of its own, so there is nothing to evict and the teardown starts with
// the pipelines. They go before the root signature they were created with, and the block that
// holds the handle memory goes after both.
void DeviceInPlaceObjectB::Teardown() noexcept
{
    for (pp::PipelineRecord& pipeline : pipelines_) {
        pp::DestroyPipeline(*this, pipeline);
    }
    pp::DestroyRootSignature(*this, rootSignature_.handle);
    ReleasePagingFence();
    block_.reset();
    initialised_ = 0;
}

}  // namespace VANTO
