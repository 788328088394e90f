// A device on the adapter of the compiler stand-in, its device-core table, and root-signature
// descriptions built in a test's own memory.
#pragma once

#include "CompilerFixture.h"

#include "entry/device/ChildObject.h"
#include "pipeline/RootSignature.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "platform/runtime/DdiTableSizes.h"
#include "resources/views/BorderColorCache.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace pipelinetest {

namespace pd = platform::ddi;
namespace sh = pd::shape;

// Handle memory as the runtime allocates it, filled with a pattern.
struct RootHandle {
    // The pattern is neither 0 nor a likely address, so a test can tell a word the driver set to 0
    // from one it never wrote.
    RootHandle() { words.fill(0xCDCDCDCD); }
    std::array<std::uint32_t, 4> words;
    pd::D3D12DDI_HROOTSIGNATURE Handle() { return {words.data()}; }
    // The first handle word holds the object's address in 32 bits. It is 0, and this gives null,
    // after a failed create or a destroy. Before any create it still holds the fill pattern, and
    // the result must not be used.
    VANTO::RootSignature* Object() const
    {
        return reinterpret_cast<VANTO::RootSignature*>(static_cast<std::uintptr_t>(words[0]));
    }
};

// The border value matters only when one of the three address modes is the border mode. Fields not
// set here stay zero.
inline pd::D3D12DDI_STATIC_SAMPLER_DESC Sampler(std::uint32_t filter, std::uint32_t u, std::uint32_t v,
                                                std::uint32_t w, std::uint32_t border = 0)
{
    pd::D3D12DDI_STATIC_SAMPLER_DESC s{};
    s.Filter = filter;
    s.AddressU = u;
    s.AddressV = v;
    s.AddressW = w;
    s.MaxAnisotropy = 1;
    s.ComparisonFunc = 1;
    s.BorderColor = border;
    s.MaxLOD = 14.0f;
    return s;
}

// The parameter only points at the ranges, so the caller's array must live until the create or
// hash that reads it has returned. A count with a null array is allowed here, for the tests of bad
// descriptions.
inline pd::D3D12DDI_ROOT_PARAMETER_1_1 Table(const pd::D3D12DDI_DESCRIPTOR_RANGE_1_1* ranges, std::uint32_t count,
                                             std::uint32_t visibility = 0)
{
    pd::D3D12DDI_ROOT_PARAMETER_1_1 p{};
    // The type says which of the overlapping members counts, so it has to match the one filled in
    // on the next line.
    p.ParameterType = pd::RootParameterType::DescriptorTable;
    p.DescriptorTable = {count, ranges};
    p.ShaderVisibility = visibility;
    return p;
}

inline pd::D3D12DDI_ROOT_PARAMETER_1_1 Constants(std::uint32_t reg, std::uint32_t space, std::uint32_t values,
                                                 std::uint32_t visibility = 0)
{
    pd::D3D12DDI_ROOT_PARAMETER_1_1 p{};
    p.ParameterType = pd::RootParameterType::Constants;
    p.Constants = {reg, space, values};
    p.ShaderVisibility = visibility;
    return p;
}

// For root constant-buffer, shader-resource and unordered-access views, which share one shape; the
// type is stored unchecked.
inline pd::D3D12DDI_ROOT_PARAMETER_1_1 View(std::uint32_t type, std::uint32_t reg, std::uint32_t space,
                                            std::uint32_t flags = 0, std::uint32_t visibility = 0)
{
    pd::D3D12DDI_ROOT_PARAMETER_1_1 p{};
    p.ParameterType = type;
    p.Descriptor = {reg, space, flags};
    p.ShaderVisibility = visibility;
    return p;
}

// Points into the caller's vectors without copying, so a vector with elements must outlive the
// description. Empty ones give count 0 with a null pointer, which is why the default argument and
// an empty list written in the call leave nothing dangling.
template <typename Parameter>
pd::D3D12DDI_ROOT_SIGNATURE_DESC<Parameter> Description(const std::vector<Parameter>& parameters,
                                                        const std::vector<pd::D3D12DDI_STATIC_SAMPLER_DESC>& samplers = {},
                                                        std::uint32_t flags = 0)
{
    return {static_cast<std::uint32_t>(parameters.size()), parameters.empty() ? nullptr : parameters.data(),
            static_cast<std::uint32_t>(samplers.size()), samplers.empty() ? nullptr : samplers.data(), flags};
}

class RootSignatureFixture : public CompilerFixture {
protected:
    static constexpr std::uint32_t kBuild = platform::runtime::RuntimeDevice::kNewestBuild >> 16;

    // A device of the interface and its device-core table.
    void MakeDevice(std::uint32_t interface = test::kNewestInterface)
    {
        device_ = CreateDevice(interface);
        // The table's length depends on the interface and build, so each fixture sizes it for the
        // device it has just made.
        ASSERT_EQ(runtime.FillTable(pd::TableType::DeviceCore, table_,
                                    platform::runtime::DdiTableSize(0, pd::MakeInterfaceVersion(interface, kBuild))),
                  VANTO::S_OK);
        // Forgets what device creation itself called, so that the error reports counted later come
        // from the test's own steps.
        host.coreLayer.ClearCalls();
    }
    void TearDown() override
    {
        // The device goes first, as it was made on the adapter that the base fixture takes down.
        device_.reset();
        CompilerFixture::TearDown();
    }

    VANTO::Device& TheDevice() { return DeviceOf(*device_); }
    pd::D3D12DDI_HDEVICE DeviceHandle() { return device_->Handle(); }

    VANTO::HRESULT Create(const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1& description, RootHandle& handle)
    {
        // These arguments live only for this call. The driver has to copy whatever it wants to
        // keep.
        const pd::D3D12DDIARG_CREATE_ROOT_SIGNATURE args{pd::kRootSignatureVersion1_1, &description};
        return Slot<sh::CreateRootSignature>(55)(DeviceHandle(), &args, handle.Handle());
    }
    // The 0xC0002 create takes the description itself.
    VANTO::HRESULT Create(const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_0& description, RootHandle& handle)
    {
        return Slot<sh::CreateRootSignature>(55)(DeviceHandle(), &description, handle.Handle());
    }
    void Destroy(RootHandle& handle) { Slot<sh::DestroyRootSignature>(56)(DeviceHandle(), handle.Handle()); }

    template <typename Shape>
    pd::Pfn<Shape> Slot(unsigned slot)
    {
        // The cast is unchecked, so the shape must be the one that belongs to the slot. A slot
        // past the end of the table throws instead of reading beyond it.
        return reinterpret_cast<pd::Pfn<Shape>>(table_.at(slot));
    }

    std::size_t ErrorReports() { return host.coreLayer.CallCount(pd::CoreLayerCallback::pfnSetErrorCb); }
    // Needs at least one report, as the last element of an empty list is read otherwise; check
    // ErrorReports first when in doubt. The error code is the callback's second argument, after
    // the handle.
    VANTO::HRESULT LastError()
    {
        return VANTO::HRESULT(host.coreLayer.Calls(pd::CoreLayerCallback::pfnSetErrorCb).back().args.at(1));
    }

    // The bytes at a sampler-state heap address (its low 32 bits), read through the chunk that holds it.
    std::vector<std::uint8_t> HeapBytes(std::uint32_t address, std::uint32_t bytes)
    {
        // Stays empty when no chunk holds the whole range, so callers check the size before they
        // read the bytes.
        std::vector<std::uint8_t> out;
        TheDevice().SamplerStates().Buffer().ForEachNode([&](const VANTO::CommandBufferNode& node) {
            const auto base = static_cast<std::uint32_t>(node.GpuAddress());
            // The whole range must lie in one chunk. With a base of 0x1000 and a size of 0x100, 32
            // bytes at 0x10E0 end at 0x1100 and fit, while 32 bytes at 0x10F0 do not.
            if (node.HasMemory() && address >= base && address + bytes <= base + node.Size()) {
                const auto* at = reinterpret_cast<const std::uint8_t*>(node.Cpu()) + (address - base);
                out.assign(at, at + bytes);
            }
        });
        return out;
    }

    // Declared before the table but emptied explicitly in TearDown; the table's entries are of use
    // only while this device stands.
    std::unique_ptr<platform::runtime::RuntimeDevice> device_;
    std::vector<pd::DdiFunction> table_;
};

}  // namespace pipelinetest
