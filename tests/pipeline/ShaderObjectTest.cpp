// Shader objects through the create and destroy DDIs: the token and shader hashes, the compiler's
// create and destroy entries by kind, records loaded from a pipeline library, stream-output copies,
// the older description layouts, the profile's overrides, refused descriptions, the kernel
// allocations, many threads, and the whole-pipeline record's initialiser.
#include "ShaderFixture.h"

#include "pipeline/CompileRequestSerialisation.h"
#include "pipeline/CompiledStageRecord.h"
#include "pipeline/ShaderOverrides.h"
#include "resources/memory/ChunkPool.h"
#include "shadercache/CityHash.h"

#include <algorithm>
#include <thread>

namespace pipelinetest {
namespace {

using VANTO::E_FAIL;
using VANTO::E_INVALIDARG;
using VANTO::S_OK;
using VANTO::ShaderKind;
namespace rf = VANTO::record_format;

// The token stream is a member because a plain shader object keeps the caller's pointer to it
// rather than a copy, so it has to outlive the handles a test creates.
class Shaders : public ShaderFixture {
protected:
    void SetUp() override
    {
        // The base goes first, as the root signature is made on the device that the base set-up
        // provides. TearDown runs the other way round.
        ShaderFixture::SetUp();
        MakeRoot(root);
    }
    void TearDown() override
    {
        // A test may already have destroyed the root itself, as the library test does while its
        // shaders still stand, so a plain Destroy would not do here.
        DestroyIfStanding(root);
        ShaderFixture::TearDown();
    }

    RootHandle root;
    // Twelve 32-bit words, hence the 48 bytes in the expected hashes further down.
    Words tokens = TokenStream(12);
};

// Three token streams go through the vertex slot: a full one, one with no words to hash and a null
// pointer. The expected hash is worked out beside each case, so a mix-up between "empty" and
// "absent" shows up.
TEST_F(Shaders, TheObjectKeepsItsKindHashesDeviceAndBackPointer)
{
    const Words empty = TokenStream(0);
    const struct {
        const char* name;
        const Words* stream;
        std::uint64_t hash;
    } cases[] = {
        {"stream", &tokens, CityHash64(tokens.data(), 48)},
        {"an empty stream hashes no bytes", &empty, CityHash64(empty.data(), 0)},
        {"no stream", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Words* stream = c.stream;
        const auto fields = Fields(stream, root);
        ShaderHandle handle;
        CreateShader(16, &fields, handle);
        ASSERT_NE(handle.Ptr(), nullptr);
        VANTO::ShaderObject& shader = handle.Obj();
        EXPECT_EQ(shader.Kind(), ShaderKind::Vertex);
        EXPECT_EQ(shader.TokenHash(), c.hash);
        // The same pointer is expected back, not equal contents: this path makes no copy of the
        // stream.
        EXPECT_EQ(shader.Tokens(), stream != nullptr ? stream->data() : nullptr);
        EXPECT_EQ(0, std::memcmp(shader.ShaderHash().bytes.data(), fields.ShaderHash, 16));
        EXPECT_EQ(shader.Compiler(), &TheCompiler());
        EXPECT_EQ(&shader.GetDevice(), &TheDevice());
        EXPECT_EQ(shader.HandleMemory(), handle.words.data());
        // The OR is zero only if both words are zero. The object takes the first word of the
        // handle memory and leaves the other two cleared.
        EXPECT_EQ(handle.words[1] | handle.words[2], 0u);
        EXPECT_EQ(Ztc().Calls(2).lastArguments[1], Address(shader.Tokens()));
        DestroyShader(handle);
        EXPECT_EQ(handle.words[0], 0u);
    }
    // Keeps the second and third cases apart: hashing zero bytes gives a non-zero constant, while
    // a missing stream gives 0.
    EXPECT_NE(CityHash64(nullptr, 0), 0u);
    EXPECT_EQ(ErrorReports(), 0u);
}

// One row per create slot whose compiler entry runs at creation. The entry numbers index the stub
// compiler's call counters, and the two argument columns say where that entry's parameters sit.
struct KindCase {
    const char* name;
    unsigned slot;
    ShaderKind kind;
    unsigned createEntry;
    unsigned destroyEntry;   // 0: none
    // Bytes of the record that come before the part handed to the compiler. The create and destroy
    // entries both get the record's address plus this.
    std::uint32_t header;
    bool staged;             // the entry takes the stage value
    // Index of the create argument holding that address. The stage value pushes it back by one: 5
    // without a stage, 6 with it.
    std::uint32_t recordArgument;
};

// Compute has no row because creating it calls no entry, and geometry with stream output has its
// own test because it goes through entry 9.
constexpr KindCase kKinds[] = {
    {"Vertex", 16, ShaderKind::Vertex, 2, 4, 101, false, 5},
    {"Pixel", 17, ShaderKind::Pixel, 13, 15, 93, false, 5},
    {"Geometry", 18, ShaderKind::Geometry, 7, 11, 101, true, 6},
    {"Hull", 23, ShaderKind::Hull, 17, 19, 101, true, 6},
    {"Domain", 24, ShaderKind::Domain, 21, 23, 101, true, 6},
    {"StageX", 118, ShaderKind::Slot118, 27, 0, 93, true, 6},
    {"StageY", 119, ShaderKind::Slot119, 31, 0, 93, true, 6},
};
// Wider than the table: 9 and 25 belong to no row, so a call that strays to one of them is noticed
// as well. The same holds for 26 in the destroy list, the entry that releases compute kernels.
constexpr unsigned kCreateEntries[] = {2, 7, 9, 13, 17, 21, 25, 27, 31};
constexpr unsigned kDestroyEntries[] = {4, 11, 15, 19, 23, 26};

class ShaderKinds : public Shaders, public ::testing::WithParamInterface<KindCase> {};

// Stage 7 and flags 0x100 are unlike each other, so swapped arguments would fail. After the
// create, the record is read at its header offset for the id the compiler wrote; after the
// destroy, the same address must have come back through the matching entry.
TEST_P(ShaderKinds, TheCreateEntryFillsTheRecordPastItsHeaderAndTheDestroyEntryTakesItBack)
{
    const KindCase& c = GetParam();
    const auto fields = Fields(&tokens, root, 7, 0x100);
    ShaderHandle handle;
    CreateShader(c.slot, &fields, handle);
    ASSERT_NE(handle.Ptr(), nullptr);
    VANTO::ShaderObject& shader = handle.Obj();
    EXPECT_EQ(shader.Kind(), c.kind);
    // Held as a copy, so the checks below look at the create call as it stood here.
    const ztc::EntryCalls create = Ztc().Calls(c.createEntry);
    ASSERT_EQ(create.count, 1u);
    EXPECT_EQ(create.lastArguments[1], Address(tokens.data()));
    EXPECT_EQ(create.lastArguments[3], Address(root.Object()->Layout()));
    // For the vertex row the flags are argument 4. For hull the stage takes 4 and the flags move
    // to 5.
    EXPECT_EQ(create.lastArguments[c.staged ? 5 : 4], 0x100u) << "the create flags";
    if (c.staged) {
        EXPECT_EQ(create.lastArguments[4], 7u) << "the stage value";
    }
    const std::uint8_t* record = shader.CompileRecord();
    EXPECT_EQ(create.lastArguments[c.recordArgument], Address(record + c.header));
    // The offsets 101 and 93 are odd, so the word is unaligned and is fetched through ReadAt
    // instead of a uint32_t pointer.
    EXPECT_NE(ReadAt<std::uint32_t>(record, c.header), 0u) << "the compiler's shader id";
    EXPECT_EQ(ztc::StageOfId(ReadAt<std::uint32_t>(record, c.header)), std::uint32_t(c.kind));

    DestroyShader(handle);
    // Going through the whole list also shows that no other kind's entry ran. With destroyEntry 0,
    // as for the last two rows, nothing matches and each count has to stay 0.
    for (unsigned entry : kDestroyEntries) {
        EXPECT_EQ(Ztc().Calls(entry).count, entry == c.destroyEntry ? 1u : 0u) << "entry " << entry;
    }
    if (c.destroyEntry != 0) {
        // The object is gone by now. The old pointer is turned into a number for the comparison
        // and its memory is not read.
        EXPECT_EQ(Ztc().Calls(c.destroyEntry).lastArguments[0], Address(record + c.header));
    }
    EXPECT_EQ(ErrorReports(), 0u);
}

// The row's name becomes the test's suffix. GoogleTest requires such names to be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ShaderKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Creation stores the root signature and flags and compiles nothing. The test then plays the part
// of a compute pipeline by marking both kernels as filled, and counts what the destroy releases
// with the replacement flag off and on.
TEST_F(Shaders, AComputeShaderIsOnlyRecordedAndItsDestroyReleasesTheKernelsTheCompilerGave)
{
    const auto fields = Fields(&tokens, root, 0, 0x42);
    for (const std::uint8_t replacement : {0, 1}) {
        // Converted to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(replacement));
        ShaderHandle handle;
        CreateShader(19, &fields, handle);
        ASSERT_NE(handle.Ptr(), nullptr);
        VANTO::ShaderObject& shader = handle.Obj();
        for (unsigned entry : kCreateEntries) {
            // The counters run on through the test, so in the second round this also covers the
            // first.
            EXPECT_EQ(Ztc().Calls(entry).count, 0u) << "entry " << entry;
        }
        ASSERT_NE(shader.Compute(), nullptr);
        EXPECT_EQ(shader.Compute()->rootSignature, root.Object());
        EXPECT_EQ(shader.Compute()->createFlags, 0x42u);
        // The size of a CompiledKernelInfo, the same 323 bytes that the last test in this file
        // initialises.
        EXPECT_EQ(shader.CompileRecordBytes(), 323u);
        // As a compute pipeline leaves it: the first kernel from the compiler, the second too.
        shader.Kernel().firstOutputWord = 5;
        // A non-zero first output word is what marks a kernel as filled. It is set in both rounds,
        // so a second release in only one of them must come from the replacement flag.
        shader.Compute()->secondKernel.firstOutputWord = 6;
        shader.Compute()->replacement = replacement;
        // Both addresses lie inside what the destroy takes down, so they are worked out
        // beforehand. Each kernel's compiler part starts 93 bytes in.
        const auto first = Address(shader.CompileRecord() + 93);
        const auto second = Address(&shader.Compute()->secondKernel) + 93;
        const std::uint32_t before = Ztc().Calls(26).count;
        DestroyShader(handle);
        // With replacement 0 the second kernel is left alone although its word is 6. With 1 there
        // are two releases, and the last address seen being the second kernel's gives their order.
        EXPECT_EQ(Ztc().Calls(26).count - before, replacement != 0 ? 2u : 1u);
        EXPECT_EQ(Ztc().Calls(26).lastArguments[0], replacement != 0 ? second : first);
    }
    // A kernel the compiler did not fill is not released.
    ShaderHandle handle;
    CreateShader(19, &fields, handle);
    const std::uint32_t before = Ztc().Calls(26).count;
    DestroyShader(handle);
    EXPECT_EQ(Ztc().Calls(26).count, before);
    EXPECT_EQ(ErrorReports(), 0u);
}

TEST_F(Shaders, AFaultInTheCreateEntryLeavesNothingAndOneInTheDestroyEntryIsReportedAfterTheObjectWent)
{
    const auto fields = Fields(&tokens, root);
    // The mask has one bit per entry number, so 1 << 13 makes the pixel create entry fault.
    Ztc().knobs.faultingEntries = 1u << 13;
    ShaderHandle handle;
    CreateShader(17, &fields, handle);
    EXPECT_EQ(handle.words[0], 0u);
    EXPECT_EQ(LastError(), E_FAIL);

    // Assigning the mask replaces the earlier bit, so the create works again and the fault moves
    // to entry 15, the pixel destroy.
    Ztc().knobs.faultingEntries = 1u << 15;
    CreateShader(17, &fields, handle);
    ASSERT_NE(handle.Ptr(), nullptr);
    DestroyShader(handle);
    // The handle is cleared in spite of the fault: a failing destroy entry does not keep the
    // object alive.
    EXPECT_EQ(handle.words[0], 0u);
    // One report from the faulting create and one from the faulting destroy. The create in between
    // adds none.
    EXPECT_EQ(ErrorReports(), 2u);
    EXPECT_EQ(LastError(), E_FAIL);
}

// ---- Records from a pipeline library ----

class LibraryShaders : public Shaders {
protected:
    // One pipeline blob whose header names a serialised record of each kind at its field. The records
    // are patterns but for the packets a pipeline would copy from them, which open their own packets.
    void MakeLibrary()
    {
        // The headers go in before add runs, because add serialises each record at once and a
        // later change would not reach the blob.
        WritePacketHeaders(VANTO::StageRecordKind::Vertex, vertex.Record());
        WritePacketHeaders(VANTO::StageRecordKind::Geometry, geometry.Record());
        WritePacketHeaders(VANTO::StageRecordKind::Pixel, pixel.Record());
        WriteKernelTemplateHeaders(kernel.Record());
        Bytes records;
        // Notes the record's offset before appending its bytes, so the order of those two steps
        // matters. The vertex record comes first and lands at 248, right behind the header; the
        // geometry record follows at 248 plus the vertex record's serialised size.
        auto add = [&](RecordWithParts& record, std::uint32_t field) {
            fields_.emplace_back(field, 248 + std::uint32_t(records.size()));
            const Bytes value = record.Serialised();
            records.insert(records.end(), value.begin(), value.end());
        };
        add(vertex, 96);
        add(geometry, 108);
        add(pixel, 112);
        add(kernel, 196);
        // A length, not an offset, unlike the other fields. ExpectLoaded hands the same length to
        // PartBytes when it reads the parts back.
        fields_.emplace_back(212, kernel.CallerLength());
        // Starts out zeroed, so header fields that are not in the list read as 0.
        Bytes pipeline(248);
        for (const auto& [at, value] : fields_) {
            WriteAt(pipeline.data(), at, value);
        }
        pipeline.insert(pipeline.end(), records.begin(), records.end());
        // The library holds a single pipeline, so index 0 is the one valid index and the refusal
        // test can use 1 as a missing one.
        blob = LibraryBlobOf({pipeline});
        ASSERT_EQ(CreateLibrary(&blob, library), S_OK);
        // Kept in a member because the create description carries a pointer to the handle, which
        // has to stay valid for each later CreateShader call.
        libraryHandle = library.Get();
    }

    pd::D3D12DDIARG_CREATESHADER_FIELDS LibraryFields(RootHandle& on, std::uint32_t index = 0)
    {
        auto fields = Fields(&tokens, on);
        fields.pPipelineLibrary = &libraryHandle;
        fields.LibraryIndex = index;
        return fields;
    }

    // The loaded record is the stored one, but for its part pointers and the compiler's first word,
    // which names a shader of the stage (none for compute, which has no create entry).
    static void ExpectLoaded(const VANTO::ShaderObject& shader, RecordWithParts& stored,
                             const VANTO::RecordFormat& format, std::uint32_t header, std::uint32_t stage)
    {
        Bytes expected(stored.Record(), stored.Record() + format.fixedSize);
        Bytes actual(shader.CompileRecord(), shader.CompileRecord() + format.fixedSize);
        for (std::uint32_t i = 0; i < format.partCount; ++i) {
            // The contents are compared while the pointers are still in place. They are nulled
            // next, in both copies, because the loaded parts have their own addresses and would
            // spoil the whole-record comparison.
            EXPECT_EQ(PartBytes(actual.data(), format.parts[i], stored.CallerLength()), stored.Part(i)) << "part " << i;
            WriteAt<const void*>(expected.data(), format.parts[i].pointerOffset, nullptr);
            WriteAt<const void*>(actual.data(), format.parts[i].pointerOffset, nullptr);
        }
        const auto word = ReadAt<std::uint32_t>(actual.data(), header);
        if (stage == kNoStage) {
            EXPECT_EQ(word, 0u);
        } else {
            EXPECT_EQ(ztc::StageOfId(word), stage);
            // Differing from the stored word shows that the compiler's id survived the load and
            // was not overwritten from the library.
            EXPECT_NE(word, ReadAt<std::uint32_t>(stored.Record(), header));
        }
        // Once checked, the word is copied into the expected record, so the final comparison
        // covers each remaining byte of the fixed part without tripping over it.
        WriteAt<std::uint32_t>(expected.data(), header, word);
        EXPECT_EQ(actual, expected);
    }
    static constexpr std::uint32_t kNoStage = 0xFF;

    RecordWithParts vertex{rf::kVertex, {64, 32, 2, 1}, 3};
    RecordWithParts geometry{rf::kGeometry, {64, 16, 1, 0}, 5};
    RecordWithParts pixel{rf::kPixel, {64, 0, 64, 8, 1, 1}, 7};
    RecordWithParts kernel{rf::kKernelInfo, {64, 16, 0, 2, 1}, 9, 24};
    // Pairs of header offset and value, gathered while the records are appended and written once
    // the header exists.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fields_;
    Bytes blob;
    LibraryHandle library;
    pd::D3D12DDI_HPIPELINELIBRARY libraryHandle{};
};

// Five kinds are created from one library entry. Vertex, pixel, geometry and compute must then
// match their stored record, and the slot 118 shader must still hold the compiler's.
TEST_F(LibraryShaders, StagesNamingAnEntryLoadTheirRecordFromItsBlobAndKeepTheCompilersFirstWord)
{
    MakeLibrary();
    const auto fields = LibraryFields(root);
    ShaderHandle v, p, g, c, x;
    CreateShader(16, &fields, v);
    CreateShader(17, &fields, p);
    CreateShader(18, &fields, g);
    CreateShader(19, &fields, c);
    CreateShader(118, &fields, x);
    // An assertion, because the lines below go through Obj() and need each of the five objects to
    // exist.
    ASSERT_EQ(ErrorReports(), 0u);
    for (ShaderHandle* h : {&v, &p, &g, &c, &x}) {
        EXPECT_TRUE(h->Obj().HasLibraryEntry());
    }
    ExpectLoaded(v.Obj(), vertex, rf::kVertex, 101, ztc::kVertexStage);
    ExpectLoaded(p.Obj(), pixel, rf::kPixel, 93, ztc::kPixelStage);
    ExpectLoaded(g.Obj(), geometry, rf::kGeometry, 101, ztc::kGeometryStage);
    ExpectLoaded(c.Obj(), kernel, rf::kKernelInfo, 93, kNoStage);
    // StageX only notes the entry: its record is the compiler's.
    EXPECT_EQ(ztc::StageOfId(ReadAt<std::uint32_t>(x.Obj().CompileRecord(), 93)), ztc::kStageX);

    // The library and the root signature may go first. Loaded records free their own buffers: no
    // destroy entry.
    DestroyLibrary(library);
    // The shaders are destroyed after this, which shows that destroying them needs neither the
    // library nor the root signature.
    Destroy(root);
    for (ShaderHandle* h : {&v, &p, &g, &c, &x}) {
        DestroyShader(*h);
    }
    for (unsigned entry : kDestroyEntries) {
        // The slot 118 shader fits in here too: its record is not a loaded one, but its kind has
        // no destroy entry.
        EXPECT_EQ(Ztc().Calls(entry).count, 0u) << "entry " << entry;
    }
    EXPECT_EQ(ErrorReports(), 0u);
}

// A root signature with a static sampler makes the pixel path pass over the library entry,
// although the description names a valid one.
TEST_F(LibraryShaders, APixelShaderOnARootSignatureWithStaticSamplersIsCompiledNotLoaded)
{
    MakeLibrary();
    RootHandle sampled;
    MakeRoot(sampled, {Sampler(0x15, 1, 1, 1)});
    const auto fields = LibraryFields(sampled);
    ShaderHandle p;
    CreateShader(17, &fields, p);
    ASSERT_NE(p.Ptr(), nullptr);
    EXPECT_FALSE(p.Obj().HasLibraryEntry());
    EXPECT_EQ(p.Obj().CompileRecord()[0], 0u) << "the record is the compiler's, not the stored one";
    // Guards the check above: if the stored pattern also began with 0, the first byte could not
    // tell the two records apart.
    EXPECT_NE(pixel.Record()[0], 0u);
    DestroyShader(p);
    // The counterpart of the loaded case: a compiled record goes back through the pixel destroy
    // entry.
    EXPECT_EQ(Ztc().Calls(15).count, 1u);
    Destroy(sampled);
    DestroyLibrary(library);
}

// Each library here is created successfully; the damage comes to light when a shader asks for its
// record. By then the vertex create entry has run, so a refusal also has to hand the compiler's
// record back.
TEST_F(LibraryShaders, AnEntryTheLibraryCannotGiveIsRefusedAndTheCompilersRecordGoesBack)
{
    MakeLibrary();
    // The blob's vertex record offset points past the data.
    Bytes truncated = blob;
    // The pipeline starts 12 bytes into the blob and its vertex offset field is at 96, so the
    // field is at 108.
    WriteAt<std::uint32_t>(truncated.data(), 12 + 96, 0x7FFFFFFF);
    LibraryHandle bad;
    ASSERT_EQ(CreateLibrary(&truncated, bad), S_OK);
    const pd::D3D12DDI_HPIPELINELIBRARY badHandle = bad.Get();
    // The vertex record's stage packet says it is one dword longer than its image.
    Bytes longer = blob;
    // The vertex record was added first, so its field holds 248 and the record starts at 12 + 248
    // = 260 in the blob.
    const std::uint32_t vertexAt = 12 + ReadAt<std::uint32_t>(blob.data(), 12 + 96);
    // The packet begins at 105: the 101-byte record header, then the compiler's 4-byte first word.
    WriteAt<std::uint32_t>(longer.data(), vertexAt + 105, 0x78100008);
    LibraryHandle damaged;
    ASSERT_EQ(CreateLibrary(&longer, damaged), S_OK);
    const pd::D3D12DDI_HPIPELINELIBRARY damagedHandle = damaged.Get();
    LibraryHandle empty;
    ASSERT_EQ(CreateLibrary(nullptr, empty), S_OK);
    const pd::D3D12DDI_HPIPELINELIBRARY emptyHandle = empty.Get();
    // Memory that a handle can point at but that names no object. The handle itself is therefore
    // not null, and the refusal has to come from looking at what it holds.
    const std::uint32_t noObject[4] = {};
    const pd::D3D12DDI_HPIPELINELIBRARY noObjectHandle{const_cast<std::uint32_t*>(noObject)};
    const struct {
        const char* name;
        const pd::D3D12DDI_HPIPELINELIBRARY* library;
        std::uint32_t index;
        std::uint32_t destroys;   // the compiler's record went back
    } cases[] = {
        {"an index the blob does not hold", &libraryHandle, 1, 1},
        {"a library without a blob", &emptyHandle, 0, 1},
        {"a record past the blob", &badHandle, 0, 1},
        {"a record whose stage packet is not whole", &damagedHandle, 0, 1},
        {"a handle without a library", &noObjectHandle, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fields = LibraryFields(root, c.index);
        fields.pPipelineLibrary = c.library;
        // The counter is not reset between cases, so each one measures the difference.
        const std::uint32_t destroys = Ztc().Calls(4).count;
        ShaderHandle v;
        CreateShader(16, &fields, v);
        // Handle memory starts out as 0xCD filler, so a zero here was written by the refused
        // create.
        EXPECT_EQ(v.words[0], 0u);
        EXPECT_EQ(LastError(), E_INVALIDARG);
        EXPECT_EQ(Ztc().Calls(4).count - destroys, c.destroys);
    }
    DestroyLibrary(bad);
    DestroyLibrary(damaged);
    DestroyLibrary(empty);
    DestroyLibrary(library);
}

// ---- Descriptions ----

TEST_F(Shaders, DescriptionsWithoutARootSignatureAreRefused)
{
    auto fields = Fields(&tokens, root);
    fields.hRootSignature = {};
    ShaderHandle handle;
    CreateShader(16, &fields, handle);
    EXPECT_EQ(LastError(), E_INVALIDARG);
    EXPECT_EQ(handle.words[0], 0xCDCDCDCDu) << "refused before the handle memory is touched";
    // The handle points at real memory this time, but that memory holds no object. This is found
    // later than a null handle: the first handle word has already been cleared.
    const std::uint32_t emptyRoot[4] = {};
    fields.hRootSignature = {const_cast<std::uint32_t*>(emptyRoot)};
    CreateShader(19, &fields, handle);
    EXPECT_EQ(LastError(), E_INVALIDARG);
    EXPECT_EQ(handle.words[0], 0u);
    // Calls the DDI slot directly in order to pass a null description, which makes the third
    // report.
    Slot<sh::CreateShader>(16)(DeviceHandle(), nullptr, handle.Get());
    EXPECT_EQ(ErrorReports(), 3u);
    EXPECT_EQ(Ztc().Calls(2).count, 0u);
}

TEST_F(Shaders, AGeometryShaderWithStreamOutputKeepsCopiesOfItsDeclarationsStridesAndTokens)
{
    // Local arrays that a real caller could drop after the call, which is why the object has to
    // keep its own copies.
    const pd::D3D12DDIARG_STREAM_OUTPUT_DECLARATION_ENTRY declarations[2] = {{0, 0, 1, 0xF, {}}, {1, 1, 2, 0x3, {}}};
    const std::uint32_t strides[3] = {16, 8, 4};
    pd::D3D12DDIARG_CREATE_GEOMETRY_SHADER_WITH_STREAM_OUTPUT args{Fields(&tokens, root, 3, 1), {declarations, 2, strides, 3, 1}};
    ShaderHandle handle;
    CreateShader(21, &args, handle);
    ASSERT_NE(handle.Ptr(), nullptr);
    const VANTO::ShaderObject& shader = handle.Obj();
    EXPECT_EQ(Ztc().Calls(9).count, 1u);
    EXPECT_EQ(Ztc().Calls(7).count, 0u);
    // Entry 9 takes one argument more than entry 7 ahead of the stage: the stage moves from 4 to 5
    // and the record address from 6 to 7.
    EXPECT_EQ(Ztc().Calls(9).lastArguments[5], 3u);
    EXPECT_EQ(Ztc().Calls(9).lastArguments[7], Address(shader.CompileRecord() + 101));
    ASSERT_TRUE(shader.HasStreamOutput());
    const auto& so = shader.StreamOutput();
    // A different address with equal bytes proves a copy; either check alone would not.
    EXPECT_NE(so.pOutputStreamDecl, declarations);
    EXPECT_EQ(0, std::memcmp(so.pOutputStreamDecl, declarations, sizeof declarations));
    EXPECT_NE(so.pBufferStridesInBytes, strides);
    EXPECT_EQ(0, std::memcmp(so.pBufferStridesInBytes, strides, sizeof strides));
    EXPECT_EQ(so.NumEntries, 2u);
    EXPECT_EQ(so.NumStrides, 3u);
    EXPECT_EQ(so.RasterizedStream, 1u);
    EXPECT_NE(shader.Tokens(), tokens.data()) << "the object's own copy";
    EXPECT_EQ(0, std::memcmp(shader.Tokens(), tokens.data(), 4 * tokens.size()));
    DestroyShader(handle);
    // Stream output has a create entry of its own but shares the plain geometry destroy entry.
    EXPECT_EQ(Ztc().Calls(11).count, 1u);

    // Without declarations the copies are null, and the shader is compiled all the same.
    args.StreamOutput = {nullptr, 0, nullptr, 0, 0};
    CreateShader(21, &args, handle);
    ASSERT_NE(handle.Ptr(), nullptr);
    EXPECT_EQ(handle.Obj().StreamOutput().pOutputStreamDecl, nullptr);
    EXPECT_EQ(handle.Obj().StreamOutput().pBufferStridesInBytes, nullptr);
    EXPECT_EQ(Ztc().Calls(9).count, 2u);
    DestroyShader(handle);
    // A count without its array is refused.
    args.StreamOutput = {nullptr, 2, nullptr, 0, 0};
    CreateShader(21, &args, handle);
    EXPECT_EQ(handle.words[0], 0u);
    EXPECT_EQ(LastError(), E_INVALIDARG);
    // Two shaders destroyed above plus the refused one. Its record was compiled before the count
    // was found to lack an array, so it had to be released.
    EXPECT_EQ(Ztc().Calls(11).count, 3u) << "the compiler's record went back";
}

class OlderShaders : public ShaderFixture {
protected:
    // Left empty so that the base does not make its device: each test first calls MakeDevice with
    // the interface version it is about.
    void SetUp() override {}
};

TEST_F(OlderShaders, The000ADescriptionHasNoShaderHashAndItsStreamOutputFollowsTheIndex)
{
    MakeDevice(0xC000A);
    RootHandle root;
    MakeRoot(root);
    const Words tokens = TokenStream(6);
    // The layout is written out by hand, with the stream-output fields behind the index. One
    // instance serves both slots, as the vertex slot does not need the trailing fields.
    struct {
        pd::D3D12DDI_HROOTSIGNATURE root;
        const std::uint32_t* tokens;
        std::uint32_t stage, flags;
        const void* library;
        std::uint32_t index;
        pd::D3D12DDIARG_STREAM_OUTPUT_FIELDS so;
    } args{root.Handle(), tokens.data(), 2, 0x10, nullptr, 0, {nullptr, 0, nullptr, 0, 3}};
    // Six 4-byte fields up to the index and five in the stream-output part make 11 * 4 = 44. This
    // holds only where pointers take 4 bytes.
    static_assert(sizeof args == 44);
    ShaderHandle plain, streamed;
    CreateShader(16, &args, plain);
    CreateShader(21, &args, streamed);
    ASSERT_NE(plain.Ptr(), nullptr);
    ASSERT_NE(streamed.Ptr(), nullptr);
    // This description carries no hash, so the object must report an all-zero one rather than
    // leftovers.
    EXPECT_EQ(plain.Obj().ShaderHash(), VANTO::ShaderHash128{});
    EXPECT_EQ(streamed.Obj().StreamOutput().RasterizedStream, 3u);
    EXPECT_EQ(Ztc().Calls(2).lastArguments[4], 0x10u);
    DestroyShader(plain);
    DestroyShader(streamed);
    Destroy(root);
    EXPECT_EQ(ErrorReports(), 0u);
}

TEST_F(OlderShaders, The0002DescriptionIsTheTokenStreamTheRootSignatureAndTheFlags)
{
    MakeDevice(0xC0002);
    RootHandle root;
    const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_0 description{0, nullptr, 0, nullptr, 0};
    ASSERT_EQ(Create(description, root), S_OK);
    const Words tokens = TokenStream(6);
    const pd::D3D12DDIARG_CREATESHADER_0002 args{tokens.data(), root.Handle(), 0x30};
    // The same three-field description goes through the vertex, pixel, hull and domain slots.
    for (unsigned slot : {16u, 17u, 23u, 24u}) {
        ShaderHandle handle;
        CreateShader(slot, &args, handle);
        ASSERT_NE(handle.Ptr(), nullptr) << slot;
        EXPECT_EQ(handle.Obj().Tokens(), tokens.data());
        EXPECT_FALSE(handle.Obj().HasLibraryEntry());
        DestroyShader(handle);
    }
    Destroy(root);
    EXPECT_EQ(Ztc().Calls(13).lastArguments[4], 0x30u);
    // Entry 17 is the hull create, which takes a stage value, so its flags are argument 5 where
    // the pixel entry above has them at 4.
    EXPECT_EQ(Ztc().Calls(17).lastArguments[5], 0x30u);
    EXPECT_EQ(ErrorReports(), 0u);
}

// ---- Overrides of the profile ----

TEST_F(Shaders, APixelShaderWithAReplacementTakesItsStreamAndItsHashAComputeShaderItsFlag)
{
    // Twenty words, so 80 hashed bytes against the original's 48: a hash of the wrong stream or
    // the wrong length would differ.
    const Words replacement = TokenStream(20, 9);
    auto fields = Fields(&tokens, root);
    const VANTO::ShaderHash128 key = VANTO::ShaderHash128::From(fields.ShaderHash);
    VANTO::ShaderReplacementTable& table = TheAdapter().AppProfile().dynamicReplacements;
    // The table stores the bare address, and the pixel object hands out that same pointer, so the
    // replacement stream has to outlive the shaders.
    table.replacements[key] = {"test", Address(replacement.data())};

    ShaderHandle off;
    // The matching entry is already in the table here, so the unchanged stream can only be due to
    // the table being off.
    CreateShader(17, &fields, off);
    EXPECT_EQ(off.Obj().Tokens(), tokens.data()) << "a disabled table is not looked at";

    table.enabled = true;
    ShaderHandle pixel, compute, vertex;
    CreateShader(17, &fields, pixel);
    CreateShader(19, &fields, compute);
    CreateShader(16, &fields, vertex);
    EXPECT_EQ(pixel.Obj().Tokens(), replacement.data());
    EXPECT_EQ(pixel.Obj().TokenHash(), CityHash64(replacement.data(), 80));
    EXPECT_EQ(Ztc().Calls(13).lastArguments[1], Address(replacement.data())) << "compiled from the replacement";
    EXPECT_EQ(compute.Obj().Tokens(), tokens.data());
    // Nothing is compiled at creation for compute, so the object keeps its own stream and notes
    // the replacement beside it. This is the flag that makes the destroy consider the second
    // kernel.
    EXPECT_EQ(compute.Obj().Compute()->replacement, 1u);
    EXPECT_EQ(compute.Obj().Compute()->replacementTokens, replacement.data());
    EXPECT_EQ(vertex.Obj().Tokens(), tokens.data()) << "other stages are not looked up";

    // The key still matches but the address is 0. Tokens and hash must then both stay those of the
    // original stream.
    table.replacements[key].replacementCode = 0;
    ShaderHandle unchanged;
    CreateShader(17, &fields, unchanged);
    EXPECT_EQ(unchanged.Obj().Tokens(), tokens.data()) << "an entry without a stream changes nothing";
    EXPECT_EQ(unchanged.Obj().TokenHash(), CityHash64(tokens.data(), 48));
    for (ShaderHandle* h : {&off, &pixel, &compute, &vertex, &unchanged}) {
        DestroyShader(*h);
    }
    EXPECT_EQ(ErrorReports(), 0u);
}

// The override is looked up by shader hash when the compute shader is created. Unless the shader
// is listed and the table is on, the whole override block has to stay zero.
TEST_F(Shaders, AForcedSimdWidthReachesTheOverridesOfAListedComputeShaderOnlyWhileTheTableIsOn)
{
    auto fields = Fields(&tokens, root);
    const VANTO::ShaderHash128 key = VANTO::ShaderHash128::From(fields.ShaderHash);
    VANTO::ShaderSimdOverrideTable& table = TheAdapter().AppProfile().shaderSimdOverrides;
    table.overrides[key] = 32;
    const VANTO::KernelCompileOverrides zero{};
    const struct {
        const char* name;
        bool enabled;
        std::uint8_t hashByte;
        bool forced;
    } cases[] = {{"listed", true, 0xA0, true}, {"disabled", false, 0xA0, false}, {"not listed", true, 0x01, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table.enabled = c.enabled;
        // The fixture's hash begins with 0xA0, so that value leaves the listed key as it is, while
        // 0x01 turns it into a hash the table lacks.
        fields.ShaderHash[0] = c.hashByte;
        ShaderHandle handle;
        CreateShader(19, &fields, handle);
        const VANTO::KernelCompileOverrides& overrides = handle.Obj().Compute()->overrides;
        if (c.forced) {
            // The unary plus hands EXPECT_EQ a copied value, as the macro takes its arguments by
            // reference.
            EXPECT_EQ(+overrides.forcedSimdWidth, 32u);
            EXPECT_EQ(0, std::memcmp(overrides.shaderHash, key.bytes.data(), 16));
        } else {
            EXPECT_EQ(0, std::memcmp(&overrides, &zero, sizeof zero));
        }
        std::uint32_t width = 0;
        // The lookup itself does not consult the enabled flag: in the "disabled" case it still
        // finds the entry. Honouring the flag is up to the code that calls it.
        EXPECT_EQ(VANTO::FindForcedSimd(table, handle.Obj().ShaderHash(), width), c.hashByte == 0xA0);
        DestroyShader(handle);
    }
    // Starts out non-null so that the clearing on a miss can be seen.
    const std::uint32_t* replacement = tokens.data();
    EXPECT_FALSE(VANTO::FindShaderReplacement(TheAdapter().AppProfile().dynamicReplacements, key, replacement));
    EXPECT_EQ(replacement, nullptr) << "a miss clears the output";
}

// ---- Kernel allocations, threads ----

TEST_F(Shaders, TheDestroyGivesTheKernelBlocksOfItsAllocationRecordsBackToTheirPool)
{
    const auto fields = Fields(&tokens, root);
    ShaderHandle handle;
    CreateShader(16, &fields, handle);
    VANTO::ChunkPool& pool = TheDevice().FirstRangePool(2);
    // Filled in by hand as if a kernel had been placed there. Index 3 rather than 0 shows that the
    // release walks the records instead of looking at the first.
    VANTO::KernelAllocationRecord& record = handle.Obj().AllocationRecords()[3];
    record.pool = &pool;
    record.block = pool.AcquireChunk(4096);
    record.inUse = 1;
    const std::size_t retired = pool.RetiredCount();
    // Called directly so the cleared record can be inspected while the object still exists. The
    // destroy below then finds nothing in use and must not retire the block a second time.
    VANTO::ReleaseKernelHeapAllocations(handle.Obj());
    EXPECT_EQ(pool.RetiredCount(), retired + 1);
    EXPECT_EQ(record.inUse, 0u);
    EXPECT_EQ(record.pool, nullptr);
    EXPECT_TRUE(record.block.Empty());
    DestroyShader(handle);
    EXPECT_EQ(pool.RetiredCount(), retired + 1) << "released once";
}

TEST_F(Shaders, ManyThreadsCreateAndDestroyShadersOfOneRootSignature)
{
    constexpr int kThreads = 8, kRounds = 40;
    // Taken once the root signature exists, so its layout is part of the baseline and a leak by
    // any thread would raise the later count.
    const std::size_t attached = Ztc().LiveAttachments();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable t is captured by value because it changes while the threads run; the
        // rest is shared by reference.
        threads.emplace_back([&, t] {
            // Each thread has a stream of its own length, 8 to 15 words, so state leaking between
            // threads would show as a wrong hash.
            const Words own = TokenStream(8 + t, t);
            const auto fields = Fields(&own, root);
            for (int i = 0; i < kRounds; ++i) {
                ShaderHandle a, b;
                CreateShader(i % 2 ? 17 : 23, &fields, a);
                CreateShader(19, &fields, b);
                // The stream's second word holds its length in words. Thread 3 has 11 words, so 44
                // bytes are hashed.
                EXPECT_EQ(a.Obj().TokenHash(), CityHash64(own.data(), 4 * own[1]));
                DestroyShader(b);
                DestroyShader(a);
            }
        });
    }
    // The totals below are meaningful only once every thread has finished its destroys.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ErrorReports(), 0u);
    EXPECT_EQ(Ztc().LiveAttachments(), attached) << "the root signature's layout alone";
}

// The record is filled with 0xCC first, so bytes the initialiser writes can be told from those it
// leaves. Offsets are given as a stage's start plus a place within the stage.
TEST(PipelineProgramRecord, TheInitialiserClearsEachStageAtItsPlaceAndSetsTheScaleAndTail)
{
    std::vector<std::uint8_t> record(4742, 0xCC);
    VANTO::InitPipelineProgramRecord(record.data());
    const struct {
        std::uint32_t at;
        std::uint32_t bytes;
    } cleared[] = {{4 + 20, 32}, {4 + 228, 61}, {346 + 230, 61}, {899 + 308, 1}, {1471 + 1605, 1},
                   {3079 + 12, 32}, {3079 + 505, 5}, {3591 + 117, 61}, {3779 + 196, 1}, {4578, 160}};
    for (const auto& c : cleared) {
        // The range excludes its end: 4 + 20 with 32 bytes covers 24 to 55, and byte 56 is checked
        // as untouched below.
        EXPECT_TRUE(std::all_of(&record[c.at], &record[c.at + c.bytes], [](std::uint8_t b) { return b == 0; }))
            << "at " << c.at;
    }
    float scale;
    // The scale sits at the odd offset 4563, hence the memcpy.
    std::memcpy(&scale, &record[4563], 4);
    EXPECT_EQ(scale, 1.0f);
    // Mostly the direct neighbours of written ranges, to catch a clear that is a byte too long or
    // too early. The float takes 4563 to 4566, so 4562 and 4567 must survive; the tail ends at
    // 4578 + 160 = 4738.
    for (std::uint32_t untouched : {0u, 3u, 4u + 19, 4u + 52, 3779u + 197, 4562u, 4567u, 4577u, 4738u}) {
        EXPECT_EQ(record[untouched], 0xCC) << "at " << untouched;
    }
}

TEST(CompiledProgramBuffers, OnlyARequestLoadedFromThePersistentCacheFreesWhatItsReaderAllocated)
{
    using VANTO::ProgramKind;
    RecordWithParts kernel(rf::kKernelInfo, {64, 16, 0, 2, 1}, 9, 24);
    for (const ProgramKind kind : {ProgramKind::ComputeKernel, ProgramKind::Kernel}) {
        for (const std::uint32_t flags : {8u, 9u, 16u}) {
            SCOPED_TRACE(testing::Message() << std::uint32_t(kind) << "/" << flags);
            auto request = std::make_unique<VANTO::StageCompileRequest>();
            request->programKind = kind;
            request->kernel.extraLength = kernel.CallerLength();
            // This copies the part pointers too, so the written request refers to parts that
            // belong to kernel. The loaded request gets its own from the reader.
            std::memcpy(&request->kernel.info, kernel.Record(), sizeof request->kernel.info);
            const VANTO::SerialisedValue value = VANTO::WriteCompileRequest(*request);
            auto loaded = std::make_unique<VANTO::StageCompileRequest>();
            loaded->programKind = kind;
            VANTO::ValueSource source(value.bytes.get(), value.size);
            ASSERT_TRUE(VANTO::ReadCompileRequest(*loaded, source));
            ASSERT_NE(+loaded->kernel.info.kernelCode, nullptr);
            // Set after the read, so the release sees exactly the flags under test.
            loaded->requestFlags = flags;
            VANTO::ReleaseCompiledProgramBuffers(*loaded);
            // Bit 8 has to be set and bit 1 clear: 8 releases the buffers, 9 has the extra bit and
            // keeps them, and 16 lacks bit 8 and keeps them as well.
            EXPECT_EQ(loaded->kernel.info.kernelCode == nullptr, flags == 8u);
            EXPECT_EQ(AllPartPointersNull(rf::kKernelInfo, &loaded->kernel.info), flags == 8u);
            // For flags 9 and 16 the parts are still allocated at this point and are freed here.
            // For 8 the pointers are already null.
            VANTO::FreeCompileRequestParts(*loaded);
        }
    }
}

TEST(CompiledKernelInfo, TheInitialiserClearsTheEntryBlockWord84ThePairsAndTheSubRecord)
{
    std::array<std::uint8_t, 323> record;
    record.fill(0xCC);
    VANTO::InitCompiledKernelInfo(*reinterpret_cast<VANTO::CompiledKernelInfo*>(record.data()));
    for (std::uint32_t i = 0; i < record.size(); ++i) {
        // Cleared are 32 bytes from 12, 4 from 84, 12 from 250 and the last 61 from 262 to 322.
        // The remaining bytes, such as 0 to 11 and 88 to 249, keep their filler, so a caller
        // cannot count on them being zero after this call.
        const bool cleared = (i >= 12 && i < 44) || (i >= 84 && i < 88) || (i >= 250 && i < 262) || i >= 262;
        EXPECT_EQ(record[i], cleared ? 0 : 0xCC) << "at " << i;
    }
}

}  // namespace
}  // namespace pipelinetest
