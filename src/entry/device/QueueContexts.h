// What a new command queue makes with the runtime before its set-up batches run: its engine contexts
// (with or without hardware queues), its monitored fences, and its process-wide serial.
#pragma once

#include "commands/CommandQueue.h"

#include <cstdint>

namespace VANTO {

class Device;

// The next value of the process-wide queue counter (the first queue of the process gets 1).
std::uint64_t NextQueueSerial() noexcept;

// A monitored fence (type 5, flags 0x80, initial value 0) through pfnCreateSynchronizationObject2Cb;
// a failure raises its HRESULT.
QueueFence CreateQueueMonitoredFence(const CallbackReference& kernel);

// The queue's engine contexts, one per context each record counts, with node ordinals 0, 5 and 2 in
// record order and the engine's private data. Without a runtime queue handle they are made through the
// kernel callbacks (positions 44 and 57, with the runtime device handle), with one through core-layer
// slots 4 and 16 with that handle. A failure raises its HRESULT; contexts made before it stay in their
// records.
void CreateQueueContextsWithHwQueues(Device& device, CommandQueue& queue, void* runtimeQueue);
void CreateQueueContexts(Device& device, CommandQueue& queue, void* runtimeQueue);

}  // namespace VANTO
