/*
 * Answers adapter capability queries by Type. GetCaps first offers the query to the video entry in
 * the adapter's DDI tables; unless that returns S_OK, it looks the Type up in kCapsRows and calls
 * the row's answer function. The answer functions share small accessors that check the caller's
 * pointers and sizes, and they take what differs between adapters from the adapter record, the
 * layout client or the metacommand queries. Fixed answers come from templates, so a further
 * constant Type needs just a table row. Bad arguments and Types without a row leave through Throw
 * or RequireArgument, not through a returned code.
 */
#include "entry/Capabilities.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "metacommands/MetaCommandSupport.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/kernel/StructuredException.h"
#include "resources/LayoutClient.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace VANTO {

namespace {

using platform::ddi::D3D12DDIARG_GETCAPS;
using Answer = HRESULT (*)(Adapter&, const D3D12DDIARG_GETCAPS&);

// Record fields the answers read.
constexpr std::uint32_t kProductFamilySplit = 1270;
// Bit 3 of this word clears the third word of the Type 1002 answer.
constexpr std::uint32_t kSettingsWord916 = 916;
// Byte offset, inside the layout client's platform record, of the u32 that Type 1009 returns.
constexpr std::uint32_t kPlatformRecordValue = 14144;

// Tests the pointer alone; it says nothing about how many words the buffer holds.
std::uint32_t* Data(const D3D12DDIARG_GETCAPS& a)
{
    RequireArgument(a.pData != nullptr);
    return static_cast<std::uint32_t*>(a.pData);
}

// Types with listed sizes accept only those; the Types without one need room for what they write.
std::uint32_t* DataOfSize(const D3D12DDIARG_GETCAPS& a, std::uint32_t bytes)
{
    RequireArgument(a.DataSize == bytes);
    return Data(a);
}

// A larger buffer is accepted, and the bytes past those written keep the caller's contents.
std::uint32_t* DataWithRoom(const D3D12DDIARG_GETCAPS& a, std::uint32_t bytes)
{
    RequireArgument(a.DataSize >= bytes);
    return Data(a);
}

// Copies the word out with memcpy, so pInfo need not be aligned for a u32.
std::uint32_t InfoWord(const D3D12DDIARG_GETCAPS& a)
{
    RequireArgument(a.pInfo != nullptr);
    std::uint32_t v;
    std::memcpy(&v, a.pInfo, sizeof v);
    return v;
}

// The highest index accepted, not a count: 0 to 15 pass, while the mask table below has rows for 0
// to 14 only.
constexpr std::uint32_t kMaxLayoutIndex = 15;

// Types 1000 and 1060: without pInfo the counts; with it, the value of one index (no size test).
template <std::uint32_t Size, unsigned IndexedWords>
HRESULT AnswerLevels(Adapter& adapter, const D3D12DDIARG_GETCAPS& a)
{
    if (a.pInfo != nullptr) {
        std::uint32_t index = InfoWord(a);
        RequireArgument(index <= kMaxLayoutIndex);
        std::uint32_t* d = Data(a);
        // Each word gets the same value: index 3 writes 0x103 twice for Type 1000 and six times
        // for Type 1060.
        std::fill_n(d, IndexedWords, 0x100 + index);
        return S_OK;
    }
    std::uint32_t* d = DataOfSize(a, Size);
    // The answer is a prefix of this list: size 16 takes four words and ends with the record bit,
    // size 20 also takes the closing zero.
    const std::uint32_t values[] = {15, 15, 0, adapter.Record().U8(RecordField::CapsByte631) & 1u, 0};
    std::copy_n(values, Size / 4, d);
    return S_OK;
}

// The swizzle masks (x, y, z) of the layout indexes of Types 1001 and 1061; index 15 has none.
constexpr std::uint32_t kSwizzleMasks[kMaxLayoutIndex][3] = {
    {0xE0F, 0x1F0, 0},         {0x1FF, 0xE00, 0},         {0xE15, 0x1EA, 0},         {0xAA0F, 0x55F0, 0},
    {0xAA8F, 0x5570, 0},       {0xAACF, 0x5530, 0},       {0x900F, 0x4A30, 0x25C0}, {0x920F, 0x4930, 0x24C0},
    {0x930F, 0x4830, 0x24C0}, {0xA0F, 0x5F0, 0},         {0xA8F, 0x570, 0},         {0xACF, 0x530, 0},
    {0xF, 0xA30, 0x5C0},       {0x20F, 0x930, 0x4C0},     {0x30F, 0x830, 0x4C0},
};

using SwizzleOperation = void (LayoutClient::*)(const std::uint32_t*, std::uint32_t, void*);

// FlagWord is the index of the answer's last word: 104 bytes are 26 words, so 25, and 232 bytes
// are 58 words, so 57. Size and FlagWord must change together.
template <std::uint32_t Size, SwizzleOperation Operation, unsigned FlagWord>
HRESULT AnswerSwizzle(Adapter& adapter, const D3D12DDIARG_GETCAPS& a)
{
    std::uint32_t* d = DataOfSize(a, Size);
    std::uint32_t index = InfoWord(a);
    RequireArgument(index <= kMaxLayoutIndex);
    std::memset(d, 0, Size);
    // Must return before the mask table is read, which has no row 15; the caller gets the zeroed
    // answer.
    if (index == kMaxLayoutIndex) {
        return S_OK;
    }
    LayoutClient* client = adapter.LayoutLibrary().Client();
    if (!platform::RunGuarded(platform::FaultMode::Fail, [&] { (client->*Operation)(kSwizzleMasks[index], 0, d); })) {
        Throw(E_FAIL);
    }
    // Set after the layout client has filled the answer, so that call cannot overwrite the flag.
    if (index <= 2) {
        d[FlagWord] = 1;
    }
    return S_OK;
}

// Size 12 yields 1, 1, 1 and size 20 yields 1, 1, 1, 0, 1. Both include the third word, so
// clearing it below stays inside the buffer.
HRESULT AnswerFeatureLevels(Adapter& adapter, const D3D12DDIARG_GETCAPS& a)
{
    if (a.DataSize != 12 && a.DataSize != 20) {
        return S_OK;  // any other size is answered with nothing
    }
    std::uint32_t* d = Data(a);
    const std::uint32_t values[] = {1, 1, 1, 0, 1};
    std::copy_n(values, a.DataSize / 4, d);
    if (adapter.Record().Bit(kSettingsWord916, 3)) {
        d[2] = 0;
    }
    return S_OK;
}

HRESULT AnswerType1003(Adapter&, const D3D12DDIARG_GETCAPS& a)
{
    // Any input word but 1 succeeds with nothing written, and the output buffer is not even
    // checked.
    if (InfoWord(a) != 1) {
        return S_OK;
    }
    const std::uint32_t values[] = {0x0200FFFF, 0x01000100, 0xFFFF, 0, 0};
    std::copy(std::begin(values), std::end(values), DataOfSize(a, sizeof values));
    return S_OK;
}

// Builds the full 64-byte answer and copies as much as the caller's structure holds: size 20
// receives v[0] to v[4], size 36 ends with v[8]. New words must go at the end, or the shorter
// layouts shift.
HRESULT AnswerArchitecture(Adapter& adapter, const D3D12DDIARG_GETCAPS& a)
{
    static constexpr std::uint32_t kSizes[] = {20, 36, 40, 44, 60, 64};
    RequireArgument(std::find(std::begin(kSizes), std::end(kSizes), a.DataSize) != std::end(kSizes));
    std::uint32_t* d = Data(a);
    const AdapterRecord& r = adapter.Record();
    bool olderFamily = r.I32(RecordField::ProductFamily) < std::int32_t(kProductFamilySplit);
    std::uint32_t v[16] = {};
    v[0] = 2;
    v[1] = r.Bit(RecordField::FirstCapsWord, 8) ? 0 : 1;
    v[2] = v[3] = v[4] = v[5] = 1;
    v[6] = olderFamily ? 16 : 8;
    v[7] = olderFamily ? 16 : 32;
    // Needs v[7] set first: 96 units give 96 * 16 = 1536 on the older family and 96 * 32 = 3072
    // otherwise.
    v[8] = r.U32(RecordField::UnitCount) * v[7];
    v[9] = v[10] = 1;
    v[14] = r.Bit(RecordField::CapsWord652, 1) ? 5 : 0;
    v[15] = r.Bit(RecordField::CapsWord648, 10) ? 1 : 0;
    std::copy_n(v, a.DataSize / 4, d);
    return S_OK;
}

// Type 1006: the fields of the options structure, each written when the size reaches its group.
struct OptionField {
    std::uint16_t offset;
    std::uint16_t minSize;
    std::uint32_t value;
};
// The minimum size belongs to a whole group, so offsets 28 and 32 both appear from size 36 on. The
// first group has minimum 0 because the smallest accepted size, 28, already covers its last field
// at 24. Bytes 96 to 99 and 104 to 115 have no entry and keep the caller's contents.
constexpr OptionField kOptionFields[] = {
    {0, 0, 3},    {4, 0, 3},    {8, 0, 3},    {12, 0, 0},   {16, 0, 1},   {20, 0, 1},   {24, 0, 2},
    {28, 36, 0},  {32, 36, 1},  {36, 52, 1},  {40, 52, 7},  {44, 52, 1},  {48, 52, 0},  {52, 60, 1},
    {56, 60, 0},  {60, 68, 0},  {64, 68, 0},  {68, 72, 0},  {72, 92, 0},  {76, 92, 0},  {80, 92, 0},
    {84, 92, 0},  {88, 92, 1},  {92, 100, 0}, {100, 104, 0}, {116, 120, 1}, {120, 124, 0},
};
constexpr std::uint32_t kOptionSizes[] = {28, 36, 52, 60, 68, 72, 92, 100, 104, 108, 116, 120, 124};

HRESULT AnswerOptions(Adapter&, const D3D12DDIARG_GETCAPS& a)
{
    RequireArgument(std::find(std::begin(kOptionSizes), std::end(kOptionSizes), a.DataSize) != std::end(kOptionSizes));
    auto* bytes = static_cast<std::uint8_t*>(static_cast<void*>(Data(a)));
    for (const OptionField& f : kOptionFields) {
        if (a.DataSize >= f.minSize) {
            std::memcpy(bytes + f.offset, &f.value, sizeof f.value);
        }
    }
    return S_OK;
}

// Both a failed guarded call and a null platform record end in E_FAIL, before anything is written.
HRESULT AnswerPlatformValue(Adapter& adapter, const D3D12DDIARG_GETCAPS& a)
{
    std::uint32_t* d = DataOfSize(a, 4);
    const void* platformRecord = nullptr;
    LayoutClient* client = adapter.LayoutLibrary().Client();
    if (!platform::RunGuarded(platform::FaultMode::Fail, [&] { platformRecord = client->GetPlatformRecord(); }) ||
        platformRecord == nullptr) {
        Throw(E_FAIL);
    }
    std::memcpy(d, static_cast<const std::uint8_t*>(platformRecord) + kPlatformRecordValue, sizeof *d);
    return S_OK;
}

// Gives the Type a row of its own, so it returns E_NOTIMPL instead of reaching the E_INVALIDARG
// thrown for unknown Types.
HRESULT AnswerNotImplemented(Adapter&, const D3D12DDIARG_GETCAPS&) { return E_NOTIMPL; }

constexpr std::array<std::uint32_t, 13> kShaderModelValues = {
    0x50015, 0x60000, 0x60005, 0x60010, 0x60015, 0x60020, 0x60025,
    0x60030, 0x60035, 0x60040, 0x60045, 0x60050, 0x60055,
};

// Serves a two-call pattern: with a null values pointer it stores the count, 13; otherwise it
// copies the whole list. The second call does not read count, so the caller's array must have room
// for all 13 words.
HRESULT AnswerShaderModels(Adapter&, const D3D12DDIARG_GETCAPS& a)
{
    struct Query {
        std::uint32_t* count;
        std::uint32_t* values;
    };
    Query q;
    std::memcpy(&q, DataOfSize(a, sizeof q), sizeof q);
    if (q.values == nullptr) {
        RequireArgument(q.count != nullptr);
        *q.count = kShaderModelValues.size();
    } else {
        std::copy(kShaderModelValues.begin(), kShaderModelValues.end(), q.values);
    }
    return S_OK;
}

template <std::uint32_t Value>
HRESULT AnswerWordOfSize4(Adapter&, const D3D12DDIARG_GETCAPS& a)
{
    *DataOfSize(a, 4) = Value;
    return S_OK;
}

template <std::uint32_t Value>
HRESULT AnswerWord(Adapter&, const D3D12DDIARG_GETCAPS& a)
{
    *DataWithRoom(a, 4) = Value;
    return S_OK;
}

HRESULT AnswerType1059(Adapter& adapter, const D3D12DDIARG_GETCAPS& a)
{
    *DataOfSize(a, 4) = adapter.Record().Bit(RecordField::AddressingWord, 20) ? 0 : 7;
    return S_OK;
}

// The query has a lasting effect: it marks the adapter as asked, but only once the buffer has
// passed its check.
HRESULT AnswerType1071(Adapter& adapter, const D3D12DDIARG_GETCAPS& a)
{
    *DataWithRoom(a, 4) = 1;
    adapter.SetMetaCommandCapsQueried();
    return S_OK;
}

// The first word is the input and the second the answer: the highest listed level not above the
// request. 14 gives 13, 9 gives 2, and 0 or 1 is refused. The list must stay in descending order,
// since the first match wins.
HRESULT AnswerType1074(Adapter&, const D3D12DDIARG_GETCAPS& a)
{
    static constexpr std::uint32_t kLevels[] = {13, 12, 11, 10, 2};
    std::uint32_t* d = DataOfSize(a, 8);
    for (std::uint32_t level : kLevels) {
        if (level <= d[0]) {
            d[1] = level;
            return S_OK;
        }
    }
    Throw(E_INVALIDARG);
}

HRESULT AnswerType1078(Adapter&, const D3D12DDIARG_GETCAPS& a)
{
    std::fill_n(DataWithRoom(a, 16), 4, 1u);
    return S_OK;
}

// Type 1068: the metacommand query. The record holds the GUID, then the input and the output pointer.
struct MetaCommandQueryRow {
    unsigned kind;
    MetaCommandSupportQuery query;
};
constexpr MetaCommandQueryRow kMetaCommandQueries[] = {
    {MetaCommandKind::Convolution, QueryConvolutionMetaCommandSupport},
    {MetaCommandKind::Gemm, QueryGemmMetaCommandSupport},
    {MetaCommandKind::Pooling, QueryPoolingMetaCommandSupport},
    {MetaCommandKind::Lstm, QueryLstmMetaCommandSupport},
    {MetaCommandKind::MeanVarianceNormalization, QueryMvnMetaCommandSupport},
};

// The kind is an index into the GUID table; one past its end matches nothing instead of reading
// beyond it.
bool IsKind(const platform::ddi::GUID& guid, unsigned kind)
{
    auto table = GetMetaCommandGuidTable();
    return kind < table.size() && GuidEquals(table[kind], guid);
}

HRESULT AnswerMetaCommandQuery(Adapter& adapter, const D3D12DDIARG_GETCAPS& a)
{
    RequireArgument(MetaCommandsOffered(adapter));
    const auto* bytes = static_cast<const std::uint8_t*>(static_cast<const void*>(DataWithRoom(a, 28)));
    platform::ddi::GUID guid;
    const void* input;
    void* output;
    std::memcpy(&guid, bytes, sizeof guid);
    std::memcpy(&input, bytes + 16, sizeof input);
    std::memcpy(&output, bytes + 24, sizeof output);
    RequireArgument(input != nullptr && output != nullptr);
    for (const MetaCommandQueryRow& row : kMetaCommandQueries) {
        if (IsKind(guid, row.kind)) {
            try {
                row.query(input, output, adapter);
            } catch (const Exception&) {
                // A configuration the query rejects leaves its answer as the query left it.
            }
            return S_OK;
        }
    }
    // The DStorage kind has no table row because its answer needs no adapter; a GUID that matches
    // nothing at all is refused here.
    RequireArgument(IsKind(guid, MetaCommandKind::DStorageCustom));
    AnswerDirectStorageQuery(input, output);
    return S_OK;
}

struct CapsRow {
    std::uint32_t type;
    Answer answer;
};

constexpr CapsRow kCapsRows[] = {
    {1000, AnswerLevels<16, 2>},
    {1001, AnswerSwizzle<104, &LayoutClient::FillSwizzleCaps, 25>},
    {1002, AnswerFeatureLevels},
    {1003, AnswerType1003},
    {1004, AnswerArchitecture},
    {1005, AnswerWord<0>},
    {1006, AnswerOptions},
    {1007, AnswerWord<13>},
    {1009, AnswerPlatformValue},
    {1010, AnswerNotImplemented},
    {1012, AnswerShaderModels},
    {1059, AnswerType1059},
    {1060, AnswerLevels<20, 6>},
    {1061, AnswerSwizzle<232, &LayoutClient::FillSwizzleCapsExtended, 57>},
    {1062, AnswerWordOfSize4<0x7F>},
    {1067, AnswerWordOfSize4<0>},
    {1068, AnswerMetaCommandQuery},
    {1069, AnswerWord<1>},
    {1071, AnswerType1071},
    {1074, AnswerType1074},
    {1077, AnswerWord<1>},
    {1078, AnswerType1078},
};

}  // namespace

// Reads 8 bytes and writes 16. A request of 0x100000000 is clamped to 0xFFFFFFFF, and the product
// 0x3FFFFFFFC still fits because it is computed in 64 bits.
void AnswerDirectStorageQuery(const void* input, void* output)
{
    std::uint64_t requested;
    std::memcpy(&requested, input, sizeof requested);
    const std::uint64_t answer[2] = {std::min<std::uint64_t>(requested, 0xFFFFFFFFu),
                                     4 * std::min<std::uint64_t>(requested, 0xFFFFFFFFu)};
    std::memcpy(output, answer, sizeof answer);
}

HRESULT GetCaps(Adapter& adapter, const D3D12DDIARG_GETCAPS* args)
{
    AdapterDdiTables& tables = adapter.DdiTables();
    if (auto firstStage = reinterpret_cast<platform::ddi::Pfn<platform::ddi::shape::GetCaps>>(
            tables.videoAdapterFunctions[AdapterDdiTables::kVideoCapsEntry])) {
        // Starts as a failure, so a guarded call that never assigns it falls through to the table.
        HRESULT hr = E_FAIL;
        platform::RunGuarded(platform::FaultMode::Fail,
                             [&] { hr = firstStage(platform::ddi::D3D12DDI_HADAPTER{adapter.Entry()}, args); });
        if (hr == S_OK) {
            return S_OK;
        }
    }
    // Checked only now: the video entry above receives the pointer as it came, null included.
    RequireArgument(args != nullptr);
    for (const CapsRow& row : kCapsRows) {
        if (row.type == args->Type) {
            return row.answer(adapter, *args);
        }
    }
    Throw(E_INVALIDARG);
}

}  // namespace VANTO
