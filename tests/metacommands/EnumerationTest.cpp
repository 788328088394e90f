/*
 * Checks how the driver lists, sizes and describes its ten metacommand kinds. The expected rows
 * sit in one array indexed by kind number, which the table test and the private-size tests share.
 * The Fill tests call the enumeration routine directly after setting the adapter's interface
 * version. The other fixture tests open a device with chosen options, call through its function
 * table, then compare the result with the calls the video DLL received and the errors the runtime
 * was told of. The device has to be opened before any such call.
 */
#include "MetaCommandFixture.h"

#include "entry/Adapter.h"
#include "metacommands/MetaCommandKinds.h"
#include "metacommands/SupportQueryLayouts.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace mctest {
namespace {

using VANTO::MetaCommandKind::DStorageCustom;
using VANTO::MetaCommandKind::Forwarded;

// A GUID from its text form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: the last eight bytes in the order written.
ddi::GUID ParseGuid(const char* text)
{
    // The scan writes whole unsigned ints, so the short fields and the bytes are read wide and
    // narrowed afterwards. Three leading fields and eight bytes make the eleven conversions
    // expected below.
    unsigned d1, d2, d3, b[8];
    EXPECT_EQ(std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                          &b[4], &b[5], &b[6], &b[7]),
              11);
    ddi::GUID g{d1, std::uint16_t(d2), std::uint16_t(d3), {}};
    for (unsigned i = 0; i < 8; ++i) {
        // The two-digit limit in the scan keeps each value below 256, so this narrowing loses
        // nothing.
        g.Data4[i] = std::uint8_t(b[i]);
    }
    return g;
}

// One expected row. Its position in the array is the kind number, so rows cannot be reordered on
// their own.
struct KindCase {
    const char* guid;
    const char16_t* name;
    // The lowest negotiated interface at which the kind is listed; the Fill tests probe both sides
    // of these values.
    std::uint32_t minInterface;
    // The driver's own share in bytes, before the video DLL's answer is added.
    std::size_t privateSize;
};
// Names repeat (rows 0 and 3, for example), so the tests tell kinds apart by GUID. The minimum
// interfaces do not rise steadily either: row 8 needs less than rows 3 to 7, so a list for an
// older interface skips over the middle of the table.
const KindCase kKinds[] = {
    {"{8D5FAE79-108F-42D7-A90A-08DB67C812B0}", u"Conv (Convolution)", 0xC0032, 118752},
    {"{88685729-4AEF-42F5-B355-EC7EB2A3C81C}", u"GEMM (General matrix multiply)", 0xC0032, 34544},
    {"{5428B5ED-9F25-4016-809D-99B3E98DBA86}", u"Pooling", 0xC0032, 17520},
    {"{17804D6B-EBFE-426F-88FC-FEA72E3F3356}", u"Conv (Convolution)", 0xC003C, 118752},
    {"{1E52EBAB-25BA-463A-A285-0A788EEF5D01}", u"GEMM (General matrix multiply)", 0xC003C, 34544},
    {"{71FDE7BE-1295-4E13-847C-401645F8235E}", u"MVN (Mean Variance Normalization)", 0xC003C, 17792},
    {"{FAF24E4F-C6D0-418F-AEE1-3DAEC7B6291B}", u"Pooling", 0xC003C, 17520},
    {"{DC6D11D0-1264-4DE4-B638-B5BC22FC361D}", u"LSTM (Long Short-Term Memory)", 0xC0046, 104736},
    {"{CF72C406-3DB8-4FA4-B97D-064906CCEAEA}", u"DStorageCustom Metacommand", 0xC0032, 0},
    {"{9C365CB6-AF13-49B6-BA9C-4B74E10FCDE1}", u"", 0xC0032, 0},
};

TEST(MetaCommandKinds, TheTableHoldsTheTenKindsInOrder)
{
    // A wrong size ends the test here, before the loop indexes the table up to 9.
    ASSERT_EQ(VANTO::GetMetaCommandGuidTable().size(), 10u);
    for (unsigned kind = 0; kind < 10; ++kind) {
        const ddi::GUID guid = ParseGuid(kKinds[kind].guid);
        // The lookup is checked in both directions: number to GUID here, GUID to number on the
        // next line.
        EXPECT_TRUE(VANTO::GuidEquals(GuidOf(kind), guid)) << kind;
        EXPECT_EQ(VANTO::FindMetaCommandGuid(guid), std::int32_t(kind));
        EXPECT_EQ(VANTO::GetMetaCommandNames()[kind], kKinds[kind].name) << kind;
        EXPECT_EQ(VANTO::MetaCommandMinInterfaceVersion()[kind], kKinds[kind].minInterface) << kind;
    }
    EXPECT_EQ(VANTO::FindMetaCommandGuid(kUnknownGuid), -1);
    // Kind 3 ends in byte 0x56; flipping the lowest bit gives 0x57, which matches no row, so the
    // search has to answer -1.
    ddi::GUID nearly = GuidOf(3);
    nearly.Data4[7] ^= 1;   // every byte counts
    EXPECT_EQ(VANTO::FindMetaCommandGuid(nearly), -1);
}

// FillMetaCommandDescs by the adapter's negotiated version, set directly: the oldest interfaces have no
// metacommand slot at all.
class Fill : public MetaCommandDevice {
protected:
    // The default device is enough here, because the helpers below overwrite the negotiated
    // version before each call.
    void SetUp() override { Open(); }

    std::uint32_t CountAt(std::uint32_t interface)
    {
        GetAdapter().SetInterfaceVersion(ddi::MakeInterfaceVersion(interface, 0x5C));
        // 77 is no expected count, so a call that left the variable alone would be noticed, even
        // where the right answer is 0.
        std::uint32_t count = 77;
        VANTO::FillMetaCommandDescs(&count, nullptr, GetAdapter());
        return count;
    }

    // Fills `asked` records (two spare ones after them stay untouched); the kinds written, by GUID.
    std::vector<int> FillAt(std::uint32_t interface, std::uint32_t asked)
    {
        GetAdapter().SetInterfaceVersion(ddi::MakeInterfaceVersion(interface, 0x5C));
        // The spare records make an overrun visible: a kind written past the requested count would
        // show up in the returned list and break the comparison.
        descs.assign(asked + 2, Untouched());
        std::uint32_t count = asked;
        VANTO::FillMetaCommandDescs(&count, descs.data(), GetAdapter());
        // The count is the caller's capacity here and comes back unchanged, even when fewer
        // records were written.
        EXPECT_EQ(count, asked);
        std::vector<int> kinds;
        for (const auto& d : descs) {
            // The marker is recognised by its pointer value. It is not the address of a string, so
            // it must not be read as text. The first marker ends the list.
            if (d.Name == Untouched().Name) {
                break;
            }
            kinds.push_back(VANTO::FindMetaCommandGuid(d.Id));
            // The same dirty state is expected for every listed kind; the marker record holds 7,
            // so an unwritten field would fail.
            EXPECT_EQ(d.InitializationDirtyState, 0x1020u);
            EXPECT_EQ(d.ExecutionDirtyState, 0x1020u);
        }
        return kinds;
    }

    // A record value the driver does not produce: a GUID outside the table and a recognisable name
    // pointer.
    static ddi::D3D12DDI_META_COMMAND_DESC Untouched()
    {
        return {kUnknownGuid, reinterpret_cast<const char16_t*>(std::uintptr_t(0xCDCDCDCD)), 7, 7};
    }

    // Kept as a member so that a test can look into the records after FillAt. The next FillAt
    // replaces them.
    std::vector<ddi::D3D12DDI_META_COMMAND_DESC> descs;
};

TEST_F(Fill, TheCountFollowsTheNegotiatedInterface)
{
    struct Case {
        std::uint32_t interface;
        std::uint32_t count;
    };
    // Each threshold is tested one below and exactly at its value. The unnamed kind 9 is left out
    // of the count: at 0xC0032 five rows qualify by version (0, 1, 2, 8 and 9), yet 4 is reported.
    for (const Case& c : {Case{0xC0014, 0}, Case{0xC0031, 0}, Case{0xC0032, 4}, Case{0xC003B, 4}, Case{0xC003C, 8},
                          Case{0xC0045, 8}, Case{0xC0046, 9}, Case{0xC0050, 9}}) {
        EXPECT_EQ(CountAt(c.interface), c.count) << std::hex << c.interface;
    }
}

TEST_F(Fill, RecordsFollowTableOrderUpToTheCallersCount)
{
    // Below the first threshold nothing is written, although there is room for four records.
    EXPECT_EQ(FillAt(0xC0031, 4), std::vector<int>{});
    // Kinds 3 to 7 need a newer interface, so kind 8 directly follows kind 2.
    EXPECT_EQ(FillAt(0xC0032, 4), (std::vector<int>{0, 1, 2, 8}));
    EXPECT_EQ(FillAt(0xC0032, 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(FillAt(0xC003C, 8), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8}));
    EXPECT_EQ(FillAt(0xC0046, 9), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // One more than reported lists kind 9 last, with an empty name.
    EXPECT_EQ(FillAt(0xC0046, 10), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // This reads the records of the call just above, so it has to come before the next FillAt,
    // which leaves only seven entries.
    EXPECT_EQ(descs[9].Name[0], u'\0');
    EXPECT_EQ(FillAt(0xC0032, 5), (std::vector<int>{0, 1, 2, 8, 9}));
    // The records are now those of the 0xC0032 call, where index 3 holds kind 8.
    EXPECT_EQ(std::u16string(descs[0].Name), u"Conv (Convolution)");
    EXPECT_EQ(std::u16string(descs[3].Name), u"DStorageCustom Metacommand");
}

TEST_F(Fill, NoCountPointerDoesNothing)
{
    VANTO::FillMetaCommandDescs(nullptr, nullptr, GetAdapter());
    // The second call offers a record to write to; without a count there is no capacity, so it
    // must stay as it was.
    descs.assign(1, Untouched());
    VANTO::FillMetaCommandDescs(nullptr, descs.data(), GetAdapter());
    EXPECT_EQ(descs[0].Name, Untouched().Name);
}

TEST_F(MetaCommandDevice, EnumerationThroughTheTableHandsTheCallToTheVideoDll)
{
    Open({.interface = 0xC003C, .videoSlots = true});
    std::uint32_t count = 0;
    ASSERT_EQ(Enumerate(&count, nullptr), S_OK);
    EXPECT_EQ(count, 8u);
    std::vector<ddi::D3D12DDI_META_COMMAND_DESC> descs(count);
    ASSERT_EQ(Enumerate(&count, descs.data()), S_OK);
    // Kind 7 needs 0xC0046 and is missing at this interface, which moves kind 8 to index 7.
    EXPECT_TRUE(VANTO::GuidEquals(descs[7].Id, GuidOf(DStorageCustom)));
    const auto calls = VideoCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.slot, 99u);
        EXPECT_EQ(call.device, device->Handle().pDrvPrivate);
        // The video DLL receives the caller's own pointers, so it works on the same count and
        // records as the driver.
        EXPECT_EQ(call.count, &count);
    }
    EXPECT_EQ(calls[0].data, nullptr);
    EXPECT_EQ(calls[1].data, descs.data());
    // With neither pointer: E_INVALIDARG, and the video DLL is not asked.
    EXPECT_EQ(Enumerate(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(VideoCalls().size(), 2u);
    EXPECT_EQ(Call<sh::EnumerateMetaCommands>(99, nullptr, nullptr), E_INVALIDARG);
    // Called through the raw slot in order to pass a null device handle. The count pointer is
    // valid, so the handle alone causes the refusal.
    EXPECT_EQ(reinterpret_cast<ddi::Pfn<sh::EnumerateMetaCommands>>(table.at(99))({nullptr}, &count, nullptr),
              E_INVALIDARG);
}

TEST_F(MetaCommandDevice, WithoutTheFeatureBitNothingIsOffered)
{
    Open({.metaCommands = false, .videoSlots = true, .videoPrivateSize = 100});
    // Starts above zero to show that the driver really writes the 0.
    std::uint32_t count = 5;
    EXPECT_EQ(Enumerate(&count, nullptr), S_OK);
    EXPECT_EQ(count, 0u);
    // With the feature off this is unsupported, not an invalid argument as above: the feature is
    // tested before the pointers.
    EXPECT_EQ(Enumerate(nullptr, nullptr), DXGI_ERROR_UNSUPPORTED);
    for (unsigned kind = 0; kind < 10; ++kind) {
        // The video DLL would answer 100, so a zero also shows that its share was not added.
        EXPECT_EQ(PrivateSize(GuidOf(kind)), 0u) << kind;
    }
    EXPECT_EQ(PrivateSize(kUnknownGuid), 0u);
    EXPECT_TRUE(VideoCalls().empty());
    EXPECT_TRUE(Reported().empty());
}

TEST_F(MetaCommandDevice, PrivateSizesAddTheVideoDllsShare)
{
    constexpr std::size_t kVideo = 40;
    Open({.videoSlots = true, .videoPrivateSize = kVideo});
    for (unsigned kind = 0; kind < DStorageCustom; ++kind) {
        // For kind 0 this is 118752 + 40 = 118792.
        EXPECT_EQ(PrivateSize(GuidOf(kind)), kKinds[kind].privateSize + kVideo) << kind;
    }
    EXPECT_EQ(VideoCalls().size(), 8u);
    // DStorageCustom answers 0 without asking; the forwarded kind is the video DLL's answer alone.
    EXPECT_EQ(PrivateSize(GuidOf(DStorageCustom)), 0u);
    EXPECT_EQ(VideoCalls().size(), 8u);
    EXPECT_EQ(PrivateSize(GuidOf(Forwarded)), kVideo);
    const auto last = VideoCalls().back();
    EXPECT_EQ(last.slot, 101u);
    EXPECT_TRUE(VANTO::GuidEquals(last.guid, GuidOf(Forwarded)));
    // The word, the parameter pointer and the size reach the video DLL as the caller passed them.
    EXPECT_EQ(last.word, 1u);
    EXPECT_EQ(last.data, &paramsWord);
    EXPECT_EQ(last.size, 8u);
    EXPECT_EQ(PrivateSize(kUnknownGuid), 0u);   // a GUID outside the table is no error
    EXPECT_TRUE(Reported().empty());
}

// A video share near the top of the address space would wrap the sum to less room than the driver's
// own part needs: the size stays at the largest, which no allocation meets.
TEST_F(MetaCommandDevice, AVideoShareThatWouldWrapThePrivateSizeAsksForTheLargest)
{
    // Only 16 more bytes wrap this to zero. With pooling's 17520 a plain sum would give 17504,
    // less than the driver's own part.
    constexpr std::size_t kVideo = SIZE_MAX - 15;
    Open({.videoSlots = true, .videoPrivateSize = kVideo});
    for (unsigned kind = 0; kind < DStorageCustom; ++kind) {
        // Guards the premise of the test: a share of 15 bytes or less would not wrap.
        ASSERT_GT(kKinds[kind].privateSize, 15u);
        EXPECT_EQ(PrivateSize(GuidOf(kind)), SIZE_MAX) << kind;
    }
    EXPECT_EQ(PrivateSize(GuidOf(Forwarded)), kVideo) << "the video DLL's answer alone";
}

TEST_F(MetaCommandDevice, PrivateSizesWithoutAVideoSlot)
{
    Open();
    // Without a video slot nothing is added, and the forwarded kind, which has no driver share,
    // comes to 0.
    EXPECT_EQ(PrivateSize(GuidOf(3)), 118752u);
    EXPECT_EQ(PrivateSize(GuidOf(Forwarded)), 0u);
}

TEST_F(MetaCommandDevice, ANullParameterPointerIsReportedAndAnswersZero)
{
    Open({.videoSlots = true, .videoPrivateSize = 40});
    EXPECT_EQ(PrivateSize(GuidOf(3), nullptr), 0u);
    EXPECT_EQ(Reported(), std::vector<std::uint32_t>{std::uint32_t(E_INVALIDARG)});
    EXPECT_TRUE(VideoCalls().empty());
    // A null device handle has no one to report to.
    host.coreLayer.ClearCalls();
    // The parameter pointer is valid this time, so the zero comes from the null device handle.
    EXPECT_EQ(reinterpret_cast<ddi::Pfn<sh::CalcPrivateMetaCommandSize>>(table.at(101))({nullptr}, GuidOf(3), 1u,
                                                                                         &paramsWord, 8u),
              0u);
    EXPECT_TRUE(Reported().empty());
}

// The capability query of Type 1068 finds the kinds by their GUIDs.
TEST_F(MetaCommandDevice, TheCapabilityQueryKnowsTheKindsByGuid)
{
    Open();
    // Builds the 32-byte query record: the GUID in bytes 0 to 15, the input pointer at 16 and the
    // output pointer at 24. Four bytes are copied for each pointer, which is a whole pointer in a
    // 32-bit build; the four bytes after each stay zero.
    auto query = [&](const ddi::GUID& guid, const void* input, void* output) {
        std::uint8_t record[32] = {};
        std::memcpy(record, &guid, sizeof guid);
        std::memcpy(record + 16, &input, 4);
        std::memcpy(record + 24, &output, 4);
        return runtime.Caps(1068, nullptr, record, sizeof record);
    };
    std::uint64_t input = 0x100000003ull, output[2] = {};
    EXPECT_EQ(query(GuidOf(DStorageCustom), &input, output), S_OK);
    EXPECT_EQ(output[0], 0xFFFFFFFFull);
    // The product is a 64-bit value, 0x3FFFFFFFC, so the second answer must not be cut to 32 bits.
    EXPECT_EQ(output[1], 4 * 0xFFFFFFFFull);
    // A convolution query takes its own input and answer (an all-zero input is refused: no records).
    VANTO::ConvolutionQueryInput convolution{};
    VANTO::ConvolutionQueryAnswer answer{};
    // A nonzero start shows that the query itself writes the 0.
    answer.RecordCount = 7;
    EXPECT_EQ(query(GuidOf(3), &convolution, &answer), S_OK);
    EXPECT_EQ(answer.RecordCount, 0u);
    EXPECT_EQ(query(GuidOf(0), &input, output), E_INVALIDARG);   // only the current kinds are queried
    EXPECT_EQ(query(kUnknownGuid, &input, output), E_INVALIDARG);
}

TEST_F(MetaCommandDevice, EnumerationsAnswerTheSameOnManyThreads)
{
    Open({.videoSlots = true, .videoPrivateSize = 4});
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // Each thread adds to its own element, so the counters need no lock. They are read after the
    // joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                std::uint32_t count = 0;
                std::vector<ddi::D3D12DDI_META_COMMAND_DESC> descs(9);
                std::vector<ddi::D3D12DDI_META_COMMAND_PARAMETER_DESC> params(252);
                std::uint32_t paramCount = 252;
                failures[t] += Enumerate(&count, nullptr) != S_OK || count != 9;
                // Index 8 is the last of the nine records and must be the kind whose name starts
                // with D.
                failures[t] += Enumerate(&count, descs.data()) != S_OK || descs[8].Name[0] != u'D';
                // The LSTM's own 104736 bytes plus the video DLL's 4.
                failures[t] += PrivateSize(GuidOf(7)) != 104740;
                failures[t] += Parameters(GuidOf(7), 0, &paramCount, params.data()) != S_OK ||
                               std::u16string(params[251].Name) != u"Attributes.BindFlags";
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    // Four calls per round reach the video DLL (two enumerations, one size, one parameter list): 8
    // x 50 x 4 = 1600.
    EXPECT_EQ(VideoCalls().size(), std::size_t(kThreads * 50 * 4));
}

}  // namespace
}  // namespace mctest
