// The command queue, as far as the entry layer reads it: its device, through whose error callback
// every queue failure is reported. Submission state comes with the queue code.
#pragma once

namespace VANTO {

class Device;

class alignas(16) CommandQueue {
public:
    explicit CommandQueue(Device& device) : device_(&device) {}

    Device& GetDevice() const { return *device_; }

private:
    Device* device_;
};

}  // namespace VANTO
