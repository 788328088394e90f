// Lists reached through the runtime's tables, on an adapter whose compiler is the stand-in registered in
// process (entry 43 tells what it converted with what), with root signatures, descriptor heaps and
// views of the test's own, and the records the pointer packets name read back from GPU memory.
#pragma once

#include "CommandListTables.h"

#include "commands/Commands.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/RootSignature.h"
#include "platform/ddi/FixedFunctionArgs.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "platform/ddi/ViewArgs.h"
#include "platform/siblings/ztc32/CompilerStandIn.h"
#include "resources/views/DescriptorHeap.h"
#include "resources/views/ViewDescriptors.h"

#include <array>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

namespace test {

namespace ztc = platform::siblings::compiler;
namespace pd = platform::ddi;

// Registered before the adapter opens, gone after it closed.
struct InProcessCompiler {
    InProcessCompiler()
    {
        ztc::State().Reset();
        ztc::RegisterInProcess();
    }
    ~InProcessCompiler() { ztc::UnregisterInProcess(); }
};

inline pd::D3D12DDI_ROOT_PARAMETER_1_1 ConstantsParameter(std::uint32_t values, std::uint32_t visibility = 0)
{
    pd::D3D12DDI_ROOT_PARAMETER_1_1 p{};
    p.ParameterType = pd::RootParameterType::Constants;
    p.Constants = {0, 0, values};
    p.ShaderVisibility = visibility;
    return p;
}

inline pd::D3D12DDI_ROOT_PARAMETER_1_1 TableParameter(const pd::D3D12DDI_DESCRIPTOR_RANGE_1_1* ranges,
                                                      std::uint32_t count, std::uint32_t visibility = 0)
{
    pd::D3D12DDI_ROOT_PARAMETER_1_1 p{};
    p.ParameterType = pd::RootParameterType::DescriptorTable;
    p.DescriptorTable = {count, ranges, 0};
    p.ShaderVisibility = visibility;
    return p;
}

inline pd::D3D12DDI_ROOT_PARAMETER_1_1 ViewParameter(std::uint32_t type = pd::RootParameterType::Cbv)
{
    pd::D3D12DDI_ROOT_PARAMETER_1_1 p{};
    p.ParameterType = type;
    return p;
}

class StateFixture : protected InProcessCompiler, public CommandListTables {
protected:
    struct RootSignatureHandle {
        std::array<void*, 4> words{};
        std::unique_ptr<VANTO::RootSignature> object;
        pd::D3D12DDI_HROOTSIGNATURE Handle() { return {words.data()}; }
    };
    struct HeapHandle {
        std::array<void*, 4> words{};
        std::unique_ptr<VANTO::DescriptorHeap> object;
        pd::D3D12DDI_HDESCRIPTORHEAP Handle() { return {words.data()}; }
    };

    void TearDown() override
    {
        rootSignatures.clear();
        heaps.clear();
        CommandListTables::TearDown();
    }

    // A root signature of the parameters (kept alive by the fixture with its ranges).
    RootSignatureHandle& RootSignatureOf(std::vector<pd::D3D12DDI_ROOT_PARAMETER_1_1> parameters)
    {
        RootSignatureHandle& h = rootSignatures.emplace_back();
        const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 desc{static_cast<std::uint32_t>(parameters.size()),
                                                       parameters.empty() ? nullptr : parameters.data(), 0,
                                                       nullptr, 0};
        h.object = std::make_unique<VANTO::RootSignature>(Device(), desc, h.words.data());
        h.words[0] = h.object.get();
        return h;
    }

    HeapHandle& Heap(std::uint32_t type, std::uint32_t descriptors, std::uint32_t flags = 0)
    {
        HeapHandle& h = heaps.emplace_back();
        h.object = std::make_unique<VANTO::DescriptorHeap>(Device(), h.words.data());
        h.object->Construct(Device().Memory(), static_cast<std::uint32_t>(heaps.size()), false,
                            pd::D3D12DDIARG_CREATE_DESCRIPTOR_HEAP{type, descriptors, flags, 0});
        h.words[0] = h.object.get();
        return h;
    }
    HeapHandle& ResourceHeap(std::uint32_t descriptors = 16)
    {
        return Heap(0, descriptors, pd::kDescriptorHeapFlagShaderVisible | pd::kDescriptorHeapFlagCpuVisible);
    }

    // Entry points of the direct table.
    template <typename Shape>
    platform::ddi::Pfn<Shape> Entry(unsigned slot)
    {
        return Slot<Shape>(direct, slot);
    }

    // The record a pointer packet's DW1 names in the list's dynamic-state buffer. Its chunks' addresses
    // count from the base of the adapter's state window, which the packets leave to the GPU: the record
    // is read through the mapping of the chunk that holds that address.
    static std::vector<std::uint32_t> ReadDynamicRecord(VANTO::CommandListRyl9& list, std::uint32_t low,
                                                        std::uint32_t dwords)
    {
        return ReadStateRecord(list.DynamicStateBuffer(), low, dwords);
    }
    // The same from another of the list's state buffers.
    static std::vector<std::uint32_t> ReadStateRecord(VANTO::StateBuffer& buffer, std::uint32_t low,
                                                      std::uint32_t dwords)
    {
        std::vector<std::uint32_t> words(dwords);
        bool found = false;
        buffer.ForEachNode([&](const VANTO::CommandBufferNode& node) {
            const auto start = static_cast<std::uint32_t>(node.GpuAddress());
            const bool holds = low >= start && std::uint64_t{low} + 4 * dwords <= std::uint64_t{start} + node.Size();
            if (node.HasMemory() && holds) {
                std::memcpy(words.data(), node.Cpu() + (low - start), 4 * dwords);
                found = true;
            }
        });
        EXPECT_TRUE(found) << "no chunk of the state buffer holds 0x" << std::hex << low;
        return words;
    }

    // The decoded stretch of the list's 3D buffer written by fn.
    template <typename Fn>
    DecodedStream Recorded(VANTO::CommandListRyl9& list, Fn&& fn)
    {
        VANTO::CommandBuffer& buffer = list.ModeBuffer(VANTO::PipelineMode::ThreeD);
        const VANTO::ReservedSpace start = buffer.Reserve(0);
        fn();
        return DecodeFrom(buffer, start);
    }

    static std::vector<std::string_view> Names(const DecodedStream& stream) { return Work(stream); }

    // A graphics pipeline of the stages in mask, each with a block of `rows` rows whose positions are
    // its dwords in order: the heap slot at positions 0-1, the address slot at 2-3.
    VANTO::PipelineState& StagePipeline(std::uint32_t mask, std::uint32_t rows = 1)
    {
        auto& p = *pipelines.emplace_back(std::make_unique<VANTO::PipelineState>(VANTO::PipelineState::Kind::Graphics));
        p.stageMask = mask;
        for (unsigned stage = 0; stage < VANTO::kShaderStageCount; ++stage) {
            if ((mask & (1u << stage)) == 0) {
                continue;
            }
            VANTO::GraphicsStage& g = p.stages[stage];
            g.constantLayout.rows = rows;
            for (std::uint32_t k = 0; k < 8 * rows; ++k) {
                g.constantLayout.positions.push_back({4 * k, 0});
            }
            g.constantLayout.heap = {0, 1};
            g.constantLayout.address = {2, 1};
            g.constantData.assign(48, 0);
            const std::uint64_t address = 0x0000123400000000ull | (0x100u * (stage + 1));
            std::memcpy(g.constantData.data() + 8, &address, sizeof address);
            g.programIdentifier = 0xA0 + stage;
        }
        return p;
    }

    // What binding a graphics pipeline and the draw's stage-state flush do with the stage constants:
    // the blocks, the bound stage mask, then the refresh, the packets and the binding tables.
    void Bind(VANTO::CommandListRyl9& list, VANTO::PipelineState& pipeline)
    {
        list.Binding().graphics = &pipeline;
        list.State().boundPipelineState = &pipeline;
        VANTO::EmitStageStates(pipeline, list, list.ModeBuffer(VANTO::PipelineMode::ThreeD));
        list.State().stageMask = pipeline.stageMask;
    }
    void DrawFlush(VANTO::CommandListRyl9& list, VANTO::PipelineState& pipeline)
    {
        VANTO::RefreshStageConstantSlots(list, pipeline);
        VANTO::RecordingState& state = list.State();
        if (state.constantsDirty != 0) {
            state.constantsDirty = 0;
            state.rootArgumentsInUse = 1;
            VANTO::EmitStageConstantPackets(list, list.RootArguments().graphicsRootSignature, pipeline);
            VANTO::EmitStageBindingTables(list, pipeline);
        }
    }

    // The GPU address a decoded constant packet's buffer (1 root arguments, 2 driver constants, 3)
    // points at, and its length in 32-byte units.
    static std::uint64_t BufferAddress(const DecodedPacket& packet, unsigned buffer)
    {
        const unsigned low = 3 + 2 * buffer;
        return (std::uint64_t{packet.dwords[low + 1] & 0xFFFF} << 32) | packet.dwords[low];
    }
    static std::uint32_t BufferUnits(const DecodedPacket& packet, unsigned buffer)
    {
        return (packet.dwords[1 + buffer / 2] >> (16 * (buffer % 2))) & 0xFFFF;
    }
    std::vector<std::uint32_t> ReadGpuDwords(std::uint64_t address, std::uint32_t dwords)
    {
        const std::vector<std::uint8_t> bytes = kmd.ReadGpu(address, 4 * dwords);
        std::vector<std::uint32_t> words(dwords);
        std::memcpy(words.data(), bytes.data(), 4 * dwords);
        return words;
    }

    std::list<RootSignatureHandle> rootSignatures;
    std::list<HeapHandle> heaps;
};

}  // namespace test
