// Graphics stages handed in through the thread's request record: which stages are compiled, what the
// link description keeps of them, and containers the record cannot hold.
#include "KernelCompileFixture.h"

#include "pipeline/DxbcContainer.h"
#include "pipeline/PipelineLinkDescription.h"
#include "pipeline/ShaderOverrides.h"

#include <memory>

namespace pipelinetest {
namespace {

using VANTO::E_INVALIDARG;
namespace bit = VANTO::substituted_stage;

class RequestedStages : public ShaderFixture {
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        MakeRoot(root);
    }
    // The parked request belongs to the thread and points at a record on the finished test's
    // stack, so it is dropped first. The root signature goes while the device it was made on still
    // stands.
    void TearDown() override
    {
        VANTO::ClearThreadRequest();
        DestroyIfStanding(root);
        ShaderFixture::TearDown();
    }

    // Containers at the stage's offset and size fields (44 vertex, 52 pixel, 60 domain, 68 hull, 76
    // geometry); an empty one gives its size only.
    RequestRecord Request(std::uint32_t kind, std::initializer_list<std::pair<std::uint32_t, const Bytes*>> stages)
    {
        RequestRecord request(kind);
        for (const auto& [at, container] : stages) {
            // An empty container still gets a nonzero offset, so it is the size of 0 that must
            // keep the stage from being compiled.
            request.Set(at, container->empty() ? 0x10 : request.Append(*container));
            // Each stage's size field lies 4 bytes behind its offset field, for example 44 and 48
            // for the vertex stage.
            request.Set(at + 4, std::uint32_t(container->size()));
        }
        return request;
    }

    RootHandle root;
    std::unique_ptr<VANTO::PipelineLinkDescription> link = std::make_unique<VANTO::PipelineLinkDescription>();
};

TEST_F(RequestedStages, EachGivenStageIsCompiledAndSetsItsBitAndCompilerWord)
{
    // The containers differ in program chunk, length and seed, so a stage compiled from another
    // stage's container would give the wrong program hash.
    const Bytes vertex = ComputeContainer(kShex, 6, 1), pixel = ComputeContainer(kShdr, 9, 2);
    const Bytes domain = ComputeContainer(kDxil, 5, 3), hull = ComputeContainer(kShex, 7, 4), none;
    for (const bool hashes : {true, false}) {
        SCOPED_TRACE(hashes);
        *link = {};
        // Request kind 2 goes with the function that hashes programs, kind 10000 with the one that
        // does not. The stages are otherwise the same in both rounds.
        RequestRecord request = Request(hashes ? 2 : 10000, {{44, &vertex}, {52, &pixel}, {60, &domain}, {68, &hull}, {76, &none}});
        request.Park();
        // A bit none of the stages uses is set beforehand, to show that the stage bits are added
        // to the caller's value and do not replace it.
        std::uint32_t substituted = 0x40;
        const bool taken = hashes ? VANTO::CompileRequestedGraphicsStages(TheDevice(), *root.Object(), *link, substituted)
                                  : VANTO::CompileRequestedGraphicsStagesWithoutHashes(TheDevice(), *root.Object(),
                                                                                       *link, substituted);
        EXPECT_TRUE(taken);
        EXPECT_EQ(substituted, 0x40u | bit::kVertex | bit::kPixel | bit::kDomain | bit::kHull)
            << "a geometry container of size 0 is not compiled";
        EXPECT_EQ(VANTO::PendingThreadRequest().record, request.Data()) << "left for the graphics construction";
        // For each stage, the index of its compiler word and the compiler entry that makes it. The
        // two orders differ: the pixel stage has word 4 but entry 13, the hull stage word 1 but
        // entry 17.
        const struct {
            unsigned word;
            unsigned entry;
            std::uint32_t stage;
            const Bytes* container;
        } stages[] = {{0, 2, ztc::kVertexStage, &vertex}, {4, 13, ztc::kPixelStage, &pixel},
                      {2, 21, ztc::kDomainStage, &domain}, {1, 17, ztc::kHullStage, &hull}};
        // In the compiler words' order.
        const VANTO::StageHashSlot* slots[] = {&link->vertexSlot, &link->hullSlot, &link->domainSlot,
                                               &link->geometrySlot, &link->pixelSlot};
        for (const auto& s : stages) {
            const std::uint32_t word = link->compilerWords[s.word];
            EXPECT_EQ(ztc::StageOfId(word), s.stage) << "word " << s.word;
            const VANTO::DxbcChunk program = VANTO::ShaderProgramOf(s.container->data(), std::uint32_t(s.container->size()));
            const ztc::EntryCalls call = Ztc().Calls(s.entry);
            // Argument 3 of every stage compile is the root signature's layout, so the root
            // signature must exist before the stages are compiled.
            EXPECT_EQ(call.lastArguments[3], Address(root.Object()->Layout()));
            // Without hashes the slots stay 0. The link was reset at the top of the round, so the
            // zeros are not hidden by hashes of the round before.
            EXPECT_EQ(std::uint64_t(slots[s.word]->programHash), hashes ? VANTO::ProgramTokenHash(program) : 0u);
        }
        // The plus sign makes a plain copy of the word, because the macro binds its arguments to
        // references.
        EXPECT_EQ(+link->compilerWords[3], 0u);
        EXPECT_EQ(Ztc().Calls(7).count, 0u);
        // The request record ends with this round of the loop, so the thread must not keep
        // pointing at it.
        VANTO::ClearThreadRequest();
    }
    // Stage compiles use a record of their own: nothing of them stays attached.
    EXPECT_EQ(Ztc().LiveAttachments(), 1u);
}

TEST_F(RequestedStages, AGeometryStageSetsItsOwnBitAndWord)
{
    // Compiled on its own, because the test above uses the geometry stage as its empty one and so
    // never reaches entry 7.
    const Bytes geometry = ComputeContainer(kShex, 5, 7);
    RequestRecord request = Request(2, {{76, &geometry}});
    request.Park();
    std::uint32_t substituted = 0;
    EXPECT_TRUE(VANTO::CompileRequestedGraphicsStages(TheDevice(), *root.Object(), *link, substituted));
    EXPECT_EQ(substituted, bit::kGeometry);
    EXPECT_EQ(ztc::StageOfId(link->compilerWords[3]), ztc::kGeometryStage);
    // The two arguments are joined with OR, so a set bit in either one fails the comparison.
    EXPECT_EQ(Ztc().Calls(7).lastArguments[4] | Ztc().Calls(7).lastArguments[5], 0u) << "stage value and flags 0";
    EXPECT_EQ(std::uint64_t(link->geometrySlot.programHash),
              VANTO::ProgramTokenHash(VANTO::ShaderProgramOf(geometry.data(), std::uint32_t(geometry.size()))));
}

TEST_F(RequestedStages, WithoutAStagesRequestNothingIsCompiled)
{
    std::uint32_t substituted = 0;
    // No request is parked at all here; the answer is false and not an error. A parked request of
    // another kind, 3 below, is treated the same way and leaves the bits untouched.
    EXPECT_FALSE(VANTO::CompileRequestedGraphicsStages(TheDevice(), *root.Object(), *link, substituted));
    RequestRecord kernel(3);
    kernel.Park();
    EXPECT_FALSE(VANTO::CompileRequestedGraphicsStages(TheDevice(), *root.Object(), *link, substituted));
    EXPECT_EQ(substituted, 0u);
    EXPECT_EQ(Ztc().Calls(2).count, 0u);
}

TEST_F(RequestedStages, ContainersTheRecordCannotHoldOrWithoutProgramAreRefused)
{
    const Bytes vertex = ComputeContainer();
    // A well-formed container whose only chunk is not a program: it fits the record and fails only
    // when its program is looked for.
    const Bytes noProgram = Container({{kRdef, {1}}});
    // A zero size stands for the container's own length, and the offset counts only when no
    // container is given. So case two appends a real container but claims 4096 bytes, more than
    // the record holds, and case three claims its true length.
    const struct {
        const char* name;
        std::uint32_t offset;
        std::uint32_t size;
        const Bytes* container;
    } cases[] = {
        {"an offset past the record", 4096, 16, nullptr},
        {"a size past the record", 0, 4096, &vertex},
        {"no program", 0, 0, &noProgram},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestRecord request(2);
        const std::uint32_t at = c.container != nullptr ? request.Append(*c.container) : c.offset;
        request.Set(44, at);
        request.Set(48, c.size != 0 ? c.size : std::uint32_t(c.container->size()));
        request.Park();
        std::uint32_t substituted = 0;
        // The function answers with a bool, which has no room for a reason, so the refusal is
        // taken as an error code through ResultOf.
        EXPECT_EQ(ResultOf([&] { VANTO::CompileRequestedGraphicsStages(TheDevice(), *root.Object(), *link, substituted); }),
                  E_INVALIDARG);
        EXPECT_EQ(substituted, 0u);
    }
    EXPECT_EQ(Ztc().Calls(2).count, 0u);
}

// A later container refused: the stages the request made so far give their compiler objects back, as
// no compile would ever release them.
TEST_F(RequestedStages, ARequestRefusedPartWayReleasesTheStagesItMade)
{
    const Bytes vertex = ComputeContainer(kShex, 6, 1), pixel = ComputeContainer(kShdr, 9, 2);
    const Bytes noProgram = Container({{kRdef, {1}}});
    // The domain container is the bad one and is reached after the vertex and pixel stages, so two
    // finished compiler objects exist when the request fails.
    RequestRecord request = Request(2, {{44, &vertex}, {52, &pixel}, {60, &noProgram}});
    request.Park();
    std::uint32_t substituted = 0;
    EXPECT_EQ(ResultOf([&] { VANTO::CompileRequestedGraphicsStages(TheDevice(), *root.Object(), *link, substituted); }),
              E_INVALIDARG);
    // The caller's bits stay as they were even though two stages had been compiled: they are not
    // touched by a request that fails.
    EXPECT_EQ(substituted, 0u);
    EXPECT_EQ(Ztc().Calls(2).count, 1u);
    EXPECT_EQ(Ztc().Calls(13).count, 1u);
    // Entry 4 gives back what entry 2 made, and entry 15 what entry 13 made; each must run exactly
    // once.
    EXPECT_EQ(Ztc().Calls(4).count, 1u) << "the vertex stage's object went back";
    EXPECT_EQ(Ztc().Calls(15).count, 1u) << "the pixel stage's object went back";
    // The words of the released objects are cleared too, so the link description names no compiler
    // object that has already gone.
    EXPECT_EQ(+link->compilerWords[0], 0u);
    EXPECT_EQ(+link->compilerWords[4], 0u);
}

}  // namespace
}  // namespace pipelinetest
