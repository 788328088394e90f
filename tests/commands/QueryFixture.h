// Query heaps for command lists reached through the tables, the slots that record queries, and the
// closed list's work as the command-stream reader decodes it. The compiler runs in process, so a test
// can turn its knobs.
#pragma once

#include "CommandListTables.h"
#include "StateFixture.h"

#include "commands/QueryHeap.h"
#include "entry/device/Device.h"
#include "platform/ddi/QueryHeapArgs.h"
#include "platform/runtime/ResourceDescriptions.h"

#include <array>
#include <list>
#include <memory>
#include <vector>

namespace test {

class QueryFixture : protected InProcessCompiler, public CommandListTables {
protected:
    using Words = std::vector<std::uint32_t>;

    struct HeapHandle {
        std::array<void*, 4> words{};
        std::unique_ptr<VANTO::QueryHeap> object;
        platform::ddi::D3D12DDI_HQUERYHEAP Handle() { return {words.data()}; }
        std::uint64_t Base() const { return object->Memory().chunk.gpuAddress; }
    };
    // Heap types: 0 occlusion, 1 timestamp, 2 pipeline statistics, 3 stream-output statistics.
    HeapHandle& Heap(std::uint32_t heapType, std::uint32_t count)
    {
        HeapHandle& h = heaps.emplace_back();
        const platform::ddi::D3D12DDIARG_CREATE_QUERY_HEAP args{heapType, count, 1};
        h.object = std::make_unique<VANTO::QueryHeap>(Device().Memory(), &Device().Callbacks(), &args, h.words.data());
        h.words[0] = h.object.get();
        return h;
    }

    void Begin(HeapHandle& heap, std::uint32_t type, std::uint32_t index)
    {
        Slot<platform::ddi::shape::Query>(direct, 20)(Handle(0), heap.Handle(), type, index);
    }
    void End(HeapHandle& heap, std::uint32_t type, std::uint32_t index)
    {
        Slot<platform::ddi::shape::Query>(direct, 21)(Handle(0), heap.Handle(), type, index);
    }

    // The closed list's packets, without its set-up and closing work: from the first packet after the
    // state-base-address packet up to the batch end.
    std::vector<const DecodedPacket*> Work(VANTO::CommandListRyl9& list)
    {
        list.Close();
        stream = Decode(list);
        std::vector<const DecodedPacket*> work;
        bool started = false;
        for (const DecodedPacket& p : stream.packets) {
            if (p.Name() == "StateBaseAddress") {
                started = true;
            } else if (started && p.Name() != "BatchEnd" && p.Name() != "BatchStart") {
                work.push_back(&p);
            }
        }
        return work;
    }
    static std::uint64_t Address(const DecodedPacket& p, unsigned low)
    {
        return (std::uint64_t{p.dwords[low + 1] & 0xFFFF} << 32) | p.dwords[low];
    }

    void TearDown() override
    {
        heaps.clear();
        CommandListTables::TearDown();
    }

    std::list<HeapHandle> heaps;
    DecodedStream stream;
};

}  // namespace test
