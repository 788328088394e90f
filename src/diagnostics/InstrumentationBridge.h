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
    DeviceHook CreateDeviceHook() const { return createDeviceHook_; }
    DeviceHook DestroyDeviceHook() const { return destroyDeviceHook_; }

    // The tool's synchronisation objects, which device teardown destroys; guarded by Mutex().
    std::vector<std::uint32_t>& SyncObjects() { return syncObjects_; }
    std::mutex& Mutex() { return mutex_; }

    // What opening the tool sets.
    void Enable(DeviceHook createDevice, DeviceHook destroyDevice)
    {
        enabled_ = true;
        createDeviceHook_ = createDevice;
        destroyDeviceHook_ = destroyDevice;
    }

private:
    bool enabled_ = false;
    DeviceHook createDeviceHook_ = nullptr;
    DeviceHook destroyDeviceHook_ = nullptr;
    std::vector<std::uint32_t> syncObjects_;
    std::mutex mutex_;
};

}  // namespace VANTO
