// Command buffers over GPU chunks of the fake kernel driver, whose recorded work the command-stream
// reader decodes. The layout client rounds every chunk up to whole pages, so a chunk may be larger than
// the buffer asked for: RequestedSizes tells what was asked.
#pragma once

#include <gtest/gtest.h>

#include "resources/MemoryFixture.h"

#include "commands/Commands.h"
#include "platform/runtime/CommandStreamReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace test {

class CommandFixture : public MemoryFixture {
protected:
    // Sizes of the chunks the layout client was asked for, in order.
    std::vector<std::uint64_t> RequestedSizes()
    {
        std::vector<std::uint64_t> sizes;
        for (const VANTO::LayoutRequest& request : layouts.Requests()) {
            sizes.push_back(request.width);
        }
        return sizes;
    }

    // Ends the buffer's batch and decodes it from its first chunk with memory.
    platform::runtime::DecodedStream Decode(VANTO::CommandBuffer& buffer)
    {
        buffer.EmitBatchBufferEnd(*buffer.Current());
        VANTO::CommandBufferNode* first = buffer.First();
        while (first != nullptr && !first->HasMemory()) {
            first = buffer.Next(first);
        }
        return platform::runtime::CommandStreamReader(kmd).Read(first->GpuAddress());
    }

    static std::vector<std::uint32_t> Dwords(const VANTO::ReservedSpace& space, unsigned count)
    {
        std::vector<std::uint32_t> dw(count);
        std::memcpy(dw.data(), space.cpuAddress, 4 * count);
        return dw;
    }

    VANTO::ChunkPool pool{&device, VANTO::PoolWindow::StateRange, true, nullptr, 1, 0};
    VANTO::ChunkSource source{pool, VANTO::ChunkFlavour::InternalBuffer};
};

}  // namespace test
