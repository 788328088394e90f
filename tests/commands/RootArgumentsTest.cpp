// Root arguments and descriptor heaps through the command-list table: what the GPU reads through the
// constant packets of the next flush, and the state-base-address packets of SetDescriptorHeaps.
#include "RefusalChecks.h"
#include "StateFixture.h"

#include "entry/Adapter.h"

#include <functional>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;
namespace ztc = platform::siblings::compiler;

constexpr std::uint32_t kVertexOnly = 1u << 1;

// Graphics arguments are read back through the address in the recorded vertex constant packet, so
// a test sees what a draw would use. Compute arguments have no such flush here, so tests read them
// from the CPU side of computeBlock.
class RootArguments : public test::StateFixture {
protected:
    // The root arguments the vertex constant packet of a flush points the GPU at.
    std::vector<std::uint32_t> FlushedRootArguments(CommandListRyl9& list, PipelineState& pipeline,
                                                    std::uint32_t dwords, std::uint64_t* address = nullptr)
    {
        // Only DrawFlush runs inside the recording, so the single packet expected below belongs to
        // this flush and not to earlier ones on the same list.
        const DecodedStream stream = Recorded(list, [&] { DrawFlush(list, pipeline); });
        const auto packets = All(stream, "VsConstants");
        EXPECT_EQ(packets.size(), 1u);
        // EXPECT_EQ lets the function run on, and ASSERT macros cannot be used in a function that
        // returns a value, so this check is what keeps packets[0] from being read on an empty
        // list.
        if (packets.empty()) {
            return {};
        }
        const std::uint64_t root = BufferAddress(*packets[0], 1);
        // Callers that compare two flushes ask for the address to tell whether both used the same
        // block.
        if (address != nullptr) {
            *address = root;
        }
        return ReadGpuDwords(root, dwords);
    }

    // Table slot 32 binds the graphics signature; slot 31 has the same shape and binds the compute
    // one.
    void SetGraphicsRootSignature(std::size_t list, RootSignatureHandle& rs)
    {
        Entry<sh::SetRootSignature>(32)(Handle(list), rs.Handle());
    }
    // The value comes before the destination offset, and the offset counts dwords within the
    // parameter: (list, 0, 7, 1) puts 7 in the second dword of parameter 0.
    void SetConstant(std::size_t list, std::uint32_t index, std::uint32_t value, std::uint32_t offset)
    {
        Entry<sh::SetRoot32BitConstant>(36)(Handle(list), index, value, offset);
    }
};

// Both signatures have the same parameter list, so a difference in layout cannot explain the zeros
// after the second one is bound.
TEST_F(RootArguments, TheSameRootSignatureKeepsItsArgumentsAnotherStartsFromZeros)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kVertexOnly);
    Bind(list, pipeline);
    RootSignatureHandle& a = RootSignatureOf({test::ConstantsParameter(4)});
    RootSignatureHandle& b = RootSignatureOf({test::ConstantsParameter(4)});

    SetGraphicsRootSignature(0, a);
    SetConstant(0, 0, 7, 1);
    // Binding the bound signature again must not reset the block: the 7 at offset 1 still shows up
    // as {0, 7, 0, 0}.
    SetGraphicsRootSignature(0, a);
    EXPECT_EQ(FlushedRootArguments(list, pipeline, 4), (std::vector<std::uint32_t>{0, 7, 0, 0}));
    SetGraphicsRootSignature(0, b);
    EXPECT_EQ(FlushedRootArguments(list, pipeline, 4), (std::vector<std::uint32_t>{0, 0, 0, 0}));
    EXPECT_TRUE(ListReports().empty());
}

// The block a flush pointed the GPU at keeps its values: the next write goes to a copy.
TEST_F(RootArguments, AConstantAfterAFlushGoesToAFreshCopy)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kVertexOnly);
    Bind(list, pipeline);
    // The two parameters lie back to back in a block of four dwords, so offset 1 of parameter 1 is
    // dword 3. The writes below therefore give {1, 0, 0, 5}.
    RootSignatureHandle& rs = RootSignatureOf({test::ConstantsParameter(2), test::ConstantsParameter(2)});
    SetGraphicsRootSignature(0, rs);
    SetConstant(0, 0, 1, 0);
    SetConstant(0, 1, 5, 1);
    std::uint64_t first = 0;
    EXPECT_EQ(FlushedRootArguments(list, pipeline, 4, &first), (std::vector<std::uint32_t>{1, 0, 0, 5}));

    // Only dword 0 is written again. The 5 in the second result shows that the new block starts as
    // a copy of the old one and not from zeros.
    SetConstant(0, 0, 2, 0);
    std::uint64_t second = 0;
    EXPECT_EQ(FlushedRootArguments(list, pipeline, 4, &second), (std::vector<std::uint32_t>{2, 0, 0, 5}));
    EXPECT_NE(first, second);
    // A recorded draw reads its arguments when the GPU executes it, which is after later calls
    // were recorded, so the first block has to stay as the flush left it.
    EXPECT_EQ(ReadGpuDwords(first, 4), (std::vector<std::uint32_t>{1, 0, 0, 5}))
        << "the earlier flush keeps its values";

    // Without a flush in between the copy is written in place.
    const std::uint32_t values[2] = {8, 9};
    // Two values go to parameter 1 from offset 0, that is dwords 2 and 3, so 8 and 9 replace the 0
    // and 5 carried over by the copy.
    Entry<sh::SetRoot32BitConstants>(38)(Handle(0), 1, 2, values, 0);
    SetConstant(0, 0, 3, 0);
    std::uint64_t third = 0;
    EXPECT_EQ(FlushedRootArguments(list, pipeline, 4, &third), (std::vector<std::uint32_t>{3, 0, 8, 9}));
    // The second block was in turn handed to a flush, so the two writes above had to move to a
    // third one.
    EXPECT_NE(third, second);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(RootArguments, BufferViewsAreStoredAsCanonicalAddressesByBothRoutes)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kVertexOnly);
    Bind(list, pipeline);
    RootSignatureHandle& rs = RootSignatureOf({test::ConstantsParameter(1), test::ViewParameter()});
    SetGraphicsRootSignature(0, rs);
    // All three graphics slots write the same parameter. The slot number is part of the address,
    // so the value read back shows that the last write, through slot 44, is the one in place.
    for (unsigned slot : {40u, 42u, 44u}) {
        Entry<sh::SetRootBufferView>(slot)(Handle(0), 1, 0x0000900012345600ull + slot);
    }
    // ParameterOffsets holds bytes, hence the division by 4 for a dword index. A view fills two
    // dwords, so the read has to reach view + 2.
    const std::uint32_t view = rs.object->ParameterOffsets()[1] / 4;
    const std::vector<std::uint32_t> root = FlushedRootArguments(list, pipeline, view + 2);
    // The low dword is stored first. In 0x0000900012345600 bit 47 is set, so bits 48 to 63 become
    // ones and the high dword 0x00009000 turns into 0xFFFF9000.
    EXPECT_EQ(root[view], 0x12345600u + 44);
    EXPECT_EQ(root[view + 1], 0xFFFF9000u) << "bit 47 repeats in the high dword";

    Entry<sh::SetRootSignature>(31)(Handle(0), rs.Handle());
    // Binding the compute signature may already have set the flag. Clearing it by hand means that
    // the 1 checked at the end can come only from the view write that follows.
    list.State().computeRootArgumentsDirty = 0;
    // Bit 47 is clear in this address, so its canonical form is the address itself and it must be
    // stored unchanged.
    Entry<sh::SetRootBufferView>(39)(Handle(0), 1, 0x0000000100000040ull);
    const std::byte* compute = list.RootArguments().computeBlock->cpuAddress + rs.object->ParameterOffsets()[1];
    std::uint64_t stored = 0;
    // The eight bytes are copied out, so the read does not depend on the alignment or type of the
    // storage in the block.
    std::memcpy(&stored, compute, sizeof stored);
    EXPECT_EQ(stored, 0x0000000100000040ull);
    EXPECT_EQ(list.State().computeRootArgumentsDirty, 1);
    EXPECT_TRUE(ListReports().empty());
}

// Entry 43 converts the low dword of the base descriptor with the record of the table's first range.
TEST_F(RootArguments, DescriptorTablesStoreTheCompilersValueThroughTheRecordOfTheirFirstRange)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kVertexOnly);
    Bind(list, pipeline);
    const pd::D3D12DDI_DESCRIPTOR_RANGE_1_1 views[] = {{pd::DescriptorRangeType::Srv, 4, 0, 0, 0, 0}};
    // The sampler table also has a Cbv range in second place, so picking the record by any range
    // but the first would show up as the wrong record in the loop below.
    const pd::D3D12DDI_DESCRIPTOR_RANGE_1_1 samplers[] = {{pd::DescriptorRangeType::Sampler, 2, 0, 0, 0, 0},
                                                          {pd::DescriptorRangeType::Cbv, 1, 0, 0, 0, 2}};
    RootSignatureHandle& rs = RootSignatureOf(
        {test::TableParameter(views, 1), test::TableParameter(samplers, 2), test::TableParameter(nullptr, 0)});
    SetGraphicsRootSignature(0, rs);

    struct Case {
        std::uint32_t index;
        std::uint64_t base;
        void* record;
    };
    // Both bases have bits set above bit 31, which lets the loop tell a call that got the low
    // dword from one that got the whole address.
    const Case cases[] = {{0, 0x0000000700004000ull, rs.object->CbvSrvUavConversionRecord()},
                          {1, 0x0000000700008040ull, rs.object->SamplerConversionRecord()}};
    for (const Case& c : cases) {
        // The counter may hold calls from earlier steps, so each pass checks an increase of one
        // and not an absolute count.
        const std::uint32_t before = ztc::State().Calls(43).count;
        Entry<sh::SetRootDescriptorTable>(34)(Handle(0), c.index, {c.base});
        const ztc::EntryCalls calls = ztc::State().Calls(43);
        // This has to be an ASSERT: without a new call, lastArguments would describe an older one
        // and the checks below would mean nothing.
        ASSERT_EQ(calls.count, before + 1) << c.index;
        EXPECT_EQ(calls.lastArguments[1], static_cast<std::uint32_t>(c.base)) << "the low dword";
        EXPECT_EQ(calls.lastArguments[2], reinterpret_cast<std::uintptr_t>(c.record)) << c.index;
    }
    // A table without ranges stores nothing and asks nothing.
    const std::uint32_t before = ztc::State().Calls(43).count;
    Entry<sh::SetRootDescriptorTable>(34)(Handle(0), 2, {0x5000});
    EXPECT_EQ(ztc::State().Calls(43).count, before);

    const std::vector<std::uint32_t>& offsets = rs.object->ParameterOffsets();
    const std::vector<std::uint32_t> root = FlushedRootArguments(list, pipeline, 3);
    // 0x4000 / 32 is 0x200. The 7 in the high dword of the base leaves no trace in the stored
    // value.
    EXPECT_EQ(root[offsets[0] / 4], 0x4000u >> 5);   // the stand-in's value: the address over 32
    EXPECT_EQ(root[offsets[1] / 4], 0x8040u >> 5);
    // The table without ranges was given 0x5000, yet its dword keeps the zero the block started
    // with.
    EXPECT_EQ(root[offsets[2] / 4], 0u);
    EXPECT_TRUE(ListReports().empty());
}

// With root remapping on, a graphics table's base descriptor is kept under the root signature's key
// and under the key of the bound pipeline's program for the parameter's visibility.
TEST_F(RootArguments, GraphicsTablesAreKeptForRootRemappingUnderTheSignatureAndTheStageProgram)
{
    CommandListRyl9& list = Create();
    PipelineState& pipeline = StagePipeline(0x1F);
    Bind(list, pipeline);
    const pd::D3D12DDI_DESCRIPTOR_RANGE_1_1 range[] = {{pd::DescriptorRangeType::Cbv, 1, 0, 0, 0, 0}};
    // The last argument is the visibility: 0 on the first table, 4 on the second. The expected map
    // below has a program entry only for the second, under the geometry stage's program.
    RootSignatureHandle& rs = RootSignatureOf({test::TableParameter(range, 1, 0), test::TableParameter(range, 1, 4)});
    SetGraphicsRootSignature(0, rs);
    Entry<sh::SetRootDescriptorTable>(34)(Handle(0), 1, {0x1000});
    EXPECT_TRUE(list.RootArguments().rootRemap.empty()) << "the switch is off";

    // The switch is turned on after the list was created and takes effect on the next table call,
    // so it is not fixed at creation.
    Adapter().Switches().rootRemap = true;
    Entry<sh::SetRootDescriptorTable>(34)(Handle(0), 0, {0x2000});
    Entry<sh::SetRootDescriptorTable>(34)(Handle(0), 1, {0x3000});
    Entry<sh::SetRootSignature>(31)(Handle(0), rs.Handle());
    Entry<sh::SetRootDescriptorTable>(33)(Handle(0), 1, {0x4000});   // compute tables are not kept
    const RootRemap& remap = list.RootArguments().rootRemap;
    const std::uint64_t hash = rs.object->Hash();
    const std::uint64_t geometry = pipeline.stages[static_cast<unsigned>(ShaderStage::Geometry)].programIdentifier;
    // The outer key is the parameter index; the inner key pairs a number with the signature hash
    // or the program identifier. Parameter 1 shows 0x3000 under both of its keys: neither 0x1000,
    // set with the switch off, nor the compute base 0x4000 appears.
    EXPECT_EQ(remap, (RootRemap{{0, {{{1, hash}, 0x2000}}}, {1, {{{1, hash}, 0x3000}, {{5, geometry}, 0x3000}}}}));
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(RootArguments, ClearingGivesBothKindsFreshZeroedBlocks)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kVertexOnly);
    Bind(list, pipeline);
    RootSignatureHandle& rs = RootSignatureOf({test::ConstantsParameter(2)});
    SetGraphicsRootSignature(0, rs);
    Entry<sh::SetRootSignature>(31)(Handle(0), rs.Handle());
    // The two kinds get different values at different offsets, 4 in graphics dword 0 and 6 in
    // compute dword 1, so neither block is all zeros before the clear.
    SetConstant(0, 0, 4, 0);
    Entry<sh::SetRoot32BitConstant>(35)(Handle(0), 0, 6, 1);
    // The old pointer is kept for comparison only and is not read after the clear, when the list
    // may have let go of that block.
    const std::byte* oldCompute = list.RootArguments().computeBlock->cpuAddress;

    Entry<sh::ClearRootArguments>(50)(Handle(0));
    EXPECT_EQ(FlushedRootArguments(list, pipeline, 2), (std::vector<std::uint32_t>{0, 0}));
    const std::byte* compute = list.RootArguments().computeBlock->cpuAddress;
    EXPECT_NE(compute, oldCompute);
    // The words start as ones, so zeros can come only from the block.
    std::uint32_t words[2] = {1, 1};
    std::memcpy(words, compute, sizeof words);
    EXPECT_EQ(words[0] + words[1], 0u);
    EXPECT_TRUE(ListReports().empty());
}

// Root writes that would land outside the parameter or the block are refused, once, and change
// nothing: no block is taken and no packet written.
TEST_F(RootArguments, WritesOutsideTheBoundSignaturesParametersAreRefusedAndChangeNothing)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kVertexOnly);
    Bind(list, pipeline);
    // Three parameters make index 3 the first invalid one, and four constants make offset 3 the
    // last valid one. The cases below sit on or just past these limits.
    RootSignatureHandle& rs =
        RootSignatureOf({test::ConstantsParameter(4), test::TableParameter(nullptr, 0), test::ViewParameter()});
    const std::uint32_t values[4] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case unbound[] = {
        {"graphics constant without a root signature", [&] { SetConstant(0, 0, 1, 0); }},
        {"compute constants without a root signature",
         [&] { Entry<sh::SetRoot32BitConstants>(37)(Handle(0), 0, 1, values, 0); }},
        {"graphics table without a root signature", [&] { Entry<sh::SetRootDescriptorTable>(34)(Handle(0), 0, {64}); }},
    };
    // Two values from offset 3 would fill dwords 3 and 4 of a parameter that ends at 3, so the
    // whole call is refused, not cut short. Offset 0x40000000 times 4 bytes is 2^32, which wraps
    // to 0 in 32 bits, so a limit check on a 32-bit byte offset would let it through.
    const Case bound[] = {
        {"index equal to the parameter count", [&] { SetConstant(0, 3, 1, 0); }},
        {"compute view at the parameter count", [&] { Entry<sh::SetRootBufferView>(43)(Handle(0), 3, 64); }},
        {"constants past the parameter's values",
         [&] { Entry<sh::SetRoot32BitConstants>(38)(Handle(0), 0, 2, values, 3); }},
        {"one constant past the parameter", [&] { SetConstant(0, 0, 1, 4); }},
        {"a buffer view on a table", [&] { Entry<sh::SetRootBufferView>(40)(Handle(0), 1, 64); }},
        {"a huge offset", [&] { Entry<sh::SetRoot32BitConstant>(35)(Handle(0), 0, 1, 0x40000000); }},
        {"no source data", [&] { Entry<sh::SetRoot32BitConstants>(38)(Handle(0), 0, 1, nullptr, 0); }},
    };
    // The recorded calls are cleared first so that each case must produce exactly one report of
    // its own. A stream with nothing but BatchEnd means that the refused call wrote no packet.
    const auto expectRefused = [&](const Case& c) {
        core.ClearCalls();
        const DecodedStream stream = Recorded(list, c.call);
        EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}})) << c.what;
        EXPECT_EQ(Names(stream), (std::vector<std::string_view>{"BatchEnd"})) << c.what;
    };
    // These cases have to run before any signature is bound, because they also check that a
    // refused write does not allocate a block.
    for (const Case& c : unbound) {
        expectRefused(c);
        EXPECT_FALSE(list.RootArguments().graphicsBlock || list.RootArguments().computeBlock) << c.what;
    }
    SetGraphicsRootSignature(0, rs);
    Entry<sh::SetRootSignature>(31)(Handle(0), rs.Handle());
    // The 9 at the last valid offset marks the block: after all the refusals the flush must still
    // show {0, 0, 0, 9}.
    SetConstant(0, 0, 9, 3);
    for (const Case& c : bound) {
        expectRefused(c);
    }
    EXPECT_EQ(FlushedRootArguments(list, pipeline, 4), (std::vector<std::uint32_t>{0, 0, 0, 9}));
    // The last refused case left its report behind, which would otherwise be counted with the one
    // expected here.
    core.ClearCalls();
    Entry<sh::SetRootSignature>(32)(Handle(0), {nullptr});
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}})) << "a null root signature";
}

// Each root-argument call writes only a parameter of its own kind: constants on a table or a root view,
// a view on constants, a table on another kind are refused, leave both blocks and the command stream as
// they were, and the list goes on.
class RootArgumentRefusals : public test::RefusalChecks<RootArguments> {
protected:
    // Returns the bytes of the graphics block followed by those of the compute block. Both
    // pointers are dereferenced unchecked, so rs must be bound for both kinds before the call, and
    // its block size is used for both.
    std::vector<std::uint8_t> Blocks(CommandListRyl9& list, const RootSignature& rs)
    {
        std::vector<std::uint8_t> bytes;
        for (const auto& block : {list.RootArguments().graphicsBlock, list.RootArguments().computeBlock}) {
            const auto* at = reinterpret_cast<const std::uint8_t*>(block->cpuAddress);
            bytes.insert(bytes.end(), at, at + rs.ArgumentBlockSize());
        }
        return bytes;
    }
};

TEST_F(RootArgumentRefusals, ArgumentsOnAParameterOfAnotherKindAreRefusedAndChangeNothing)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    PipelineState& pipeline = StagePipeline(kVertexOnly);
    Bind(list, pipeline);
    const pd::D3D12DDI_DESCRIPTOR_RANGE_1_1 range{pd::DescriptorRangeType::Srv, 1, 0, 0, 0, 0};
    RootSignatureHandle& rs =
        RootSignatureOf({test::TableParameter(&range, 1), test::ViewParameter(), test::ConstantsParameter(2)});
    SetGraphicsRootSignature(0, rs);
    Entry<sh::SetRootSignature>(31)(Handle(0), rs.Handle());
    // Adding 0 or 1 to the slot picks the kind: 33, 39 and 35 write compute, 34, 40 and 36
    // graphics. Every parameter of both blocks thus gets a valid write before the snapshot.
    for (const unsigned graphics : {0u, 1u}) {
        Entry<sh::SetRootDescriptorTable>(33 + graphics)(Handle(0), 0, {64});
        Entry<sh::SetRootBufferView>(39 + graphics)(Handle(0), 1, 0x0000123456789000ull);
        Entry<sh::SetRoot32BitConstant>(35 + graphics)(Handle(0), 2, 7, 0);
    }
    // The snapshot is useful only if all six valid writes were accepted, so the test stops here
    // otherwise.
    ASSERT_TRUE(ListReports().empty());
    const std::vector<std::uint8_t> before = Blocks(list, *rs.object);
    const std::uint32_t values[2] = {0xDEAD, 0xBEEF};
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // Every index is valid, so only the parameter's kind can cause the refusal. Two constants
    // would even fit the eight bytes of the view exactly, so a size check alone would not catch
    // them.
    const Case cases[] = {
        {"a graphics constant on the table", [&] { SetConstant(0, 0, 1, 0); }},
        {"graphics constants on the view", [&] { Entry<sh::SetRoot32BitConstants>(38)(Handle(0), 1, 2, values, 0); }},
        {"a compute constant on the table", [&] { Entry<sh::SetRoot32BitConstant>(35)(Handle(0), 0, 1, 0); }},
        {"compute constants on the view", [&] { Entry<sh::SetRoot32BitConstants>(37)(Handle(0), 1, 2, values, 0); }},
        {"a graphics view on the constants", [&] { Entry<sh::SetRootBufferView>(40)(Handle(0), 2, 0x5000); }},
        {"a compute view on the constants", [&] { Entry<sh::SetRootBufferView>(43)(Handle(0), 2, 0x5000); }},
        {"a graphics table on the view", [&] { Entry<sh::SetRootDescriptorTable>(34)(Handle(0), 1, {128}); }},
        {"a compute table on the constants", [&] { Entry<sh::SetRootDescriptorTable>(33)(Handle(0), 2, {128}); }},
    };
    // The blocks are compared after each case, so a changed byte is reported with the first call
    // that caused it.
    for (const Case& c : cases) {
        ExpectRefused(list, E_INVALIDARG, c.what, c.call);
        EXPECT_EQ(Blocks(list, *rs.object), before) << c.what << ": a root argument changed";
    }
    // A valid write and a flush follow on the same list, to show that the refusals did not leave
    // it unusable.
    ExpectListGoesOn(list, [&] {
        Entry<sh::SetRoot32BitConstants>(38)(Handle(0), 2, 2, values, 0);
        DrawFlush(list, pipeline);
    });
}

class HeapBinding : public test::StateFixture {
protected:
    // An empty vector goes to the entry as count 0 with a null array, which the entry accepts; a
    // null array with a nonzero count is refused.
    void SetHeaps(std::vector<pd::D3D12DDI_HDESCRIPTORHEAP> handles)
    {
        Entry<sh::SetDescriptorHeaps>(30)(Handle(0), static_cast<std::uint32_t>(handles.size()),
                                          handles.empty() ? nullptr : handles.data());
    }
};

TEST_F(HeapBinding, RepeatsInEitherOrderRecordNothingUntilAnEmptyCallForgetsThem)
{
    CommandListRyl9& list = Create();
    list.SwitchPipelineMode(PipelineMode::ThreeD);
    HeapHandle& views = ResourceHeap();
    HeapHandle& samplers = Heap(1, 8, pd::kDescriptorHeapFlagShaderVisible);
    HeapHandle& other = ResourceHeap();
    const auto record = [&](std::vector<pd::D3D12DDI_HDESCRIPTORHEAP> handles) {
        return Names(Recorded(list, [&] { SetHeaps(handles); }));
    };
    const std::vector<std::string_view> written{"StateBaseAddress", "Flush", "BatchEnd"};
    // BatchEnd is there even when the call wrote nothing, so this is what an empty recording looks
    // like.
    const std::vector<std::string_view> nothing{"BatchEnd"};
    EXPECT_EQ(record({views.Handle(), samplers.Handle()}), written);
    EXPECT_EQ(record({views.Handle(), samplers.Handle()}), nothing);
    EXPECT_EQ(record({samplers.Handle(), views.Handle()}), nothing);
    // The empty call writes no packet and leaves boundHeaps alone, but it ends the suppression of
    // repeats: the same pair as before is written again right after it.
    EXPECT_EQ(record({}), nothing);
    EXPECT_EQ(list.RootArguments().boundHeaps[0], views.object.get()) << "the bound heaps stay";
    EXPECT_EQ(record({samplers.Handle(), views.Handle()}), written);
    // One changed heap is enough for a new packet, even though the sampler heap is the same.
    EXPECT_EQ(record({other.Handle(), samplers.Handle()}), written);
    EXPECT_EQ(list.RootArguments().boundHeaps[0], other.object.get());
    EXPECT_EQ(list.RootArguments().boundHeaps[1], samplers.object.get());
    EXPECT_TRUE(ListReports().empty());

    // Count 1 promises a handle that the null array cannot supply, so the call is reported as
    // E_INVALIDARG.
    Entry<sh::SetDescriptorHeaps>(30)(Handle(0), 1, nullptr);
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_INVALIDARG}}));
}

TEST_F(HeapBinding, AResourceHeapWritesItsBaseAndSizeIntoTheStateBaseAddress)
{
    CommandListRyl9& list = Create();
    HeapHandle& views = ResourceHeap(100);
    HeapHandle& samplers = Heap(1, 8, pd::kDescriptorHeapFlagShaderVisible);
    SetHeaps({samplers.Handle(), views.Handle()});
    EXPECT_EQ(list.CurrentMode(), PipelineMode::ThreeD) << "a list without a mode enters 3D";
    // The list is closed and decoded as a whole, so the stream also holds whatever entering 3D
    // mode wrote; the checks below therefore take the last packet and the last flush.
    list.Close();
    const DecodedStream stream = Decode(list);
    const auto sba = All(stream, "StateBaseAddress");
    ASSERT_FALSE(sba.empty());
    const std::vector<std::uint32_t>& dw = sba.back()->dwords;
    const std::uint64_t base = views.object->BlockGpuAddress();
    // The low 12 bits of this dword are not part of the address, so they are masked off on both
    // sides; bit 0 is checked by itself on the next line.
    EXPECT_EQ(dw[16] & 0xFFFFF000u, static_cast<std::uint32_t>(base) & 0xFFFFF000u);
    EXPECT_EQ(dw[16] & 1u, 1u);
    EXPECT_EQ(dw[17], static_cast<std::uint32_t>(CanonicalAddress(base) >> 32));
    // The size field starts at bit 12 and holds the number of 64-byte units minus one: a block of
    // 6400 bytes would give 99.
    EXPECT_EQ(dw[18] >> 12, views.object->BlockSize() / 64 - 1);
    // The list must remember the place of the newest packet, not of an earlier one.
    EXPECT_EQ(list.StateBaseAddressLocation()->gpuAddress, sba.back()->address);
    const std::vector<std::uint32_t> flushes = Flushes(stream);
    EXPECT_EQ(flushes.back(), 0x404u);
    EXPECT_TRUE(ListReports().empty());
}

// In the compute modes settings word 38 bit 13 makes the flush after the change 0x100404; with a
// compute pipeline bound settings word 13 bit 5 adds a flush 0x101000 before it.
TEST_F(HeapBinding, TheFlushesAroundTheChangeFollowTheModeAndTheSettings)
{
    struct Case {
        PipelineMode mode;
        bool bit38_13;
        bool bit13_5;
        bool computeBound;
        std::vector<std::uint32_t> flushes;
    };
    // The first row shows that word 38 has no effect in 3D mode, and the last that word 13 adds no
    // flush without a bound compute pipeline. 0x100404 is 0x404 with bit 20 added.
    const Case cases[] = {
        {PipelineMode::ThreeD, true, false, false, {0x404}},
        {PipelineMode::Compute, false, false, false, {0x404}},
        {PipelineMode::Compute, true, false, false, {0x100404}},
        {PipelineMode::Compute, true, true, true, {0x101000, 0x100404}},
        {PipelineMode::Compute, false, true, false, {0x404}},
    };
    // Lists hold a plain pointer to this object, so it is declared outside the loop and outlives
    // each pass.
    PipelineState compute(PipelineState::Kind::Compute);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Settings words are four bytes each, so word 38 lies 152 bytes into the block. Both words
        // are written on every pass, with 0 for a bit that is off, so no case inherits a bit from
        // the one before.
        Adapter().Record().SetU32(platform::ddi::AdapterRecordField::SettingsBlock + 4 * 38, c.bit38_13 ? 1u << 13 : 0);
        Adapter().Record().SetU32(platform::ddi::AdapterRecordField::SettingsBlock + 4 * 13, c.bit13_5 ? 1u << 5 : 0);
        // Each case creates one list, so the list of pass i is the one that Handle(i) names below.
        CommandListRyl9& list = Create();
        list.SwitchPipelineMode(c.mode);
        list.State().boundPipelineState = c.computeBound ? &compute : nullptr;
        HeapHandle& views = ResourceHeap();
        CommandBuffer& buffer = list.ModeBuffer(c.mode);
        // Reserving zero bytes only marks the current position. Decoding starts there, which
        // leaves out any flush that the mode switch above wrote.
        const ReservedSpace start = buffer.Reserve(0);
        // The temporary array lives until the end of the full expression, which covers the call
        // that reads it.
        Entry<sh::SetDescriptorHeaps>(30)(Handle(i), 1, std::array{views.Handle()}.data());
        EXPECT_EQ(Flushes(DecodeFrom(buffer, start)), c.flushes) << i;
    }
    EXPECT_TRUE(ListReports().empty());
}

}  // namespace
