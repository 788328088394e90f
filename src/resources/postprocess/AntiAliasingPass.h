// The anti-aliasing pass: a morphological anti-aliasing post-process in three compute stages (edge
// detection, shape-candidate processing, deferred colour blending), the later two dispatched
// indirectly with thread-group counts the GPU computes itself (program 7 writes them into the control
// buffer). The device part holds the programs, root signature, command signature and the control
// buffer that all resource parts share; each resource part holds the five working resources of one
// target and its descriptors.
#pragma once

#include "platform/ddi/DdiHandles.h"
#include "resources/postprocess/DevicePartBase.h"
#include "resources/postprocess/PartChildren.h"
#include "resources/postprocess/PassPrograms.h"
#include "resources/postprocess/ResourcePartBase.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace VANTO {

class ResourceInPlaceObjectA;

class DeviceInPlaceObjectA : public postprocess::DevicePartBase {
public:
    // The control buffer: 64 bytes, the indirect arguments at 0 and the counters behind them.
    static constexpr std::uint32_t kControlBufferBytes = 64;
    static constexpr std::uint32_t kControlBufferElements = 16;

    // Builds the part in `memory`; null when it failed (it tore itself down and stays absent).
    static DeviceInPlaceObjectA* Create(const InPlaceInitBlock& init, void* memory);
    // Destroys every child, then the object.
    static void Destroy(DeviceInPlaceObjectA* part) noexcept;

    // Records one pass over one target on the list.
    void Run(ResourceInPlaceObjectA& target, platform::ddi::D3D12DDI_HCOMMANDLIST list);

    bool Initialised() const { return initialised_ != 0; }
    const postprocess::PipelineRecord& Pipeline(unsigned program) const { return pipelines_[program]; }
    void* RootSignature() const { return rootSignature_.handle; }
    void* CommandSignature() const { return commandSignature_.handle; }
    void* ControlBuffer() const { return controlBuffer_.resource; }
    void* ControlBufferHeap() const { return controlBuffer_.heap; }
    // The control buffer's writable view, copied into every resource part's heap.
    std::uint32_t ControlView() const { return controlView_; }

private:
    explicit DeviceInPlaceObjectA(const InPlaceInitBlock& init);
    ~DeviceInPlaceObjectA() = default;
    bool Construct();
    void Steps(postprocess::ChildBlock& block);
    void FillControlBuffer();
    void Teardown() noexcept;
    void MakeResident(ResourceInPlaceObjectA& target);

    std::array<postprocess::PipelineRecord, postprocess::kAntiAliasingPrograms> pipelines_{};
    postprocess::ChildRecord rootSignature_{this, nullptr};
    postprocess::ChildRecord commandSignature_{this, nullptr};
    postprocess::HeapResourceRecord controlBuffer_{};
    postprocess::DescriptorHeapRecord descriptors_{this, nullptr, 0};
    postprocess::PrivateBlock block_;
    std::uint8_t initialised_ = 0;
    std::recursive_mutex mutex_;
    std::uint8_t resident_ = 0;
    std::uint32_t controlView_ = 0;
    std::uint8_t spare_[48] = {};
};
static_assert(sizeof(DeviceInPlaceObjectA) == 968);

class ResourceInPlaceObjectA : public postprocess::ResourcePartBase {
public:
    // The output kinds, which choose the processing and apply programs.
    enum OutputKind : std::uint32_t { FloatStore = 0, Srgb = 1, FloatEncoded = 2, Packed = 3 };
    // The five working resources, in the order of their descriptors 1 to 5.
    enum Working : unsigned { Edges, Candidates, Locations, Items, Heads, kWorkingResources };

    // Builds the part in `memory`; null when the target is not eligible (it tore itself down).
    static ResourceInPlaceObjectA* Create(void* memory, platform::ddi::D3D12DDI_HRESOURCE resource,
                                          const platform::ddi::D3D12DDIARG_CREATERESOURCE& desc,
                                          DeviceInPlaceObjectA* devicePart);
    static void Destroy(ResourceInPlaceObjectA* part) noexcept;

    DeviceInPlaceObjectA& DevicePart() const { return static_cast<DeviceInPlaceObjectA&>(*devicePart_); }
    std::uint32_t Kind() const { return outputKind_; }
    void* WorkingResource(Working which) const { return working_[which].resource; }
    void* WorkingHeap(Working which) const { return working_[which].heap; }
    bool Resident() const { return resident_ != 0; }
    void SetResident() { resident_ = 1; }

private:
    ResourceInPlaceObjectA(platform::ddi::D3D12DDI_HRESOURCE resource,
                           const platform::ddi::D3D12DDIARG_CREATERESOURCE& desc, DeviceInPlaceObjectA* devicePart);
    ~ResourceInPlaceObjectA() = default;
    bool Construct();
    void Steps(postprocess::ChildBlock& block);
    void Teardown() noexcept;

    std::uint32_t outputKind_ = FloatStore;
    std::uint8_t resident_ = 0;
    std::array<postprocess::HeapResourceRecord, kWorkingResources> working_{};
    std::uint8_t spare_[84] = {};
};
static_assert(sizeof(ResourceInPlaceObjectA) == 200);

}  // namespace VANTO
