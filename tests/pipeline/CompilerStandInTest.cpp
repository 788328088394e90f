// The compiler stand-in's answers as the driver's callers will read them, through the wrappers.
#include "CompilerFixture.h"

#include <thread>
#include <vector>

namespace pipelinetest {
namespace {

namespace rec = VANTO::compiler_record;

// A token stream whose length word is `words`.
std::vector<std::uint32_t> Tokens(std::uint32_t words)
{
    // At least two words are allocated even for a stream of 0 or 1 words, because the two header
    // writes below would otherwise run past the vector.
    std::vector<std::uint32_t> tokens(std::max(words, 2u));
    tokens[0] = 0x00010050;
    // The length word holds the requested count, not the vector's size, so a caller can state a
    // length shorter than the header itself.
    tokens[1] = words;
    return tokens;
}

// The pattern is counted from the start of the block, so a pointer into the middle of one does not
// match. A count of zero matches without reading the data, while for a larger count the pointer
// must be valid, which is why tests check it for null first.
bool IsPattern(const void* data, std::uint32_t bytes)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < bytes; ++i) {
        if (p[i] != ztc::PatternByte(i)) {
            return false;
        }
    }
    return true;
}

// Create calls accumulate in one link description: each stage's id goes to its own word, so a test
// builds a pipeline by creating its stages in turn. GoogleTest makes a new fixture for each test,
// so the link starts zeroed, and a word that is never written stands for a stage without a shader.
class StandInRecords : public CompilerFixture {
protected:
    StandInRecords() : link(rec::kLinkDescriptionBytes) {}

    // Creates a shader of the stage through its create wrapper and puts its id in the link description.
    std::uint32_t Create(std::uint32_t stage, std::uint32_t flags, std::uint32_t tokenWords = 20)
    {
        // The stream is kept in a member so that it outlives this call. The next Create replaces
        // it.
        tokens = Tokens(tokenWords);
        std::vector<std::uint8_t> record(rec::kGeometryBytes);
        Compiler& c = TheCompiler();
        std::uint32_t header = rec::kLongHeader;
        switch (stage) {
        case ztc::kVertexStage: c.CreateVertexShader(tokens.data(), hash, nullptr, flags, record.data()); break;
        case ztc::kHullStage: c.CreateHullShader(tokens.data(), hash, nullptr, 0, flags, record.data()); break;
        case ztc::kDomainStage: c.CreateDomainShader(tokens.data(), hash, nullptr, 0, flags, record.data()); break;
        case ztc::kGeometryStage: c.CreateGeometryShader(tokens.data(), hash, nullptr, 0, flags, record.data()); break;
        default:
            // The pixel record has the short header, so its id lies at a different offset from
            // that of the other four stages. Any stage value not listed above also ends up here.
            c.CreatePixelShader(tokens.data(), hash, nullptr, flags, record.data());
            header = rec::kShortHeader;
        }
        const std::uint32_t id = ReadAt<std::uint32_t>(record.data(), header);
        // Creating a stage a second time overwrites its word, so the link names the latest shader
        // of each stage.
        WriteAt(link.data(), ztc::RulesOf(stage)->linkWord, id);
        return id;
    }

    std::vector<std::uint8_t> link;
    std::vector<std::uint32_t> tokens;
    std::uint8_t hash[16] = {};
};

TEST_F(StandInRecords, AVertexStageRecordCarriesTheCreateFlagsAnswers)
{
    const std::uint32_t id = Create(ztc::kVertexStage, 0x100 | 0x200 | (1u << 16) | (1u << 18));
    EXPECT_EQ(ztc::StageOfId(id), ztc::kVertexStage);
    EXPECT_NE(id, 0u);
    std::vector<std::uint8_t> out(rec::kVertexBytes);
    TheCompiler().CompileVertexStage(link.data(), out.data());
    // Record offsets such as 105 and 149 are not multiples of four, so fields are read by byte
    // offset through ReadAt and not through an aligned struct.
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 105), 0x78100007u);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 109), 0u);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 141), 0x784A0000u);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 157), 2u);
    // The pointer is at 149 and its size at 153, so these offsets hold only where a pointer takes
    // four bytes.
    const auto* kernel = ReadAt<const std::uint8_t*>(out.data(), 149);
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 153), 128u) << "80 token bytes round up to 128";
    EXPECT_TRUE(IsPattern(kernel, 128));
    EXPECT_EQ(out[254], 1u);
    EXPECT_TRUE(IsPattern(ReadAt<const void*>(out.data(), 255), 64));
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 259), 64u);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 8), 4096u);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 121) & 0xF, 3u);
    EXPECT_EQ(out[302], 0xFu);
    EXPECT_EQ(out[303], 0u);
    EXPECT_EQ(out[304], 0xFu);
    // The two attachments are the kernel at 149 and the 64-byte block at 255.
    EXPECT_EQ(Ztc().LiveAttachments(), 2u);
    TheCompiler().FreeVertexShaderOutput(out.data());
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
    // The release also clears the pointer in the caller's record, so no stale kernel address stays
    // behind.
    EXPECT_EQ(ReadAt<const void*>(out.data(), 149), nullptr);
}

TEST_F(StandInRecords, SmallStreamsGetA64ByteKernelAndAKernellessEntryNone)
{
    // Three words are 12 bytes, which round up to one 64-byte unit, where the 20 words of the
    // vertex test needed two.
    Create(ztc::kHullStage, 0, 3);
    std::vector<std::uint8_t> out(rec::kHullBytes);
    TheCompiler().CompileHullStage(link.data(), out.data());
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 161), 64u);
    EXPECT_EQ(out[291], 1u);
    // These 256 bytes lie inside the record itself, behind the flag byte at 291, so they are not
    // an attachment and need no release.
    EXPECT_TRUE(IsPattern(&out[292], 256));
    TheCompiler().FreeHullShaderOutput(out.data());

    // The knob is a mask with one bit for each compiler entry, and bit 18 acts on the hull
    // compile. It is set after the first compile, which needs its kernel.
    Ztc().knobs.kernellessEntries = 1ull << 18;
    std::vector<std::uint8_t> bare(rec::kHullBytes);
    // The same link is compiled again: the shader's id stays usable after an earlier output has
    // been freed.
    TheCompiler().CompileHullStage(link.data(), bare.data());
    EXPECT_EQ(ReadAt<std::uint32_t>(bare.data(), 105), 0x781B0007u);
    // The template word is filled even without a kernel. Nothing was attached, so this record
    // needs no free for the count below to be zero.
    EXPECT_EQ(ReadAt<const void*>(bare.data(), 157), nullptr);
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
}

// One row gives the create flags, the enable bits expected in the low three bits of the word at
// 121, and which of the three kernel slots must be filled.
struct PixelWidths {
    std::uint32_t flags;
    std::uint32_t enabled;
    bool slots[3];
};

TEST_F(StandInRecords, PixelWidthsTakeTheHardwaresKernelSlots)
{
    // Flags of 0 act as a default of two widths, enable bits 0x3. Otherwise the enable bits equal
    // the flags. A single width goes to slot 0 whichever it is, but pairs differ: 0x3 fills slots
    // 0 and 2, 0x6 fills 1 and 2, and 0x5 fills 0 and 1.
    const PixelWidths cases[] = {
        {0, 0x3, {true, false, true}}, {1, 0x1, {true, false, false}}, {2, 0x2, {true, false, false}},
        {4, 0x4, {true, false, false}}, {6, 0x6, {false, true, true}}, {7, 0x7, {true, true, true}},
        {5, 0x5, {true, true, false}},
    };
    for (const PixelWidths& c : cases) {
        SCOPED_TRACE(c.flags);
        Create(ztc::kPixelStage, c.flags);
        std::vector<std::uint8_t> out(rec::kPixelBytes);
        TheCompiler().CompilePixelStage(link.data(), out.data());
        EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 97), 0x7820000Au);
        EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 121) & 0x7, c.enabled);
        const std::uint32_t slots[] = {185, 193, 201};
        for (unsigned s = 0; s < 3; ++s) {
            // Comparing two booleans checks the empty slots as well as the filled ones.
            EXPECT_EQ(ReadAt<const void*>(out.data(), slots[s]) != nullptr, c.slots[s]) << "slot " << s;
        }
        EXPECT_EQ(out[376], 1u);
        // The record lives for one pass only, so its kernels must be freed here for the count
        // after the loop to reach zero.
        TheCompiler().FreePixelShaderOutput(out.data());
    }
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
}

TEST_F(StandInRecords, ADomainShaderWithTheDualPatchFlagGetsASecondKernelAndDispatchModeTwo)
{
    // Flag 0x8 adds the second kernel pointer, at 157, and turns the word at 275 into 2.
    Create(ztc::kDomainStage, 0x8);
    std::vector<std::uint8_t> out(rec::kDomainBytes);
    TheCompiler().CompileDomainStage(link.data(), out.data());
    EXPECT_NE(ReadAt<const void*>(out.data(), 149), nullptr);
    EXPECT_NE(ReadAt<const void*>(out.data(), 157), nullptr);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 275), 2u);
    TheCompiler().FreeDomainShaderOutput(out.data());
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
}

TEST_F(StandInRecords, AStageCompileOfAnIdOfAnotherStageOrOfNoneLeavesTheRecordZero)
{
    Create(ztc::kVertexStage, 0);
    // The word at 1357 is the vertex stage's, so the geometry stage now names a vertex shader's
    // id. The pixel word was never written and covers the case of no id.
    WriteAt(link.data(), ztc::RulesOf(ztc::kGeometryStage)->linkWord, ReadAt<std::uint32_t>(link.data(), 1357));
    std::vector<std::uint8_t> out(rec::kGeometryBytes);
    // Both compiles get the same zeroed buffer, so a write by either one would show in the check
    // below.
    TheCompiler().CompileGeometryStage(link.data(), out.data());
    TheCompiler().CompilePixelStage(link.data(), out.data());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(StandInRecords, TheWholePipelineCompileBuildsEveryStageInItsPlaceAndItsReleaseFreesThem)
{
    Create(ztc::kVertexStage, 0);
    Create(ztc::kGeometryStage, 0);
    Create(ztc::kPixelStage, 0);
    std::vector<std::uint8_t> out(rec::kPipelineProgramBytes);
    TheCompiler().CompileGraphicsPipelineProgram(link.data(), out.data(), nullptr, VANTO::PipelineProgramDescription{});
    // Stage records are embedded at fixed bases, vertex at 4, hull at 346, geometry at 1471 and
    // pixel at 3079. Behind each base the fields keep the offsets they have in a record compiled
    // alone.
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 4 + 105), 0x78100007u);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 1471 + 165), 0x79170101u);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 1471 + 1209), 2u);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 3079 + 97), 0x7820000Au);
    EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 346 + 105), 0u) << "no hull shader";
    // There are more attachments than stages because a pixel shader created with flags 0 fills two
    // kernel slots.
    EXPECT_EQ(Ztc().LiveAttachments(), 4u);
    TheCompiler().FreeGraphicsPipelineProgram(out.data());
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);

    // This record holds its data inline: two flag bytes, 512 bytes from offset 2, then 128 bytes
    // from 2 + 512 = 514. It therefore has nothing to free.
    std::vector<std::uint8_t> preGeometry(rec::kPreGeometryBytes);
    TheCompiler().CompilePreGeometryStage(link.data(), preGeometry.data());
    EXPECT_EQ(preGeometry[0], 1u);
    EXPECT_EQ(preGeometry[1], 1u);
    EXPECT_TRUE(IsPattern(&preGeometry[2], 512));
    EXPECT_TRUE(IsPattern(&preGeometry[514], 128));
}

// Pairs a forced width with the two-bit code expected at the top of the word at 181. Widths 8, 16
// and 32 give 0, 1 and 2, and no forced width gives the same code as 16.
struct KernelWidth {
    std::uint32_t forced;
    std::uint32_t code;
};

TEST_F(StandInRecords, ComputeKernelsCarryTheirTemplatesTheForcedWidthAndTheirOwnCodeInEveryForm)
{
    for (const KernelWidth& w : {KernelWidth{0, 1}, KernelWidth{8, 0}, KernelWidth{16, 1}, KernelWidth{32, 2}}) {
        SCOPED_TRACE(w.forced);
        const std::vector<std::uint32_t> program = Tokens(40);
        std::uint8_t overrides[101] = {};
        WriteAt(overrides, 16, w.forced);
        std::vector<std::uint8_t> info(rec::kKernelInfoBytes);
        TheCompiler().CompileComputeKernel(program.data(), hash, nullptr, 0, overrides, info.data());
        EXPECT_NE(ReadAt<std::uint32_t>(info.data(), 93), 0u);
        EXPECT_EQ(ReadAt<std::uint32_t>(info.data(), 129), 0x70000007u);
        EXPECT_EQ(ReadAt<std::uint32_t>(info.data(), 165), 0x7105000Du);
        EXPECT_EQ(ReadAt<std::uint32_t>(info.data(), 181) >> 30, w.code);
        // 40 words are 160 bytes, which round up to 3 * 64 = 192.
        EXPECT_EQ(ReadAt<std::uint32_t>(info.data(), 229), 192u);
        EXPECT_EQ(ReadAt<std::uint32_t>(info.data(), 241), 64u);

        std::vector<std::uint8_t> program352(rec::kProgramRecordBytes);
        TheCompiler().CallSlot37(info.data(), program352.data(), nullptr);
        // The first 225 bytes are copied as they are. The kernel pointer right behind them must
        // differ, because the new record gets its own copy of the code.
        EXPECT_EQ(0, std::memcmp(program352.data(), info.data(), 225));
        const auto* own = ReadAt<const std::uint8_t*>(program352.data(), 225);
        EXPECT_NE(own, ReadAt<const std::uint8_t*>(info.data(), 225));
        EXPECT_TRUE(IsPattern(own, ReadAt<std::uint32_t>(program352.data(), 229)));
        // The two records own separate kernels, so each needs its own release, and neither release
        // covers the other.
        TheCompiler().DestroyComputeKernel(info.data());
        TheCompiler().CallSlot38(program352.data());
    }
    // The bytecode path passes no overrides.
    const std::vector<std::uint32_t> program = Tokens(4);
    std::vector<std::uint8_t> info(rec::kKernelInfoBytes);
    TheCompiler().CompileComputeKernel(program.data(), hash, nullptr, 0, nullptr, info.data());
    EXPECT_EQ(ReadAt<std::uint32_t>(info.data(), 181) >> 30, 1u);
    TheCompiler().DestroyComputeKernel(info.data());
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
}

TEST_F(StandInRecords, ACommandSignatureProgramHasAKernelOnlyWithAProgram)
{
    const std::vector<std::uint32_t> program = Tokens(10);
    std::uint32_t parameters[4] = {};
    for (const void* tokensOrNull : {static_cast<const void*>(program.data()), static_cast<const void*>(nullptr)}) {
        std::vector<std::uint8_t> out(rec::kProgramRecordBytes);
        TheCompiler().CallSlot44(tokensOrNull, nullptr, parameters, nullptr, out.data());
        EXPECT_NE(ReadAt<std::uint32_t>(out.data(), 93), 0u);
        EXPECT_EQ(ReadAt<std::uint32_t>(out.data(), 241), 64u);
        // The other fields are filled in both passes, so only the pointer tells a record with a
        // kernel from one without.
        EXPECT_EQ(ReadAt<const void*>(out.data(), 225) != nullptr, tokensOrNull != nullptr);
        TheCompiler().CallSlot45(out.data());
    }
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
}

TEST_F(StandInRecords, ARootSignatureLayoutLaysTheParametersEndToEnd)
{
    // A table, three constants, a root CBV (at an 8-byte boundary), one constant, a root SRV.
    std::uint32_t parameters[5][5] = {{0, 1, 0, 0, 0}, {1, 0, 0, 3, 0}, {2, 0, 0, 0, 0}, {1, 1, 0, 1, 0},
                                      {3, 2, 0, 0, 0}};
    // The description carries the parameter count and the array's address as a 32-bit word, so the
    // array must stay alive until the call returns.
    const std::uint32_t description[5] = {5, static_cast<std::uint32_t>(Address(parameters)), 0, 0, 0};
    const VANTO::RootLayoutRequest request{description, nullptr, 1};
    std::vector<std::uint8_t> layout(rec::kRootLayoutBytes);
    TheCompiler().CreateRootSignatureLayout(TheCompiler().Handle(), &request, layout.data());
    const auto* offsets = ReadAt<const std::uint32_t*>(layout.data(), 4);
    ASSERT_NE(offsets, nullptr);
    // The table takes 4 bytes at 0 and the three constants 12 bytes at 4. The CBV's 8 bytes start
    // at 16 and the single constant sits at 24, ending at 28. The SRV then moves up to the next
    // 8-byte boundary, 32, and ends at 40.
    EXPECT_EQ(std::vector<std::uint32_t>(offsets, offsets + 5), (std::vector<std::uint32_t>{0, 4, 16, 24, 32}));
    // The 40 bytes in use, reported at offset 16, round up to 64 here.
    EXPECT_EQ(ReadAt<std::uint32_t>(layout.data(), 8), 64u);
    EXPECT_EQ(ReadAt<std::uint32_t>(layout.data(), 16), 40u);
    for (unsigned k = 0; k < 7; ++k) {
        EXPECT_EQ(ReadAt<std::uint64_t>(layout.data(), 28 + 8 * k), (std::uint64_t{k + 1} << 32) | 5) << k;
    }
    TheCompiler().CallSlot40(layout.data());
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);

    const std::uint32_t address = 0x12345;
    EXPECT_EQ(TheCompiler().CallSlot43(&address, nullptr), 0x12345u >> 5) << "the result comes back unchanged";
}

TEST_F(StandInRecords, ManyThreadsCreateCompileAndReleaseThroughOneCompilerAtOnce)
{
    // The compiler is fetched once before any thread starts, so the threads share the object but
    // do not call the fixture's accessor.
    Compiler& compiler = TheCompiler();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&compiler, t] {
            const std::vector<std::uint32_t> stream = Tokens(16 + t);
            std::uint8_t shaderHash[16] = {};
            for (int i = 0; i < 200; ++i) {
                std::vector<std::uint8_t> record(rec::kVertexBytes);
                std::vector<std::uint8_t> ownLink(rec::kLinkDescriptionBytes);
                std::vector<std::uint8_t> out(rec::kVertexBytes);
                compiler.CreateVertexShader(stream.data(), shaderHash, nullptr, 0x100, record.data());
                // The id is linked by hand because the fixture's Create writes the shared link and
                // token members, which would race between threads.
                WriteAt(ownLink.data(), 1357, ReadAt<std::uint32_t>(record.data(), rec::kLongHeader));
                compiler.CompileVertexStage(ownLink.data(), out.data());
                // A fatal assertion returns from this lambda only, so a failing thread ends early
                // but is still joined.
                ASSERT_NE(ReadAt<const void*>(out.data(), 149), nullptr);
                compiler.FreeVertexShaderOutput(out.data());
                compiler.DestroyVertexShader(record.data());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 8 threads times 200 rounds make 1600 calls. The counters are read only after the joins, when
    // no thread can still change them.
    EXPECT_EQ(Ztc().Calls(3).count, 1600u);
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
}

}  // namespace
}  // namespace pipelinetest
