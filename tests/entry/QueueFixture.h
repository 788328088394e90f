// Command queues built on a device created through the adapter, with the kernel driver's submissions
// decoded by the command-stream reader.
#pragma once

#include "device/DeviceFixture.h"

#include "commands/CommandQueue.h"
#include "platform/runtime/CommandStreamReader.h"

#include <memory>
#include <string_view>
#include <vector>

namespace test {

class QueueFixture : public DeviceFixture {
protected:
    struct Queue {
        void* memory[3] = {};
        VANTO::CommandQueue* object = nullptr;
    };

    // A queue on the device (created first when there is none).
    VANTO::CommandQueue& MakeQueue(std::uint32_t flags = 1, void* runtimeQueue = nullptr, std::uint32_t third = 0)
    {
        if (device_ == nullptr) {
            device_ = CreateDevice();
        }
        auto queue = std::make_unique<Queue>();
        queue->object = VANTO::CreateCommandQueueObject(Device(), flags, queue->memory, runtimeQueue, third);
        queues_.push_back(std::move(queue));
        return *queues_.back()->object;
    }

    VANTO::Device& Device() { return DeviceOf(*device_); }

    void DestroyQueues()
    {
        for (auto& queue : queues_) {
            VANTO::DestroyCommandQueueObject(queue->object);
        }
        queues_.clear();
    }

    void TearDown() override
    {
        DestroyQueues();
        device_.reset();
        const platform::runtime::LiveCounts live = host.kmd.Live();
        EXPECT_EQ(live.contexts, 0u) << "contexts left behind";
        EXPECT_EQ(live.syncObjects, 0u) << "synchronisation objects left behind";
        EXPECT_EQ(live.allocations, 0u) << "allocations left behind";
    }

    std::vector<platform::runtime::Submission> Submissions() { return host.kmd.Submissions(); }

    platform::runtime::DecodedStream Decode(const platform::runtime::Submission& submission)
    {
        return platform::runtime::CommandStreamReader(host.kmd).Read(submission.gpuAddress);
    }

    static std::uint32_t Word(const std::vector<std::uint8_t>& bytes, unsigned index)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + 4 * index, 4);
        return v;
    }

    std::unique_ptr<rt::RuntimeDevice> device_;
    std::vector<std::unique_ptr<Queue>> queues_;
};

}  // namespace test
