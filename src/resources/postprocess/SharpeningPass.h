// The sharpening pass: a contrast-adaptive five-tap sharpening filter that writes the target into an
// intermediate texture of the same size, then copies the result back. It runs after the
// anti-aliasing pass when both do. The device part holds the four programs, the root signature and
// the strength; each resource part holds a target's intermediate texture and descriptors.
#pragma once

#include "platform/ddi/DdiHandles.h"
#include "resources/postprocess/DevicePartBase.h"
#include "resources/postprocess/PartChildren.h"
#include "resources/postprocess/PassPrograms.h"
#include "resources/postprocess/ResourcePartBase.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace VANTO {

class ResourceInPlaceObjectB;

class DeviceInPlaceObjectB : public postprocess::DevicePartBase {
public:
    // Builds the part in `memory` with the strength in percent; null when it failed (it tore itself
    // down and stays absent).
    static DeviceInPlaceObjectB* Create(const InPlaceInitBlock& init, void* memory, std::uint32_t strengthPercent);
    static void Destroy(DeviceInPlaceObjectB* part) noexcept;

    // 0 to 100 percent is a fraction; anything larger is 1.
    static float StrengthOf(std::uint32_t percent);

    void Run(ResourceInPlaceObjectB& target, platform::ddi::D3D12DDI_HCOMMANDLIST list);

    bool Initialised() const { return initialised_ != 0; }
    float Strength() const { return strength_; }
    const postprocess::PipelineRecord& Pipeline(unsigned program) const { return pipelines_[program]; }
    void* RootSignature() const { return rootSignature_.handle; }

private:
    DeviceInPlaceObjectB(const InPlaceInitBlock& init, std::uint32_t strengthPercent);
    ~DeviceInPlaceObjectB() = default;
    void Steps(postprocess::ChildBlock& block);
    void Teardown() noexcept;

    std::array<postprocess::PipelineRecord, postprocess::kSharpeningPrograms> pipelines_{};
    float strength_;
    postprocess::ChildRecord rootSignature_{this, nullptr};
    postprocess::PrivateBlock block_;
    std::uint8_t initialised_ = 0;
    std::uint8_t spare_[12] = {};
};
static_assert(sizeof(DeviceInPlaceObjectB) == 828);

class ResourceInPlaceObjectB : public postprocess::ResourcePartBase {
public:
    // Builds the part in `memory`; null when the target is not eligible (it tore itself down).
    static ResourceInPlaceObjectB* Create(void* memory, platform::ddi::D3D12DDI_HRESOURCE resource,
                                          const platform::ddi::D3D12DDIARG_CREATERESOURCE& desc,
                                          DeviceInPlaceObjectB* devicePart);
    static void Destroy(ResourceInPlaceObjectB* part) noexcept;

    DeviceInPlaceObjectB& DevicePart() const { return static_cast<DeviceInPlaceObjectB&>(*devicePart_); }
    bool Srgb() const { return srgb_ != 0; }
    void* Intermediate() const { return intermediate_.resource; }
    void* IntermediateHeap() const { return intermediate_.heap; }
    // Read and set without a lock: lists closing at once may both make the objects resident.
    bool Resident() const { return resident_.load(std::memory_order_relaxed) != 0; }
    void SetResident() { resident_.store(1, std::memory_order_relaxed); }

private:
    ResourceInPlaceObjectB(platform::ddi::D3D12DDI_HRESOURCE resource,
                           const platform::ddi::D3D12DDIARG_CREATERESOURCE& desc, DeviceInPlaceObjectB* devicePart);
    ~ResourceInPlaceObjectB() = default;
    bool Construct();
    void Steps(postprocess::ChildBlock& block);
    void Teardown() noexcept;

    std::uint32_t srgb_ = 0;
    std::atomic<std::uint8_t> resident_{0};
    postprocess::HeapResourceRecord intermediate_{};
    std::uint8_t spare_[44] = {};
};
static_assert(sizeof(ResourceInPlaceObjectB) == 128);

}  // namespace VANTO
