/*
 * Turns compile requests into their persistent byte form and back, and checks the layout, the
 * fresh ownership of what was read and the refusal of damaged values. Fixtures build a request
 * whose records point into buffers the fixture owns; Write() serialises it, and Read() fills a
 * second request of the same kind, whose buffers are then released with FreeCompileRequestParts.
 * The program kind has to be set before either step, because it selects the layout. Expected sizes
 * are written as sums in the order of the stored pieces, so a change of layout shows up as a wrong
 * term.
 */
#include "RecordFixtures.h"

#include "core/Exception.h"
#include "pipeline/CompileRequestSerialisation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using namespace pipelinetest;
namespace fmt = VANTO::record_format;
using K = VANTO::StageRecordKind;
using VANTO::ProgramKind;
using VANTO::ReadAt;
using VANTO::StageCompileRequest;
using VANTO::ValueSource;
using VANTO::WriteAt;

std::unique_ptr<StageCompileRequest> Request(ProgramKind kind)
{
    auto request = std::make_unique<StageCompileRequest>();
    request->programKind = kind;
    return request;
}

Bytes Write(const StageCompileRequest& request)
{
    const VANTO::SerialisedValue value = VANTO::WriteCompileRequest(request);
    // The size calculation and the writer have to agree byte for byte, so each test that writes a
    // value checks that as well.
    EXPECT_EQ(value.size, VANTO::CompileRequestSize(request));
    return Bytes(value.bytes.get(), value.bytes.get() + value.size);
}

bool Read(StageCompileRequest& request, const Bytes& value)
{
    ValueSource source(value.data(), static_cast<std::uint32_t>(value.size()));
    // A successful read must also consume the value to its end, or trailing bytes would go
    // unnoticed. After a refusal the offset isn't checked.
    const bool read = VANTO::ReadCompileRequest(request, source);
    if (read) {
        EXPECT_EQ(source.Offset(), value.size()) << "the whole value is read";
    }
    return read;
}

void Place(StageCompileRequest& request, K stage, RecordWithParts& record)
{
    // This copies the fixed record with its pointers, not the buffers behind them. The record
    // therefore has to outlive the request's use, and its parts mustn't be released through this
    // request.
    std::memcpy(request.StageRecord(stage), record.Record(), VANTO::TraitsOf(stage).size);
}

void ExpectSameParts(const VANTO::RecordFormat& format, const void* read, RecordWithParts& source,
                     std::uint32_t callerLength = 0)
{
    // Contents must match while addresses differ: a reader that kept the stored or the original
    // pointer would fail here. Empty parts have no buffer to compare. The callerLength argument
    // serves the part whose length is held outside the record.
    for (std::uint32_t i = 0; i < format.partCount; ++i) {
        const VANTO::RecordPart& part = format.parts[i];
        EXPECT_EQ(PartBytes(read, part, callerLength), source.Part(i)) << "part " << i;
        if (!source.Part(i).empty()) {
            EXPECT_NE(ReadAt<const void*>(read, part.pointerOffset),
                      ReadAt<const void*>(source.Record(), part.pointerOffset))
                << "part " << i << " is a fresh buffer";
        }
    }
}

// Every cut of the value is refused; the request's reader frees whatever it took (the sanitizers
// see a leak or a read past the cut).
void ExpectEveryTruncationRefused(ProgramKind kind, const Bytes& value)
{
    for (std::size_t length = 0; length < value.size(); ++length) {
        // The cut gets a vector of its own with exactly that length, so a read beyond it leaves
        // the allocation instead of finding the rest of the value.
        const std::vector<std::uint8_t> cut(value.begin(), value.begin() + length);
        auto request = Request(kind);
        ValueSource source(cut.data(), static_cast<std::uint32_t>(length));
        ASSERT_FALSE(VANTO::ReadCompileRequest(*request, source)) << length;
    }
}

TEST(CompileRequests, EachKindIsStoredUnderItsOwnKey)
{
    struct Case {
        ProgramKind kind;
        std::uint64_t key;
        std::uint32_t size;
    };
    const Case cases[] = {{ProgramKind::GraphicsPipeline, 0x11, 8}, {ProgramKind::ComputeKernel, 0x22, 8},
                          {ProgramKind::FrontEndKernel, 0x33, 8},   {ProgramKind::ProgramSet, 0x44, 8},
                          {ProgramKind::Kernel, 0x33, 8},           {ProgramKind::SecondKey, 0, 0}};
    for (const Case& c : cases) {
        auto request = Request(c.kind);
        request->pipelineKey = 0x11;
        request->kernelKey = 0x22;
        request->primaryKey = 0x33;
        request->secondKey = 0x44;
        // Kernel and FrontEndKernel both take the primary key. SecondKey gets an empty key of size
        // 0 although secondKey is set, and that same field is the key of a ProgramSet.
        const VANTO::PersistentKey key = VANTO::GetRequestKey(*request);
        EXPECT_EQ(key.value, c.key) << request->Kind();
        EXPECT_EQ(key.size, c.size) << request->Kind();
    }
}

TEST(CompileRequests, AKindWithoutAPersistentFormIsNeitherWrittenNorRead)
{
    auto request = Request(ProgramKind::SecondKey);
    try {
        VANTO::WriteCompileRequest(*request);
        ADD_FAILURE() << "no exception";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
    }
    // Reading reports the unsupported kind by returning false, where writing throws.
    EXPECT_FALSE(Read(*request, Bytes(64, 0)));
}

// A pipeline whose vertex stage has parts, hull is absent, domain counts through its second kernel,
// geometry only through its stream-output byte, and pixel is absent.
struct PipelineFixture {
    PipelineFixture() : request(Request(ProgramKind::GraphicsPipeline))
    {
        Place(*request, K::Vertex, vertex);
        // Only the first 8 bytes are set, which leaves the hull stage without a kernel. These
        // bytes are what its entry in the value will hold.
        std::memcpy(request->StageRecord(K::Hull), "HULLHEAD", 8);
        Place(*request, K::Domain, domain);
        WriteAt<std::uint8_t>(request->StageRecord(K::Geometry), 1215, 1);
        // A record that isn't blank can still be an absent stage: presence comes from particular
        // fields, and these bytes touch none of them.
        std::memset(request->StageRecord(K::Pixel) + 400, 0x77, 100);   // outside every part field
        WriteAt<std::uint32_t>(request->StageRecord(K::StageX), 101, 0x55);
        WriteAt<std::uint32_t>(request->StageRecord(K::StageY), 101, 0x66);
    }

    RecordWithParts vertex{fmt::kVertex, {16, 8, 1, 1}, 9};
    RecordWithParts domain{fmt::kDomain, {0, 12, 0, 0, 0}, 21};
    std::unique_ptr<StageCompileRequest> request;
};

TEST(CompileRequests, APipelineHasElevenHeaderWordsThenAnEntryPerStageButAnAbsentPixelStage)
{
    PipelineFixture f;
    const Bytes value = Write(*f.request);
    // Word 0 is the vertex kernel's 16 bytes and word 3 the domain stage's 12. The last two words
    // come from offset 101 of the StageX and StageY records, which have no entries of their own.
    const std::uint32_t header[11] = {16, 0, 0, 12, 0, 1, 0, 0, 0, 0x55, 0x66};
    for (unsigned i = 0; i < 11; ++i) {
        EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), 4 * i), header[i]) << "word " << i;
    }
    // The vertex record takes 342 bytes, followed by its parts of 16 and 8 bytes, one 8-byte
    // element and one 39-byte element, 413 in all. The whole value is then 44 + 413 + 8 + 584 +
    // 1608 = 2657 bytes, with the hull bytes at 457.
    const std::uint32_t vertexBytes = 342 + 16 + 8 + 8 + 39;
    ASSERT_EQ(value.size(), 44u + vertexBytes + 8 + (572 + 12) + 1608) << "no pixel entry";
    EXPECT_EQ(Bytes(value.begin() + 44 + vertexBytes, value.begin() + 44 + vertexBytes + 8),
              Bytes(std::begin("HULLHEAD"), std::begin("HULLHEAD") + 8))
        << "an absent hull stage takes its record's first 8 bytes";

    // A length of 4 at offset 197 makes the pixel stage present, which the 0x77 bytes did not. Its
    // entry is the 512-byte record and the 4-byte part.
    WriteAt<std::uint32_t>(f.request->StageRecord(K::Pixel), 197, 4);
    EXPECT_EQ(Write(*f.request).size(), value.size() + 512 + 4) << "a present pixel stage has its entry";
}

TEST(CompileRequests, APipelineReadsBackWithFreshBuffersAndNoStageXOrStageYRecord)
{
    PipelineFixture f;
    const Bytes value = Write(*f.request);
    auto read = Request(ProgramKind::GraphicsPipeline);
    // The fill stands for what an earlier use may have left behind. The zero checks below hold
    // only if the reader clears the stage records, including those without an entry.
    std::memset(read->programRecord, 0xAA, sizeof read->programRecord);
    ASSERT_TRUE(Read(*read, value));
    EXPECT_EQ(0, std::memcmp(read->headerWords, value.data(), 44));
    ExpectSameParts(fmt::kVertex, read->StageRecord(K::Vertex), f.vertex);
    ExpectSameParts(fmt::kDomain, read->StageRecord(K::Domain), f.domain);
    EXPECT_EQ(0, std::memcmp(read->StageRecord(K::Hull), "HULLHEAD", 8));
    // The value held 8 bytes for the absent hull stage, so the rest of its 553-byte record must be
    // zeros.
    EXPECT_EQ(Bytes(read->StageRecord(K::Hull) + 8, read->StageRecord(K::Hull) + 553), Bytes(545, 0));
    EXPECT_EQ(ReadAt<std::uint8_t>(read->StageRecord(K::Geometry), 1215), 1);
    for (K stage : {K::Pixel, K::StageX, K::StageY}) {
        const std::uint32_t size = VANTO::TraitsOf(stage).size;
        EXPECT_EQ(Bytes(read->StageRecord(stage), read->StageRecord(stage) + size), Bytes(size, 0))
            << static_cast<int>(stage);
    }
    EXPECT_EQ(read->programRecord[0], 0xAA) << "the record's leading word is not the value's";
    // The caller owns the buffers a read creates. Freeing them also clears the pointers in the
    // records.
    VANTO::FreeCompileRequestParts(*read);
    EXPECT_TRUE(AllPartPointersNull(fmt::kVertex, read->StageRecord(K::Vertex)));
}

TEST(CompileRequests, AKernelStartsWithTheExtraLengthAndReadsBackWithoutItsCompilerOutput)
{
    for (ProgramKind kind : {ProgramKind::ComputeKernel, ProgramKind::Kernel}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // The third part's length is 0 in the list because it comes from the last argument, 40.
        // The other counts are 64 and 24 bytes, three 8-byte elements and two 39-byte entries.
        RecordWithParts info(fmt::kKernelInfo, {64, 24, 0, 3, 2}, 5, 40);
        auto request = Request(kind);
        std::memcpy(&request->kernel.info, info.Record(), 323);
        request->kernel.extraLength = 40;
        // This has to follow the copy of the record, which would overwrite it. The word is stored
        // at offset 93 of the record but comes back as 0.
        request->kernel.info.firstOutputWord = 0x1234;
        const Bytes value = Write(*request);
        // The extra length comes first because the third part can't be sized from the record
        // alone. The sum is 4 + 323 + 64 + 24 + 40 + 24 + 78 = 557.
        ASSERT_EQ(value.size(), 4u + 323 + 64 + 24 + 40 + 24 + 78);
        EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), 0), 40u);
        EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), 4 + 93), 0x1234u) << "written as it stands";

        auto read = Request(kind);
        ASSERT_TRUE(Read(*read, value));
        EXPECT_EQ(read->kernel.extraLength, 40u);
        EXPECT_EQ(std::uint32_t{read->kernel.info.firstOutputWord}, 0u);
        ExpectSameParts(fmt::kKernelInfo, &read->kernel.info, info, 40);
        VANTO::FreeCompileRequestParts(*read);
    }
}

// A front-end kernel: the kernel record (third part of the length at 237, no 39-byte entries), its
// program code and argument layout with its offset table, and the request's two extra values.
struct FrontEndFixture {
    FrontEndFixture() : request(Request(ProgramKind::FrontEndKernel))
    {
        std::memcpy(&request->kernel.info, info.Record(), 323);
        // In this form the third part's length travels inside the record, so no leading extra
        // length is stored.
        request->kernel.info.thirdBufferSize = 40;
        request->kernel.programCode = code.data();
        request->kernel.programCodeLength = static_cast<std::uint32_t>(code.size());
        // The pattern covers all 85 bytes, pointer and length fields too, so the real offset table
        // and its length have to be set afterwards.
        std::memcpy(request->kernel.argumentLayout, Pattern(85, 0x60).data(), 85);
        WriteAt<const void*>(request->kernel.argumentLayout, 4, offsets.data());
        WriteAt<std::uint32_t>(request->kernel.argumentLayout, 16, static_cast<std::uint32_t>(offsets.size()));
        request->kernel.extraValue = 0x1122334455667788ull;
        request->kernel.extraWord = 0x99;
    }

    RecordWithParts info{fmt::kKernelInfo, {64, 24, 0, 3, 0}, 7, 40};
    Bytes code = Pattern(50, 0x30);
    Bytes offsets = Pattern(12, 0x90);
    std::unique_ptr<StageCompileRequest> request;
};

TEST(CompileRequests, AFrontEndKernelCarriesItsProgramCodeLayoutAndExtraValues)
{
    FrontEndFixture f;
    const Bytes value = Write(*f.request);
    // The pieces start at 0 (record), 323 (code length), 327 (code), 377 (layout), 462 (record
    // parts), 614 (offset table) and 626 (an 8-byte and a 4-byte extra value), and end at 638. The
    // offsets used below are these sums.
    ASSERT_EQ(value.size(), 323u + 4 + 50 + 85 + (64 + 24 + 40 + 24) + 12 + 12);
    // Pointer fields are stored as zero, so the bytes don't depend on where the buffers happened
    // to lie.
    for (std::uint32_t pointer : {12u, 225u, 289u, 233u, 250u}) {
        EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), pointer), 0u) << pointer;
    }
    EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), 323), 50u);
    EXPECT_EQ(Bytes(value.begin() + 327, value.begin() + 377), f.code);
    EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), 377 + 4), 0u) << "the layout's pointer";
    EXPECT_EQ(Bytes(value.begin() + 462, value.begin() + 526), f.info.Part(0));
    EXPECT_EQ(Bytes(value.begin() + 614, value.begin() + 626), f.offsets) << "the layout's part";
    EXPECT_EQ(ReadAt<std::uint64_t>(value.data(), 626), 0x1122334455667788ull);
    EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), 634), 0x99u);

    auto read = Request(ProgramKind::FrontEndKernel);
    // An invalid address is planted here because this form stores no entries. The reader has to
    // overwrite it with null, or a later release would act on it.
    read->kernel.info.entries = reinterpret_cast<void*>(0x1000);
    ASSERT_TRUE(Read(*read, value));
    const VANTO::KernelRequestPayload& k = read->kernel;
    EXPECT_EQ(static_cast<const void*>(k.info.entries), nullptr);
    EXPECT_EQ(std::uint32_t{k.info.entryCount}, 0u);
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(k.programCode), static_cast<std::uint8_t*>(k.programCode) + 50), f.code);
    EXPECT_NE(k.programCode, f.code.data());
    const auto* table = ReadAt<const std::uint8_t*>(k.argumentLayout, 4);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table, f.offsets.data());
    EXPECT_EQ(Bytes(table, table + 12), f.offsets);
    // The loop stops before the fifth part, the entries, which this form leaves out.
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(PartBytes(&k.info, fmt::kKernelInfo.parts[i], 40), f.info.Part(i)) << "part " << i;
    }
    EXPECT_EQ(k.extraValue, 0x1122334455667788ull);
    EXPECT_EQ(k.extraWord, 0x99u);
    VANTO::FreeCompileRequestParts(*read);
    EXPECT_EQ(read->kernel.programCode, nullptr);
}

// A program set: two buffers and two named entries, one with parts, one without.
struct ProgramSetFixture {
    ProgramSetFixture() : request(Request(ProgramKind::ProgramSet))
    {
        std::uint8_t* first = entries.data();
        WriteAt<const char*>(first, 0, name);
        WriteAt<const char*>(first + VANTO::kProgramSetEntryBytes, 0, secondName);
        // These are element counts, not byte lengths. Times the element sizes they give parts of
        // 24, 16, 5 and 3 bytes. Each pointer sits in 4 bytes, as the count at 52 directly after
        // the pointer at 48 shows.
        const std::uint32_t counts[4] = {2, 1, 5, 3};
        const std::uint32_t pointers[4] = {48, 56, 68, 100};
        const std::uint32_t lengths[4] = {52, 60, 72, 116};
        const std::uint32_t sizes[4] = {12, 16, 1, 1};
        for (int i = 0; i < 4; ++i) {
            Bytes& part = parts.emplace_back(Pattern(counts[i] * sizes[i], 0xA0 + i));
            WriteAt<const void*>(first, pointers[i], part.data());
            WriteAt(first, lengths[i], counts[i]);
        }
        auto& set = request->programSet;
        set = {a.data(), 5, b.data(), 7, entries.data(), 2};
    }

    Bytes a = Pattern(5, 1);
    Bytes b = Pattern(7, 2);
    const char* name = "alpha";
    const char* secondName = "b";
    // The pattern would leave junk in the name, pointer and count fields. Zeroing them in both
    // entries makes the second one an entry without parts once its name is set.
    Bytes entries = [] {
        Bytes e = Pattern(2 * VANTO::kProgramSetEntryBytes, 0x10);
        for (std::uint32_t base : {0u, VANTO::kProgramSetEntryBytes}) {
            for (std::uint32_t field : {0u, 48u, 52u, 56u, 60u, 68u, 72u, 100u, 116u}) {
                WriteAt<std::uint32_t>(e.data(), base + field, 0);
            }
        }
        return e;
    }();
    std::list<Bytes> parts;
    std::unique_ptr<StageCompileRequest> request;
};

TEST(CompileRequests, AProgramSetCarriesItsBuffersAndEachEntrysNameFixedPartAndParts)
{
    ProgramSetFixture f;
    const Bytes value = Write(*f.request);
    // An entry is stored as the name length, the name with its zero, the 320-byte fixed part and
    // then the parts: 378 bytes here. With the 24-byte header and the buffers of 5 and 7 bytes,
    // the first entry starts at 36 and the second at 414.
    const std::uint32_t firstEntry = 4 + 6 + 320 + 24 + 16 + 5 + 3;
    ASSERT_EQ(value.size(), 24u + 5 + 7 + firstEntry + 4 + 2 + 320);
    EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), 4), 5u);
    EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), 20), 2u);
    for (std::uint32_t pointer : {0u, 8u, 16u}) {
        EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), pointer), 0u) << pointer;
    }
    EXPECT_EQ(ReadAt<std::uint32_t>(value.data(), 36), 6u) << "the name with its terminating zero";
    EXPECT_STREQ(reinterpret_cast<const char*>(value.data() + 40), "alpha");

    auto read = Request(ProgramKind::ProgramSet);
    ASSERT_TRUE(Read(*read, value));
    const VANTO::ProgramSetHeader& set = read->programSet;
    ASSERT_EQ(set.entryCount, 2u);
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(set.bufferA), static_cast<std::uint8_t*>(set.bufferA) + 5), f.a);
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(set.bufferB), static_cast<std::uint8_t*>(set.bufferB) + 7), f.b);
    EXPECT_STREQ(ReadAt<const char*>(set.entries, 0), "alpha");
    EXPECT_NE(ReadAt<const char*>(set.entries, 0), f.name);
    const std::uint32_t pointers[4] = {48, 56, 68, 100};
    int i = 0;
    for (const Bytes& part : f.parts) {
        const auto* p = ReadAt<const std::uint8_t*>(set.entries, pointers[i++]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Bytes(p, p + part.size()), part);
    }
    EXPECT_STREQ(ReadAt<const char*>(set.entries + 320, 0), "b");
    // The comparison starts at 324 because the first 4 bytes of the second entry hold its name
    // pointer, which differs after a read.
    EXPECT_EQ(Bytes(set.entries + 324, set.entries + 640), Bytes(f.entries.begin() + 324, f.entries.end()));
    VANTO::FreeCompileRequestParts(*read);
}

TEST(CompileRequests, EveryTruncationOfEachKindsValueIsRefused)
{
    {
        PipelineFixture f;
        ExpectEveryTruncationRefused(ProgramKind::GraphicsPipeline, Write(*f.request));
    }
    RecordWithParts info(fmt::kKernelInfo, {64, 24, 0, 3, 2}, 5, 40);
    auto kernel = Request(ProgramKind::ComputeKernel);
    std::memcpy(&kernel->kernel.info, info.Record(), 323);
    kernel->kernel.extraLength = 40;
    ExpectEveryTruncationRefused(ProgramKind::ComputeKernel, Write(*kernel));
    {
        FrontEndFixture f;
        ExpectEveryTruncationRefused(ProgramKind::FrontEndKernel, Write(*f.request));
    }
    {
        ProgramSetFixture f;
        ExpectEveryTruncationRefused(ProgramKind::ProgramSet, Write(*f.request));
    }
}

TEST(CompileRequests, CountsAndLengthsNoValueCouldHoldAreRefusedWithoutAllocatingForThem)
{
    struct Case {
        const char* name;
        // Each case builds its value on demand. The fixture may die when the lambda returns, as
        // the bytes hold no pointers into it.
        std::function<Bytes()> value;
        ProgramKind kind;
    };
    const Case cases[] = {
        {"a pipeline header word beside its record's own length", [] {
             PipelineFixture f;
             Bytes v = Write(*f.request);
             WriteAt<std::uint32_t>(v.data(), 0, 17);   // the vertex kernel's 16 bytes
             return v;
         }, ProgramKind::GraphicsPipeline},
        {"an extra length of 4 GiB", [] {
             RecordWithParts info(fmt::kKernelInfo, {0, 0, 0, 0, 0}, 5, 0);
             auto r = Request(ProgramKind::Kernel);
             std::memcpy(&r->kernel.info, info.Record(), 323);
             Bytes v = Write(*r);
             // Added to an offset in 32 bits this length wraps: 327 + 0xFFFFFFF0 gives 311, which
             // lies inside the value. A bounds check has to compare against the bytes that remain.
             WriteAt<std::uint32_t>(v.data(), 0, 0xFFFFFFF0);
             return v;
         }, ProgramKind::Kernel},
        {"program code of 4 GiB", [] {
             FrontEndFixture f;
             Bytes v = Write(*f.request);
             WriteAt<std::uint32_t>(v.data(), 323, 0xFFFFFFF0);
             return v;
         }, ProgramKind::FrontEndKernel},
        {"a layout part past the end", [] {
             FrontEndFixture f;
             Bytes v = Write(*f.request);
             // The offset table is 12 bytes long. Taking 13 from offset 614 still fits, but leaves
             // 11 bytes for the 12 bytes of extra values.
             WriteAt<std::uint32_t>(v.data(), 377 + 16, 13);
             return v;
         }, ProgramKind::FrontEndKernel},
        {"two billion entries", [] {
             ProgramSetFixture f;
             Bytes v = Write(*f.request);
             WriteAt<std::uint32_t>(v.data(), 20, 0x7FFFFFFF);
             return v;
         }, ProgramKind::ProgramSet},
        {"a name without its terminating zero", [] {
             ProgramSetFixture f;
             Bytes v = Write(*f.request);
             v[36 + 4 + 5] = 'x';   // "alpha" and its zero
             return v;
         }, ProgramKind::ProgramSet},
        {"a name of no bytes", [] {
             ProgramSetFixture f;
             Bytes v = Write(*f.request);
             // This is the second entry's offset, 414. Its name is removed together with its
             // length, so the remaining bytes would fit an entry with an empty name, and the
             // refusal must come from the length 0 itself.
             const std::uint32_t second = 36 + 4 + 6 + 320 + 24 + 16 + 5 + 3;
             WriteAt<std::uint32_t>(v.data(), second, 0);   // then "b" and its zero would be the fixed part
             v.erase(v.begin() + second + 4, v.begin() + second + 6);
             return v;
         }, ProgramKind::ProgramSet},
        {"an entry part overflowing", [] {
             ProgramSetFixture f;
             Bytes v = Write(*f.request);
             // The count belongs to 12-byte elements, and 0x15555556 * 12 is 2^32 + 8. Cut to 32
             // bits that is 8 bytes, which would pass a check made after the multiplication.
             WriteAt<std::uint32_t>(v.data(), 36 + 4 + 6 + 52, 0x15555556);
             return v;
         }, ProgramKind::ProgramSet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = Request(c.kind);
        EXPECT_FALSE(Read(*request, c.value()));
    }
}

}  // namespace
