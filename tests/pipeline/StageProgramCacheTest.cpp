// The device's stage program maps and compile guards, driven through the stage protocol with the
// compiler stand-in: one compile per key over many threads, the request flags after each answer of the
// persistent store, keys, guards, and what the device's teardown gives back.
#include "CompilerFixture.h"
#include "RecordFixtures.h"

#include "core/Exception.h"
#include "pipeline/StageHashing.h"
#include "pipeline/StageProgramCache.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace pipelinetest {
namespace {

namespace flag = VANTO::request_flag;
namespace rec = VANTO::compiler_record;
using K = VANTO::StageRecordKind;
using VANTO::StageCompileRequest;
using VANTO::StageHashSlot;

// A made-up address that is passed to the protocol as the pipeline. The tests here never read
// through it.
void* const kPipeline = reinterpret_cast<void*>(0x5150);

// Picks the stage's hash slot out of the link description. The array is indexed by the numeric
// value of the enum, so its order has to follow the numbering of StageRecordKind. PreGeometry has
// no entry here, which is why Request leaves it out before calling this.
VANTO::StageHashSlot& SlotOf(K stage, VANTO::PipelineLinkDescription& link)
{
    StageHashSlot* slots[] = {&link.vertexSlot, &link.hullSlot,   &link.domainSlot, &link.geometrySlot,
                              &link.pixelSlot,  &link.stageXSlot, &link.stageYSlot};
    return *slots[static_cast<unsigned>(stage)];
}

// Copies the key's eight bytes as they lie in memory, the form in which these tests put a value
// under a key into the persistent store.
Bytes KeyBytes(std::uint64_t key)
{
    Bytes bytes(8);
    std::memcpy(bytes.data(), &key, 8);
    return bytes;
}

// A stage record of its own size, zeroed.
Bytes RecordOf(K stage) { return Bytes(VANTO::TraitsOf(stage).size); }

class StagePrograms : public CompilerFixture {
protected:
    void SetUp() override
    {
        // runtimeDevice_ is the owner, and device_ is a plain pointer obtained from it. Nothing
        // may use device_ once the runtime device has been destroyed or reset.
        runtimeDevice_ = CreateDevice();
        device_ = &DeviceOf(*runtimeDevice_);
    }
    // The device goes before the adapter.
    void TearDown() override
    {
        runtimeDevice_.reset();
        CompilerFixture::TearDown();
    }

    // A shader of the stage made by the stand-in; its compiles attach a kernel.
    std::uint32_t CreateShader(K stage)
    {
        static const std::uint32_t tokens[4] = {0x00010050, 4, 0, 0};
        static const std::uint8_t hash[16] = {};
        // One buffer of the geometry size takes the output of whichever create call the switch
        // picks. Just the compiler word is read from it afterwards.
        Bytes record(rec::kGeometryBytes);
        Compiler& c = TheCompiler();
        // Offset of the compiler word in the created record. Vertex, hull, domain and geometry
        // records keep the long header offset set here; the pixel, StageX and default branches
        // switch to the short one. Reading at the wrong offset would hand later compiles a word
        // that names no shader.
        std::uint32_t header = rec::kLongHeader;
        switch (stage) {
        case K::Vertex: c.CreateVertexShader(tokens, hash, nullptr, 0, record.data()); break;
        case K::Hull: c.CreateHullShader(tokens, hash, nullptr, 0, 0, record.data()); break;
        case K::Domain: c.CreateDomainShader(tokens, hash, nullptr, 0, 0, record.data()); break;
        case K::Geometry: c.CreateGeometryShader(tokens, hash, nullptr, 0, 0, record.data()); break;
        case K::Pixel:
            c.CreatePixelShader(tokens, hash, nullptr, 0, record.data());
            header = rec::kShortHeader;
            break;
        case K::StageX:
            c.CallSlot27(tokens, hash, nullptr, 0, 0, record.data());
            header = rec::kShortHeader;
            break;
        // Serves StageY. PreGeometry would land here too, so it must not be passed in; the tests
        // give that stage shader 0 instead.
        default:
            c.CallSlot31(tokens, hash, nullptr, 0, 0, record.data());
            header = rec::kShortHeader;
        }
        return ReadAt<std::uint32_t>(record.data(), header);
    }

    // A stage-by-stage request for one stage: the shader's compiler word, the program hash.
    std::unique_ptr<StageCompileRequest> Request(K stage, std::uint32_t shader, std::uint64_t programHash,
                                                 bool cacheable = false)
    {
        auto request = std::make_unique<StageCompileRequest>();
        // The request starts with the compile flag alone. The protocol rewrites the flags as it
        // goes, so the value left after the run tells which path was taken.
        request->requestFlags = flag::kCompile;
        request->mapEnabled = 1;
        request->cacheable = cacheable ? 1 : 0;
        request->linkDescription.formatWord = 384;
        // PreGeometry has neither a compiler word nor a hash slot to fill, so its request carries
        // just the common fields and the shader and hash arguments are ignored.
        if (stage != K::PreGeometry) {
            request->linkDescription.compilerWords[static_cast<unsigned>(stage)] = shader;
            SlotOf(stage, request->linkDescription).programHash = programHash;
        }
        return request;
    }

    // The stage's key, as the protocol will compute it.
    static std::uint64_t KeyOf(K stage, const StageCompileRequest& request)
    {
        // Hashing writes into the link description, so it runs on a copy. The caller's request
        // stays unhashed and can still go through the protocol as a new one.
        auto copy = std::make_unique<StageCompileRequest>(request);
        VANTO::HashStage(stage, copy->linkDescription);
        return VANTO::LinkStageKey(stage, copy->linkDescription);
    }

    std::size_t Programs(K stage) { return device_->Programs().Map(stage).programs.size(); }
    std::uint32_t CompileCalls() const { return Ztc().Calls(3).count; }
    std::vector<platform::runtime::ShaderCacheValueStore::Call> Stores() const
    {
        return host.valueStore.Calls(platform::ddi::CoreLayerCallback::ShaderCacheStoreValue);
    }

    std::unique_ptr<platform::runtime::RuntimeDevice> runtimeDevice_;
    VANTO::Device* device_ = nullptr;
};

TEST_F(StagePrograms, ThreadsCompilingOneStageKeyCallTheCompilerOnceAndTheOthersFindIt)
{
    // Eight threads times 24 keys make 192 requests. The test expects 24 compiles and 168 finds in
    // the map.
    constexpr unsigned kThreads = 8;
    constexpr unsigned kKeys = 24;
    const std::uint32_t shader = CreateShader(K::Vertex);
    // Sized in full before the threads start. Each thread writes to its own row, so the flags need
    // no lock and are read after the joins.
    std::vector<std::vector<std::uint32_t>> flags(kThreads, std::vector<std::uint32_t>(kKeys));
    std::atomic<unsigned> ready{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Spins until all eight threads are running. Without this start line an early thread
            // could finish its keys before the others begin, and the race for one key would hardly
            // be tested.
            while (ready.load() < kThreads) {
            }
            for (unsigned k = 0; k < kKeys; ++k) {
                // The shader is the same throughout and the program hash alone changes, from
                // 0x1000 to 0x1017. That gives 24 distinct keys which the threads request in the
                // same order, so they meet on each one.
                auto request = Request(K::Vertex, shader, 0x1000 + k);
                Bytes record = RecordOf(K::Vertex);
                VANTO::RunStageProtocol(K::Vertex, *device_, *request, kPipeline, true, record.data());
                flags[t][k] = request->requestFlags;
                // Offset 149 of a vertex record holds the kernel pointer. It must be set for the
                // threads that found the program as well as for the one that compiled it.
                EXPECT_NE(ReadAt<const void*>(record.data(), 149), nullptr) << "every thread has the kernel";
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(CompileCalls(), kKeys);
    for (unsigned k = 0; k < kKeys; ++k) {
        unsigned compiled = 0, found = 0;
        for (unsigned t = 0; t < kThreads; ++t) {
            // A compiling thread ends with both the compile and the insert flag, a finding thread
            // with the found flag alone. For each key the sums must come to 1 and 7.
            compiled += flags[t][k] == (flag::kCompile | flag::kInsert) ? 1 : 0;
            found += flags[t][k] == flag::kFound ? 1 : 0;
        }
        EXPECT_EQ(compiled, 1u) << k;
        EXPECT_EQ(found, kThreads - 1) << k;
    }
    EXPECT_EQ(Programs(K::Vertex), kKeys);
    EXPECT_EQ(Ztc().LiveAttachments(), kKeys) << "one kernel per key, held by the map";
}

TEST_F(StagePrograms, ThePersistentStoresAnswersDecideWhatIsCompiledStoredAndInserted)
{
    const std::uint32_t shader = CreateShader(K::Vertex);
    RecordWithParts stored(VANTO::record_format::kVertex, {64, 16, 0, 0});
    WritePacketHeaders(K::Vertex, stored.Record());
    struct Case {
        const char* name;
        std::uint64_t programHash;
        std::vector<VANTO::HRESULT> answers;   // queued finds; none: the store answers itself
        bool put;
        std::uint32_t flags;
        bool compiled;
        bool storedBack;
    };
    // In the hit case the value is loaded and inserted without a compile. In the miss case it is
    // compiled, written back and inserted. After an error, or when a larger size is reported
    // twice, it is compiled and inserted but not written back, and the larger-value flag stays set
    // in the last case.
    const Case cases[] = {
        {"hit", 1, {}, true, flag::kLoaded | flag::kInsert, false, false},
        {"miss", 2, {}, false, flag::kCompile | flag::kStore | flag::kInsert, true, true},
        {"error", 3, {VANTO::E_OUTOFMEMORY}, false, flag::kCompile | flag::kInsert, true, false},
        {"larger value twice", 4, {platform::runtime::kValueMoreData, platform::runtime::kValueMoreData}, false,
         flag::kLargerValue | flag::kCompile | flag::kInsert, true, false},
    };
    for (const Case& c : cases) {
        auto request = Request(K::Vertex, shader, c.programHash, true);
        // Computed before the run, because the stored value and the queued answers have to be in
        // place when the protocol asks the store.
        const std::uint64_t key = KeyOf(K::Vertex, *request);
        if (c.put) {
            host.valueStore.Put(KeyBytes(key), stored.Serialised());
        }
        for (VANTO::HRESULT answer : c.answers) {
            host.valueStore.AnswerFindOnce(answer, 5000);
        }
        // The counters keep running across the cases, so each case is judged by the difference
        // between before and after.
        const std::uint32_t compilesBefore = CompileCalls();
        const std::size_t storesBefore = Stores().size();
        Bytes record = RecordOf(K::Vertex);
        VANTO::RunStageProtocol(K::Vertex, *device_, *request, kPipeline, true, record.data());
        EXPECT_EQ(request->requestFlags, c.flags) << c.name;
        EXPECT_EQ(CompileCalls() - compilesBefore, c.compiled ? 1u : 0u) << c.name;
        EXPECT_EQ(Stores().size() - storesBefore, c.storedBack ? 1u : 0u) << c.name;
        const auto& programs = device_->Programs().Map(K::Vertex).programs;
        ASSERT_EQ(programs.count(key), 1u) << c.name << ": inserted either way";
        // The map entry remembers where its record came from: loaded is 1 for the case whose value
        // was put into the store and 0 for the compiled ones.
        EXPECT_EQ(programs.at(key).loaded, c.put ? 1u : 0u) << c.name;
    }

    // A second pipeline with a stored key finds it in the map: nothing compiled, stored or loaded.
    const std::size_t storesBefore = Stores().size();
    // Program hash 1 repeats the key of the hit case. The store still holds that value, so the
    // found flag, with no loaded flag beside it, shows that the map is asked first.
    auto again = Request(K::Vertex, shader, 1, true);
    Bytes record = RecordOf(K::Vertex);
    VANTO::RunStageProtocol(K::Vertex, *device_, *again, kPipeline, true, record.data());
    EXPECT_EQ(again->requestFlags, flag::kFound);
    EXPECT_EQ(Stores().size(), storesBefore);
    // The first part was made 64 bytes long, so 64 bytes are compared from the kernel pointer in
    // the record.
    EXPECT_EQ(Bytes(ReadAt<const std::uint8_t*>(record.data(), 149), ReadAt<const std::uint8_t*>(record.data(), 149) + 64),
              stored.Part(0))
        << "the loaded kernel";
}

TEST_F(StagePrograms, KeysThatDifferOnlyInTheirHighWordAreDifferentKeys)
{
    auto request = Request(K::Pixel, 0, 0);
    for (std::uint32_t high : {1u, 2u}) {
        // The keys are 0x100000005 and 0x200000005. A map that kept just the low 32 bits would see
        // 5 twice and hold one program instead of two.
        request->linkDescription.pixelSlot.stageKey = std::uint64_t{high} << 32 | 5;
        request->requestFlags = flag::kCompile | flag::kInsert;
        Bytes record = RecordOf(K::Pixel);
        // Marks the record with its high word, so the lookups below can tell which of the two they
        // were given.
        record[0] = static_cast<std::uint8_t>(high);
        VANTO::PublishStageProgram(K::Pixel, *device_, *request, kPipeline, record.data());
    }
    EXPECT_EQ(Programs(K::Pixel), 2u);
    for (std::uint32_t high : {1u, 2u}) {
        request->linkDescription.pixelSlot.stageKey = std::uint64_t{high} << 32 | 5;
        Bytes record = RecordOf(K::Pixel);
        VANTO::FindStageProgram(K::Pixel, *device_, *request, kPipeline, record.data());
        EXPECT_EQ(request->requestFlags, flag::kFound);
        EXPECT_EQ(record[0], high);
    }
    // This key was not published. The request still carries the found flag from the loop, so the
    // compile and insert flags checked next must have been set by this lookup.
    request->linkDescription.pixelSlot.stageKey = std::uint64_t{3} << 32 | 5;
    Bytes record = RecordOf(K::Pixel);
    VANTO::FindStageProgram(K::Pixel, *device_, *request, kPipeline, record.data());
    EXPECT_EQ(request->requestFlags, flag::kCompile | flag::kInsert);
}

TEST_F(StagePrograms, WithoutMapsEveryStageIsCompiledAndNothingIsKept)
{
    const std::uint32_t shader = CreateShader(K::Vertex);
    struct Case {
        std::uint8_t mapEnabled;
        bool useMaps;   // false: a stage of the pipeline was built from a thread request
    };
    // The two switches are tested apart: first the request's own mapEnabled is 0, then the
    // protocol is called with its map argument false. Either one is enough to bypass the maps. Two
    // rounds for each give the four compiles counted below, although the program hash is 7
    // throughout.
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        for (int round = 0; round < 2; ++round) {
            auto request = Request(K::Vertex, shader, 7);
            request->mapEnabled = c.mapEnabled;
            Bytes record = RecordOf(K::Vertex);
            VANTO::RunStageProtocol(K::Vertex, *device_, *request, kPipeline, c.useMaps, record.data());
            EXPECT_EQ(request->requestFlags, flag::kCompile);
            // No map took the record over, so the test has to give the compiler's outputs back
            // itself.
            TheCompiler().FreeVertexShaderOutput(record.data());
        }
    }
    EXPECT_EQ(CompileCalls(), 4u);
    EXPECT_EQ(Programs(K::Vertex), 0u);
}

TEST_F(StagePrograms, OnlyAGuardThatMarksDoneLetsLaterCompilersOfTheKeyPass)
{
    auto request = Request(K::Vertex, 0, 0);
    {
        // The last argument decides whether the guard marks its key done when it goes out of
        // scope. With false the key stays open, so the next guard on 42 is held again.
        VANTO::CompileKeyGuard assembly(*device_, *request, 42, false);
        EXPECT_TRUE(assembly.Held());
    }
    {
        VANTO::CompileKeyGuard compile(*device_, *request, 42, true);
        EXPECT_TRUE(compile.Held()) << "the assembly walk never marks a key done";
    }
    // The guard before this one marked key 42 done at the end of its block. This one therefore
    // passes without holding anything, and its caller can go on to look in the map.
    VANTO::CompileKeyGuard later(*device_, *request, 42, true);
    EXPECT_FALSE(later.Held());
    EXPECT_EQ(VANTO::AcquireCompileKeyEntry(*device_, 42).done, 1u);
    request->mapEnabled = 0;
    // With the request's maps disabled the guard does nothing at all: it is not held, and it
    // leaves no entry behind for key 43.
    VANTO::CompileKeyGuard disabled(*device_, *request, 43, true);
    EXPECT_FALSE(disabled.Held());
    EXPECT_EQ(device_->Programs().Guards().entries.count(43), 0u);
}

TEST_F(StagePrograms, AFaultInTheCompileStillMarksTheKeyDoneSoLaterCompilersDoNotWait)
{
    const std::uint32_t shader = CreateShader(K::Vertex);
    auto request = Request(K::Vertex, shader, 9);
    Bytes record = RecordOf(K::Vertex);
    Ztc().knobs.faultingEntries = 1ull << 3;
    try {
        VANTO::RunStageProtocol(K::Vertex, *device_, *request, kPipeline, true, record.data());
        ADD_FAILURE() << "the fault reaches the caller";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_FAIL);
    }
    Ztc().knobs.faultingEntries = 0;
    // The key must be marked done even though the call left through an exception. If it stayed
    // open, the next thread to compile this key would wait for a compile that is no longer
    // running.
    EXPECT_EQ(VANTO::AcquireCompileKeyEntry(*device_, KeyOf(K::Vertex, *request)).done, 1u);
    auto retry = Request(K::Vertex, shader, 9);
    VANTO::RunStageProtocol(K::Vertex, *device_, *retry, kPipeline, true, record.data());
    // Done does not mean that a program exists. The failed attempt put nothing into the map, so
    // the retry compiles and inserts like a first request.
    EXPECT_EQ(retry->requestFlags, flag::kCompile | flag::kInsert);
    EXPECT_EQ(Programs(K::Vertex), 1u);
}

TEST_F(StagePrograms, ARecordPublishedSecondGivesItsOutputsBackAndTakesThePublishedOne)
{
    const std::uint32_t shader = CreateShader(K::Vertex);
    auto first = Request(K::Vertex, shader, 11);
    auto second = Request(K::Vertex, shader, 11);
    Bytes firstRecord = RecordOf(K::Vertex), secondRecord = RecordOf(K::Vertex);
    // Both compile (the key's first compilation already counts as done), then both publish.
    for (auto* r : {first.get(), second.get()}) {
        // The protocol is bypassed here, so the hashing is done by hand. It leaves the stage key
        // in the slot, and publishing needs that key.
        VANTO::HashStage(K::Vertex, r->linkDescription);
        r->requestFlags = flag::kCompile | flag::kInsert;
    }
    // Both compiles are called directly, without the guard. Through the protocol the second
    // request would find the first one's program, and the double publish could not happen.
    TheCompiler().CompileVertexStage(&first->linkDescription, firstRecord.data());
    TheCompiler().CompileVertexStage(&second->linkDescription, secondRecord.data());
    ASSERT_EQ(Ztc().LiveAttachments(), 2u);
    VANTO::PublishStageProgram(K::Vertex, *device_, *first, kPipeline, firstRecord.data());
    VANTO::PublishStageProgram(K::Vertex, *device_, *second, kPipeline, secondRecord.data());
    EXPECT_EQ(Programs(K::Vertex), 1u);
    EXPECT_EQ(Ztc().LiveAttachments(), 1u) << "the second compile's kernel went back";
    // Entry 5 releases vertex outputs, so one call means that just the losing record was given
    // back.
    EXPECT_EQ(Ztc().Calls(5).count, 1u);
    // The whole record is compared, kernel pointer included. The second caller must end up with
    // the map's kernel, because its own has been released.
    EXPECT_EQ(secondRecord, firstRecord) << "the published record in its place";
}

TEST_F(StagePrograms, TheDevicesTeardownGivesEachRecordBackOnceThroughItsStageAndSkipsThePreGeometryMap)
{
    struct Stage {
        K kind;
        unsigned releaseEntry;
    };
    const Stage stages[] = {{K::Vertex, 5}, {K::Hull, 20}, {K::Domain, 24}, {K::Geometry, 12},
                            {K::Pixel, 16}, {K::StageX, 30}, {K::StageY, 34}};
    for (const Stage& stage : stages) {
        auto request = Request(stage.kind, CreateShader(stage.kind), 21);
        Bytes record = RecordOf(stage.kind);
        VANTO::RunStageProtocol(stage.kind, *device_, *request, kPipeline, true, record.data());
        ASSERT_EQ(Programs(stage.kind), 1u);
    }
    auto preGeometry = Request(K::PreGeometry, 0, 0);
    Bytes preGeometryRecord = RecordOf(K::PreGeometry);
    VANTO::RunStageProtocol(K::PreGeometry, *device_, *preGeometry, kPipeline, true, preGeometryRecord.data());
    ASSERT_EQ(Programs(K::PreGeometry), 1u);
    // A record loaded from the persistent store: its parts are the reader's, given back without the
    // compiler (the sanitizers see a leak otherwise).
    RecordWithParts stored(VANTO::record_format::kVertex, {32, 8, 0, 0});
    WritePacketHeaders(K::Vertex, stored.Record());
    // The key depends on the request, so it is taken from a temporary one built with the same
    // arguments as the request run below.
    host.valueStore.Put(KeyBytes(KeyOf(K::Vertex, *Request(K::Vertex, 0, 22, true))), stored.Serialised());
    // The shader word is 0. The value comes from the store, so no compile needs a shader.
    auto loaded = Request(K::Vertex, 0, 22, true);
    Bytes loadedRecord = RecordOf(K::Vertex);
    VANTO::RunStageProtocol(K::Vertex, *device_, *loaded, kPipeline, true, loadedRecord.data());
    ASSERT_EQ(loaded->requestFlags, flag::kLoaded | flag::kInsert);
    EXPECT_GT(Ztc().LiveAttachments(), 0u);

    runtimeDevice_->Destroy();
    for (const Stage& stage : stages) {
        // The vertex map held two records, the compiled one with hash 21 and the loaded one with
        // hash 22. A count of 1 for entry 5 shows that the loaded one did not go through the
        // compiler.
        EXPECT_EQ(Ztc().Calls(stage.releaseEntry).count, 1u) << stage.releaseEntry;
    }
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
}

}  // namespace
}  // namespace pipelinetest
