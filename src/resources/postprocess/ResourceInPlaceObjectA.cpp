// The anti-aliasing pass's resource part: eligibility, the output kind of the target's format, the
// descriptors and the five working resources.
#include "resources/postprocess/AntiAliasingPass.h"

#include "platform/ddi/ViewArgs.h"
#include "resources/postprocess/PassRecording.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace pp = postprocess;
using Part = ResourceInPlaceObjectA;

// Descriptors of one slice's block: 0 the target's writable view, 1 to 5 the working resources, 6 the
// control buffer, 7 the target's readable view.
constexpr std::uint32_t kDescriptorsPerSlice = 8;
// Slots 1 to 5 have no names because Steps reaches them as 1 + i, in the order of its shapes
// array.
constexpr std::uint32_t kTargetWritable = 0;
constexpr std::uint32_t kControl = 6;
constexpr std::uint32_t kTargetReadable = 7;

constexpr std::uint32_t kFormatR8Uint = 62;
constexpr std::uint32_t kFormatR32Uint = 42;
constexpr std::uint32_t kFormatR32G32Uint = 17;
constexpr std::uint32_t kFormatR10G10B10A2 = 24;

// A row's unused places are zero; searching only the first count entries keeps format 0 from
// matching them.
struct KindOfFormats {
    Part::OutputKind kind;
    std::uint32_t formats[8];
    unsigned count;
};
// No format stands in both rows, so their order does not matter. A format in neither keeps the
// FloatStore that Construct sets before the search.
constexpr KindOfFormats kOutputKinds[] = {
    {Part::Srgb, {29, 91, 93}, 3},
    {Part::FloatEncoded, {2, 6, 10, 16, 26, 34, 41, 54}, 8},
};

// A working resource: a texture's extent, or a buffer's element count and stride; its view format.
struct WorkingShape {
    std::uint32_t width;
    std::uint32_t height;
    // Also tells the two cases apart: Steps takes zero elements to mean a texture.
    std::uint64_t elements;
    std::uint32_t format;
    std::uint32_t stride;
};

}  // namespace

Part::ResourceInPlaceObjectA(pd::D3D12DDI_HRESOURCE resource, const pd::D3D12DDIARG_CREATERESOURCE& desc,
                             DeviceInPlaceObjectA* devicePart)
    : ResourcePartBase(resource, desc, devicePart)
{
}

// The object is built in the caller's memory, which must hold kResourceInPlaceObjectASize bytes. A
// part that fails Construct is not handed out.
Part* Part::Create(void* memory, pd::D3D12DDI_HRESOURCE resource, const pd::D3D12DDIARG_CREATERESOURCE& desc,
                   DeviceInPlaceObjectA* devicePart)
{
    auto* part = new (memory) Part(resource, desc, devicePart);
    return pp::KeepIfBuilt(part, [part] { return part->Construct(); });
}

// Teardown needs the records and the device part, so it runs before the destructor. The destructor
// is called by hand because the memory belongs to the caller and is not freed here.
void Part::Destroy(Part* part) noexcept
{
    part->Teardown();
    part->~ResourceInPlaceObjectA();
}

bool Part::Construct()
{
    // The null test has to stand before DevicePart() is used.
    if (!TargetFits() || devicePart_ == nullptr || !DevicePart().Initialised()) {
        return false;
    }
    const std::uint64_t area = std::uint64_t{width_} * height_;
    // The element counts of the three buffers in Steps, and the two must stay in step: a count of
    // zero would make Steps take the buffer for a texture. A 3 x 1 target gives 3 / 4 = 0 and is
    // refused; 2 x 2 gives 1, 2 and 7 / 6 = 1 and passes.
    const std::uint64_t counts[] = {area / 4, area / 2, (area + 3) / 6};
    if (std::any_of(std::begin(counts), std::end(counts), [](std::uint64_t n) { return n == 0; })) {
        return false;
    }
    outputKind_ = FloatStore;
    for (const KindOfFormats& entry : kOutputKinds) {
        if (std::find(entry.formats, entry.formats + entry.count, format_) != entry.formats + entry.count) {
            outputKind_ = entry.kind;
        }
    }
    // This format is in neither row above, so with typed writes available it stays FloatStore.
    if (format_ == kFormatR10G10B10A2 && !DevicePart().TypedUavOfFormat24()) {
        outputKind_ = Packed;
    }
    // Steps runs once to size the block and once to build in it, so it must ask for the same
    // children in the same order both times.
    if (!pp::BuildInTwoPasses(block_, [this](pp::ChildBlock& block) { Steps(block); })) {
        return false;
    }
    eligible_ = 1;
    return true;
}

// Views are written only while building, since the slice starts behind Descriptor are not set
// during sizing. With 8 descriptors a block, descriptor 7 of slice 1 is the heap's number 8 + 7 =
// 15.
void Part::Steps(pp::ChildBlock& block)
{
    const DeviceInPlaceObjectA& device = DevicePart();
    MakeDescriptors(block, kDescriptorsPerSlice);
    if (block.Building()) {
        const std::uint32_t writable = device.UavCompatibleFormat(format_);
        for (std::uint32_t s = 0; s < arraySize_; ++s) {
            pp::WriteTextureSrv(device, Descriptor(s, kTargetReadable), resource_, format_, s);
            pp::WriteTextureUav(device, Descriptor(s, kTargetWritable), resource_, writable, s);
        }
    }

    // In descriptor order; a texture has no element count, a buffer no extent.
    const std::uint64_t area = std::uint64_t{width_} * height_;
    // Rounded up so that an odd last column keeps a texel: width 1921 gives 961.
    const std::uint32_t halfWidth = pp::Groups(width_, 2);
    // For 1920 x 1080 the area is 2073600: edges 960 x 1080, 518400 candidates, 345600 locations,
    // 1036800 items of 8 bytes (8294400 bytes) and heads 960 x 540.
    const WorkingShape shapes[kWorkingResources] = {
        {halfWidth, height_, 0, kFormatR8Uint, 0},                 // edges, two pixels a texel
        {0, 0, area / 4, kFormatR32Uint, 4},                       // shape candidates
        {0, 0, (area + 3) / 6, kFormatR32Uint, 4},                 // blend locations
        {0, 0, area / 2, kFormatR32G32Uint, 8},                    // blend items
        {halfWidth, pp::Groups(height_, 2), 0, kFormatR32Uint, 0},  // blend-list heads, one per 2 x 2 block
    };
    for (unsigned i = 0; i < kWorkingResources; ++i) {
        const WorkingShape& shape = shapes[i];
        const bool texture = shape.elements == 0;
        pp::MakeHeapAndResource(device, block, pp::DefaultHeap(),
                                texture ? pp::WorkingTexture(shape.width, shape.height, shape.format)
                                        : pp::WorkingBuffer(shape.elements * shape.stride),
                                working_[i]);
        // The slices share one set of working resources, so every block gets a view of the same
        // resource, always of its slice 0 for a texture.
        for (std::uint32_t s = 0; block.Building() && s < SliceBlocks(); ++s) {
            if (texture) {
                pp::WriteTextureUav(device, Descriptor(s, 1 + i), working_[i].resource, shape.format, 0);
            } else {
                pp::WriteBufferUav(device, Descriptor(s, 1 + i), working_[i].resource, shape.format,
                                   static_cast<std::uint32_t>(shape.elements), shape.stride, 0);
            }
        }
    }

    // The control buffer's view comes from the device part and is copied into each block, so that
    // one descriptor table reaches all eight descriptors.
    if (block.Building()) {
        for (std::uint32_t s = 0; s < SliceBlocks(); ++s) {
            device.Core<platform::ddi::shape::CopyDescriptorsSimple>(
                pp::CoreSlot::CopyDescriptorsSimple, 1u, pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE{Descriptor(s, kControl)},
                pd::D3D12DDI_CPU_DESCRIPTOR_HANDLE{device.ControlView()}, pd::DescriptorHeapType::CbvSrvUav);
        }
    }
}

// Also runs after a build that stopped halfway, when the records hold only what was made. Without
// a device part nothing was created, and there are no tables to call.
void Part::Teardown() noexcept
{
    if (devicePart_ == nullptr) {
        return;
    }
    const DeviceInPlaceObjectA& device = DevicePart();
    // Eviction names the five heaps and the descriptor heap, so it has to come before they are
    // destroyed. Clearing the flag keeps a repeated teardown from evicting again.
    if (resident_ != 0) {
        pd::D3D12DDI_PAGEABLE_OBJECT objects[kWorkingResources + 1];
        for (unsigned i = 0; i < kWorkingResources; ++i) {
            objects[i] = pp::HeapObject(working_[i].heap);
        }
        objects[kWorkingResources] = pp::DescriptorHeapObject(descriptors_.handle);
        device.EvictPart(objects, kWorkingResources + 1);
        resident_ = 0;
    }
    for (pp::HeapResourceRecord& record : working_) {
        pp::DestroyHeapAndResource(device, record);
    }
    pp::DestroyDescriptorHeap(device, descriptors_);
    // Last, because the handle memory of every child destroyed above lies in this block.
    ReleaseBlock();
    eligible_ = 0;
}

}  // namespace VANTO
