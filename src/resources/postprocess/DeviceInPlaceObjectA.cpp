// The anti-aliasing pass's device part: its construction in two passes and its teardown.
#include "resources/postprocess/AntiAliasingPass.h"

#include "core/Exception.h"
#include "platform/ddi/ViewArgs.h"
#include "resources/postprocess/MappedCopy.h"

#include <new>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;
namespace pp = postprocess;

// One table of 7 UAVs from u0 and 1 SRV from t0.
constexpr pp::CompactRange kRanges[] = {{1, 7, 0}, {0, 1, 0}};
constexpr pp::CompactSampler kSamplers[] = {pp::kPassSampler};
// Stride 12: the three thread-group counts of one dispatch.
constexpr pd::D3D12DDI_INDIRECT_ARGUMENT_DESC kDispatchArgument{pd::IndirectArgumentType::Dispatch, {}};
constexpr std::uint32_t kCommandStride = 12;
constexpr std::uint32_t kFormatR32Uint = 42;

}  // namespace

DeviceInPlaceObjectA::DeviceInPlaceObjectA(const InPlaceInitBlock& init) : DevicePartBase(init) {}

// FillTables must come first because Construct reaches the driver only through the tables it
// fills, and the && skips construction when it returns false.
DeviceInPlaceObjectA* DeviceInPlaceObjectA::Create(const InPlaceInitBlock& init, void* memory)
{
    auto* part = new (memory) DeviceInPlaceObjectA(init);
    return pp::KeepIfBuilt(part, [&] { return part->FillTables(init) && part->Construct(); });
}

// The object was placed in memory the caller supplied, so the destructor is called by hand and
// nothing is freed here.
void DeviceInPlaceObjectA::Destroy(DeviceInPlaceObjectA* part) noexcept
{
    part->Teardown();
    part->~DeviceInPlaceObjectA();
}

bool DeviceInPlaceObjectA::Construct()
{
    // The same Steps runs for both passes, so the handle memory measured in the first matches what
    // the second takes.
    if (!pp::BuildInTwoPasses(block_, [this](pp::ChildBlock& block) { Steps(block); })) {
        return false;
    }
    initialised_ = 1;
    return true;
}

// The Take calls made from here must come in the same order with the same sizes in both passes, so
// only creation and use of real objects depend on Building(). The root signature comes first
// because each pipeline is created with its handle.
void DeviceInPlaceObjectA::Steps(pp::ChildBlock& block)
{
    pp::MakeRootSignature(*this, block, {kRanges, false, kSamplers}, rootSignature_.handle);
    for (unsigned i = 0; i < pp::kAntiAliasingPrograms; ++i) {
        pp::MakePipeline(*this, block, pp::kAntiAliasingProgramTable[i], rootSignature_.handle, pipelines_[i]);
    }
    // A dispatch argument changes no root arguments, so the command signature needs no root
    // signature and gets a null one.
    pp::MakeCommandSignature(*this, block, {kCommandStride, 1, &kDispatchArgument, {nullptr}},
                             commandSignature_.handle);
    pp::MakeHeapAndResource(*this, block, pp::CpuWritableHeap(), pp::WorkingBuffer(kControlBufferBytes),
                            controlBuffer_);
    // The heap to map exists only once the building pass has created it.
    if (block.Building()) {
        FillControlBuffer();
    }
    pp::MakeDescriptorHeap(*this, block, 1, descriptors_);
    if (block.Building()) {
        // The view is written after the control buffer and the descriptor heap both exist, since
        // it needs the resource handle and the heap's CPU start.
        controlView_ = pp::StartOf(*this, descriptors_).cpu;
        pp::WriteBufferUav(*this, controlView_, controlBuffer_.resource, kFormatR32Uint, kControlBufferElements, 0,
                           pd::kBufferViewFlagRaw);
    }
}

// Every run starts from zero counters: the buffer starts zeroed and program 7 clears it again.
void DeviceInPlaceObjectA::FillControlBuffer()
{
    void* data = nullptr;
    const pd::D3D12DDI_HHEAP heap{controlBuffer_.heap};
    // A buffer that cannot be mapped cannot be cleared: the part is not built on it.
    if (Failed(Core<sh::MapHeap>(pp::CoreSlot::MapHeap, heap, &data)) || data == nullptr) {
        Throw(E_FAIL);
    }
    static constexpr std::byte kZeros[kControlBufferBytes] = {};
    // StreamingCopy ends with a store fence, so the zeros have left the write-combining buffers
    // before the heap is unmapped.
    pp::StreamingCopy(data, kZeros, sizeof kZeros);
    Core<sh::UnmapHeap>(pp::CoreSlot::UnmapHeap, heap);
}

// The destroy helpers skip null handles, so this also copes with a part that has only some of its
// objects.
void DeviceInPlaceObjectA::Teardown() noexcept
{
    // Eviction names the heap by its handle, so it has to happen before DestroyHeapAndResource
    // clears the record.
    if (resident_ != 0) {
        const pd::D3D12DDI_PAGEABLE_OBJECT heap = pp::HeapObject(controlBuffer_.heap);
        EvictPart(&heap, 1);
        resident_ = 0;
    }
    for (pp::PipelineRecord& pipeline : pipelines_) {
        pp::DestroyPipeline(*this, pipeline);
    }
    pp::DestroyRootSignature(*this, rootSignature_.handle);
    pp::DestroyDescriptorHeap(*this, descriptors_);
    pp::DestroyHeapAndResource(*this, controlBuffer_);
    pp::DestroyCommandSignature(*this, commandSignature_.handle);
    ReleasePagingFence();
    // The handles destroyed above live in memory taken from this block, so it is released only
    // after the last of them.
    block_.reset();
    initialised_ = 0;
}

}  // namespace VANTO
