// One anti-aliasing pass over one target, recorded through the device part's command-list table: per
// slice the edge stage, the indirect-argument setup, the shape-candidate stage, the setup again and the
// colour apply, ordered by barriers.
#include "resources/postprocess/AntiAliasingPass.h"

#include "resources/postprocess/PassRecording.h"

#include <iterator>
#include <mutex>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace pp = postprocess;
namespace State = pd::ResourceState;
using Target = ResourceInPlaceObjectA;

constexpr std::uint32_t kEdgeTile = 28;   // each group of program 0 outputs 28 x 28 pixels
constexpr unsigned kEdgeProgram = 0;
constexpr unsigned kArgumentProgram = 7;

// The processing and apply programs of each output kind.
struct KindPrograms {
    unsigned processing;
    unsigned apply;
};
constexpr KindPrograms kKindPrograms[] = {
    {1, 3},   // four-component float store
    {1, 4},   // sRGB
    {2, 5},   // float encoding
    {1, 6},   // 10-10-10-2 packed into a u32
};

}  // namespace

// The control buffer once per device part; the target's two texture heaps, three buffer heaps and
// descriptor heap once per resource part. Several lists of the device may close at once.
void DeviceInPlaceObjectA::MakeResident(Target& target)
{
    std::lock_guard lock(mutex_);
    if (resident_ == 0) {
        const pd::D3D12DDI_PAGEABLE_OBJECT heap = pp::HeapObject(controlBuffer_.heap);
        resident_ = MakePartResident(&heap, 1) ? 1 : 0;
    }
    if (!target.Resident()) {
        const pd::D3D12DDI_PAGEABLE_OBJECT objects[] = {
            pp::HeapObject(target.WorkingHeap(Target::Edges)),      pp::HeapObject(target.WorkingHeap(Target::Heads)),
            pp::HeapObject(target.WorkingHeap(Target::Candidates)), pp::HeapObject(target.WorkingHeap(Target::Locations)),
            pp::HeapObject(target.WorkingHeap(Target::Items)),      pp::DescriptorHeapObject(target.DescriptorHeap()),
        };
        if (MakePartResident(objects, static_cast<std::uint32_t>(std::size(objects)))) {
            target.SetResident();
        }
    }
}

void DeviceInPlaceObjectA::Run(Target& target, pd::D3D12DDI_HCOMMANDLIST list)
{
    pp::RecordBinding(*this, list, rootSignature_.handle, nullptr, target.DescriptorHeap(), target.SliceGpuStart(0));
    MakeResident(target);

    const KindPrograms& programs = kKindPrograms[target.Kind()];
    void* const image = target.Target();
    void* const control = controlBuffer_.resource;
    for (std::uint32_t s = 0; s < target.ArraySize(); ++s) {
        if (s != 0) {
            pp::RecordDescriptorTable(*this, list, target.SliceGpuStart(s));
        }
        pp::RecordBarriers(*this, list, {pp::Transition(image, s, State::Common, State::NonPixelShaderResource)});
        pp::RecordDispatch(*this, list, pipelines_[kEdgeProgram], pp::Groups(target.Width(), kEdgeTile),
                           pp::Groups(target.Height(), kEdgeTile), 1);
        pp::RecordBarriers(*this, list,
                           {pp::UavBarrier(target.WorkingResource(Target::Edges)),
                            pp::UavBarrier(target.WorkingResource(Target::Heads)),
                            pp::UavBarrier(target.WorkingResource(Target::Edges)), pp::UavBarrier(control)});
        // Group x of program 7 turns the candidate count into the processing stage's arguments.
        pp::RecordDispatch(*this, list, pipelines_[kArgumentProgram], 2, 1, 1);
        pp::RecordBarriers(*this, list, {pp::UavBarrier(control)});
        pp::RecordIndirect(*this, list, pipelines_[programs.processing], commandSignature_.handle, control);
        pp::RecordBarriers(*this, list,
                           {pp::UavBarrier(target.WorkingResource(Target::Locations)),
                            pp::UavBarrier(target.WorkingResource(Target::Items)),
                            pp::UavBarrier(target.WorkingResource(Target::Heads)), pp::UavBarrier(control)});
        // Group y turns the location count into the apply stage's arguments and clears the counters.
        pp::RecordDispatch(*this, list, pipelines_[kArgumentProgram], 1, 2, 1);
        pp::RecordBarriers(*this, list, {pp::UavBarrier(control)});
        pp::RecordBarriers(*this, list,
                           {pp::Transition(image, s, State::NonPixelShaderResource, State::UnorderedAccess)});
        pp::RecordIndirect(*this, list, pipelines_[programs.apply], commandSignature_.handle, control);
        pp::RecordBarriers(*this, list, {pp::UavBarrier(image)});
        pp::RecordBarriers(*this, list, {pp::Transition(image, s, State::UnorderedAccess, State::Common)});
    }
}

}  // namespace VANTO
