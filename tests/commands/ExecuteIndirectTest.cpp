// Command signatures made through the device table (slot 72) and ExecuteIndirect through the list table
// (slot 16): the signature's flags, patch lists, kernels and kernel block; the unrolled path's register
// loads, walkers and primitives; and the general path's kernel launch and its jump into the generated
// commands, all as the command-stream reader decodes them.
#include "RefusalChecks.h"
#include "StateFixture.h"

#include "commands/ComputeDispatch.h"
#include "commands/IndirectExecution.h"
#include "kernels/Placeholders.h"
#include "kernels/PlaceholderRows.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace VANTO;
using test::DecodedPacket;
using test::DecodedStream;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;
namespace ia = indirect_argument;

using Words = std::vector<std::uint32_t>;

// Loads reports this bit of a register load's first dword. In the expected lists it is set on each
// load of a command except the last, so it also marks where one command's group of loads ends.
constexpr std::uint32_t kChained = 1u << 21;

// The three words after the type change meaning with it. For a constant they are the root
// parameter, the first constant and the number of constants; for a root view the first word is the
// parameter, and for a vertex-buffer view it is the slot.
pd::D3D12DDI_INDIRECT_ARGUMENT_DESC Argument(std::uint32_t type, std::uint32_t a = 0, std::uint32_t b = 0,
                                             std::uint32_t c = 0)
{
    return {type, {a, b, c}};
}

// Fixture for the tests below. Signatures are made through device-table slots 71 to 73 in memory
// the fixture owns, compute pipelines are filled by hand, and calls go through list-table slot 16
// with one shared argument buffer. The static helpers reduce a decoded stream to values that can
// be compared whole.
class ExecuteIndirect : public test::StateFixture {
protected:
    // The private memory the create call is handed; its first bytes hold the pointer to the
    // signature object. The handle points into the vector's storage, so it goes stale if memory is
    // assigned again.
    struct SignatureHandle {
        std::vector<std::uint8_t> memory;
        pd::D3D12DDI_HCOMMANDSIGNATURE Handle() { return {memory.data()}; }
        // Reads a pointer from the start of memory, so TryCreate must have sized the vector first.
        // After a refused creation the zero fill makes this null.
        CommandSignature* Object() const { return *reinterpret_cast<CommandSignature* const*>(memory.data()); }
    };

    void SetUp() override
    {
        StateFixture::SetUp();
        // 65536 bytes hold exactly 4096 packed draw records of 16 bytes. The refusal tests build
        // their limits on this size, so changing it moves their edges.
        arguments = &MakeResource(platform::runtime::BufferResource(65536));
    }
    void TearDown() override
    {
        const auto destroy = Core<sh::DestroyCommandSignature>(73);
        // The handles of refused creations are in the list too; their null object is what keeps
        // destroy from being called on them. The signatures go before the base fixture is torn
        // down, since destroy needs the device handle.
        for (SignatureHandle& s : signatures) {
            if (s.Object() != nullptr) {
                destroy(DeviceHandle(), s.Handle());
            }
        }
        signatures.clear();
        computePipelines.clear();
        StateFixture::TearDown();
    }

    // Casts the table entry to the function type of Shape. Nothing checks that the two belong
    // together, so the caller must pair them rightly: 71 with the size, 72 with the create, 73
    // with the destroy.
    template <typename Shape>
    pd::Pfn<Shape> Core(unsigned slot)
    {
        return reinterpret_cast<pd::Pfn<Shape>>(deviceCore.at(slot));
    }

    // CreateCommandSignature as the runtime calls it: the size, the memory, the create.
    HRESULT TryCreate(SignatureHandle& s, std::uint32_t stride, std::vector<pd::D3D12DDI_INDIRECT_ARGUMENT_DESC> args,
                      pd::D3D12DDI_HROOTSIGNATURE root = {nullptr})
    {
        // The description points into args, which is held by value and therefore outlives both
        // calls below. The size and the create must be given the same description.
        const pd::D3D12DDIARG_CREATE_COMMAND_SIGNATURE desc{stride, static_cast<std::uint32_t>(args.size()),
                                                           args.data(), root};
        // Filled with zeros so that Object() reads null unless the create stores a pointer. The
        // refusal tests rely on this.
        s.memory.assign(Core<sh::CalcPrivateSize>(71)(DeviceHandle(), &desc), 0);
        return Core<sh::CreateCommandSignature>(72)(DeviceHandle(), &desc, s.Handle());
    }
    SignatureHandle& Signature(std::uint32_t stride, std::vector<pd::D3D12DDI_INDIRECT_ARGUMENT_DESC> args,
                               pd::D3D12DDI_HROOTSIGNATURE root = {nullptr})
    {
        // Stored in a std::list because tests keep references to several signatures at once, and a
        // later emplace_back must not move the earlier ones.
        SignatureHandle& s = signatures.emplace_back();
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. After a failed create the caller still goes on with a null object.
        EXPECT_EQ(TryCreate(s, stride, std::move(args), root), S_OK);
        EXPECT_NE(s.Object(), nullptr);
        return s;
    }

    // A compute pipeline state as construction prepares it (100 bytes of dispatch data).
    PipelineState& Compute()
    {
        // Held through unique_ptr so that the pipeline's address stays fixed when the vector
        // grows; the lists keep raw pointers to it.
        auto& p = *computePipelines.emplace_back(std::make_unique<PipelineState>(PipelineState::Kind::Compute));
        BuildPipelineSelectBlock(p.selectBlock, HardwarePipeline::Compute, Device());
        p.frontEndState = {0x70000007, 0x401, 0, 0x20300, 0, 0x00100000, 0, 0, 0};
        // The low six bits of the first dword are not part of the kernel's address, so 0x100 << 6
        // places the kernel at 0x4000.
        p.interfaceDescriptor = {0x100 << 6, 0, 0, 0, 0, 0, 0, 1};
        // Fifteen dwords with the group counts in DW7, DW10 and DW12, each 1 here. The header has
        // bit 10 set and bit 8 clear; the unrolled dispatch test expects bit 8 to be added, giving
        // 0x7105050D.
        p.walker = {0x7105040D, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0};
        // Two different sizes, so that a mix-up shows: 100 must turn up in the generation kernel's
        // constant 58, and 0x40 in DW2 of an unrolled walker.
        p.dispatchDataSize = 100;
        p.kernelInfoDataSize = 0x40;
        // dispatchState is a second copy of the two arrays and is what ComputeList emits from.
        // Both arrays must therefore be final before this point; a later change to them would not
        // reach it.
        std::copy(p.frontEndState.begin(), p.frontEndState.end(), p.dispatchState.begin());
        std::copy(p.interfaceDescriptor.begin(), p.interfaceDescriptor.end(),
                  p.dispatchState.begin() + PipelineState::kDispatchStateDescriptor);
        return p;
    }
    CommandListRyl9& ComputeList(PipelineState& p)
    {
        // The pipeline is bound by hand instead of through a table entry, so the state and the
        // binding must both name it. The switch to compute comes first, as the descriptor is
        // emitted into the compute mode's buffer.
        CommandListRyl9& list = Create();
        list.SwitchPipelineMode(PipelineMode::Compute);
        list.State().boundPipelineState = &p;
        list.Binding().compute = &p;
        list.State().computeRootArgumentsDirty = 1;
        EmitComputeInterfaceDescriptor(p.dispatchState, list, list.ModeBuffer(PipelineMode::Compute));
        return list;
    }
    // A list in 3D mode with a graphics pipeline of the stages in mask bound.
    CommandListRyl9& DrawList(std::uint32_t mask = 0x3)
    {
        // Lists are numbered in the order of their creation, and Execute takes that number. A test
        // that creates one list per case can therefore pass its loop index.
        CommandListRyl9& list = Create();
        list.SwitchPipelineMode(PipelineMode::ThreeD);
        Bind(list, StagePipeline(mask));
        return list;
    }

    // The first parameter is the list's creation index, not the list. The count offset is fixed at
    // 0, so tests that need another one call the table entry directly.
    void Execute(std::size_t list, SignatureHandle& s, std::uint32_t max, TestResource* count = nullptr,
                 std::uint64_t offset = 0)
    {
        Entry<sh::ExecuteIndirect>(16)(Handle(list), s.Handle(), max, arguments->Handle(), offset,
                                       count != nullptr ? count->Handle() : pd::D3D12DDI_HRESOURCE{nullptr}, 0);
    }
    std::uint64_t Arguments() const { return arguments->Object().GpuAddress(); }

    // (register, address, chained) of every register load.
    struct Load {
        std::uint32_t reg;
        std::uint64_t address;
        bool chained;
        // Lets whole vectors of loads be compared at once, which checks order, addresses and
        // chaining together.
        bool operator==(const Load&) const = default;
    };
    static std::vector<Load> Loads(const DecodedStream& stream)
    {
        std::vector<Load> loads;
        for (const DecodedPacket* p : All(stream, "RegisterLoad")) {
            // The address is split over two dwords, low half first, and cut to 48 bits. With
            // 0x1000 in DW2 and 0x2 in DW3 it is 0x200001000.
            loads.push_back({p->dwords[1], (std::uint64_t{p->dwords[3]} << 32 | p->dwords[2]) & 0xFFFFFFFFFFFFull,
                             (p->dwords[0] & kChained) != 0});
        }
        return loads;
    }
    // The register pairs of the copies in stream order, as DW1 and DW2 hold them. A save and its
    // restore show up as the same pair with its registers exchanged, such as 0x2418 with 0x2630
    // and later 0x2630 with 0x2418.
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> Copies(const DecodedStream& stream)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> copies;
        for (const DecodedPacket* p : All(stream, "RegisterCopy")) {
            copies.emplace_back(p->dwords[1], p->dwords[2]);
        }
        return copies;
    }
    // DW1 gives the low half without its two lowest bits, and the low 16 bits of DW2 give address
    // bits 32 to 47. The other bits are masked off so that the result compares equal to a plain
    // GPU address.
    static std::uint64_t JumpTarget(const DecodedPacket& jump)
    {
        return std::uint64_t{jump.dwords[2] & 0xFFFF} << 32 | (jump.dwords[1] & ~3u);
    }

    // Set anew by SetUp for each test. A test may point it at a larger buffer, and Execute and
    // Arguments() then follow.
    TestResource* arguments = nullptr;
    std::list<SignatureHandle> signatures;
    std::vector<std::unique_ptr<PipelineState>> computePipelines;
};

// ---- Signatures ----

TEST_F(ExecuteIndirect, TheArgumentsSetTheFlagsAndThePatchListsPlaceTheRecordFields)
{
    RootSignatureHandle& root = RootSignatureOf({test::ConstantsParameter(3)});
    // The record is packed: three constants take bytes 0 to 11 and the three group counts bytes 12
    // to 23, which makes up the stride of 24.
    SignatureHandle& s = Signature(24, {Argument(ia::kConstant, 0, 0, 3), Argument(ia::kDispatch)}, root.Handle());
    const CommandSignature& sig = *s.Object();
    EXPECT_TRUE(sig.Dispatch());
    EXPECT_TRUE(sig.HasRootArguments());
    EXPECT_FALSE(sig.Simple());
    // The general path's group counts follow from this: 20 commands need two groups of 16, and 16
    // commands need one.
    EXPECT_EQ(sig.CommandsPerGroup(), 16u);
    // The walker's DW7, DW10 and DW12 take the record's bytes 12, 16 and 20; slot 1 exchanges X and Y.
    const CommandKernelSlot& plain = sig.Slot(0);
    // A patch entry pairs a destination byte with a source byte in the record. DW7 of the walker
    // lies at byte 28, so {28, 12} puts the first group count there. In rootList the destination
    // is a byte of the root data instead.
    EXPECT_EQ(plain.templateList, (std::vector<PatchEntry>{{28, 12}, {40, 16}, {48, 20}}));
    EXPECT_EQ(sig.Slot(1).templateList, (std::vector<PatchEntry>{{40, 12}, {28, 16}, {48, 20}}));
    EXPECT_EQ(plain.rootList, (std::vector<PatchEntry>{{0, 0}, {4, 4}, {8, 8}}));
    EXPECT_EQ(plain.templateData.size(), 60u) << "one walker";
    std::uint32_t header = 0;
    std::memcpy(&header, plain.templateData.data(), 4);
    EXPECT_EQ(header, 0x7105010Du) << "bit 10 cleared, bit 8 set";
    EXPECT_TRUE(sig.Slot(1).inY);

    struct Case {
        const char* what;
        std::vector<pd::D3D12DDI_INDIRECT_ARGUMENT_DESC> args;
        bool simple, leadingDraw;
    };
    // LeadingDraw holds just when the very first argument is a non-indexed draw. The unknown type
    // 11 leaves the signature simple, yet it still takes the first place, so the draw behind it
    // does not count as leading.
    const Case cases[] = {
        {"a draw", {Argument(ia::kDraw)}, true, true},
        {"an indexed draw", {Argument(ia::kDrawIndexed)}, true, false},
        {"a draw and a vertex-buffer view", {Argument(ia::kDraw), Argument(ia::kVertexBufferView, 2)}, false, true},
        {"an index-buffer view first", {Argument(ia::kIndexBufferView), Argument(ia::kDrawIndexed)}, false, false},
        {"a type past the table", {Argument(11), Argument(ia::kDraw)}, true, false},
    };
    for (const Case& c : cases) {
        // One stride serves the whole table: 36 bytes is what the largest known record needs, a
        // 16-byte index-buffer view followed by a 20-byte indexed draw.
        SignatureHandle& each = Signature(36, c.args);
        EXPECT_EQ(each.Object()->Simple(), c.simple) << c.what;
        EXPECT_EQ(each.Object()->LeadingDraw(), c.leadingDraw) << c.what;
    }
    // Vertex-buffer entries take the view's address, size and stride; the index buffer's format is not copied.
    SignatureHandle& views =
        Signature(52, {Argument(ia::kVertexBufferView, 3), Argument(ia::kIndexBufferView), Argument(ia::kDrawIndexed)});
    // The record has the vertex view at 0, the index view at 16 and the indexed draw at 32, 52
    // bytes in all. No entry has 28 as its source, because that is the index format. The draw's
    // fields are not in template order: the instance count at 36 goes to byte 80, the start index
    // at 40 to byte 76.
    const CommandKernelSlot& v = views.Object()->Slot(0);
    EXPECT_EQ(views.Object()->VertexBufferCount(), 1u);
    // flush (24 bytes), vertex buffers at 24 (entry at 28), index buffer at 44, primitive at 64.
    EXPECT_EQ(v.templateList, (std::vector<PatchEntry>{{32, 0}, {36, 4}, {40, 8}, {28, 12},
                                                       {52, 16}, {56, 20}, {60, 24},
                                                       {72, 32}, {80, 36}, {76, 40}, {88, 44}, {84, 48}}));
    // The dword at byte 28 is also the target of the stride's patch entry. The template must
    // already carry the slot number in its top six bits and have bit 14 set.
    std::uint32_t entry = 0;
    std::memcpy(&entry, v.templateData.data() + 28, 4);
    EXPECT_EQ(entry >> 26, 3u) << "the slot";
    EXPECT_NE(entry & (1u << 14), 0u);
}

TEST_F(ExecuteIndirect, ArgumentsTheRootSignatureCannotTakeAreRefusedAndLeaveNothing)
{
    // Parameter 0 has two constants and parameter 1 is a view, so index 2 is the first one past
    // the signature.
    RootSignatureHandle& root = RootSignatureOf({test::ConstantsParameter(2), test::ViewParameter()});
    struct Case {
        const char* what;
        std::vector<pd::D3D12DDI_INDIRECT_ARGUMENT_DESC> args;
        bool withRoot;
    };
    // The constant cases read as parameter, first constant, count. {0, 1, 2} asks for constants 1
    // and 2 of a parameter that has only 0 and 1; the accepted signature further down asks for {0,
    // 1, 1} and just fits.
    const Case cases[] = {
        {"a constant without a root signature", {Argument(ia::kConstant, 0, 0, 1), Argument(ia::kDraw)}, false},
        {"a view without a root signature", {Argument(ia::kShaderResourceView, 1), Argument(ia::kDispatch)}, false},
        {"a parameter past the root signature", {Argument(ia::kConstant, 2, 0, 1), Argument(ia::kDraw)}, true},
        {"constants past their parameter", {Argument(ia::kConstant, 0, 1, 2), Argument(ia::kDispatch)}, true},
        {"a constant into a view parameter", {Argument(ia::kConstant, 1, 0, 1), Argument(ia::kDraw)}, true},
    };
    for (const Case& c : cases) {
        SignatureHandle& s = signatures.emplace_back();
        EXPECT_EQ(TryCreate(s, 32, c.args, c.withRoot ? root.Handle() : pd::D3D12DDI_HROOTSIGNATURE{nullptr}),
                  E_INVALIDARG)
            << c.what;
        EXPECT_EQ(s.Object(), nullptr) << c.what;
    }
    // What fits is taken: a view and the parameter's last constant.
    SignatureHandle& fits = Signature(
        32, {Argument(ia::kConstant, 0, 1, 1), Argument(ia::kConstantBufferView, 1), Argument(ia::kDraw)}, root.Handle());
    // Slot 2 is examined because a draw with root arguments compiles that slot. Constant 1 lands
    // at byte 4 of the root data, and the view's 64-bit address takes two entries, one for each
    // half.
    EXPECT_TRUE(fits.Object()->RootDescriptor());
    EXPECT_TRUE(fits.Object()->ConstantBufferView());
    const CommandKernelSlot& slot = fits.Object()->Slot(2);
    const std::uint32_t view = root.object->ParameterOffsets()[1];
    EXPECT_EQ(slot.rootList, (std::vector<PatchEntry>{{4, 0}, {view, 4}, {view + 4, 8}}));
    // The answer is an index into rootList: entry 1 holds the low half of the view's address. view
    // + 4 is also a destination in that list, but it is the high half and not the start of a
    // descriptor, so the lookup gives -2.
    EXPECT_EQ(FindRootDescriptorEntry(*fits.Object(), view, 2), 1);
    EXPECT_EQ(FindRootDescriptorEntry(*fits.Object(), view + 4, 2), -2) << "only an exact offset answers";
}

TEST_F(ExecuteIndirect, EachSignatureCompilesTheSlotsItNeedsIntoOneKernelBlock)
{
    RootSignatureHandle& root = RootSignatureOf({test::ConstantsParameter(1)});
    struct Case {
        const char* what;
        std::vector<pd::D3D12DDI_INDIRECT_ARGUMENT_DESC> args;
        std::array<bool, 3> slots;
    };
    // Slot 0 is the ordinary kernel, slot 1 the dispatch kernel with X and Y exchanged, and slot 2
    // the kernel for draws with root arguments. A mesh dispatch is accepted but compiles none of
    // them, so the checks on slot 0 are skipped for it.
    const Case cases[] = {
        {"a dispatch", {Argument(ia::kDispatch)}, {true, true, false}},
        {"a draw with root arguments", {Argument(ia::kConstant, 0, 0, 1), Argument(ia::kDraw)}, {true, false, true}},
        {"a plain draw", {Argument(ia::kDraw)}, {true, false, false}},
        {"a mesh dispatch", {Argument(ia::kDispatchMesh)}, {false, false, false}},
    };
    for (const Case& c : cases) {
        // The compiler stub's counter keeps running over the cases, so the compiles of one
        // creation are found as a difference.
        const std::uint32_t before = test::ztc::State().Calls(44).count;
        SignatureHandle& s = Signature(20, c.args, root.Handle());
        const CommandSignature& sig = *s.Object();
        const test::ztc::EntryCalls compiles = test::ztc::State().Calls(44);
        ASSERT_EQ(compiles.count - before, static_cast<std::uint32_t>(std::count(c.slots.begin(), c.slots.end(), true)))
            << c.what;
        std::uint32_t k[3] = {};
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_EQ(sig.Slot(i).compiled, c.slots[i]) << c.what << " slot " << i;
            // Kernel sizes are rounded up to 64 bytes: 100 would become (100 + 63) / 64 * 64 =
            // 128. A slot that was not compiled takes no room, and its zero drops out of the sums
            // below.
            k[i] = c.slots[i] ? (sig.Slot(i).kernel.info.kernelSize + 63) / 64 * 64 : 0;
        }
        EXPECT_GE(sig.KernelBlock().size, k[2] + 512 + k[1] + k[0]) << c.what;
        if (c.slots[0]) {
            // The program: A for dispatches, B for draws, in shader model 5.1 token form.
            const void* program = reinterpret_cast<const void*>(compiles.lastArguments[1]);
            // The last compile's second argument is compared by pointer, so the program must be
            // handed over in place. Since only the last call is looked at, a signature with two
            // compiled slots is checked on its final one.
            const auto& expected = sig.Dispatch() ? kernels::CommandSignatureProgramA : kernels::CommandSignatureProgramB;
            EXPECT_EQ(program, expected.data) << c.what;
            std::uint32_t version = 0, length = 0;
            std::memcpy(&version, expected.data, 4);
            std::memcpy(&length, expected.data + 4, 4);
            EXPECT_EQ(version, kernels::kComputeProgramVersion5_1);
            EXPECT_EQ(length, sig.Dispatch() ? 615u : 1850u);
            // Slot 0's kernel at the block's start, the second kernel behind it.
            const std::uint32_t* descriptor = reinterpret_cast<const std::uint32_t*>(sig.Slot(0).dispatch.descriptor.cpuAddress);
            EXPECT_EQ(descriptor[0] & ~0x3Fu, static_cast<std::uint32_t>(sig.KernelBlock().gpuAddress)) << c.what;
            // No case compiles both slot 1 and slot 2, so there is at most one kernel behind slot
            // 0's.
            const unsigned second = c.slots[1] ? 1 : c.slots[2] ? 2 : 0;
            if (second != 0) {
                // For slot 1 the factor second - 1 is 0 and the kernel starts at k[0]. For slot 2
                // it adds k[1], which is 0 in this table. The descriptor's first dword holds just
                // the low 32 bits of the address, so the expected value is cut the same way.
                const auto* d = reinterpret_cast<const std::uint32_t*>(sig.Slot(second).dispatch.descriptor.cpuAddress);
                EXPECT_EQ(d[0] & ~0x3Fu, static_cast<std::uint32_t>(sig.KernelBlock().gpuAddress + k[0] + k[1] * (second - 1)))
                    << c.what;
            }
            EXPECT_EQ(std::memcmp(sig.KernelBlock().Cpu(), sig.Slot(0).kernel.info.kernelCode,
                                  sig.Slot(0).kernel.info.kernelSize),
                      0);
        }
    }
}

TEST_F(ExecuteIndirect, ACompileThatGivesNoKernelFailsTheCreation)
{
    // The knob is a bit mask over compiler entries. Bit 44 belongs to the entry whose calls the
    // previous test counts.
    test::ztc::State().knobs.kernellessEntries = std::uint64_t{1} << 44;
    SignatureHandle& s = signatures.emplace_back();
    EXPECT_EQ(TryCreate(s, 12, {Argument(ia::kDispatch)}), E_FAIL);
    EXPECT_EQ(s.Object(), nullptr);
    // The stub's state is global, so the knob is put back before the next creation, which has to
    // succeed. The checks before it are EXPECTs, so this line is reached even when they fail.
    test::ztc::State().knobs.kernellessEntries = 0;
    EXPECT_NE(Signature(12, {Argument(ia::kDispatch)}).Object(), nullptr);
}

// ---- The path choice ----

TEST_F(ExecuteIndirect, SmallCallsOfSimpleSignaturesAreUnrolledTheOthersGenerated)
{
    TestResource& count = MakeResource(platform::runtime::BufferResource(4096));
    SignatureHandle& draw = Signature(16, {Argument(ia::kDraw)});
    struct Case {
        const char* what;
        std::uint32_t max;
        bool withCount;
        bool unrolled;
    };
    // 11 and 12 sit on the two sides of the limit. The third case stays far below it and shows
    // that a count buffer alone forces the general path.
    const Case cases[] = {
        {"11 commands", 11, false, true},
        {"12 commands", 12, false, false},
        {"a count buffer", 2, true, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        CommandListRyl9& list = DrawList();
        // The counter must rise by one per call, whatever the number of commands or the path
        // taken.
        const std::uint64_t counter = list.CommandCounter();
        Execute(i, draw, c.max, c.withCount ? &count : nullptr);
        EXPECT_EQ(list.CommandCounter(), counter + 1) << c.what;
        list.Close();
        const DecodedStream stream = Decode(list);
        // The jump's blank primitive is seven no-op dwords.
        EXPECT_EQ(All(stream, "Primitive").size(), c.unrolled ? c.max : 0u) << c.what;
        EXPECT_EQ(All(stream, "SecondLevelBatchStart").size(), c.unrolled ? 0u : 1u) << c.what;
    }
    EXPECT_TRUE(ListReports().empty());

    // MaxCommandCount 0 records nothing at all, not even the pending transitions, and counts nothing.
    CommandListRyl9& list = DrawList();
    const std::uint64_t counter = list.CommandCounter();
    // The batch end comes from closing the list, so a stream with nothing else means that the call
    // wrote nothing.
    const DecodedStream none = Recorded(list, [&] { Execute(3, draw, 0); });
    EXPECT_EQ(Names(none), (std::vector<std::string_view>{"BatchEnd"}));
    EXPECT_EQ(list.CommandCounter(), counter);

    // Null handles are refused; the count buffer may be null.
    core.ClearCalls();
    // First a null signature, then a null argument buffer. Both calls also pass a null count
    // buffer, which is why exactly one report per call is expected. Index 3 is the fourth list,
    // made for the zero-count check.
    Entry<sh::ExecuteIndirect>(16)(Handle(3), {nullptr}, 1, arguments->Handle(), 0, {nullptr}, 0);
    Entry<sh::ExecuteIndirect>(16)(Handle(3), draw.Handle(), 1, {nullptr}, 0, {nullptr}, 0);
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(3).handle, E_INVALIDARG}, {RuntimeHandle(3).handle, E_INVALIDARG}}));
}

// ---- The unrolled path ----

TEST_F(ExecuteIndirect, AnUnrolledDispatchLoadsTheGroupCountsOfEachRecord)
{
    SignatureHandle& s = Signature(16, {Argument(ia::kDispatch)});
    for (const bool swap : {false, true}) {
        PipelineState& p = Compute();
        p.swapXY = swap ? 1 : 0;
        CommandListRyl9& list = ComputeList(p);
        const std::size_t index = swap ? 1 : 0;
        // The argument offset of 32 puts the two records at bytes 32 and 48 of the buffer, which
        // shows that the offset and the stride both enter the addresses.
        Execute(index, s, 2, nullptr, 32);
        list.Close();
        const DecodedStream stream = Decode(list);
        const std::uint64_t a = Arguments() + 32;
        // With the swap the registers stay in the same order and the sources change: 0x2500 is
        // loaded from byte 4 of the record and 0x2504 from byte 0. Z stays at byte 8.
        const std::uint64_t x = swap ? 4 : 0, y = swap ? 0 : 4;
        EXPECT_EQ(Loads(stream), (std::vector<Load>{{0x2500, a + x, true}, {0x2504, a + y, true}, {0x2508, a + 8, false},
                                                     {0x2500, a + 16 + x, true}, {0x2504, a + 16 + y, true},
                                                     {0x2508, a + 24, false}}))
            << "swap " << swap;
        const auto walkers = All(stream, "ComputeWalker");
        ASSERT_EQ(walkers.size(), 2u);
        for (const DecodedPacket* w : walkers) {
            EXPECT_EQ(w->dwords[0], 0x7105050Du) << "bits 8 and 10";
            EXPECT_EQ(w->dwords[2] & 0x1FFFF, 0x40u) << "the kernel's data size";
            // DW3 is compared without its low six bits, against the address the list recorded for
            // its dispatch data. Both walkers of the call must name that same data.
            EXPECT_EQ(w->dwords[3] & ~0x3Fu, static_cast<std::uint32_t>(list.State().compute.dispatchDataAddress));
        }
    }
}

TEST_F(ExecuteIndirect, AnUnrolledDrawLoadsEachRecordAndReenablesThePredicate)
{
    for (const bool indexed : {false, true}) {
        SignatureHandle& s = Signature(indexed ? 20 : 16, {Argument(indexed ? ia::kDrawIndexed : ia::kDraw)});
        CommandListRyl9& list = DrawList();
        const DecodedStream stream = Recorded(list, [&] { Execute(indexed ? 1 : 0, s, 2); });
        const std::uint64_t a = Arguments();
        std::vector<Load> expected;
        // Steps over the two packed records. Bytes 0, 4 and 8 go to the same registers for both
        // kinds of draw.
        for (std::uint64_t r = a; r < a + 2 * (indexed ? 20 : 16); r += indexed ? 20 : 16) {
            expected.insert(expected.end(), {{0x2434, r, true}, {0x2438, r + 4, true}, {0x2430, r + 8, true}});
            // An indexed record has one field more, the base vertex at byte 12. It gets a register
            // of its own and moves the start instance from byte 12 to byte 16, so the last load's
            // source depends on the kind of draw.
            if (indexed) {
                expected.push_back({0x2440, r + 12, true});
            }
            expected.push_back({0x243C, r + (indexed ? 16 : 12), false});
        }
        EXPECT_EQ(Loads(stream), expected) << "indexed " << indexed;
        // One save and one restore serve the whole call, not one pair per command.
        EXPECT_EQ(Copies(stream), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x2418, 0x2630}, {0x2630, 0x2418}}));
        // After the stage constants: the save, then per command the loads, the primitive and the predicate
        // enable; then the restore and the stretch's batch end.
        auto names = Names(stream);
        // Drops what was recorded before the save, and the pop below drops the closing batch end.
        // What is left starts with one register copy and ends with the other.
        names.erase(names.begin(), std::find(names.begin(), names.end(), "RegisterCopy"));
        names.pop_back();
        const auto loads = indexed ? 5u : 4u;
        // Two copies, and for both commands the loads plus two packets. That is 2 + 2 * 6 = 14
        // names for plain draws and 2 + 2 * 7 = 16 for indexed ones.
        ASSERT_EQ(names.size(), 2 + 2 * (loads + 2)) << "indexed " << indexed;
        EXPECT_EQ(names.front(), "RegisterCopy");
        EXPECT_EQ(names.back(), "RegisterCopy");
        for (unsigned c = 0; c < 2; ++c) {
            EXPECT_EQ(names[1 + c * (loads + 2) + loads], "Primitive");
            EXPECT_EQ(names[1 + c * (loads + 2) + loads + 1], "SetPredicate");
        }
        for (const DecodedPacket* p : All(stream, "Primitive")) {
            // The template of the general path starts with 0x7B000105. The unrolled primitive
            // differs from it by bit 10, and an indexed draw is told apart by bit 8 of DW1.
            EXPECT_EQ(p->dwords[0], 0x7B000505u);
            EXPECT_EQ(p->dwords[1], indexed ? 0x100u : 0u);
        }
        for (const DecodedPacket* p : All(stream, "SetPredicate")) {
            EXPECT_EQ(p->dwords[0], 0x00800000u);
        }
    }
}

// ---- The general path ----

TEST_F(ExecuteIndirect, TheGeneralPathLaunchesTheKernelAndJumpsIntoTheGeneratedCommands)
{
    SignatureHandle& s = Signature(16, {Argument(ia::kDraw)});
    const CommandSignature& sig = *s.Object();
    // A command slot is nine dwords, and the walk over the generated area below steps by that
    // number. If the template grows, both must change.
    ASSERT_EQ(sig.Slot(0).commandSize, 36u);
    struct Case {
        std::uint32_t max, groups;
    };
    // The number of groups is the maximum divided by 16 and rounded up: 20 and 25 give two, and 16
    // gives exactly one with no spare group.
    for (const Case c : {Case{20, 2}, Case{25, 2}, Case{16, 1}}) {
        CommandListRyl9& list = DrawList();
        // Taken after DrawList has created the list, so it is the index of the newest one.
        const std::size_t index = listMemory.size() - 1;
        TestResource& count = MakeResource(platform::runtime::BufferResource(4096));
        Execute(index, s, c.max, &count);
        list.Close();
        const DecodedStream stream = Decode(list);
        const auto names = Names(stream);
        // The launch between the register saves and restores, then the two flushes and the jump.
        const auto launch = std::find(names.begin(), names.end(), "ComputeWalker");
        ASSERT_NE(launch, names.end());
        const auto walker = All(stream, "ComputeWalker").front();
        // DW7 is the X count, because a draw runs slot 0. The swapped dispatch kernel has its
        // count in DW10 instead.
        EXPECT_EQ(walker->dwords[7], c.groups) << c.max;
        EXPECT_EQ(Copies(stream), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                      {0x2290, 0x2618}, {0x2294, 0x261C}, {0x2618, 0x2290}, {0x261C, 0x2294}}));
        // From the launch on: the launch's flush and the kernel; at the end the restores, the two flushes
        // and the jump, with the switch back to the 3D pipeline between them.
        std::vector<std::string_view> tail(launch - 4, names.end());
        // Cut right behind the jump. The reader follows it, so the names would otherwise go on
        // with packets of the generated area.
        tail.resize(std::find(tail.begin(), tail.end(), "SecondLevelBatchStart") + 1 - tail.begin());
        // Guards the two slices below, which take five names from the front and six from the back.
        ASSERT_GE(tail.size(), 10u);
        EXPECT_EQ(std::vector<std::string_view>(tail.begin(), tail.begin() + 5),
                  (std::vector<std::string_view>{"Flush", "ComputeFrontEndState", "ComputeStateFlush",
                                                 "InterfaceDescriptorLoad", "ComputeWalker"}));
        EXPECT_EQ(std::vector<std::string_view>(tail.end() - 6, tail.end()),
                  (std::vector<std::string_view>{"PipelineSelect", "RegisterCopy", "RegisterCopy", "Flush", "Flush",
                                                 "SecondLevelBatchStart"}));
        EXPECT_NE(std::find(names.begin(), launch, "PipelineSelect"), launch) << "the compute pipeline first";
        const auto flushes = Flushes(stream);
        // The flush 0x00100020 must come directly after 0x00100000. Finding the second and looking
        // one back checks that nothing was flushed between them.
        const auto last = std::find(flushes.begin(), flushes.end(), 0x00100020u);
        ASSERT_NE(last, flushes.end());
        EXPECT_EQ(*(last - 1), 0x00100000u);
        const auto jumps = All(stream, "SecondLevelBatchStart");
        ASSERT_EQ(jumps.size(), 1u);
        EXPECT_EQ(jumps[0]->dwords[0], 0x18C00101u);
        // The reader follows the jump and meets the first slot's batch end at once.
        const auto jump = std::find_if(stream.packets.begin(), stream.packets.end(),
                                       [](const DecodedPacket& p) { return p.Name() == "SecondLevelBatchStart"; });
        ASSERT_NE(jump + 1, stream.packets.end());
        EXPECT_EQ((jump + 1)->Name(), "BatchEnd");
        // Compares the address of the packet the reader met next with the target decoded from the
        // jump, so the batch end is known to lie in the generated area and not behind the jump.
        EXPECT_EQ((jump + 1)->address, JumpTarget(*jumps[0]));
        // Every command slot of the area starts with a batch end; one more follows the area.
        const Words area = ReadGpuDwords(JumpTarget(*jumps[0]), 9 * c.max + 1);
        for (std::uint32_t i = 0; i < c.max; ++i) {
            EXPECT_EQ(area[9 * i], 0x05000000u) << i;
            EXPECT_EQ(area[9 * i + 1], 0u) << i;
        }
        EXPECT_EQ(area[9 * c.max], 0x05000000u);

        // The parameter block the walker names: the generated area, MaxCommandCount, the template.
        const std::uint32_t block = walker->dwords[3] & ~0x3Fu;
        const std::uint32_t size = sig.Slot(0).parameterSize;
        const Words words = ReadDynamicRecord(list, block, size / 4);
        // Parameter offsets are in bytes and are divided by 4 to index the dwords read above.
        // Parameter 4 is the 64-bit address of the generated area, low half first; it must equal
        // the jump's target, or the kernel would write where the list never jumps.
        const std::uint32_t generated = sig.KernelParameterOffset(4) / 4;
        EXPECT_EQ(std::uint64_t{words[generated + 1]} << 32 | words[generated], JumpTarget(*jumps[0]));
        // Parameter 6 is the start of the kernel's constants. Constant 0 tells whether there is a
        // count buffer, and constant 1 is the maximum.
        const std::uint32_t constants = sig.KernelParameterOffset(6) / 4;
        EXPECT_EQ(words[constants], 1u) << "a count buffer is given";
        EXPECT_EQ(words[constants + 1], c.max);
        // The template starts at the next multiple of 32 after the root part: a root part of 100
        // bytes would put it at (100 + 31) / 32 * 32 = 128.
        const std::uint32_t templateAt = (sig.KernelRootSize() + 31) / 32 * 32;
        EXPECT_EQ(size, templateAt + sig.Slot(0).templateData.size()) << "the template copy stays inside the block";
        EXPECT_EQ(words[templateAt / 4], 0x7B000105u);
    }
}

TEST_F(ExecuteIndirect, DrawsWithRootArgumentsUseTheTwoStageKernelOnlyWithoutGeometryStages)
{
    RootSignatureHandle& root = RootSignatureOf({test::ConstantsParameter(1)});
    SignatureHandle& s = Signature(20, {Argument(ia::kConstant, 0, 0, 1), Argument(ia::kDraw)}, root.Handle());
    const CommandSignature& sig = *s.Object();
    struct Case {
        const char* what;
        std::uint32_t mask;
        unsigned slot;
    };
    // Mask 0x7 adds a geometry stage to 0x3. The same signature must then fall back to slot 0,
    // although slot 2 is compiled.
    const Case cases[] = {{"pixel and vertex", 0x3, 2}, {"with a geometry stage", 0x7, 0}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        CommandListRyl9& list = DrawList(cases[i].mask);
        // Three commands are few enough to unroll, but the root constant makes the signature not
        // simple, so the general path is taken.
        Execute(i, s, 3);
        list.Close();
        const DecodedStream stream = Decode(list);
        // These are the descriptor loads, in spite of the name. The fourth dword differs from slot
        // to slot and so shows which kernel was launched; any matching load will do, since the
        // stream may hold others.
        const auto walkers = All(stream, "InterfaceDescriptorLoad");
        ASSERT_FALSE(walkers.empty());
        const std::uint32_t expected = sig.Slot(cases[i].slot).dispatch.packets.descriptorLoad[3];
        EXPECT_TRUE(std::any_of(walkers.begin(), walkers.end(),
                                [expected](const DecodedPacket* p) { return p->dwords[3] == expected; }))
            << cases[i].what;
    }
}

TEST_F(ExecuteIndirect, ACallWhoseAreaCannotBeHeldIsRefusedBeforeAnythingIsWritten)
{
    // Arguments enough for every record: only the generated commands cannot be held.
    arguments = &MakeResource(platform::runtime::BufferResource(0x10000000ull * 16));
    SignatureHandle& s = Signature(16, {Argument(ia::kDraw)});
    CommandListRyl9& list = DrawList();
    core.ClearCalls();
    const std::uint64_t counter = list.CommandCounter();
    const DecodedStream none = Recorded(list, [&] { Execute(0, s, 0x10000000); });
    EXPECT_EQ(Names(none), (std::vector<std::string_view>{"BatchEnd"}));
    EXPECT_EQ(list.CommandCounter(), counter);
    EXPECT_EQ(ListReports(), (Reports{{RuntimeHandle(0).handle, E_OUTOFMEMORY}}));
}

// The kernel's constants: 75 tells a rays signature (whose constants 2-3 carry no per-command data)
// from the others.
TEST_F(ExecuteIndirect, ConstantSeventyFiveIsOneForRaysSignaturesOnly)
{
    SignatureHandle& rays = Signature(16, {Argument(ia::kDispatchRays)});
    SignatureHandle& dispatch = Signature(16, {Argument(ia::kDispatch)});
    SignatureHandle& draw = Signature(16, {Argument(ia::kDraw)});
    PipelineState& p = Compute();
    CommandListRyl9& list = ComputeList(p);
    // The constants are filled by a direct call, without recording anything, so each field of the
    // record can be traced by its value.
    IndirectCallRecord record;
    record.countAddress = 0x1000;
    // The two halves differ so that they can be told apart: constant 3 must be the high half, 2. A
    // rays signature must leave it 0 although the same address is given.
    record.perCommandAddress = 0x0000000200000040ull;
    const struct {
        const char* what;
        SignatureHandle& signature;
        std::uint32_t rays;
        std::uint32_t perCommandHigh;
    } cases[] = {{"rays", rays, 1, 0}, {"dispatch", dispatch, 0, 2}, {"draw", draw, 0, 2}};
    for (const auto& c : cases) {
        std::uint32_t constants[kCommandKernelConstants] = {};
        FillCommandKernelConstants(list, *c.signature.Object(), 0, record, 7, constants);
        EXPECT_EQ(constants[75], c.rays) << c.what;
        EXPECT_EQ(constants[0], 1u) << c.what << ": a count address";
        EXPECT_EQ(constants[1], 7u) << c.what;
        EXPECT_EQ(constants[3], c.perCommandHigh) << c.what;
    }
}

// Records, a count or a predicate value outside their buffers (or whose range would wrap the address)
// are refused before anything is recorded; the list goes on.
class IndirectRefusals : public test::RefusalChecks<ExecuteIndirect> {};

TEST_F(IndirectRefusals, RangesLeavingTheArgumentCountOrPredicateBufferAreRefusedAndRecordNothing)
{
    TestResource& count = MakeResource(platform::runtime::BufferResource(4096));
    SignatureHandle& draw = Signature(16, {Argument(ia::kDraw)});
    CommandListRyl9& list = DrawList();
    // With offsets this close to 2^64, adding the size read wraps to a small number that would
    // pass a plain comparison with the buffer's size.
    constexpr std::uint64_t kMost = ~0ull;
    struct Case {
        const char* what;
        std::uint32_t max;
        std::uint64_t argumentOffset;
        bool withCount;
        std::uint64_t countOffset;
    };
    // Draw records are 16 bytes: 4097 of them need 65552 of the 65536 bytes, and 2^32 - 1 of them
    // overflow a 32-bit product. The offset past the buffer is refused even with no records. A
    // count is 4 bytes, so 4093 ends at 4097 of 4096, and the largest count offset wraps to 2.
    const Case indirect[] = {
        {"records past the argument buffer", 4097, 0, false, 0},
        {"2^32 - 1 records", 0xFFFFFFFF, 0, false, 0},
        {"a record at the buffer's end", 1, 65536, false, 0},
        {"an argument offset past the buffer, no records", 0, 65537, false, 0},
        {"an argument offset that wraps", 1, kMost - 15, false, 0},
        {"a count past its buffer", 20, 0, true, 4093},
        {"a count offset that wraps", 20, 0, true, kMost - 1},
    };
    for (const Case& c : indirect) {
        ExpectRefused(list, E_INVALIDARG, c.what, [&] {
            Entry<sh::ExecuteIndirect>(16)(Handle(0), draw.Handle(), c.max, arguments->Handle(), c.argumentOffset,
                                           c.withCount ? count.Handle() : pd::D3D12DDI_HRESOURCE{nullptr}, c.countOffset);
        });
    }
    // A predicate value is 8 bytes: from 4092 it would end at 4100, past the 4096-byte buffer. The
    // last offset plus 8 wraps to exactly 0.
    const struct {
        const char* what;
        std::uint64_t offset;
    } predicates[] = {{"a value half past the buffer", 4092}, {"an offset past it", 1ull << 40}, {"an offset that wraps", kMost - 7}};
    for (const auto& c : predicates) {
        ExpectRefused(list, E_INVALIDARG, c.what, [&] { Entry<sh::SetPredication>(23)(Handle(0), count.Handle(), c.offset, 0); });
    }
    // A refused predicate must not leave predication switched on in the list's state.
    EXPECT_EQ(list.State().predicationActive, 0u);
    // The accepted calls end exactly at the edges: 4088 + 8 = 4096 for the predicate, and 4096 *
    // 16 = 65536 for the records.
    ExpectListGoesOn(list, [&] {
        Entry<sh::SetPredication>(23)(Handle(0), count.Handle(), 4088, 0);
        Execute(0, draw, 4096, &count);
    });
}

// The last record is read whole, not a whole stride: from the offset, count - 1 strides and then the
// signature's record (at least what the unrolled loads read); a record past the buffer is refused. A
// stride smaller than the record would overlap the records and is refused when the signature is made.
TEST_F(IndirectRefusals, TheLastRecordLiesWholeInsideTheArgumentBuffer)
{
    // The records need 16, 20 and 16 + 16 = 32 bytes, so each of these strides is too small by at
    // least 4.
    const struct {
        const char* what;
        std::uint32_t stride;
        std::vector<pd::D3D12DDI_INDIRECT_ARGUMENT_DESC> args;
    } overlapping[] = {
        {"draws 4 bytes apart", 4, {Argument(ia::kDraw)}},
        {"indexed draws 16 bytes apart", 16, {Argument(ia::kDrawIndexed)}},
        {"a view and a draw 28 bytes apart", 28, {Argument(ia::kVertexBufferView), Argument(ia::kDraw)}},
    };
    for (const auto& c : overlapping) {
        SignatureHandle& s = signatures.emplace_back();
        EXPECT_EQ(TryCreate(s, c.stride, c.args), E_INVALIDARG) << c.what;
        EXPECT_EQ(s.Object(), nullptr) << c.what;
    }

    // The stride is 64 but a record only 20 bytes, so a check that counted whole strides and one
    // that reads the last record alone come to different answers.
    SignatureHandle& padded = Signature(64, {Argument(ia::kDrawIndexed)});
    // No arguments and a stride of 0. RecordBytes is 0, yet the unrolled loads still read 16
    // bytes, and the range check must go by those.
    SignatureHandle& empty = Signature(0, {});
    SignatureHandle& general = Signature(32, {Argument(ia::kVertexBufferView), Argument(ia::kDraw)});
    EXPECT_EQ(padded.Object()->RecordBytes(), 20u);
    EXPECT_EQ(general.Object()->RecordBytes(), 32u);
    EXPECT_EQ(empty.Object()->RecordBytes(), 0u);
    CommandListRyl9& list = DrawList();
    constexpr std::uint64_t kEnd = 65536;
    const struct {
        const char* what;
        SignatureHandle& signature;
        std::uint32_t max;
        std::uint64_t offset;
    } cases[] = {
        {"ten indexed draws whose last record ends one byte past the buffer", padded, 10, kEnd - 9 * 64 - 19},
        {"an argument-less record the loads read 16 bytes of", empty, 1, kEnd - 15},
        {"the general path's last 32-byte record one byte past", general, 100, kEnd - 99 * 32 - 31},
    };
    // Ten padded draws span 9 * 64 + 20 = 596 bytes. From kEnd - 9 * 64 - 19 = 64941 they end at
    // 65537, one byte too far; the other two cases miss by one byte as well.
    for (const auto& c : cases) {
        ExpectRefused(list, E_INVALIDARG, c.what, [&] { Execute(0, c.signature, c.max, nullptr, c.offset); });
    }
    // The same three calls one byte earlier end exactly at 65536 and are taken. The padded one
    // would fail here if the unused 44 bytes of its last stride were counted.
    ExpectListGoesOn(list, [&] {
        Execute(0, padded, 10, nullptr, kEnd - 9 * 64 - 20);
        Execute(0, empty, 1, nullptr, kEnd - 16);
        Execute(0, general, 100, nullptr, kEnd - 99 * 32 - 32);
    });
}

TEST_F(ExecuteIndirect, AGeneralDispatchRunsTheSwappedKernelAndJumpsFromComputeMode)
{
    RootSignatureHandle& root = RootSignatureOf({test::ConstantsParameter(1)});
    SignatureHandle& s = Signature(16, {Argument(ia::kConstant, 0, 0, 1), Argument(ia::kDispatch)}, root.Handle());
    PipelineState& p = Compute();
    // Set before the list is made. This flag selects slot 1, whose template has the first two
    // group counts exchanged.
    p.swapXY = 1;
    CommandListRyl9& list = ComputeList(p);
    Execute(0, s, 40);
    list.Close();
    const DecodedStream stream = Decode(list);
    const auto walkers = All(stream, "ComputeWalker");
    ASSERT_FALSE(walkers.empty());
    // The last walker in the stream is the generation kernel's launch: 40 commands at 16 per group
    // give three groups.
    const DecodedPacket& launch = *walkers.back();
    EXPECT_EQ(launch.dwords[10], 3u) << "slot 1 counts its groups in Y";
    const auto loads = All(stream, "InterfaceDescriptorLoad");
    EXPECT_TRUE(std::any_of(loads.begin(), loads.end(), [&](const DecodedPacket* l) {
        return l->dwords[3] == s.Object()->Slot(1).dispatch.packets.descriptorLoad[3];
    }));
    const auto names = Names(stream);
    const auto jump = std::find(names.begin(), names.end(), "SecondLevelBatchStart");
    ASSERT_NE(jump, names.end());
    EXPECT_NE(std::find(names.begin(), jump, "PipelineSelect"), jump) << "3D mode, then the compute pipeline";
    // The kernel's dispatch constants: the per-command stride and the pipeline's data size.
    const Words words = ReadDynamicRecord(list, launch.dwords[3] & ~0x3Fu, s.Object()->Slot(1).parameterSize / 4);
    const std::uint32_t constants = s.Object()->KernelParameterOffset(6) / 4;
    // The data of consecutive commands lies 128 bytes apart, of which the pipeline uses the 100
    // set by Compute().
    EXPECT_EQ(words[constants + 4], 128u);
    EXPECT_EQ(words[constants + 58], 100u);
}

}  // namespace

namespace {

// Adds a list whose pipeline is recorded once per active view, so that the unrolled and the
// general path can both be checked for the repetition.
class ExecuteIndirectViews : public ExecuteIndirect {
protected:
    // A pixel and vertex pipeline that emulates view instancing over two views, its vertex block holding
    // the view constants; the list's mask names the active views.
    CommandListRyl9& ViewList(std::uint32_t mask)
    {
        CommandListRyl9& list = Create();
        list.SwitchPipelineMode(PipelineMode::ThreeD);
        PipelineState& p = StagePipeline(0x3);
        p.viewInstancingUse = {1, 0};
        p.viewInstanceCount = 2;
        p.viewInstancingMode = 1;
        // The 4 is where the view constants start in the vertex block; the test below reads them
        // from dword 4 on.
        p.stages[static_cast<unsigned>(ShaderStage::Vertex)].constantLayout.stage = {4, 1};
        // Bit n of the mask stands for view n: 0x3 activates both views and 0x2 the second one
        // alone. It is set before the pipeline is bound.
        list.State().viewInstanceMask = mask;
        Bind(list, p);
        return list;
    }
};

TEST_F(ExecuteIndirectViews, EachActiveViewRecordsTheCallAgainAndNoActiveViewRecordsNothing)
{
    SignatureHandle& s = Signature(16, {Argument(ia::kDraw)});
    struct Case {
        const char* what;
        std::uint32_t mask, max;
        std::size_t jumps, primitives;
    };
    // The general path jumps once per active view. The unrolled path repeats its primitives
    // instead: two views of two commands give four. With an empty mask even a call large enough
    // for the general path leaves no launch and no jump.
    const Case cases[] = {
        {"general, two views", 0x3, 12, 2, 0},
        {"unrolled, two views", 0x3, 2, 0, 4},
        {"general, one view", 0x2, 12, 1, 0},
        {"no active view", 0x0, 12, 0, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        CommandListRyl9& list = ViewList(c.mask);
        Execute(i, s, c.max);
        list.Close();
        const DecodedStream stream = Decode(list);
        EXPECT_EQ(All(stream, "SecondLevelBatchStart").size(), c.jumps) << c.what;
        EXPECT_EQ(All(stream, "Primitive").size(), c.primitives) << c.what;
        EXPECT_EQ(All(stream, "ComputeWalker").size(), c.jumps) << c.what;
        if (c.jumps == 2) {
            // Before the second call the vertex stage reads a fresh block holding the second view's index.
            const DecodedPacket* last = nullptr;
            for (const DecodedPacket& p : stream.packets) {
                if (p.Name() == "SecondLevelBatchStart" && last != nullptr) {
                    break;
                }
                if (p.Name() == "SecondLevelBatchStart") {
                    last = &p;
                }
            }
            const DecodedPacket* vertex = nullptr;
            bool afterFirst = false;
            // Keeps the last vertex-constants packet that follows the first jump, which is the one
            // in force for the second view. The packet used by the first view comes before that
            // jump and is passed over.
            for (const DecodedPacket& p : stream.packets) {
                afterFirst = afterFirst || &p == last;
                vertex = afterFirst && p.Name() == "VsConstants" ? &p : vertex;
            }
            ASSERT_NE(vertex, nullptr) << c.what;
            // Seven dwords reach just past the view constants, which take dwords 4 to 6. The
            // leading 1 is the index of the second view.
            const Words block = ReadGpuDwords(BufferAddress(*vertex, 2), 7);
            EXPECT_EQ(Words(block.begin() + 4, block.end()), (Words{1, 1, 0})) << c.what;
        }
    }
    EXPECT_TRUE(ListReports().empty());
}

}  // namespace

namespace {

// The runtime creates and destroys signatures from several threads at once; each thread's signatures
// keep their own kernels and templates.
TEST_F(ExecuteIndirect, SignaturesAreCreatedAndDestroyedOnManyThreadsAtOnce)
{
    // Made once on this thread and then shared by the workers, which only pass its handle on.
    RootSignatureHandle& root = RootSignatureOf({test::ConstantsParameter(2)});
    const auto destroy = Core<sh::DestroyCommandSignature>(73);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Local to the thread rather than kept in the fixture's list, which has no lock.
                // TearDown does not know of it, so the loop destroys it itself.
                SignatureHandle s;
                // Neighbouring threads work on different kinds at the same step, so templates or
                // kernels that leaked from one creation into another would show as a wrong patch
                // count.
                const bool dispatch = (t + i) % 2 == 0;
                const std::vector<pd::D3D12DDI_INDIRECT_ARGUMENT_DESC> args = {
                    Argument(ia::kConstant, 0, 0, 2), Argument(dispatch ? ia::kDispatch : ia::kDraw)};
                // A dispatch patches three group counts and a draw its four fields, so the list
                // sizes tell the two apart. The null check stands before the slot is read, since a
                // failed creation leaves no object.
                if (TryCreate(s, 24, args, root.Handle()) != S_OK || s.Object() == nullptr ||
                    s.Object()->Slot(dispatch ? 1 : 2).templateList.size() != (dispatch ? 3u : 4u)) {
                    // Failures are counted atomically here and asserted once on the main thread
                    // after the joins.
                    ++failures;
                }
                if (s.Object() != nullptr) {
                    destroy(DeviceHandle(), s.Handle());
                }
            }
        });
    }
    // The joins must come before the counter is read and before the test returns, because the
    // threads use the root signature, the device and locals of this function by reference.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
