// Command lists executed on command queues of the same device through the queue table, with every
// kernel submission read back by the command-stream reader.
#pragma once

#include "CommandListTables.h"

#include "commands/CommandQueue.h"
#include "commands/PacketWriters.h"
#include "platform/ddi/CommandListShapes.h"

#include <algorithm>
#include <memory>

namespace test {

class SubmissionFixture : public CommandListTables {
protected:
    struct Queue {
        void* memory[3] = {};
        VANTO::CommandQueue* object = nullptr;
        platform::ddi::D3D12DDI_HCOMMANDQUEUE Handle() { return {memory}; }
    };

    void TearDown() override
    {
        for (auto& queue : queues) {
            VANTO::DestroyCommandQueueObject(queue->object);
        }
        queues.clear();
        CommandListTables::TearDown();
    }

    // Queues take their submission mode from the adapter when they are made.
    void UseHardwareQueues()
    {
        constexpr std::uint32_t offset = platform::ddi::AdapterRecordField::QueueWord;
        Adapter().Record().SetU32(offset, Adapter().Record().U32(offset) | (1u << 21));
    }

    Queue& MakeQueue()
    {
        auto& queue = *queues.emplace_back(std::make_unique<Queue>());
        queue.object = VANTO::CreateCommandQueueObject(Device(), 1, queue.memory, nullptr, 0);
        return queue;
    }

    // A closed direct list whose work in mode 0 is one register write of `tag`, which tells the lists
    // apart in a decoded submission.
    VANTO::CommandListRyl9& Recorded(std::uint32_t tag, std::uint32_t creationFlags = 0)
    {
        VANTO::CommandListRyl9& list = Create(kDirect, creationFlags);
        list.SwitchPipelineMode(VANTO::PipelineMode::ThreeD);
        VANTO::EmitRegisterWrite(list.CurrentCommandBuffer(), kTagRegister, tag);
        return list;
    }
    void Close(VANTO::CommandListRyl9& list) { Slot<platform::ddi::shape::CloseCommandList>(direct, 0)(list.Handle()); }
    VANTO::CommandListRyl9& Closed(std::uint32_t tag, std::uint32_t creationFlags = 0)
    {
        VANTO::CommandListRyl9& list = Recorded(tag, creationFlags);
        Close(list);
        return list;
    }

    void Execute(Queue& queue, std::vector<VANTO::CommandListRyl9*> lists)
    {
        std::vector<platform::ddi::D3D12DDI_HCOMMANDLIST> handles;
        for (VANTO::CommandListRyl9* list : lists) {
            handles.push_back(list->Handle());
        }
        Slot<platform::ddi::shape::ExecuteCommandLists>(queueTable, 0)(queue.Handle(), std::uint32_t(handles.size()),
                                                                       handles.data());
    }

    std::vector<platform::runtime::Submission> Submissions() { return kmd.Submissions(); }
    // The submissions made since the `from`-th.
    std::vector<platform::runtime::Submission> SubmissionsFrom(std::size_t from)
    {
        auto all = Submissions();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    // The positions of the kernel callbacks called since the `from`-th call, in order.
    std::vector<unsigned> KernelCallsFrom(std::size_t from)
    {
        const auto calls = kernel.Calls();
        std::vector<unsigned> positions;
        for (std::size_t i = from; i < calls.size(); ++i) {
            positions.push_back(calls[i].position);
        }
        return positions;
    }
    // What the submission ran, walked when it was made.
    static const DecodedStream& Decode(const platform::runtime::Submission& submission) { return submission.walk; }
    // The tags of the lists a submission ran, in the order the GPU ran them.
    static std::vector<std::uint32_t> Tags(const DecodedStream& stream)
    {
        std::vector<std::uint32_t> tags;
        for (const auto& [reg, value] : RegisterWrites(stream)) {
            if (reg == kTagRegister) {
                tags.push_back(value);
            }
        }
        return tags;
    }
    static std::uint32_t Word(const platform::runtime::Submission& submission, unsigned index)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, submission.privateData.data() + 4 * index, 4);
        return v;
    }
    // The device's error reports, in order.
    std::vector<VANTO::HRESULT> DeviceErrors()
    {
        std::vector<VANTO::HRESULT> errors;
        for (const auto& call : core.Calls(platform::ddi::CoreLayerCallback::pfnSetErrorCb)) {
            errors.push_back(VANTO::HRESULT(call.args.at(1)));
        }
        return errors;
    }

    static constexpr std::uint32_t kTagRegister = 0x2400;
    std::vector<std::unique_ptr<Queue>> queues;
};

}  // namespace test
