// The bridge to the maker's instrumentation tool, a member of the adapter. It opens the tool only when
// the tool is already loaded in the process; until that code exists the bridge stays inactive.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace VANTO {

class Adapter;
class Device;

class InstrumentationBridge {
public:
    using DeviceHook = void (*)(Device& device);

    explicit InstrumentationBridge(const Adapter&) {}

    bool Enabled() const { return enabled_; }

private:
    bool enabled_ = false;
    DeviceHook createDeviceHook_ = nullptr;
    DeviceHook destroyDeviceHook_ = nullptr;
    std::vector<std::uint32_t> syncObjects_;
    std::mutex mutex_;
};

}  // namespace VANTO
