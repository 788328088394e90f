// Metacommand kernels recorded into command lists of a device whose adapter was asked for metacommand
// support (so its lists carry the metacommand segment), directly or through the command-list table,
// with kernel records built by the test as creation would prepare them. Closed lists are decoded by the
// command-stream reader; a walker's payload is read back from the list's dynamic-state chunk that holds
// its address.
#pragma once

#include "commands/SubmissionFixture.h"
#include "pipeline/CompilerFixture.h"

#include "metacommands/MetaCommandRecording.h"
#include "metacommands/MlKernelDispatch.h"

#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace mctest {

using Words = std::vector<std::uint32_t>;
using platform::runtime::DecodedPacket;
using platform::runtime::DecodedStream;

// How a test kernel's front-end state and payload look.
struct KernelShape {
    std::uint32_t scratchBase = 0x40;   // DW1 bits 31:10
    std::uint32_t scratchSize = 1;      // DW1 bits 3:0
    std::uint32_t threads = 56;         // DW3 bits 31:16
    std::uint32_t urbEntries = 8;       // DW3 bits 15:8
    std::uint32_t urbSize = 4;          // DW5 bits 31:16
    std::uint32_t payloadBytes = 96;    // the indirect-data length
    std::uint32_t crossRegisters = 2;   // 64 bytes of arguments, the per-thread data behind them
};

// Argument k at payload byte 4 k; 16 arguments.
inline std::uint32_t* ArgumentOffsets()
{
    static std::array<std::uint32_t, 16> offsets = [] {
        std::array<std::uint32_t, 16> o{};
        for (std::uint32_t k = 0; k < o.size(); ++k) {
            o[k] = 4 * k;
        }
        return o;
    }();
    return offsets.data();
}

inline const std::uint8_t* PerThreadPattern()
{
    static std::array<std::uint8_t, 256> bytes = [] {
        std::array<std::uint8_t, 256> b{};
        for (unsigned i = 0; i < b.size(); ++i) {
            b[i] = static_cast<std::uint8_t>(0xC0 + i);
        }
        return b;
    }();
    return bytes.data();
}

// Kernel id is the descriptor's start address in 64-byte units (0x100 + id).
inline void PrepareTestKernel(VANTO::MlKernelRecord& r, std::uint32_t id, const KernelShape& s = {},
                              VANTO::MlThreadGroups groups = {3, 2, 1})
{
    VANTO::KernelDispatchTemplate& t = r.dispatchTemplate;
    t.vfeState = {0x70000007, s.scratchBase << 10 | s.scratchSize, 0, s.threads << 16 | s.urbEntries << 8, 0,
                  s.urbSize << 16, 0, 0, 0};
    t.walker = {0x7105000D, 0x15 << 8, 0, 0x2A, 0, 0, 0, 9, 0, 0, 9, 0, 9, 0, 0};
    t.interfaceDescriptor = {(0x100 + id) << 6 | 0x5, 0, 0, 0, 0, 0, 0, s.crossRegisters};
    t.crossThreadRegisters = s.crossRegisters;
    t.surfaceShift = 6;
    t.payloadClearSize = s.payloadBytes;
    r.compiledKernel.info.constantDataSize = s.payloadBytes;
    r.compiledKernel.info.thirdBuffer = const_cast<std::uint8_t*>(PerThreadPattern());
    r.argumentLayout.offsets = ArgumentOffsets();
    r.argumentLayout.offsetBytes = 16 * 4;
    r.argumentLayout.payloadSize = s.payloadBytes;
    r.kernelId = 0x5000 + id;
    r.threadGroupsX = groups.x;
    r.threadGroupsY = groups.y;
    r.threadGroupsZ = groups.z;
}

// The descriptor start address (in 64-byte units) of a test kernel's id.
inline std::uint32_t KernelStart(std::uint32_t id) { return 0x100 + id; }

// The compiler stand-ins are registered before the adapter opens, for metacommands the driver creates.
class RecordingFixture : protected pipelinetest::InProcessCompilers, public test::SubmissionFixture {
protected:
    RecordingFixture() { Adapter().SetMetaCommandCapsQueried(); }

    void TearDown() override
    {
        objects.clear();
        SubmissionFixture::TearDown();
    }

    // A list already in the metacommand mode.
    VANTO::CommandListRyl9& MetaList()
    {
        VANTO::CommandListRyl9& list = Create();
        list.SwitchPipelineMode(VANTO::PipelineMode::MetaCommand);
        return list;
    }

    template <typename T>
    T& Object(std::uint32_t kind)
    {
        auto object = std::make_unique<T>(kind, Device());
        T& ref = *object;
        objects.push_back(std::shared_ptr<VANTO::MetaCommand>(std::move(object)));
        return ref;
    }

    DecodedStream Closed(VANTO::CommandListRyl9& list)
    {
        list.Close();
        return CommandListFixture::Decode(list);
    }

    static std::vector<const DecodedPacket*> Walkers(const DecodedStream& s) { return All(s, "ComputeWalker"); }

    // The payload of a walker: DW3 bits 31:6 name it.
    static Words Payload(VANTO::CommandListRyl9& list, const DecodedPacket& walker, std::uint32_t bytes)
    {
        const std::uint32_t low = walker.dwords[3] & ~0x3Fu;
        Words words(bytes / 4);
        bool found = false;
        list.DynamicStateBuffer().ForEachNode([&](const VANTO::CommandBufferNode& node) {
            const auto start = static_cast<std::uint32_t>(node.GpuAddress());
            if (node.HasMemory() && low >= start && std::uint64_t{low} + bytes <= std::uint64_t{start} + node.Size()) {
                std::memcpy(words.data(), node.Cpu() + (low - start), bytes);
                found = true;
            }
        });
        EXPECT_TRUE(found) << "no dynamic-state chunk holds 0x" << std::hex << low;
        return words;
    }

    // The descriptor entry a walker's DW1 index names in the array a load's DW3 names.
    static Words Descriptor(VANTO::CommandListRyl9& list, const DecodedPacket& load, std::uint32_t index)
    {
        const std::uint32_t low = load.dwords[3] + 32 * index;
        Words words(8);
        list.IndirectStateBuffer().ForEachNode([&](const VANTO::CommandBufferNode& node) {
            const auto start = static_cast<std::uint32_t>(node.GpuAddress());
            if (node.HasMemory() && low >= start && std::uint64_t{low} + 32 <= std::uint64_t{start} + node.Size()) {
                std::memcpy(words.data(), node.Cpu() + (low - start), 32);
            }
        });
        return words;
    }

    // Packet names from the first front-end state on (what the recording wrote after the mode switch).
    static std::vector<std::string_view> From(const DecodedStream& s, std::string_view first)
    {
        std::vector<std::string_view> names;
        bool on = false;
        for (const DecodedPacket& p : s.packets) {
            on = on || p.Name() == first;
            if (on && p.Name() != "BatchStart" && p.Name() != "BatchEnd") {
                names.push_back(p.Name());
            }
        }
        return names;
    }

    // One dispatch as the reader sees it: the kernel (by its descriptor's start address), the
    // walker, and its payload.
    struct Dispatched {
        std::uint32_t kernel;
        DecodedPacket walker;   // a copy: the stream may be gone
        Words payload;
    };
    static std::vector<Dispatched> Dispatches(VANTO::CommandListRyl9& list, const DecodedStream& s,
                                              std::uint32_t payloadBytes = 96)
    {
        std::vector<Dispatched> out;
        const DecodedPacket* load = nullptr;
        for (const DecodedPacket& p : s.packets) {
            if (p.Name() == "InterfaceDescriptorLoad") {
                load = &p;
            } else if (p.Name() == "ComputeWalker" && load != nullptr) {
                const std::uint32_t start = Descriptor(list, *load, p.dwords[1] & 0x3F)[0] >> 6;
                out.push_back({start - 0x100, p, Payload(list, p, payloadBytes)});
            }
        }
        return out;
    }
    static std::vector<std::uint32_t> Kernels(const std::vector<Dispatched>& d)
    {
        std::vector<std::uint32_t> ids;
        for (const Dispatched& x : d) {
            ids.push_back(x.kernel);
        }
        return ids;
    }

    std::vector<std::shared_ptr<VANTO::MetaCommand>> objects;
};

// Parameter i of a test's array is 0x1000 x (i + 1); a payload word names it back.
inline std::uint64_t ParamValue(unsigned i) { return 0x1000ull * (i + 1); }
inline std::uint32_t Bound(unsigned i) { return static_cast<std::uint32_t>(ParamValue(i)) << 6; }
inline std::array<std::uint64_t, 13> Params()
{
    std::array<std::uint64_t, 13> p{};
    for (unsigned i = 0; i < p.size(); ++i) {
        p[i] = ParamValue(i);
    }
    return p;
}

}  // namespace mctest
