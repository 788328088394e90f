// Blit invocation on command lists: the reservations of a space block in their order, the places the
// encoder gets, the kernel-code cache, the re-based surface-state heap, the copy paths' check and the
// flush packets around blit work. The pairs are scripted doubles; what the list recorded is read back
// through the command-stream reader.
#include "CommandListTables.h"
#include "ScriptedBlitPairs.h"

#include "commands/BlitInvocation.h"
#include "commands/PacketAddress.h"
#include "entry/device/Device.h"

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
using test::ScriptedBlitPairs;
using Words = std::vector<std::uint32_t>;

class BlitInvocation : public test::CommandListTables {
protected:
    std::uint32_t Invoke(CommandListRyl9& list, VANTO::BlitInvocation how = {.dispatchWidth = 2, .stateDirty = 0x7D})
    {
        AuxResolveDescription op;
        return InvokeBlit(list, op, ListBlitPairs().auxResolve, how);
    }
    static std::size_t FirstTag(const DecodedStream& stream)
    {
        for (std::size_t i = 0; i < stream.packets.size(); ++i) {
            if (stream.packets[i].Name() == "IdentificationNoop") {
                return i;
            }
        }
        return stream.packets.size();
    }
    // The surface-state base address a state-base-address packet sets.
    static std::uint64_t SurfaceBase(const DecodedPacket& sba)
    {
        return (std::uint64_t{sba.dwords[5]} << 32 | sba.dwords[4]) & ~std::uint64_t{0xFFF};
    }

    void Close(CommandListRyl9& list) { Slot<platform::ddi::shape::CloseCommandList>(direct, 0)(list.Handle()); }

    ScriptedBlitPairs pairs;
};

// The common head of a request: the lead word, the adapter, the device's scratch address and the GPU base
// of the device's instruction heap, which the hierarchical-depth and auxiliary-surface operations
// leave 0.
TEST_F(BlitInvocation, TheRequestHeadNamesTheDevicesInstructionHeap)
{
    CommandListRyl9& list = Create();
    const std::uint64_t heap = Device().InstructionPool().WindowBase();
    ASSERT_NE(heap, 0u);
    CopyParams copy;
    SetBlitHead(copy, list, 1);
    EXPECT_EQ(copy.predicate, 1u);
    EXPECT_EQ(copy.adapter, &Adapter());
    EXPECT_EQ(copy.postSyncAddress, Device().BufferSet().GpuAddress());
    EXPECT_EQ(copy.instructionHeapBase, heap);
    HizOpDescription hiz;
    hiz.instructionHeapBase = 1;
    SetBlitHead(hiz, list, 0, InstructionHeapBase::Zero);
    EXPECT_EQ(hiz.instructionHeapBase, 0u);
    EXPECT_EQ(hiz.postSyncAddress, Device().BufferSet().GpuAddress());
}

TEST_F(BlitInvocation, EachAreaIsReservedInItsBufferAndTheEncoderGetsThePlaces)
{
    pairs.auxBlock.kernelCodeBytes = 256;
    pairs.auxBlock.kernelId = 5;
    CommandListRyl9& list = Create();
    EXPECT_EQ(Invoke(list), 1u);
    EXPECT_EQ(list.CurrentMode(), PipelineMode::Blit);
    EXPECT_EQ(pairs.auxDispatchWidths, (Words{2}));
    ASSERT_EQ(pairs.aux.size(), 1u);
    const BlitMemory& m = pairs.aux[0].memory;

    // The four pieces one after another in the blit-mode buffer.
    for (unsigned i = 1; i < 4; ++i) {
        EXPECT_EQ(m.commandPieces[i], m.commandPieces[i - 1] + (i == 1 ? 16 : 8));
    }
    // Binding tables below the split point, surface states above it, both offsets in the chunk.
    const CommandBufferNode& surfaces = *list.SurfaceStates().Current();
    EXPECT_EQ(m.bindingTables.address % 32, 0u);
    EXPECT_LT(m.bindingTables.address, surfaces.lowerSize);
    EXPECT_EQ(m.bindingTables.cpu, surfaces.Cpu() + m.bindingTables.address);
    EXPECT_EQ(m.surfaceStates.address % 64, 0u);
    EXPECT_GE(m.surfaceStates.address, surfaces.lowerSize);
    EXPECT_EQ(m.surfaceStates.cpu, surfaces.Cpu() + m.surfaceStates.address);
    // Interface descriptors 64-byte aligned, general state, each with its GPU address.
    const CommandBufferNode& descriptors = *list.IndirectStateBuffer().Current();
    EXPECT_EQ(m.dynamicState.address % 64, 0u);
    EXPECT_EQ(m.dynamicState.address - descriptors.GpuAddress(),
              static_cast<std::uint64_t>(m.dynamicState.cpu - descriptors.Cpu()));
    const CommandBufferNode& general = *list.GeneralStateBuffer().Current();
    EXPECT_EQ(m.vertexData.address - general.GpuAddress(),
              static_cast<std::uint64_t>(m.vertexData.cpu - general.Cpu()));
    // The kernel's chunk from the device's cache.
    const BufferChunk code = Device().AuxiliaryBuffers().Get(5, 0);
    EXPECT_EQ(m.kernelCode.address, code.gpuAddress);
    EXPECT_EQ(m.kernelCode.cpu, code.Cpu());
    EXPECT_EQ(m.kernelId, 5u);
    EXPECT_EQ(list.FixedFunction().stateRestoreMask, 0x7Du);

    Close(list);
    const DecodedStream stream = Decode(list);
    EXPECT_EQ(ScriptedBlitPairs::Tags(stream), (Words{0x200000, 0x200001, 0x200002, 0x200003}));
}

TEST_F(BlitInvocation, AreasOfNoBytesStayNullAndAKernelSizeOfZeroTakesNoChunk)
{
    pairs.auxBlock.bindingTableBytes = 0;
    pairs.auxBlock.dynamicStateBytes = 0;
    pairs.auxBlock.vertexDataBytes = 0;
    pairs.auxBlock.pixelCommandBytes = 0;
    pairs.auxBlock.kernelId = 9;   // a kernel named, but no code
    const std::size_t kernels = Device().AuxiliaryBuffers().Size();
    CommandListRyl9& list = Create();
    Invoke(list);
    ASSERT_EQ(pairs.aux.size(), 1u);
    const BlitMemory& m = pairs.aux[0].memory;
    EXPECT_EQ(m.bindingTables.cpu, nullptr);
    EXPECT_EQ(m.bindingTables.address, 0u);
    EXPECT_EQ(m.dynamicState.cpu, nullptr);
    EXPECT_EQ(m.vertexData.cpu, nullptr);
    EXPECT_EQ(m.commandPieces[1], nullptr);
    EXPECT_NE(m.commandPieces[2], nullptr);
    EXPECT_NE(m.surfaceStates.cpu, nullptr);
    EXPECT_EQ(m.kernelCode.cpu, nullptr);
    EXPECT_EQ(m.kernelCode.address, 0u);
    EXPECT_EQ(Device().AuxiliaryBuffers().Size(), kernels);
    EXPECT_TRUE(GetBlitKernelCode(Device(), 9, 0).Empty());

    // A block naming nothing reserves nothing and calls no encoder; the dirty bits are still set.
    pairs.auxBlock = CopySpaceBlock{};
    CommandListRyl9& other = Create();
    EXPECT_EQ(Invoke(other), 0u);
    EXPECT_EQ(pairs.aux.size(), 1u);
    EXPECT_EQ(other.FixedFunction().stateRestoreMask, 0x7Du);
}

TEST_F(BlitInvocation, TwoListsOfOneDeviceShareOneKernelChunk)
{
    pairs.auxBlock.kernelCodeBytes = 512;
    pairs.auxBlock.kernelId = 40;
    const std::size_t kernels = Device().AuxiliaryBuffers().Size();
    CommandListRyl9& a = Create();
    CommandListRyl9& b = Create();
    Invoke(a);
    Invoke(b);
    Invoke(a);
    ASSERT_EQ(pairs.aux.size(), 3u);
    EXPECT_NE(pairs.aux[0].memory.kernelCode.address, 0u);
    EXPECT_EQ(pairs.aux[1].memory.kernelCode.address, pairs.aux[0].memory.kernelCode.address);
    EXPECT_EQ(pairs.aux[2].memory.kernelCode.address, pairs.aux[0].memory.kernelCode.address);
    EXPECT_EQ(Device().AuxiliaryBuffers().Size(), kernels + 1);
    EXPECT_GE(Device().AuxiliaryBuffers().Get(40, 0).size, 512u);
}

// Binding tables or surface states that do not fit (with 320 bytes to spare) move the buffer to a new
// chunk, and a state-base-address packet with its address comes before the operation's pieces.
class BlitRebasing : public BlitInvocation, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(BlitRebasing, AFullSurfaceStateChunkPutsANewBaseBeforeThePieces)
{
    const auto [tablesFull, shortPacket] = GetParam();
    if (shortPacket) {
        SetSetting(37, 30);
    }
    Adapter().Switches().hardwareDescription[30] = 0x55;   // DW4 bits 10:4 keep the encoded policy
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::Blit);
    CommandBufferNode& old = *list.SurfaceStates().Current();
    const std::uint64_t oldBase = old.GpuAddress();
    if (tablesFull) {
        list.SurfaceStates().SetWriteOffset(old, old.lowerSize - 320 - 16);
    } else {
        old.upperWriteOffset = old.upperSize - 320 - 32;
    }
    Invoke(list);
    const CommandBufferNode& fresh = *list.SurfaceStates().Current();
    ASSERT_NE(fresh.GpuAddress(), oldBase);
    const BlitMemory& m = pairs.aux.at(0).memory;
    EXPECT_EQ(m.bindingTables.cpu, fresh.Cpu() + m.bindingTables.address);
    EXPECT_EQ(m.surfaceStates.cpu, fresh.Cpu() + m.surfaceStates.address);

    Close(list);
    const DecodedStream stream = Decode(list);
    const std::size_t first = FirstTag(stream);
    ASSERT_GT(first, 0u);
    const DecodedPacket& sba = stream.packets[first - 1];
    ASSERT_EQ(sba.Name(), "StateBaseAddress");
    EXPECT_EQ(sba.dwords.size(), shortPacket ? 16u : 19u);
    EXPECT_EQ(sba.dwords[0] & 0xFF, shortPacket ? 14u : 17u);
    EXPECT_EQ(SurfaceBase(sba), CanonicalAddress(fresh.GpuAddress()));
    EXPECT_EQ(sba.dwords[4] & 0xFFF, 0x55u << 4 | 1);
    EXPECT_EQ(All(stream, "StateBaseAddress").size(), 2u);
    // It is the list's newest base packet now.
    ASSERT_TRUE(list.StateBaseAddressLocation());
    EXPECT_EQ(list.StateBaseAddressLocation()->gpuAddress, sba.address);
}

INSTANTIATE_TEST_SUITE_P(Parts, BlitRebasing,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "BindingTables" : "SurfaceStates") +
                                    (std::get<1>(info.param) ? "Short" : "Full");
                         });

TEST_F(BlitInvocation, BindingTablesThatFitKeepTheChunkAndWriteNoBase)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::Blit);
    const std::uint64_t base = list.SurfaceStates().Current()->GpuAddress();
    Invoke(list);
    EXPECT_EQ(list.SurfaceStates().Current()->GpuAddress(), base);
    Close(list);
    // Only the list's own base packet, from entering its first mode.
    const DecodedStream stream = Decode(list);
    const std::vector<const DecodedPacket*> bases = All(stream, "StateBaseAddress");
    ASSERT_EQ(bases.size(), 1u);
    EXPECT_EQ(SurfaceBase(*bases[0]), CanonicalAddress(base));
}

// The copy paths clear a block without pixel or draw pieces, surface states or general state, or with a
// kernel id beyond the table: nothing is reserved and the encoder is not called.
TEST_F(BlitInvocation, TheCopyPathsCheckRecordsNothingForAnIncompleteBlock)
{
    struct Case {
        const char* name;
        void (*spoil)(CopySpaceBlock&);
    };
    const Case cases[] = {
        {"no pixel piece", [](CopySpaceBlock& b) { b.pixelCommandBytes = 0; }},
        {"no draw piece", [](CopySpaceBlock& b) { b.drawCommandBytes = 0; }},
        {"no surface states", [](CopySpaceBlock& b) { b.surfaceStateBytes = 0; }},
        {"no general state", [](CopySpaceBlock& b) { b.vertexDataBytes = 0; }},
        {"kernel 362", [](CopySpaceBlock& b) { b.kernelId = 362; }},
    };
    const CopySpaceBlock complete = pairs.auxBlock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pairs.auxBlock = complete;
        c.spoil(pairs.auxBlock);
        pairs.aux.clear();
        CommandListRyl9& list = Create();
        list.SwitchPipelineMode(PipelineMode::Blit);
        const std::uint32_t offset = list.CurrentCommandBuffer().WriteOffset(*list.CurrentCommandBuffer().Current());
        const std::uint32_t upper = list.SurfaceStates().Current()->upperWriteOffset;
        EXPECT_EQ(Invoke(list, {.dispatchWidth = 2, .validateCopy = true, .stateDirty = 0x7D}), 0u);
        EXPECT_TRUE(pairs.aux.empty());
        EXPECT_EQ(list.CurrentCommandBuffer().WriteOffset(*list.CurrentCommandBuffer().Current()), offset);
        EXPECT_EQ(list.SurfaceStates().Current()->upperWriteOffset, upper);
        // Without the check the same block is reserved and encoded.
        EXPECT_EQ(Invoke(list), 1u);
        EXPECT_EQ(pairs.aux.size(), 1u);
    }
    pairs.auxBlock = complete;
    pairs.auxBlock.kernelId = 361;
    EXPECT_EQ(Invoke(Create(), {.dispatchWidth = 2, .validateCopy = true}), 1u);
}

TEST_F(BlitInvocation, TheFlushPacketsAroundBlitWork)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::Blit);
    const std::byte* own = EmitScratchWriteFlush(Device(), list.CurrentCommandBuffer());
    EmitCopyFlushPair(list);
    EmitFlushThenScratchWrite(list);
    Close(list);
    const DecodedStream stream = Decode(list);
    std::vector<const DecodedPacket*> flushes = All(stream, "Flush");
    ASSERT_GE(flushes.size(), 5u);
    flushes.erase(flushes.begin(), flushes.end() - 5);
    const std::uint64_t scratch = CanonicalAddress(Device().BufferSet().GpuAddress()) & ~std::uint64_t{3};
    const auto ownValue = static_cast<std::uint64_t>(static_cast<std::int64_t>(
        static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(own))));
    EXPECT_EQ(flushes[0]->dwords, (Words{0x7A000004, 0x105021, static_cast<std::uint32_t>(scratch),
                                         static_cast<std::uint32_t>(scratch >> 32), static_cast<std::uint32_t>(ownValue),
                                         static_cast<std::uint32_t>(ownValue >> 32)}));
    EXPECT_EQ(flushes[1]->dwords, (Words{0x7A000004, 0x101021, 0, 0, 0, 0}));
    EXPECT_EQ(flushes[2]->dwords, (Words{0x7A000004, 0xC0C, 0, 0, 0, 0}));
    EXPECT_EQ(flushes[3]->dwords, (Words{0x7A000004, 0xC0C, 0, 0, 0, 0}));
    EXPECT_EQ(flushes[4]->dwords[1], 0x105021u);
    EXPECT_EQ(flushes[4]->dwords[2], static_cast<std::uint32_t>(scratch));
}

}  // namespace
