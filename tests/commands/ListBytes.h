// Every byte a command list has written so far, buffer by buffer: its command buffers, its surface
// states (binding tables below the split, surface states above it) and its state buffers, with each
// chunk's write offsets. Two takes compare equal when the list recorded nothing in between.
#pragma once

#include "commands/CommandList.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

inline std::vector<std::uint8_t> ListBytes(VANTO::CommandListRyl9& list)
{
    std::vector<std::uint8_t> bytes;
    const auto put = [&bytes](const void* from, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(from);
        bytes.insert(bytes.end(), p, p + n);
    };
    const auto chain = [&](const VANTO::ChunkChain& buffer, bool split) {
        buffer.ForEachNode([&](const VANTO::CommandBufferNode& node) {
            const std::uint32_t offset = buffer.WriteOffset(node);
            put(&offset, sizeof offset);
            if (node.HasMemory()) {
                put(node.Cpu(), offset);
            }
            if (split) {
                put(&node.upperWriteOffset, sizeof node.upperWriteOffset);
                if (node.HasMemory()) {
                    put(node.Cpu() + node.lowerSize, node.upperWriteOffset);
                }
            }
        });
    };
    for (unsigned mode = 0; mode < VANTO::CommandListRyl9::kModeBuffers; ++mode) {
        chain(list.ModeBuffer(mode), false);
    }
    chain(list.AuxiliaryCommandBuffer(), false);
    chain(list.SurfaceStates(), true);
    for (VANTO::StateBuffer* state : {&list.DynamicStateBuffer(), &list.GeneralStateBuffer(),
                                      &list.RootArgumentBuffer(), &list.BindingStateBuffer(),
                                      &list.IndirectStateBuffer(), &list.TimingBuffer()}) {
        chain(*state, false);
    }
    const std::size_t segments = list.ModeOrder().size();
    put(&segments, sizeof segments);
    return bytes;
}

}  // namespace test
