// The host of the targets that go through the DDIs: an adapter opened in process through the driver's
// own OpenAdapter_Ryl9 under the runtime stand-in (with the sibling stand-ins as libraries), asked for
// metacommand support, and one device on it with its device-core table. A device of the newest
// interface also has its command-list table, a direct command list (with its queue, allocator and
// recorder) to record into, a root signature and two shaders; one of the oldest (0xC0002), whose creates
// take the older descriptions, has only its table. Made once per process, of one interface; the inputs
// run on it one after the other.
#pragma once

#include "platform/ddi/DeviceShapes.h"
#include "platform/runtime/RuntimeDevice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace fuzz {

namespace ddi = platform::ddi;

// One object's handle memory as the runtime allocates it: the driver's words and room for the video
// DLL's part, filled with a pattern.
struct HandleMemory {
    HandleMemory() { Clear(); }
    void Clear() { words.fill(0xCDCDCDCD); }
    template <typename H>
    H As()
    {
        return H{words.data()};
    }
    // The driver put its object there.
    bool Made() const { return words[0] != 0 && words[0] != 0xCDCDCDCD; }
    std::array<std::uint32_t, 16> words;
};

class FuzzDevice {
public:
    static constexpr std::uint32_t kNewest = 0xC0050;
    static constexpr std::uint32_t kOldest = 0xC0002;

    // The process's device, made on the first call; every call must ask for the same interface.
    static FuzzDevice& Get(std::uint32_t interface = kNewest);

    explicit FuzzDevice(std::uint32_t interface);
    ~FuzzDevice();
    FuzzDevice(const FuzzDevice&) = delete;
    FuzzDevice& operator=(const FuzzDevice&) = delete;

    template <typename Shape, typename... A>
    auto Call(unsigned slot, A... args)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(deviceCore_.at(slot))(device_->Handle(), args...);
    }
    template <typename Shape, typename... A>
    auto CallList(unsigned slot, A... args)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(commandList_.at(slot))(list_.As<ddi::D3D12DDI_HCOMMANDLIST>(),
                                                                         args...);
    }
    ddi::HRESULT Caps(std::uint32_t type, void* info, void* data, std::uint32_t size);

    // Reset before recording, closed after: the list stays small however many inputs record into it.
    void ResetList();
    void CloseList();

    // A root signature of one descriptor table, and a vertex and a compute shader made with it.
    ddi::D3D12DDI_HROOTSIGNATURE Root() { return root_.As<ddi::D3D12DDI_HROOTSIGNATURE>(); }
    ddi::D3D12DDI_HSHADER VertexShader() { return vertex_.As<ddi::D3D12DDI_HSHADER>(); }
    ddi::D3D12DDI_HSHADER ComputeShader() { return compute_.As<ddi::D3D12DDI_HSHADER>(); }

private:
    void MakeListAndShaders();
    void ForgetCalls();

    std::uint32_t interface_;
    platform::runtime::RuntimeHost host_;
    std::unique_ptr<platform::runtime::RuntimeDevice> device_;
    std::vector<ddi::DdiFunction> deviceCore_;
    std::vector<ddi::DdiFunction> commandList_;
    HandleMemory queue_, allocator_, recorder_, list_;
    HandleMemory root_, vertex_, compute_;
    std::vector<std::uint32_t> tokens_;
    int runtimeQueue_ = 0;
    int runtimeList_ = 0;
};

}  // namespace fuzz
