// The command queue, as far as the entry layer and the device read it: its device, through whose error
// callback every queue failure is reported, and its current internal batch, into which the
// translation-table callbacks record page-table work. Submission state comes with the queue code.
#pragma once

#include "commands/CommandBuffer.h"

namespace VANTO {

class Device;

class alignas(16) CommandQueue {
public:
    explicit CommandQueue(Device& device) : device_(&device) {}

    Device& GetDevice() const { return *device_; }

    // The internal batch made current by the queue's acquisition of one; null while there is none.
    BatchBuffer* InternalBatch() const { return internalBatch_; }
    void SetInternalBatch(BatchBuffer* batch) { internalBatch_ = batch; }

private:
    Device* device_;
    BatchBuffer* internalBatch_ = nullptr;
};

}  // namespace VANTO
