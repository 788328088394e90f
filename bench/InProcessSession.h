// A device on the in-process driver under the runtime stand-in, an empty root signature and a token
// stream for shaders made on it: the setup of the pipeline benchmarks. Derived sessions release what
// they made on the device before this part closes the adapter.
#pragma once

#include "BenchRoot.h"

#include "entry/OpenAdapter.h"
#include "entry/device/Device.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderObject.h"
#include "platform/ddi/AdapterInfo.h"
#include "platform/runtime/RuntimeDevice.h"

#include <array>
#include <memory>
#include <stdexcept>

namespace benchsession {

class InProcessSession {
public:
    InProcessSession()
    {
        namespace pd = platform::ddi;
        host.adapter.Record().SetBit32(pd::AdapterRecordField::SiblingFolderWord, 10, false);
        if (host.adapter.Open() != 0) {
            throw std::runtime_error("the adapter does not open");
        }
        runtimeDevice = std::make_unique<platform::runtime::RuntimeDevice>(host, 0xC0050);
        if (runtimeDevice->Create() != 0) {
            throw std::runtime_error("no device");
        }
        device = reinterpret_cast<VANTO::DeviceHandleRecord*>(runtimeDevice->Memory().data())->device;
        root = std::make_unique<VANTO::RootSignature>(*device, pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1{}, rootMemory.data());
        rootMemory[0] = root.get();
        tokens[1] = static_cast<std::uint32_t>(tokens.size());
        for (std::uint32_t i = 2; i < tokens.size(); ++i) {
            tokens[i] = 0x9E3779B9u * i;
        }
        fields.description.Shader.hRootSignature = {rootMemory.data()};
        fields.description.Shader.pTokens = tokens.data();
    }
    ~InProcessSession()
    {
        root.reset();
        runtimeDevice.reset();
        host.adapter.Close();
    }
    InProcessSession(const InProcessSession&) = delete;
    InProcessSession& operator=(const InProcessSession&) = delete;

    platform::runtime::RuntimeHost host{&OpenAdapter_Ryl9};
    std::unique_ptr<platform::runtime::RuntimeDevice> runtimeDevice;
    VANTO::Device* device = nullptr;
    std::array<void*, 4> rootMemory{};
    std::unique_ptr<VANTO::RootSignature> root;
    std::array<std::uint32_t, 64> tokens{0x00010050};
    VANTO::ShaderCreateFields fields;   // a shader of the token stream on the root signature
};

}  // namespace benchsession
