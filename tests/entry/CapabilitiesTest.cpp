/*
 * Checks which GetCaps queries the driver accepts, at which sizes, and which words it writes or
 * leaves alone. Most queries are rows of one table, run by a single parameterised test that fills
 * a buffer with a sentinel, opens the adapter, makes one call and compares words. Queries with
 * in/out data, embedded pointers, adapter state or a replaced handler have their own tests. Record
 * changes must come before the open; the adapter object is reached only after it, through the
 * handle.
 */
#include "AdapterFixture.h"

#include "entry/Capabilities.h"
#include "platform/siblings/ztdlmx32/LayoutStandIn.h"

#include <optional>

namespace entrytest {
namespace {

using VANTO::E_INVALIDARG;
using VANTO::E_NOTIMPL;
using VANTO::HRESULT;
using VANTO::S_OK;

// No row may expect this as a written value, or a missing write would pass.
constexpr std::uint32_t kUntouched = 0xCDCDCDCD;
// The buffer must be at least one word longer than the largest answer: the 232-byte rows fill
// words 0 to 57 and check word 58.
constexpr unsigned kWords = 64;

// One GetCaps call: its Type, pInfo (a u32 index or none), DataSize, a record change before the open,
// the result, the words written and the words that must keep their sentinel.
struct CapsCase {
    const char* name;
    std::uint32_t type;
    // Empty passes a null pInfo, which differs from index 0: type 1001 answers index 0 but rejects
    // a missing one.
    std::optional<std::uint32_t> info;
    // In bytes, while the indexes below count 32-bit words: size 16 covers words 0 to 3, so word 4
    // shows an overrun.
    std::uint32_t size;
    HRESULT result;
    std::vector<std::pair<unsigned, std::uint32_t>> written;
    std::vector<unsigned> untouched;
    void (*setup)(platform::runtime::AdapterRecordView&) = nullptr;
};

class Caps : public AdapterFixture, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(Caps, AnswerAsTheTableSays)
{
    const CapsCase& c = GetParam();
    if (c.setup != nullptr) {
        auto record = runtime.Record();
        c.setup(record);
    }
    Open();
    std::vector<std::uint32_t> data(kWords, kUntouched);
    std::uint32_t info = c.info.value_or(0);
    EXPECT_EQ(runtime.Caps(c.type, c.info ? &info : nullptr, data.data(), c.size), c.result);
    for (auto [index, value] : c.written) {
        EXPECT_EQ(data[index], value) << "word " << index;
    }
    for (unsigned index : c.untouched) {
        EXPECT_EQ(data[index], kUntouched) << "word " << index;
    }
}

std::vector<std::pair<unsigned, std::uint32_t>> Words(std::initializer_list<std::uint32_t> values, unsigned from = 0)
{
    std::vector<std::pair<unsigned, std::uint32_t>> out;
    for (std::uint32_t v : values) {
        out.emplace_back(from++, v);
    }
    return out;
}

// Type 1006 with size 100 writes offsets 0-92 and leaves 96.
auto Options100()
{
    // These are words 0 to 23. Size 100 has room for one more at offset 96, which must keep the
    // sentinel; Options28 expects the first seven of the same values.
    return Words({3, 3, 3, 0, 1, 1, 2, 0, 1, 1, 7, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
}

// Words 0 to 2 take x, y and z; the rest are zero except flagWord. In the rows the three are masks
// that share no bits and leave no gap: 0x930F, 0x4830 and 0x24C0 combine to 0xFFFF. The flag is
// the answer's last word, 25 for 104 bytes and 57 for 232.
std::vector<std::pair<unsigned, std::uint32_t>> SwizzleAnswer(std::uint32_t x, std::uint32_t y, std::uint32_t z,
                                                              unsigned flagWord, std::uint32_t flag, unsigned words)
{
    auto out = Words({x, y, z});
    for (unsigned i = 3; i < words; ++i) {
        out.emplace_back(i, i == flagWord ? flag : 0);
    }
    return out;
}

auto Zeros(unsigned words)
{
    std::vector<std::pair<unsigned, std::uint32_t>> out;
    for (unsigned i = 0; i < words; ++i) {
        out.emplace_back(i, 0);
    }
    return out;
}

// A failing row lists nothing written and checks that word 0 kept the sentinel. S_OK does not
// imply a write: type 1002 with size 16 and type 1003 with info 2 succeed and leave the buffer
// alone. Given a valid index, types 1000 and 1060 answer even at size 0, with 0x100 plus the index
// (3 gives 0x103) in two or six words. Type 1004 takes 20, 44 or 64 bytes, the shorter answers
// being prefixes of the longest, and refuses 24.
const CapsCase kCases[] = {
    {"Type999", 999, {}, 4, E_INVALIDARG, {}, {0}},
    {"Type1011", 1011, {}, 4, E_INVALIDARG, {}, {0}},
    {"Type1079", 1079, {}, 4, E_INVALIDARG, {}, {0}},
    {"Type1010", 1010, {}, 4, E_NOTIMPL, {}, {0}},
    {"Levels", 1000, {}, 16, S_OK, Words({15, 15, 0, 0}), {4}},
    {"LevelsByte631", 1000, {}, 16, S_OK, Words({15, 15, 0, 1}), {4},
     [](auto& r) { r.Set8(F::CapsByte631, 0x03); }},
    {"LevelsWrongSize", 1000, {}, 12, E_INVALIDARG, {}, {0}},
    {"LevelOfIndex", 1000, 3, 0, S_OK, Words({0x103, 0x103}), {2}},
    {"LevelIndexTooLarge", 1000, 16, 16, E_INVALIDARG, {}, {0}},
    {"Levels1060", 1060, {}, 20, S_OK, Words({15, 15, 0, 0, 0}), {5}},
    {"LevelOfIndex1060", 1060, 2, 0, S_OK, Words({0x102, 0x102, 0x102, 0x102, 0x102, 0x102}), {6}},
    {"SwizzleIndex0", 1001, 0, 104, S_OK, SwizzleAnswer(0xE0F, 0x1F0, 0, 25, 1, 26), {26}},
    {"SwizzleIndex8", 1001, 8, 104, S_OK, SwizzleAnswer(0x930F, 0x4830, 0x24C0, 25, 0, 26), {26}},
    {"SwizzleIndex15", 1001, 15, 104, S_OK, Zeros(26), {26}},
    {"SwizzleIndex16", 1001, 16, 104, E_INVALIDARG, {}, {0}},
    {"SwizzleWithoutInfo", 1001, {}, 104, E_INVALIDARG, {}, {0}},
    {"SwizzleWrongSize", 1001, 0, 100, E_INVALIDARG, {}, {0}},
    {"Swizzle1061", 1061, 1, 232, S_OK, SwizzleAnswer(0x1FF, 0xE00, 0, 57, 1, 58), {58}},
    {"Swizzle1061Index3", 1061, 3, 232, S_OK, SwizzleAnswer(0xAA0F, 0x55F0, 0, 57, 0, 58), {58}},
    {"FeatureLevels12", 1002, {}, 12, S_OK, Words({1, 1, 1}), {3}},
    {"FeatureLevels20", 1002, {}, 20, S_OK, Words({1, 1, 1, 0, 1}), {5}},
    {"FeatureLevelsSetting", 1002, {}, 20, S_OK, Words({1, 1, 0, 0, 1}), {5},
     [](auto& r) { r.SetBit32(916, 3, true); }},
    {"FeatureLevelsOtherSize", 1002, {}, 16, S_OK, {}, {0, 1, 2, 3}},
    {"Type1003", 1003, 1, 20, S_OK, Words({0x0200FFFF, 0x01000100, 0xFFFF, 0, 0}), {5}},
    {"Type1003OtherInfo", 1003, 2, 20, S_OK, {}, {0}},
    {"Type1003WrongSize", 1003, 1, 16, E_INVALIDARG, {}, {0}},
    {"Type1003WithoutInfo", 1003, {}, 20, E_INVALIDARG, {}, {0}},
    {"Architecture64", 1004, {}, 64, S_OK, Words({2, 1, 1, 1, 1, 1, 8, 32, 32 * 32, 1, 1, 0, 0, 0, 0, 0}), {16}},
    {"ArchitectureOlderFamily", 1004, {}, 64, S_OK, Words({2, 1, 1, 1, 1, 1, 16, 16, 32 * 16}), {16},
     [](auto& r) { r.Set32(F::ProductFamily, 1269); }},
    {"ArchitectureRecordBits", 1004, {}, 64, S_OK, {{1, 0}, {14, 5}, {15, 1}}, {16},
     [](auto& r) {
         // Compared with Architecture64, the three bits together turn word 1 from 1 to 0, word 14
         // from 0 to 5 and word 15 from 0 to 1.
         r.SetBit32(F::FirstCapsWord, 8, true);
         r.SetBit32(F::CapsWord652, 1, true);
         r.SetBit32(F::CapsWord648, 10, true);
     }},
    {"Architecture20", 1004, {}, 20, S_OK, Words({2, 1, 1, 1, 1}), {5}},
    {"Architecture44", 1004, {}, 44, S_OK, Words({2, 1, 1, 1, 1, 1, 8, 32, 1024, 1, 1}), {11}},
    {"ArchitectureWrongSize", 1004, {}, 24, E_INVALIDARG, {}, {0}},
    {"Type1005", 1005, {}, 4, S_OK, Words({0}), {1}},
    {"Type1005NoRoom", 1005, {}, 0, E_INVALIDARG, {}, {0}},
    {"Options100", 1006, {}, 100, S_OK, Options100(), {24}},
    {"Options28", 1006, {}, 28, S_OK, Words({3, 3, 3, 0, 1, 1, 2}), {7}},
    {"Options124", 1006, {}, 124, S_OK, {{22, 1}, {23, 0}, {25, 0}, {29, 1}, {30, 0}}, {24, 26, 27, 28}},
    {"OptionsWrongSize", 1006, {}, 101, E_INVALIDARG, {}, {0}},
    {"Type1007", 1007, {}, 4, S_OK, Words({13}), {1}},
    {"PlatformValue", 1009, {}, 4, S_OK, Words({platform::siblings::layout::kPlatformValue}), {1}},
    {"PlatformValueWrongSize", 1009, {}, 8, E_INVALIDARG, {}, {0}},
    {"Type1059", 1059, {}, 4, S_OK, Words({0}), {1}},
    {"Type1059Bit20Clear", 1059, {}, 4, S_OK, Words({7}), {1}, [](auto& r) { r.Set32(F::AddressingWord, 0); }},
    {"Type1062", 1062, {}, 4, S_OK, Words({0x7F}), {1}},
    {"Type1062WrongSize", 1062, {}, 8, E_INVALIDARG, {}, {0}},
    {"Type1067", 1067, {}, 4, S_OK, Words({0}), {1}},
    {"Type1069", 1069, {}, 4, S_OK, Words({1}), {1}},
    {"Type1077", 1077, {}, 8, S_OK, Words({1}), {1}},
    {"Type1078", 1078, {}, 16, S_OK, Words({1, 1, 1, 1}), {4}},
    {"Type1078NoRoom", 1078, {}, 12, E_INVALIDARG, {}, {0}},
    {"MetaCommandsOff", 1068, {}, 32, E_INVALIDARG, {}, {0}, [](auto& r) { r.Set32(F::InterfaceBits, 0x7EE0); }},
};

// Row names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, Caps, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdapterFixture, ShaderModelLevel1074PicksTheLargestNotAboveTheRequest)
{
    Open();
    // Word 0 carries the request and word 1 receives the answer. Request 9 gives 2, so no level
    // from 3 to 9 is offered; 1000 falls back to the top level, 13.
    for (auto [request, answer] : {std::pair{11u, 11u}, {9u, 2u}, {1000u, 13u}, {2u, 2u}, {12u, 12u}}) {
        std::uint32_t data[2] = {request, kUntouched};
        EXPECT_EQ(runtime.Caps(1074, nullptr, data, 8), S_OK);
        EXPECT_EQ(data[1], answer) << request;
    }
    std::uint32_t data[2] = {1, kUntouched};
    EXPECT_EQ(runtime.Caps(1074, nullptr, data, 8), E_INVALIDARG);
    EXPECT_EQ(data[1], kUntouched);
}

TEST_F(AdapterFixture, ShaderModelList1012CountsThenFills)
{
    Open();
    std::uint32_t count = 0;
    std::uint32_t values[14];
    std::fill(std::begin(values), std::end(values), kUntouched);
    // The query data is itself two pointers, which fit the size of 8 passed below only where a
    // pointer takes 4 bytes.
    struct {
        std::uint32_t* count;
        std::uint32_t* values;
    } query{&count, nullptr};
    EXPECT_EQ(runtime.Caps(1012, nullptr, &query, 8), S_OK);
    EXPECT_EQ(count, 13u);
    query.values = values;
    EXPECT_EQ(runtime.Caps(1012, nullptr, &query, 8), S_OK);
    EXPECT_EQ(values[0], 0x50015u);
    EXPECT_EQ(values[1], 0x60000u);
    EXPECT_EQ(values[12], 0x60055u);
    EXPECT_EQ(values[13], kUntouched);
    query = {nullptr, nullptr};
    EXPECT_EQ(runtime.Caps(1012, nullptr, &query, 8), E_INVALIDARG);
}

TEST_F(AdapterFixture, Query1071SetsTheAdapterFlag)
{
    Open();
    EXPECT_FALSE(Adapter().MetaCommandCapsQueried());
    std::uint32_t word = 0;
    EXPECT_EQ(runtime.Caps(1071, nullptr, &word, 4), S_OK);
    EXPECT_EQ(word, 1u);
    EXPECT_TRUE(Adapter().MetaCommandCapsQueried());
}

TEST_F(AdapterFixture, NullArgumentsAndNullDataAreInvalidArg)
{
    Open();
    EXPECT_EQ(runtime.Functions().pfnGetCaps(runtime.Handle(), nullptr), E_INVALIDARG);
    // The table accepts both of these sizes for their types, so the null data pointer alone causes
    // the refusal.
    EXPECT_EQ(runtime.Caps(1005, nullptr, nullptr, 4), E_INVALIDARG);
    EXPECT_EQ(runtime.Caps(1006, nullptr, nullptr, 28), E_INVALIDARG);
    const ddi::D3D12DDIARG_GETCAPS args{1005, nullptr, nullptr, 4};
    EXPECT_EQ(runtime.Functions().pfnGetCaps(ddi::D3D12DDI_HADAPTER{nullptr}, &args), E_INVALIDARG);
}

TEST_F(AdapterFixture, MetaCommandQueryWithoutKnownMetaCommandsIsInvalidArg)
{
    Open();
    std::uint64_t input = 5, output[2] = {};
    std::uint8_t record[32] = {};
    const void* in = &input;
    void* out = output;
    // Each pointer fills the low 4 bytes of an 8-byte slot, at offsets 16 and 24; the upper half
    // stays zero.
    std::memcpy(record + 16, &in, 4);
    std::memcpy(record + 24, &out, 4);
    EXPECT_EQ(runtime.Caps(1068, nullptr, record, sizeof record), E_INVALIDARG);
    EXPECT_EQ(runtime.Caps(1068, nullptr, record, 20), E_INVALIDARG);
}

TEST(Capabilities, DirectStorageQueryClampsTheRequestTo32Bits)
{
    for (auto [request, answer] : {std::pair{5ull, 5ull}, {0x100000005ull, 0xFFFFFFFFull}}) {
        std::uint64_t output[2] = {};
        // The request saturates instead of being truncated: 0x100000005 becomes 0xFFFFFFFF, not 5.
        // The second output is four times that in 64 bits, 0x3FFFFFFFC.
        VANTO::AnswerDirectStorageQuery(&request, output);
        EXPECT_EQ(output[0], answer);
        EXPECT_EQ(output[1], 4 * answer);
    }
}

// The first stage in entry 4 of the video adapter table answers before the table does.
HRESULT VANTO_STDCALL AnswersOk(ddi::D3D12DDI_HADAPTER, const ddi::D3D12DDIARG_GETCAPS*) { return S_OK; }
HRESULT VANTO_STDCALL Faults(ddi::D3D12DDI_HADAPTER, const ddi::D3D12DDIARG_GETCAPS*) { platform::RaiseFault(); }

TEST_F(AdapterFixture, TheVideoFirstStageAnswersFirst)
{
    Open();
    // This refers to the adapter's own table slot, so each assignment below changes the handler
    // the next query meets.
    auto& firstStage = Adapter().DdiTables().videoAdapterFunctions[VANTO::AdapterDdiTables::kVideoCapsEntry];
    EXPECT_NE(firstStage, nullptr);  // the video device part's handler, which leaves every Type to the table
    std::uint32_t word = kUntouched;
    EXPECT_EQ(runtime.Caps(1057, nullptr, &word, 4), E_INVALIDARG);
    firstStage = reinterpret_cast<ddi::DdiFunction>(&AnswersOk);
    // The table refuses type 1057, so S_OK can only come from the stub, which writes nothing.
    EXPECT_EQ(runtime.Caps(1057, nullptr, &word, 4), S_OK);
    EXPECT_EQ(word, kUntouched);
    firstStage = reinterpret_cast<ddi::DdiFunction>(&Faults);
    // A fault in the first stage does not reach the caller: the table still answers type 1007 with
    // 13, as in its row.
    EXPECT_EQ(runtime.Caps(1007, nullptr, &word, 4), S_OK);
    EXPECT_EQ(word, 13u);
}

}  // namespace
}  // namespace entrytest
