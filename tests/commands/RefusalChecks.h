// What a refused command-list call leaves behind: its code in the list's error callback and the list's
// command stream byte for byte as it was; and that the list goes on: a valid call records, the list
// closes, runs on a queue and the kernel driver walks it to its batch end. A mixin over any fixture
// reached through the runtime's tables.
#pragma once

#include "CommandListTables.h"

#include "commands/CommandList.h"
#include "commands/CommandQueue.h"
#include "platform/ddi/CommandListShapes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The list's command stream: every byte the list has written so far, buffer by buffer (its command
// buffers, its surface states with binding tables below the split and surface states above it, its
// state buffers), with each chunk's write offsets, its pipeline mode and the number of its segments.
// Two takes compare equal when the list recorded nothing in between.
inline std::vector<std::uint8_t> CommandStream(VANTO::CommandListRyl9& list)
{
    std::vector<std::uint8_t> bytes;
    const auto add = [&bytes](const void* data, std::size_t size) {
        const auto* b = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), b, b + size);
    };
    const auto addChain = [&](const VANTO::ChunkChain& buffer, bool split) {
        buffer.ForEachNode([&](const VANTO::CommandBufferNode& node) {
            const std::uint32_t used = buffer.WriteOffset(node);
            add(&used, sizeof used);
            if (node.HasMemory()) {
                add(node.Cpu(), used);
            }
            if (split) {
                add(&node.upperWriteOffset, sizeof node.upperWriteOffset);
                if (node.HasMemory()) {
                    add(node.Cpu() + node.lowerSize, node.upperWriteOffset);
                }
            }
        });
    };
    for (unsigned mode = 0; mode < VANTO::CommandListRyl9::kModeBuffers; ++mode) {
        addChain(list.ModeBuffer(mode), false);
    }
    addChain(list.AuxiliaryCommandBuffer(), false);
    addChain(list.SurfaceStates(), true);
    for (VANTO::StateBuffer* state : {&list.DynamicStateBuffer(), &list.GeneralStateBuffer(),
                                      &list.RootArgumentBuffer(), &list.BindingStateBuffer(),
                                      &list.IndirectStateBuffer(), &list.TimingBuffer()}) {
        addChain(*state, false);
    }
    const auto mode = static_cast<std::uint32_t>(list.CurrentMode());
    const auto segments = static_cast<std::uint32_t>(list.ModeOrder().size());
    add(&mode, sizeof mode);
    add(&segments, sizeof segments);
    return bytes;
}

template <typename Fixture>
class RefusalChecks : public Fixture {
protected:
    // The call is refused with hr: reported once through the list's error callback, nothing recorded.
    template <typename Call>
    void ExpectRefused(VANTO::CommandListRyl9& list, VANTO::HRESULT hr, const std::string& what, Call&& call)
    {
        const std::vector<std::uint8_t> before = CommandStream(list);
        const std::size_t reported = this->ListReports().size();
        call();
        const auto reports = this->ListReports();
        ASSERT_EQ(reports.size(), reported + 1) << what << ": reported once";
        EXPECT_EQ(reports.back().second, hr) << what;
        EXPECT_EQ(CommandStream(list), before) << what << ": the command stream changed";
    }

    // After the refusals a valid call records without a report, and the list closes, runs on a queue of
    // its own and decodes to its batch end (the kernel driver refuses a batch it cannot walk).
    template <typename Call>
    void ExpectListGoesOn(VANTO::CommandListRyl9& list, Call&& valid)
    {
        const std::vector<std::uint8_t> before = CommandStream(list);
        const std::size_t reported = this->ListReports().size();
        valid();
        EXPECT_NE(CommandStream(list), before) << "the valid call recorded nothing";
        this->template Slot<platform::ddi::shape::CloseCommandList>(this->direct, 0)(list.Handle());
        EXPECT_EQ(this->ListReports().size(), reported) << "the valid call or the close was reported";

        void* memory[3] = {};
        VANTO::CommandQueue* queue = VANTO::CreateCommandQueueObject(this->Device(), 1, memory, nullptr, 0);
        ASSERT_NE(queue, nullptr);
        const std::size_t submitted = this->kmd.Submissions().size();
        const platform::ddi::D3D12DDI_HCOMMANDLIST handle = list.Handle();
        this->template Slot<platform::ddi::shape::ExecuteCommandLists>(this->queueTable, 0)(
            platform::ddi::D3D12DDI_HCOMMANDQUEUE{memory}, 1u, &handle);
        const auto submissions = this->kmd.Submissions();
        VANTO::DestroyCommandQueueObject(queue);
        EXPECT_TRUE(this->kmd.SubmissionErrors().empty());
        ASSERT_GT(submissions.size(), submitted) << "nothing submitted";
        const auto& walked = submissions.back().walk.packets;
        ASSERT_FALSE(walked.empty());
        EXPECT_EQ(walked.back().Name(), "BatchEnd");
    }
};

}  // namespace test
