// The compute-kernel compile paths: bytecode containers and build options read as outside input,
// option overrides, the thread's compute kernel requests of each type, the OpenCL and SPIR-V front-end
// paths with the root-argument layouts and dispatch templates they make, and the ML kernel library's
// Kelp options and work-size patcher.
#include "KernelCompileFixture.h"

#include "mlss/KelpKernels.h"
#include "pipeline/BuildOptions.h"
#include "pipeline/DxbcContainer.h"

#include <algorithm>

namespace pipelinetest {
namespace {

using VANTO::E_FAIL;
using VANTO::E_INVALIDARG;
using VANTO::E_OUTOFMEMORY;
using VANTO::S_OK;
using VANTO::KernelSourceKind;
namespace flag = VANTO::program_flag;

// ---- Containers and build options ----

TEST(DxbcContainers, TheProgramIsTheLastChunkOfTheFirstCodeThatIsThere)
{
    // Container order matters only between chunks of the same code, where the later one wins.
    // Between codes the order of preference is SHDR, SHEX, DXIL: in the second case the SHEX chunk
    // comes first in the container, yet the SHDR chunk with first word 4 is chosen.
    const struct {
        const char* name;
        Bytes container;
        std::uint32_t firstWord;   // of the chosen chunk's data
    } cases[] = {
        {"two SHEX: the later", Container({{kShex, {1, 1}}, {kRdef, {0}}, {kShex, {2, 1}}}), 2},
        {"SHDR before SHEX", Container({{kShex, {3, 1}}, {kShdr, {4, 1}}}), 4},
        {"SHEX before DXIL", Container({{kDxil, {5, 1}}, {kShex, {6, 1}}}), 6},
        {"DXIL alone", Container({{kRdef, {0}}, {kDxil, {7, 1}}}), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VANTO::DxbcChunk program = VANTO::ShaderProgramOf(c.container.data(), std::uint32_t(c.container.size()));
        EXPECT_EQ(ReadAt<std::uint32_t>(program.data, 0), c.firstWord);
        // Each candidate chunk holds two words, so the size counts the chunk's data without its
        // header.
        EXPECT_EQ(program.size, 8u);
    }
}

TEST(DxbcContainers, ContainersThatRunPastTheirSizeOrHoldNoProgramAreRefused)
{
    const Bytes good = Container({{kShex, {1, 2, 3}}});
    // Returns a copy with one 32-bit field overwritten, so the cases do not affect each other. In
    // a container with one chunk the count is at 28, the chunk's offset at 32, its size at 40 and
    // its data from 44.
    auto with = [&](std::uint32_t at, std::uint32_t value) {
        Bytes bytes = good;
        WriteAt(bytes.data(), at, value);
        return bytes;
    };
    // The bad values sit close to the limits where that matters. The data is 12 bytes long, so a
    // stated size of 13 runs one byte past the end, and a total of 33 cuts the offset table after
    // its first byte.
    const struct {
        const char* name;
        Bytes container;
        std::uint32_t size;
    } cases[] = {
        {"no program chunk", Container({{kRdef, {1}}}), 0},
        {"not a container", Bytes(64, 1), 0},
        {"a chunk count past the size", with(28, 100), 0},
        {"a chunk offset past the size", with(32, 1000), 0},
        {"a chunk size past the size", with(40, 13), 0},
        {"cut inside the table", good, 33},
        {"cut inside the chunk", good, std::uint32_t(good.size() - 1)},
        {"shorter than a header", good, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A size of 0 in the table stands for the container's full size. The other rows pass a
        // smaller size with intact bytes, so the stated size is what must be checked.
        const std::uint32_t size = c.size != 0 ? c.size : std::uint32_t(c.container.size());
        EXPECT_EQ(ResultOf([&] { VANTO::ShaderProgramOf(c.container.data(), size); }), E_INVALIDARG);
    }
    // The parser reports failure by an empty optional, while ShaderProgramOf above turns it into
    // an error result.
    EXPECT_FALSE(VANTO::ParseDxbcChunks(nullptr, 0).has_value());
    // The unchanged container is accepted, which shows that the refusals come from the altered
    // fields. Three words make 12 bytes.
    EXPECT_EQ(VANTO::ShaderProgramOf(good.data(), std::uint32_t(good.size())).size, 12u);
}

TEST(BuildOptions, IntegerOptionsAreTheFirstWordBehindTheFirstOccurrence)
{
    // A missing option reads as 0. Blanks between the equals sign and the number are skipped, a
    // space or tab ends the number, and one leading sign is accepted. With -DX=7 -DX=8 the first
    // occurrence wins.
    const struct {
        const char* options;
        std::int32_t value;
    } values[] = {{"-DA=1", 0},           {"-DX=5", 5},           {" -DX= -3 -DY=4", -3}, {"-DX=7 -DX=8", 7},
                  {"-DX=+12\t-DZ=1", 12}, {"", 0},                {"-DX=2147483647", 2147483647}};
    for (const auto& v : values) {
        EXPECT_EQ(VANTO::GetBuildOptionInt(v.options, "-DX="), v.value) << v.options;
    }
    // The whole word must be a number that fits 32 signed bits: 2147483647 passes above, and one
    // more is refused here. An empty value and a doubled sign are errors too, not zeros.
    for (const char* bad : {"-DX=abc", "-DX=12abc", "-DX=", "-DX=2147483648", "-DX=99999999999", "-DX=+-1"}) {
        EXPECT_EQ(ResultOf([&] { VANTO::GetBuildOptionInt(bad, "-DX="); }), E_INVALIDARG) << bad;
    }
}

// ---- Bytecode with overrides ----

class KernelCompiles : public KernelCompileFixture {};

TEST_F(KernelCompiles, OptionsFillTheShadersOverridesAndTheCompilerGetsThemWithTheProgram)
{
    const Bytes container = ComputeContainer();
    // The chunk points into the container, so its address can be compared below with the one the
    // compiler received.
    const VANTO::DxbcChunk program = VANTO::ShaderProgramOf(container.data(), std::uint32_t(container.size()));
    const struct {
        const char* options;
        std::uint8_t alongX;
        std::uint8_t tileY;
        std::uint32_t simd;
        // The first override is the inverse of its option: DISPATCH_ALONG_Y=0, or no such option,
        // gives 1, and DISPATCH_ALONG_Y=1 gives 0. The tile option is reduced to a flag, so 2
        // becomes 1, while the width and register numbers are stored as given.
        std::uint32_t registers;
    } cases[] = {
        {"-DDISPATCH_ALONG_Y=0", 1, 0, 0, 0},
        {"-DOTHER=3", 1, 0, 0, 0},
        {"-DDISPATCH_ALONG_Y=1 -DFORCE_TILE_Y_WALK=2", 0, 1, 0, 0},
        {"-DFORCE_CS_SIMD=32 -DFORCE_TOTAL_GRF_NUM=256", 1, 0, 32, 256},
    };
    // This refers to the shader's own record, which each compile rewrites. The order of the cases
    // shows it: the third sets tileWalkY to 1, and the fourth, without that option, must find it
    // back at 0.
    const VANTO::KernelCompileOverrides& overrides = Compute().Compute()->overrides;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        VANTO::CompiledKernelInfo output{};
        VANTO::CompileKernelWithOptionOverrides(TheDevice(), &Compute(), Root(), output,
                                                {container.data(), std::int32_t(container.size()),
                                                 VANTO::KernelType::BytecodeWithOverrides, c.options, {}});
        // The unary plus passes a copy of the value, since GoogleTest takes its arguments by
        // reference and a reference must not bind to a packed field.
        EXPECT_EQ(+overrides.dispatchAlongX, c.alongX);
        EXPECT_EQ(+overrides.tileWalkY, c.tileY);
        EXPECT_EQ(ReadAt<std::uint32_t>(&overrides, 16), c.simd);
        EXPECT_EQ(+overrides.forcedRegisterCount, c.registers);
        const ztc::EntryCalls call = Ztc().Calls(25);
        // The recorded arguments stand one place further on than the wrapper's parameters, so the
        // program is at 1, the layout at 3 and the overrides at 5.
        EXPECT_EQ(call.lastArguments[1], Address(program.data));
        EXPECT_EQ(call.lastArguments[3], Address(Root().Layout()));
        EXPECT_EQ(call.lastArguments[4], 0u);
        EXPECT_EQ(call.lastArguments[5], Address(&overrides));
        EXPECT_NE(+output.firstOutputWord, 0u) << "the compiler's record, copied out";
        TheCompiler().DestroyComputeKernel(&output);
    }
    // No options: no overrides; no kernel: nothing.
    VANTO::CompiledKernelInfo output{};
    VANTO::CompileKernelWithOptionOverrides(TheDevice(), &Compute(), Root(), output,
                                            {container.data(), std::int32_t(container.size()), {}, {}, {}});
    // Without options the compiler gets a null pointer, not a record of zeros.
    EXPECT_EQ(Ztc().Calls(25).lastArguments[5], 0u);
    TheCompiler().DestroyComputeKernel(&output);
    const std::uint32_t calls = Ztc().Calls(25).count;
    // The size alone decides here: the container pointer and the options are valid, but a size of
    // 0 returns before the compiler is called.
    VANTO::CompileKernelWithOptionOverrides(TheDevice(), &Compute(), Root(), output, {container.data(), 0, {}, "-DX=1", {}});
    EXPECT_EQ(Ztc().Calls(25).count, calls);
    EXPECT_EQ(Ztc().LiveAttachments(), 1u) << "the root signature's layout alone";
}

// ---- Requests ----

TEST_F(KernelCompiles, ABytecodeRequestIsCompiledOnceSetsTheFlagAndIsTaken)
{
    // Two bits are set beforehand so that the test can see the flag being added to them: 0x3
    // becomes 0x23.
    std::uint32_t flags = 0x3;
    VANTO::CompiledKernelInfo output{};
    EXPECT_FALSE(VANTO::CompileRequestedComputeKernel(TheDevice(), &Compute(), Root(), output, flags))
        << "nothing pending";
    RequestRecord queue(VANTO::ThreadRequestKind::CommandQueue);
    queue.Park();
    EXPECT_FALSE(VANTO::CompileRequestedComputeKernel(TheDevice(), &Compute(), Root(), output, flags));
    EXPECT_TRUE(VANTO::PendingThreadRequest()) << "another kind stays";

    // All three pairs lead to the bytecode path: request kind 3, and kind 20001 with type 0 or
    // type 5. The first Park also replaces the queue request left pending above.
    for (const auto& [kind, type] : {std::pair{3u, 0u}, std::pair{20001u, 0u}, std::pair{20001u, 5u}}) {
        SCOPED_TRACE(testing::Message() << kind << "/" << type);
        RequestRecord request(kind);
        const Bytes container = ComputeContainer();
        const std::uint32_t at = request.Append(container);
        // The word at 36 is the kernel's offset, counted from byte 32 of the record. Its size goes
        // to 40 and its type to 44.
        request.Set(36, at);
        request.Set(40, std::uint32_t(container.size()));
        request.Set(44, type);
        request.Park();
        // Entry 25 counts across the whole test, so each pass compares against the count taken
        // just before its own compile.
        const std::uint32_t compiles = Ztc().Calls(25).count;
        flags = 0x3;
        EXPECT_TRUE(VANTO::CompileRequestedComputeKernel(TheDevice(), &Compute(), Root(), output, flags));
        EXPECT_EQ(flags, 0x23u);
        EXPECT_FALSE(VANTO::PendingThreadRequest());
        EXPECT_EQ(Ztc().Calls(25).count, compiles + 1);
        // The chunk is located in the local container only to learn its distance from the start.
        // Added to the place of the appended copy, this gives the address expected by the
        // compiler, so the bytes must be read in place.
        const auto* program = VANTO::ShaderProgramOf(container.data(), std::uint32_t(container.size())).data;
        EXPECT_EQ(Ztc().Calls(25).lastArguments[1], Address(request.Data() + 32 + at + (program - container.data())))
            << "the request's own bytes";
        EXPECT_NE(+output.firstOutputWord, 0u);
        TheCompiler().DestroyComputeKernel(&output);
    }
    // Bytecode must reach neither front end, neither the OpenCL one nor the SPIR-V one.
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Ocl, 1).count + FrontEnds().Calls(fe::Instance::Sprv, 1).count, 0u);
}

TEST_F(KernelCompiles, UnsupportedKernelTypesLeaveTheRequestAndTheFlags)
{
    for (std::uint32_t type : {4u, 7u, 100u}) {
        RequestRecord request(20001);
        request.Set(36, request.Append(Bytes(16, 1)));
        request.Set(40, 16);
        request.Set(44, type);
        request.Park();
        std::uint32_t flags = 0x1;
        VANTO::CompiledKernelInfo output{};
        EXPECT_EQ(ResultOf([&] { VANTO::CompileRequestedComputeKernel(TheDevice(), &Compute(), Root(), output, flags); }),
                  VANTO::DXGI_ERROR_UNSUPPORTED);
        EXPECT_EQ(flags, 0x1u);
        // An unsupported type leaves the request pending, unlike the malformed records of the next
        // test, which are taken.
        EXPECT_EQ(VANTO::PendingThreadRequest().record, request.Data());
        // The record is local to this pass and still parked, so without the clear the thread would
        // keep a pointer to a destroyed object.
        VANTO::ClearThreadRequest();
    }
}

TEST_F(KernelCompiles, RequestsNamingBytesOutsideTheirRecordAreRefusedAndTaken)
{
    const Bytes container = ComputeContainer();
    // A kernelOffset of 0 means the true offset. The container is the last thing appended in the
    // first two cases, so a size one byte too large already leaves the record.
    const struct {
        const char* name;
        std::uint32_t kernelOffset;
        std::int32_t sizeDelta;
        bool unterminated;
    } cases[] = {
        {"a kernel offset past the record", 4096, 0, false},
        {"a size past the record", 0, 1, false},
        {"options without their end", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestRecord request(20001);
        const std::uint32_t at = request.Append(container);
        request.Set(36, c.kernelOffset != 0 ? c.kernelOffset : at);
        request.Set(40, std::uint32_t(container.size() + c.sizeDelta));
        // Type 3 would go to the OpenCL front end, which is why its call count is checked after
        // the loop.
        request.Set(44, 3);
        if (c.unterminated) {
            // The options are appended as raw bytes, five characters without a zero behind them,
            // and they end the record, so a search for the terminator would run out of it.
            const Bytes text = {'-', 'D', 'X', '=', '1'};
            request.Set(48, request.Append(text));
        }
        request.Park();
        std::uint32_t flags = 0;
        VANTO::CompiledKernelInfo output{};
        EXPECT_EQ(ResultOf([&] { VANTO::CompileRequestedComputeKernel(TheDevice(), &Compute(), Root(), output, flags); }),
                  E_INVALIDARG);
        // The request is taken before its contents are checked, so a bad record cannot fail a
        // second time on the next compile.
        EXPECT_FALSE(VANTO::PendingThreadRequest()) << "a record is taken once";
        EXPECT_EQ(flags, 0u);
    }
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Ocl, 1).count, 0u);
}

// ---- The OpenCL front end ----

class FrontEndKernels : public KernelCompileFixture {
protected:
    // A request of the type for a source of the given bytes and options, compiled for the shader.
    VANTO::CompiledKernelInfo CompileRequest(std::uint32_t type, const Bytes& source, std::string_view options = {})
    {
        // The request record dies with this function, so it has to be taken before the return,
        // which the EXPECT_TRUE below confirms.
        RequestRecord request(20001);
        request.Set(36, request.Append(source));
        request.Set(40, std::uint32_t(source.size()));
        request.Set(44, type);
        // Without options the word at 48 is left as the record was made, which stands for a
        // request without any.
        if (!options.empty()) {
            request.Set(48, request.Append(options));
        }
        request.Set(52, request.Append("second"));
        request.Park();
        std::uint32_t flags = 0;
        VANTO::CompiledKernelInfo output{};
        EXPECT_TRUE(VANTO::CompileRequestedComputeKernel(TheDevice(), &Compute(), Root(), output, flags));
        // The flags start at 0, so equality shows that this one bit is set and no other.
        EXPECT_EQ(flags, VANTO::kRequestedKernelFlag);
        // The record comes back by value, but what it points to still belongs to the front end, so
        // callers must hand it to ReleaseFrontEndOutputs.
        return output;
    }

    // Its 100 bytes are not a multiple of 64, so a rounded kernel size, 128, can be told from an
    // exact one.
    const Bytes source = Pattern(100, 3);
};

TEST_F(FrontEndKernels, AnOpenClKernelTakesTheFrontEndsLayoutAndRecord)
{
    VANTO::CompiledKernelInfo output = CompileRequest(3, source, "-DA=1");
    const fe::OclCompile compile = FrontEnds().LastOclCompile();
    EXPECT_EQ(compile.options, "-DA=1");
    EXPECT_EQ(compile.request.sourceSize, 100u);
    EXPECT_EQ(compile.request.directAccess, 1u) << "no -DDIRECT_ACCESS= for OpenCL C";
    EXPECT_EQ(+output.kernelSize, 128u);
    // Only the 100 source bytes are compared, as the other 28 of the 128 are padding.
    EXPECT_EQ(0, std::memcmp(output.kernelCode, source.data(), 100));
    EXPECT_EQ(+output.constantDataSize, 64u) << "the front end's, for OpenCL C";
    EXPECT_EQ(Root().ParameterOffsets().at(1), 0u) << "from the front end's offsets";
    EXPECT_EQ(Root().ParameterOffsets().at(2), 4u);
    EXPECT_EQ(Root().ArgumentBlockSize(), 32u) << "the layout's third word";
    EXPECT_EQ(Info().sourceKind, KernelSourceKind::OpenClC);
    // Single bits are masked out here, so other flags may be set without failing the test.
    EXPECT_EQ(Info().flags & flag::kCompiled, flag::kCompiled);
    EXPECT_EQ(Info().flags & flag::kKelpBits, 0u);
    EXPECT_EQ(Info().pairs[0].value, 1u) << "the local size the patcher placed: 0 becomes 1";
    ReleaseFrontEndOutputs(output);

    output = CompileRequest(3, source, "-DDIRECT_ACCESS=1");
    // The request field is the inverse of the option: 1 when the option is missing, 0 when it is
    // given as 1.
    EXPECT_EQ(FrontEnds().LastOclCompile().request.directAccess, 0u);
    ReleaseFrontEndOutputs(output);
    EXPECT_EQ(FrontEnds().LiveOutputs(), 0u) << "the driver freed the tokens and offsets, entry 3 the kernel";
}

TEST_F(FrontEndKernels, AnOpenClLayoutWithFewerOffsetsThanParametersLeavesTheRestAsTheyWere)
{
    RootHandle five;
    // Five parameters meet a front-end table of two offsets, so parameters 3 and 4 have no entry
    // and must not be read from beyond its end.
    MakeRoot(five, {}, 5);
    // This is a copy on purpose, because the compile changes the vector in place. The one taken
    // afterwards can be a reference.
    const std::vector<std::uint32_t> before = five.Object()->ParameterOffsets();
    VANTO::CompiledKernelInfo output{};
    VANTO::CompileFrontEndKernel(TheDevice(), &Compute(), *five.Object(), output,
                                 {source.data(), 100, VANTO::KernelType::OpenClC, {}, {}});
    const std::vector<std::uint32_t>& after = five.Object()->ParameterOffsets();
    EXPECT_EQ(after.at(1), 0u);
    EXPECT_EQ(after.at(2), 4u);
    EXPECT_EQ(after.at(3), before.at(3)) << "the front end's table has two offsets";
    EXPECT_EQ(after.at(4), before.at(4));
    ReleaseFrontEndOutputs(output);
    Destroy(five);
}

TEST_F(FrontEndKernels, KelpAndPrecompiledKernelsGetTheirOptionsAndTheDriversArgumentLayout)
{
    // Both kinds put their own options in front of the request's. The Kelp source is sent one byte
    // short, 99 of 100, while the precompiled one goes whole.
    const struct {
        const char* name;
        std::uint32_t type;
        std::string options;
        KernelSourceKind kind;
        std::uint32_t sentBytes;
        std::uint32_t kelpFlags;
    } cases[] = {
        {"Kelp", 1, std::string(VANTO::kKelpIncludeOptions) + "-DLWS_SIZE_X=8", KernelSourceKind::Kelp, 99,
         flag::kKelpBits},
        {"precompiled", 6, " -clbin -DLWS_SIZE_X=8", KernelSourceKind::Precompiled, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both passes use the same shader, so its info is reset to let the flags be compared
        // exactly, without bits left by the pass before.
        Info() = {};
        VANTO::CompiledKernelInfo output = CompileRequest(c.type, source, "-DLWS_SIZE_X=8");
        const fe::OclCompile compile = FrontEnds().LastOclCompile();
        EXPECT_EQ(compile.options, c.options) << "the default part 1272 has no Kelp target";
        EXPECT_EQ(compile.request.sourceSize, c.sentBytes);
        EXPECT_EQ(compile.request.directAccess, 0u);
        EXPECT_EQ(Info().sourceKind, c.kind);
        EXPECT_EQ(Info().flags, flag::kCompiled | c.kelpFlags) << "no bit 5 below 1274";
        // Parameters 1 and 2 at 24 and 28 in a 32-byte block behind the 32 per-thread bytes.
        EXPECT_EQ(Root().ParameterOffsets().at(1), 24u);
        EXPECT_EQ(Root().ParameterOffsets().at(2), 28u);
        EXPECT_EQ(Root().ArgumentBlockSize(), 32u);
        // The constant data is the 32 per-thread bytes plus the 32-byte argument block, not the
        // front end's own size as for OpenCL C.
        EXPECT_EQ(+output.constantDataSize, 32u + 32u);
        EXPECT_EQ(Info().pairs[0].offset, 0u);
        // The value comes from -DLWS_SIZE_X=8. The OpenCL test, which gives no such option, gets 1
        // at this place.
        EXPECT_EQ(Info().pairs[0].value, 8u);
        ReleaseFrontEndOutputs(output);
    }
    EXPECT_EQ(FrontEnds().LiveOutputs(), 0u);
}

TEST_F(FrontEndKernels, AFrontEndResultWithoutConstantDataIsOutOfMemory)
{
    // A Kelp source of one byte reaches the front end empty.
    RequestRecord request(20001);
    request.Set(36, request.Append(Bytes{1}));
    request.Set(40, 1);
    request.Set(44, 1);
    request.Park();
    std::uint32_t flags = 0;
    VANTO::CompiledKernelInfo output{};
    EXPECT_EQ(ResultOf([&] { VANTO::CompileRequestedComputeKernel(TheDevice(), &Compute(), Root(), output, flags); }),
              E_OUTOFMEMORY);
    // The recorded call shows that the front end was reached, so the failure comes from its result
    // and not from an earlier check of the source.
    EXPECT_EQ(FrontEnds().LastOclCompile().request.sourceSize, 0u);
    // A failed compile leaves the flags alone, although the request has been taken.
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(VANTO::PendingThreadRequest());
}

TEST_F(FrontEndKernels, StaticSamplersAreListedWithTheirBindingValues)
{
    RootHandle sampled;
    MakeRoot(sampled, {Sampler(0x15, 1, 1, 1), Sampler(0x15, 3, 3, 3)}, 2);
    VANTO::CompiledKernelInfo output{};
    VANTO::CompileFrontEndKernel(TheDevice(), &Compute(), *sampled.Object(), output,
                                 {source.data(), 100, VANTO::KernelType::OpenClC, {}, {}});
    EXPECT_EQ(Info().flags & flag::kSamplerBindings, flag::kSamplerBindings);
    // A fatal check, because the loop below indexes the list.
    ASSERT_EQ(Info().samplerBindings.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The bindings keep the order of the root signature's static samplers.
        EXPECT_EQ(Info().samplerBindings[i].value, sampled.Object()->StaticSamplerValues()[i]);
        EXPECT_EQ(Info().samplerBindings[i].zero, 0u);
    }
    ReleaseFrontEndOutputs(output);
    Destroy(sampled);
}

// ---- The vector code generator ----

TEST_F(FrontEndKernels, AVectorKernelGetsTheRootLayoutTemplatesAndFlagsAndKeepsItsResult)
{
    // The count must be set before the compile, which writes it into the template.
    TheAdapter().Switches().computeThreadCount = 448;
    VANTO::CompiledKernelInfo output = CompileRequest(2, source, "-DQ=1");
    EXPECT_EQ(ReadAt<std::uint16_t>(&output, 143), 447u) << "the adapter's thread count less one";
    EXPECT_EQ(FrontEnds().LastSprvCompile().options, " -vc-codegen -DQ=1");
    EXPECT_EQ(Root().ParameterOffsets().at(1), 24u);
    EXPECT_EQ(Root().ParameterOffsets().at(2), 28u);
    EXPECT_EQ(Root().ArgumentBlockSize(), 32u);
    EXPECT_EQ(+output.constantDataSize, 32u + fe::kSprvPerThreadSize);
    // The size stays at the exact 100 bytes here, whereas the OpenCL path reports it rounded up to
    // 128.
    EXPECT_EQ(+output.kernelSize, 100u);
    EXPECT_EQ(0, std::memcmp(output.kernelCode, source.data(), 100));
    EXPECT_EQ(+output.stateTemplate[0], 0x70000007u);
    EXPECT_EQ(+output.walkerTemplate[0], 0x7105000Du);
    // Bits 30 and 31 hold the width code, 1 for 16 lanes, and bit 8 upward holds the thread count
    // less one: 20 items need two threads, so 1 is stored.
    EXPECT_EQ(+output.walkerTemplate[4], 1u << 30 | 1u << 8) << "SIMD16, two threads";
    // The last thread runs the remaining 20 - 16 = 4 items, hence four mask bits.
    EXPECT_EQ(+output.walkerTemplate[14], 0xFu) << "20 items at 16 lanes";
    EXPECT_EQ((output.interfaceDescriptor[6] >> 16) & 7, 3u) << "3 KB of shared memory is coded as 4 KB";
    EXPECT_EQ(output.interfaceDescriptor[6] & 0x3FF, 2u);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&output);
    // Two threads with three values for each of 16 lanes make 96, which is 3 units of 32 when
    // rounded up.
    EXPECT_EQ(ReadAt<std::uint16_t>(bytes, 119), (2 * 3 * 16 + 31) / 32);
    EXPECT_EQ(bytes[125], 1u);
    EXPECT_EQ(Info().flags, flag::kCompiled | flag::kKelpBits);
    EXPECT_EQ(Info().sourceKind, KernelSourceKind::VectorCodegen);
    EXPECT_NE(Info().sprvResult, nullptr) << "kept for the pipeline's release";
    ReleaseFrontEndOutputs(output);
    EXPECT_EQ(FrontEnds().LiveOutputs(), 0u);

    // Nine parameters need a 64-byte block.
    RootHandle nine;
    MakeRoot(nine, {}, 9);
    VANTO::CompileVectorCodegenKernel(TheDevice(), &Compute(), *nine.Object(), output,
                                      {source.data(), 100, VANTO::KernelType::VectorCodegen, {}, {}});
    EXPECT_EQ(nine.Object()->ArgumentBlockSize(), 64u);
    // Parameter 1 is at 24 and each later one 4 bytes further, so parameter 8 is at 24 + 7 * 4 =
    // 52. It ends at 56, past a 32-byte block, and the size goes up to 64.
    EXPECT_EQ(nine.Object()->ParameterOffsets().at(8), 24u + 28u);
    ReleaseFrontEndOutputs(output);
    Destroy(nine);
}

TEST_F(FrontEndKernels, VectorResultsWithoutKernelOrProgramAndTheirArgumentTypes)
{
    // Without kernel code: layout, templates and flags all the same.
    Bytes noKernel = source;
    noKernel[0] = 0;
    VANTO::CompiledKernelInfo output = CompileRequest(2, noKernel);
    EXPECT_EQ(+output.kernelCode, nullptr);
    EXPECT_EQ(+output.walkerTemplate[14], 0xFu);
    EXPECT_EQ(Root().ArgumentBlockSize(), 32u);
    EXPECT_EQ(Info().flags, flag::kCompiled | flag::kKelpBits);
    ReleaseFrontEndOutputs(output);

    // Without a program the result goes back and nothing is compiled.
    const VANTO::KernelDescription empty{source.data(), 0, VANTO::KernelType::VectorCodegen, {}, {}};
    EXPECT_EQ(ResultOf([&] { VANTO::CompileVectorCodegenKernel(TheDevice(), &Compute(), Root(), output, empty); }),
              E_OUTOFMEMORY);
    // The test releases nothing after this failure, so the count shows that the failing call gave
    // its result back itself.
    EXPECT_EQ(FrontEnds().LiveOutputs(), 0u);

    // The last argument of type 1, 3 or 4 names the source kind.
    const struct {
        // Types that name no kind are passed over: in {3, 0} the 0 does not hide the 3. In {1, 4}
        // the later 4 decides, and {2} alone leaves the vector code generator's own kind.
        std::vector<std::uint8_t> types;
        KernelSourceKind kind;
    } cases[] = {{{1, 4}, KernelSourceKind::Kelp}, {{3, 0}, KernelSourceKind::Precompiled}, {{2}, KernelSourceKind::VectorCodegen}};
    for (const auto& c : cases) {
        // The knob applies to compiles made after it, so it is set before each request.
        FrontEnds().knobs[0].sprvArgumentTypes = c.types;
        output = CompileRequest(2, source);
        EXPECT_EQ(Info().sourceKind, c.kind);
        ReleaseFrontEndOutputs(output);
    }
    EXPECT_EQ(FrontEnds().LiveOutputs(), 0u);
}

TEST_F(FrontEndKernels, WithoutTheSpirVFrontEndAVectorCompileFailsWithoutCallingIt)
{
    platform::SetModuleLoadFailure(u"Tresvane32.dll", true);
    VANTO::CompiledKernelInfo output{};
    EXPECT_EQ(ResultOf([&] {
                  VANTO::CompileVectorCodegenKernel(TheDevice(), &Compute(), Root(), output,
                                                    {source.data(), 100, VANTO::KernelType::VectorCodegen, {}, {}});
              }),
              E_FAIL);
    EXPECT_EQ(FrontEnds().Calls(fe::Instance::Sprv, 1).count, 0u);
    // The failure setting is not tied to the fixture, so it is switched off for the tests that
    // follow. The checks above are EXPECTs, which carry on after a failure, so this line is still
    // reached.
    platform::SetModuleLoadFailure(u"Tresvane32.dll", false);
}

TEST_F(FrontEndKernels, WithoutAShaderTheVectorResultGoesWithTheCall)
{
    VANTO::CompiledKernelInfo output{};
    // With a null shader there is no program info to keep the front end's result, so it is
    // released before the call returns. The kernel pointer and size are then cleared in the
    // output, since they would refer to freed memory. The templates are stored in the output
    // itself and stay.
    VANTO::CompileVectorCodegenKernel(TheDevice(), nullptr, Root(), output,
                                      {source.data(), 100, VANTO::KernelType::VectorCodegen, {}, {}});
    EXPECT_EQ(FrontEnds().LiveOutputs(), 0u);
    EXPECT_EQ(+output.kernelCode, nullptr);
    EXPECT_EQ(+output.kernelSize, 0u);
    EXPECT_EQ(+output.walkerTemplate[14], 0xFu);
}

// ---- Templates, layouts, Kelp options, the patcher ----

Bytes ProgramRecord(std::uint32_t simdCode, std::uint32_t groupSize, std::uint32_t sharedMemory = 0)
{
    // The other fields stay zero, so each case depends only on the three values given here.
    Bytes program(VANTO::sprv_program::kBytes);
    WriteAt(program.data(), VANTO::sprv_program::kSimdCode, simdCode);
    WriteAt(program.data(), VANTO::sprv_program::kGroupSize, groupSize);
    WriteAt(program.data(), VANTO::sprv_program::kSharedMemory, sharedMemory);
    return program;
}

TEST(KernelDispatchTemplates, ThreadsMasksSharedMemoryAndScratchCodes)
{
    const struct {
        // The width code c stands for 8 << c lanes. The thread count is the group size divided by
        // the lanes, rounded up, and the right mask has one bit for each item of the last thread.
        // Nine items at 8 lanes need 2 threads with 1 item left, mask 0x1, while 32 items at 32
        // lanes fill one thread, so all 32 bits are set.
        std::uint32_t simd, group, threads, rightMask;
    } groups[] = {{1, 20, 2, 0xF}, {0, 8, 1, 0xFF}, {0, 9, 2, 0x1}, {2, 32, 1, 0xFFFFFFFF}, {2, 33, 2, 0x1}, {1, 16, 1, 0xFFFF}};
    for (const auto& g : groups) {
        SCOPED_TRACE(testing::Message() << g.simd << "/" << g.group);
        VANTO::CompiledKernelInfo record{};
        const Bytes program = ProgramRecord(g.simd, g.group);
        VANTO::BuildKernelDispatchTemplates(record, program.data(), 64, 0);
        EXPECT_EQ(+record.walkerTemplate[4], g.simd << 30 | (g.threads - 1) << 8);
        EXPECT_EQ(+record.walkerTemplate[14], g.rightMask);
        EXPECT_EQ(+record.walkerTemplate[13], 0xFFFFFFFFu);
        // The third argument is counted in 32-byte units here: 64 bytes give 2.
        EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&record)[125], 2u);
    }
    const struct {
        // Sizes round up to a power of two of at least 1 KB, coded from 1, so 5000 bytes count as
        // 8 KB, code 4. 65536 is the largest size with a code, 7, and the larger ones tested give
        // 0. The last two rows matter because adding 1023 to 0xFFFFFC01 wraps to 0 in 32 bits.
        std::uint32_t bytes, code;
    } shared[] = {{0, 0},     {1, 1},     {1024, 1},  {1025, 2},         {3072, 3},
                  {5000, 4},  {65536, 7}, {65537, 0}, {0xFFFFFC01u, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& s : shared) {
        VANTO::CompiledKernelInfo record{};
        const Bytes program = ProgramRecord(1, 16, s.bytes);
        VANTO::BuildKernelDispatchTemplates(record, program.data(), 0, 0);
        EXPECT_EQ((record.interfaceDescriptor[6] >> 16) & 7, s.code) << s.bytes;
    }
    const struct {
        // Scratch codes start one lower than those for shared memory: 1024 bytes are 0, 2048 are 1
        // and 8192 are 3. Anything below 1024 is also 0.
        std::uint32_t bytes, code;
    } scratch[] = {{0, 0}, {1023, 0}, {1024, 0}, {2048, 1}, {8192, 3}};
    for (const auto& s : scratch) {
        VANTO::CompiledKernelInfo record{};
        // The builder takes the scratch size from the record, not from an argument, so it must be
        // in place before the call.
        record.scratchSize = s.bytes;
        const Bytes program = ProgramRecord(0, 8);
        VANTO::BuildKernelDispatchTemplates(record, program.data(), 0, 0);
        EXPECT_EQ(record.stateTemplate[1] & 0xF, s.code) << s.bytes;
    }
    // The front-end state's thread count: the adapter's less one, a count not known as one thread.
    for (const auto& [count, field] : {std::pair<std::uint16_t, std::uint16_t>{448, 447}, {1, 0}, {0, 0}}) {
        VANTO::CompiledKernelInfo record{};
        // The field is filled with a marker first, so that an expected 0 proves it was written.
        // For a count of 0, subtracting one would wrap to 0xFFFF, which the last pair rules out.
        WriteAt<std::uint16_t>(&record, 143, 0xBEEF);
        const Bytes program = ProgramRecord(0, 8);
        VANTO::BuildKernelDispatchTemplates(record, program.data(), 0, count);
        EXPECT_EQ(ReadAt<std::uint16_t>(&record, 143), field) << count;
        // The state template starts at 129, so its fourth word begins at 141 and offset 143 is
        // that word's upper half. The lower half must stay zero.
        EXPECT_EQ(record.stateTemplate[3] & 0xFFFF, 0u) << "the rest of the word stays clear";
    }
    VANTO::CompiledKernelInfo record{};
    // A group of no items and a width code of 3, beyond the three known widths, are both refused.
    // The temporary program record lives until the end of the call expression, so its data pointer
    // stays valid.
    EXPECT_EQ(ResultOf([&] { VANTO::BuildKernelDispatchTemplates(record, ProgramRecord(1, 0).data(), 0, 0); }),
              E_INVALIDARG);
    EXPECT_EQ(ResultOf([&] { VANTO::BuildKernelDispatchTemplates(record, ProgramRecord(3, 8).data(), 0, 0); }),
              E_INVALIDARG);
}

TEST(KelpOptions, TheIncludePartThenTheTargetOfTheProductCode)
{
    const struct {
        std::uint32_t code;
        const char* target;
    } cases[] = {{20, " -mcpu=PLW "}, {27, " -mcpu=PLDLP "}, {1210, " -mcpu=PLXLP "}, {21, ""}, {1272, ""}};
    for (const auto& c : cases) {
        // The string is extended in place, so the options already there come first.
        std::string options = "-DA=1";
        VANTO::BuildKelpOptions(c.code, options);
        // The include part ends in a blank and a target starts with one, so two blanks meet
        // between them. Codes without a target add nothing, and the trailing blank stays.
        EXPECT_EQ(options, "-DA=1 -kelpc -I . -I .\\include\\kelp " + std::string(c.target)) << c.code;
    }
}

// A token of the number with the words given behind its header.
Words Token(std::uint32_t number, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> words,
            std::uint32_t bytes)
{
    // Room for the two header words is kept even when the stated length is shorter, so a malformed
    // token can be built without writing outside the vector.
    Words token(std::max(bytes / 4, 2u));
    token[0] = number;
    token[1] = bytes;
    for (const auto& [at, value] : words) {
        // Word positions are given in bytes from the token's start, header included. They must be
        // multiples of four and lie below the token's length.
        token[at / 4] = value;
    }
    return token;
}

TEST(WorkSizePatcher, DataParametersTakeTheirSizesAndBufferTokensTheSourceKind)
{
    // Joins the tokens into one list, runs the patcher over it and returns the info by value.
    // Global sizes are 64, 0, 9 and local sizes 8, 4, 0, so each kind of parameter meets a zero.
    auto patch = [](std::vector<Words> tokens, std::uint32_t flags = 0) {
        Words list;
        for (const Words& token : tokens) {
            list.insert(list.end(), token.begin(), token.end());
        }
        VANTO::FrontEndKernelRecord kernel{};
        kernel.patchTokens = list.data();
        // The length is in bytes, whereas the list counts words.
        kernel.patchTokenBytes = 4 * std::uint32_t(list.size());
        VANTO::KernelProgramInfo info;
        info.sourceKind = KernelSourceKind::OpenClC;
        info.flags = flags;
        const std::uint32_t global[3] = {64, 0, 9};
        const std::uint32_t local[3] = {8, 4, 0};
        VANTO::PatchKernelWorkSizeParameters(kernel, global, local, info);
        return info;
    };
    // A data parameter is token 17 with its type at byte 8 and its target offset at byte 16.
    auto param = [](std::uint32_t type, std::uint32_t offset) { return Token(17, {{8, type}, {16, offset}}, 20); };

    // Type 2 takes the local sizes. The first token of a type gets the first dimension, the second
    // the next, and so on.
    VANTO::KernelProgramInfo info = patch({param(2, 0), param(2, 4), param(2, 8)});
    EXPECT_EQ(info.pairs[0].value, 8u);
    EXPECT_EQ(info.pairs[1].value, 4u);
    EXPECT_EQ(info.pairs[2].value, 1u) << "0 becomes 1";
    EXPECT_EQ(info.pairs[2].offset, 8u);
    // Type 3 takes the global sizes, with 0 raised to 1 as well. There are three dimensions, so
    // the fourth token has no pair to fill and must leave the others alone.
    info = patch({param(3, 12), param(3, 16), param(3, 20), param(3, 24)});
    EXPECT_EQ(info.pairs[0].value, 64u);
    EXPECT_EQ(info.pairs[1].value, 1u);
    EXPECT_EQ(info.pairs[2].value, 9u);
    // Type 4 takes the global size divided by the local one: 64 / 8 = 8, 0 / 4 = 0 and 9 / 1 = 9.
    // A zero global size stays zero here, unlike for type 3.
    info = patch({param(4, 0), param(4, 0), param(4, 0)});
    EXPECT_EQ(info.pairs[0].value, 8u);
    EXPECT_EQ(info.pairs[1].value, 0u);
    EXPECT_EQ(info.pairs[2].value, 9u) << "divided by 1 for a local size of 0";
    // The second token is of another type, so it counts from pair 0 again and replaces the first
    // token's offset 0 with 4.
    info = patch({param(2, 0), param(28, 4)});
    EXPECT_EQ(info.pairs[0].offset, 4u) << "each kind writes from the first pair";

    EXPECT_EQ(patch({Token(22, {{64, 1}}, 68)}).flags, flag::kInlineData);
    // Token 22 sets the flag from its word at byte 64 and also clears it: with a zero there, a
    // flag set earlier goes away.
    EXPECT_EQ(patch({Token(22, {}, 68)}, flag::kInlineData).flags, 0u);
    EXPECT_EQ(patch({Token(30, {}, 8)}).sourceKind, KernelSourceKind::Precompiled);
    // Tokens act in list order, so the later parameter of type 43 turns Precompiled back into
    // OpenClC.
    EXPECT_EQ(patch({Token(30, {}, 8), param(43, 0)}).sourceKind, KernelSourceKind::OpenClC);
    // With the Kelp bits already in the flags, the same parameter type names Kelp instead.
    EXPECT_EQ(patch({param(43, 0)}, flag::kKelpBits).sourceKind, KernelSourceKind::Kelp);
    EXPECT_EQ(patch({param(43, 0)}).sourceKind, KernelSourceKind::OpenClC) << "stays";
    // A token shorter than its header, or running past the list, ends the walk.
    EXPECT_EQ(patch({Token(17, {}, 4), param(2, 0)}).pairs[0].value, 0u);
    Words pastTheList = Token(30, {}, 8);
    // The token claims 64 bytes while the list holds 8, so it must be dropped before it can change
    // the source kind.
    pastTheList[1] = 64;
    EXPECT_EQ(patch({pastTheList}).sourceKind, KernelSourceKind::OpenClC);
}

}  // namespace
}  // namespace pipelinetest
