// The small tables (DXGI functions, extended features, type 9) and the video part's protected-content
// answers, called through the tables the runtime gets from FillDdiTable.
#include "DeviceFixture.h"

#include "entry/VideoDevicePart.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/DxgiArgs.h"

#include <cstring>

namespace test {
namespace {

namespace sh = ddi::shape;
namespace F = ddi::AdapterRecordField;
using ddi::Pfn;

// The fixture holds no state of its own: each test asks for a table, picks one slot and calls it
// as the runtime would. Entry serves the function tables, and Caps serves the adapter's query
// function, which also carries the video part's protected-content answers.
class SmallTablesTest : public DeviceFixture {
protected:
    // Fills a fresh table of count entries and returns the one at slot. The byte size passed
    // follows from count, and slot must be below count because operator[] checks nothing. The cast
    // is unchecked too, so Shape has to be the real signature of that slot. EXPECT is used since
    // ASSERT cannot stand in a function that returns a value. The returned pointer is a copy and
    // stays usable after the local table is gone.
    template <typename Shape>
    Pfn<Shape> Entry(std::uint32_t type, unsigned count, unsigned slot)
    {
        std::vector<ddi::DdiFunction> table(count);
        EXPECT_EQ(runtime.FillTable(type, table, count * sizeof(ddi::DdiFunction)), VANTO::S_OK);
        return reinterpret_cast<Pfn<Shape>>(table[slot]);
    }

    // The size is passed on as given and never compared with data here, so a test can announce 12
    // bytes with a null pointer, or 4 bytes of a 12-byte array.
    VANTO::HRESULT Caps(std::uint32_t type, void* data, std::uint32_t size)
    {
        const ddi::D3D12DDIARG_GETCAPS args{type, nullptr, data, size};
        return runtime.Functions().pfnGetCaps(runtime.Handle(), &args);
    }
};

// Held in memory order, since the test compares it byte by byte with what query 1073 writes.
constexpr std::uint8_t kProtectedContentGuid[16] = {0x4E, 0x08, 0xB0, 0x62, 0x0E, 0xC7, 0xAA, 0x4D,
                                                    0xA1, 0x09, 0x30, 0xFF, 0x8D, 0x5A, 0x04, 0x82};

TEST_F(SmallTablesTest, ProtectedContentCapabilities)
{
    OpenAdapter();
    std::uint8_t guid[16] = {};
    // The third word carries the address of guid as 32 bits, so the test needs a process whose
    // stack addresses fit in them. The second word starts at 7 so that an answer of 0 can be told
    // from no answer.
    std::uint32_t data[3] = {0, 7, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(guid))};
    // Without protection the query succeeds and writes nothing.
    EXPECT_EQ(Caps(1073, data, sizeof data), VANTO::S_OK);
    EXPECT_EQ(std::count(guid, guid + 16, 0), 16);
    // Unlike 1073, this query does write without protection: the 7 in data[1] becomes 0.
    EXPECT_EQ(Caps(1072, data, sizeof data), VANTO::S_OK);
    EXPECT_EQ(data[1], 0u);

    // Bit 14 of this word turns protection on. The same 1073 query that left guid alone now fills
    // all 16 bytes through the address in data[2].
    GetAdapter().Record().SetU32(F::ProtectionWord, 1u << 14);
    EXPECT_EQ(Caps(1073, data, sizeof data), VANTO::S_OK);
    EXPECT_EQ(std::memcmp(guid, kProtectedContentGuid, 16), 0);
    EXPECT_EQ(Caps(1057, data, sizeof data), VANTO::S_OK);
    EXPECT_EQ(data[1], 1u);
    // The whole word is replaced, so bit 0x400 is clear while the protection bit stays set.
    // data[1] still holds the 1 from query 1057, which shows that the 0 is really written.
    GetAdapter().Record().SetU32(F::InterfaceBits, 0x100);
    EXPECT_EQ(Caps(1072, data, sizeof data), VANTO::S_OK);
    EXPECT_EQ(data[1], 0u) << "1072 asks for bit 0x400";
    // A null answer, or one too short for the words written, goes on to the adapter's own table, which
    // knows no such Type.
    EXPECT_EQ(Caps(1073, nullptr, 12), VANTO::E_INVALIDARG);
    // Four bytes cover data[0] only; data[1] lies at bytes 4 to 7, so the 7 has to survive the
    // refused query.
    data[1] = 7;
    EXPECT_EQ(Caps(1057, data, 4), VANTO::E_INVALIDARG);
    EXPECT_EQ(data[1], 7u);
}

TEST_F(SmallTablesTest, GammaCapsEndExactlyAtOne)
{
    OpenAdapter();
    auto gamma = Entry<sh::DxgiFunction>(ddi::TableType::Dxgi, 21, 1);
    ASSERT_NE(gamma, nullptr);
    auto caps = std::make_unique<ddi::DXGI_GAMMA_CONTROL_CAPABILITIES>();
    // Filling with 0xFF makes a field the function skips stand out: an integer reads 0xFFFFFFFF,
    // and a float reads NaN, which equals nothing.
    std::memset(caps.get(), 0xFF, sizeof *caps);
    ddi::DXGI_DDI_ARG_GET_GAMMA_CONTROL_CAPS args{{nullptr}, caps.get()};
    ASSERT_EQ(gamma(&args), VANTO::S_OK);
    EXPECT_EQ(caps->ScaleAndOffsetSupported, 0u);
    EXPECT_EQ(caps->MaxConvertedValue, 1.0f);
    EXPECT_EQ(caps->MinConvertedValue, 0.0f);
    EXPECT_EQ(caps->NumGammaControlPoints, 256u);
    EXPECT_EQ(caps->ControlPointPositions[0], 0.0f);
    EXPECT_EQ(caps->ControlPointPositions[255], 1.0f);
    // The three points checked fit i / 255: 0 gives 0, 51 gives 0.2 and 255 gives exactly 1. With
    // i / 256 the last point would stop at about 0.996. The comparisons are exact, so a table
    // built by adding up a rounded step could fail here.
    EXPECT_EQ(caps->ControlPointPositions[51], 0.2f);
    // A null argument counts as success for this entry, unlike the null device handle that the
    // duration entry refuses.
    EXPECT_EQ(gamma(nullptr), VANTO::S_OK);
}

TEST_F(SmallTablesTest, PresentDurationGoesToTheKernelAsEscape102)
{
    auto device = CreateDevice();
    auto check = Entry<sh::DxgiFunction>(ddi::TableType::Dxgi, 21, 17);
    // Both result fields start at 9, so the values checked below must have been written by the
    // call.
    ddi::DXGI_DDI_ARG_CHECKPRESENTDURATIONSUPPORT args{device->Handle(), 3, 400000, 9, 9};
    ASSERT_EQ(check(&args), VANTO::S_OK);
    // The two answers are neighbouring multiples of 166667 on either side of the 400000 asked for:
    // 2 x 166667 = 333334 and 3 x 166667 = 500001.
    EXPECT_EQ(args.ClosestSmallerDuration, 333334u);
    EXPECT_EQ(args.ClosestLargerDuration, 500001u);
    const auto escapes = host.kmd.Escapes();
    ASSERT_EQ(escapes.size(), 1u);
    // The escape has to name the adapter by the runtime's handle, which the adapter record keeps
    // as a 32-bit word.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(escapes[0].handle), GetAdapter().Record().U32(F::RuntimeAdapterHandle));
    ddi::PresentDurationEscape sent;
    // Has to stop the test on a mismatch, because the memcpy below reads exactly this many bytes.
    ASSERT_EQ(escapes[0].privateData.size(), sizeof sent);
    std::memcpy(&sent, escapes[0].privateData.data(), sizeof sent);
    EXPECT_EQ(sent.size, 16u);
    EXPECT_EQ(sent.code, 102u);
    EXPECT_EQ(sent.vidPnTargetId, 3u);

    // A refused escape answers S_OK with both durations 0.
    host.kmd.SetPresentDurationStep(0);
    // The same args go in again, still holding 333334 and 500001, so the zeros show that a refusal
    // overwrites old results.
    ASSERT_EQ(check(&args), VANTO::S_OK);
    EXPECT_EQ(args.ClosestSmallerDuration, 0u);
    EXPECT_EQ(args.ClosestLargerDuration, 0u);
    ddi::DXGI_DDI_ARG_CHECKPRESENTDURATIONSUPPORT noDevice{{nullptr}, 0, 0, 0, 0};
    EXPECT_EQ(check(&noDevice), VANTO::E_INVALIDARG);
}

TEST_F(SmallTablesTest, SetDisplayModeCallsTheRuntime)
{
    auto device = CreateDevice();
    auto set = Entry<sh::DxgiFunction>(ddi::TableType::Dxgi, 21, 2);
    ddi::DXGI_DDI_ARG_SETDISPLAYMODE args{device->Handle(), {nullptr}, 0};
    ASSERT_EQ(set(&args), VANTO::S_OK);
    EXPECT_EQ(host.kmd.DisplayModes().size(), 1u);
}

TEST_F(SmallTablesTest, TypeNineEntries)
{
    auto device = CreateDevice();
    auto size = Entry<sh::Type9CalcPrivateSize>(ddi::TableType::Type9, 7, 0);
    auto create = Entry<sh::Type9Create>(ddi::TableType::Type9, 7, 1);
    auto destroy = Entry<sh::Type9Destroy>(ddi::TableType::Type9, 7, 2);
    auto query = Entry<sh::Type9Query>(ddi::TableType::Type9, 7, 3);
    auto value = Entry<sh::Type9DeviceValue>(ddi::TableType::Type9, 7, 6);

    // The 12 bytes answered here are the size of the handle memory given to create further down.
    EXPECT_EQ(size(device->Handle(), nullptr), 12u);
    std::uint32_t count = 0;
    ASSERT_EQ(query(device->Handle(), 99, &count, nullptr), VANTO::S_OK);
    EXPECT_EQ(count, 3u);
    // An entry takes two words, so the array has room for three. With count 2 only the first four
    // words are written, as 3, 0, 3, 0, and the last pair keeps its 9s. A short count therefore
    // cuts the list off and is no error.
    std::uint32_t entries[6] = {9, 9, 9, 9, 9, 9};
    count = 2;
    ASSERT_EQ(query(device->Handle(), 0, &count, entries), VANTO::S_OK);
    EXPECT_EQ(std::vector<std::uint32_t>(entries, entries + 6), (std::vector<std::uint32_t>{3, 0, 3, 0, 9, 9}));
    EXPECT_EQ(query(device->Handle(), 0, nullptr, entries), VANTO::E_INVALIDARG);
    EXPECT_EQ(value(device->Handle()), 2u);

    std::uint8_t memory[12];
    // The 0xCD pattern shows which bytes create sets, such as the 0 expected in memory[4], the
    // first byte behind a 4-byte pointer.
    std::memset(memory, 0xCD, sizeof memory);
    ASSERT_EQ(create(device->Handle(), nullptr, ddi::D3D12DDI_HTYPE9OBJECT{memory}), VANTO::S_OK);
    void* object = *reinterpret_cast<void**>(memory);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(object) % 16, 0u);
    // The handle memory and the object point at each other: the first word of memory holds the
    // object, and the object's second pointer leads back to memory.
    EXPECT_EQ(static_cast<void**>(object)[1], memory);
    EXPECT_EQ(memory[4], 0u);
    destroy(device->Handle(), ddi::D3D12DDI_HTYPE9OBJECT{memory});
    // Destroy clears the pointer in the handle memory, so no stale object address stays behind in
    // memory the caller owns.
    EXPECT_EQ(*reinterpret_cast<void**>(memory), nullptr);
    EXPECT_EQ(create(device->Handle(), nullptr, ddi::D3D12DDI_HTYPE9OBJECT{nullptr}), VANTO::E_INVALIDARG);
}

TEST_F(SmallTablesTest, ExtendedFeaturesThenTheVideoSide)
{
    auto device = CreateDevice();
    auto ids = Entry<sh::ExtendedFeatureIds>(ddi::TableType::ExtendedFeatures, 4, 0);
    auto support = Entry<sh::ExtendedFeatureSupport>(ddi::TableType::ExtendedFeatures, 4, 1);
    auto data = Entry<sh::ExtendedFeatureData>(ddi::TableType::ExtendedFeatures, 4, 3);
    VANTO::Device& d = DeviceOf(*device);

    // All interface bits: the video side adds features 2 and 5 behind 3 and 4.
    std::uint32_t count = 0;
    ASSERT_EQ(ids(device->Handle(), &count, nullptr), VANTO::S_OK);
    EXPECT_EQ(count, 4u);
    std::uint32_t list[4] = {};
    // The count of 4 from the first call goes back in as the capacity of the list.
    ASSERT_EQ(ids(device->Handle(), &count, list), VANTO::S_OK);
    EXPECT_EQ(std::vector<std::uint32_t>(list, list + 4), (std::vector<std::uint32_t>{3, 4, 2, 5}));
    // Room for 1 of 4 ids is refused as a whole, where the type 9 query would fill what fits.
    std::uint32_t shortCount = 1;
    EXPECT_EQ(ids(device->Handle(), &shortCount, list), VANTO::E_INVALIDARG);
    EXPECT_EQ(ids(device->Handle(), nullptr, list), VANTO::E_INVALIDARG);

    std::uint32_t a = 9;
    // Feature 4 is answered by the driver with one version, feature 2 by the video side with
    // three, both through the same entry.
    ASSERT_EQ(support(device->Handle(), 4, &a, nullptr), VANTO::S_OK);
    EXPECT_EQ(a, 1u);
    ASSERT_EQ(support(device->Handle(), 2, &a, nullptr), VANTO::S_OK);
    EXPECT_EQ(a, 3u) << "the video side's version count with bit 0x4000";
    std::uint32_t versions[3] = {};
    a = 3;
    ASSERT_EQ(support(device->Handle(), 2, &a, versions), VANTO::S_OK);
    EXPECT_EQ(std::vector<std::uint32_t>(versions, versions + 3), (std::vector<std::uint32_t>{17, 22, 24}));
    EXPECT_EQ(support(device->Handle(), 3, nullptr, versions), VANTO::E_INVALIDARG);

    const std::uint64_t value = 0x1122334455667788;
    // Kind 10 stores a 64-bit value, so 4 bytes are refused. A null pointer with size 8 is
    // accepted and sets the value back to 0.
    EXPECT_EQ(data(device->Handle(), 10, &value, 4), VANTO::E_INVALIDARG);
    ASSERT_EQ(data(device->Handle(), 10, &value, 8), VANTO::S_OK);
    EXPECT_EQ(d.ExtendedFeatureValue(), value);
    ASSERT_EQ(data(device->Handle(), 10, nullptr, 8), VANTO::S_OK);
    EXPECT_EQ(d.ExtendedFeatureValue(), 0u);
    // Kind 16 is the video side's setting; other kinds only pass by.
    const std::uint32_t setting = 0xABCD;
    ASSERT_EQ(data(device->Handle(), 16, &setting, 4), VANTO::S_OK);
    // The device's handle memory starts with its record, and the record leads to the video part.
    // This shows that the setting arrived there and not only that the call succeeded.
    auto* part = reinterpret_cast<VANTO::DeviceHandleRecord*>(device->Memory().data())->videoPart;
    EXPECT_EQ(static_cast<VANTO::VideoDevicePart*>(part)->Setting(), 0xABCDu);
    // Neither the unknown kind nor the odd size of 3 is an error at the driver's entry.
    EXPECT_EQ(data(device->Handle(), 11, &value, 3), VANTO::S_OK);

    // The video side's own answers.
    auto videoData = reinterpret_cast<ddi::Pfn<sh::ExtendedFeatureData>>(
        GetAdapter().DdiTables().secondaryExtendedFeatures[3]);
    // Called directly, the video side is stricter than the driver's entry: kind 16 with 8 bytes is
    // refused, and a kind it does not know gets E_NOTIMPL.
    EXPECT_EQ(videoData(device->Handle(), 16, &value, 8), VANTO::E_INVALIDARG);
    EXPECT_EQ(videoData(device->Handle(), 15, &setting, 4), VANTO::E_NOTIMPL);
    EXPECT_EQ(videoData(ddi::D3D12DDI_HDEVICE{nullptr}, 16, &setting, 4), VANTO::E_INVALIDARG);
}

TEST_F(SmallTablesTest, WithoutAVideoPartOnlyTheDriversFeatures)
{
    // A device created with this value has no video part, so the count falls from the 4 of the
    // test above to 2.
    auto device = CreateDevice(0xC001D);
    auto ids = Entry<sh::ExtendedFeatureIds>(ddi::TableType::ExtendedFeatures, 4, 0);
    std::uint32_t count = 0;
    ASSERT_EQ(ids(device->Handle(), &count, nullptr), VANTO::S_OK);
    EXPECT_EQ(count, 2u);
}

}  // namespace
}  // namespace test
