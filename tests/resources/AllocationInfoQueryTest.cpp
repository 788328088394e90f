// The allocation-info query through the device-core table of each interface version, on an adapter
// opened with the layout-library stand-in.
#include "ResourceDescriptions.h"
#include "device/DeviceFixture.h"

#include "entry/ddi/InterfaceLayout.h"
#include "entry/ddi/TableCatalogue.h"
#include "entry/device/ThreadRequests.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/ResourceArgs.h"
#include "resources/AllocationInfoQuery.h"
#include "resources/SurfaceRequests.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace VANTO;
using test::AllZero;
namespace sh = platform::ddi::shape;
namespace Core = platform::ddi::CoreLayerCallback;
namespace rt = platform::runtime;

// Packs both numbers into one 64-bit value that also serves as the key of the device cache;
// InterfaceOf and BuildOf take it apart again.
constexpr std::uint64_t Version(std::uint32_t interface, std::uint32_t build)
{
    return platform::ddi::MakeInterfaceVersion(interface, build);
}

constexpr DxgiFormat kBgra = 87;
// Build 8 is the lowest build of interface 0xC0050 for which DescriptionBytes answers 88, so the
// default query passes the longest description.
constexpr std::uint64_t kNewest = Version(0xC0050, 8);

// Devices created through the runtime stand-in, one per negotiated version, on an adapter with the
// layout-library stand-in.
class AllocationInfoQuery : public test::DeviceFixture {
protected:
    // The slot can still hold the address of a local record from a test body that has returned, so
    // it is cleared before another test queries.
    void TearDown() override { ThreadRequestSlot() = nullptr; }

    // The slot's entry function for a negotiated version; device becomes a device of that version.
    platform::ddi::DdiFunction Entry(std::uint64_t version)
    {
        // operator[] inserts an empty pointer for a new version, and the reference lets the code
        // below fill that same entry. Later calls for the version reuse the device instead of
        // creating a second one.
        std::unique_ptr<rt::RuntimeDevice>& made = devices_[version];
        if (made == nullptr) {
            if (!runtime.IsOpen()) {
                OpenAdapter();
            }
            // The build travels in the upper half of the word: build 8 is passed as 0x80000.
            made = std::make_unique<rt::RuntimeDevice>(host, ddi::InterfaceOf(version), ddi::BuildOf(version) << 16);
            EXPECT_EQ(made->Create(), S_OK) << std::hex << version;
        }
        // Device() returns whichever device was chosen last. In the calls below C++17 evaluates
        // the function expression before the arguments, so Entry(version) has set this by the time
        // Device() is read.
        device_ = made->Handle();
        const ddi::Layout layout = *ddi::LayoutOf(version);
        // The query sits at index 79 in layout I0002 and at 75 in the other layouts used here. The
        // version must have a layout, because the result of LayoutOf is dereferenced unchecked.
        return ddi::TableEntries(ddi::DeviceCoreCatalogue(), layout).at(layout == ddi::Layout::I0002 ? 79 : 75);
    }
    platform::ddi::D3D12DDI_HDEVICE Device() const { return device_; }

    // The 48-byte answer of a newer body, the description in memory of exactly the body's size.
    AllocationInfoRecord Query(const ResourceArgs& d, std::uint32_t restriction = 0, std::uint64_t version = kNewest,
                               std::uint32_t flags = 0)
    {
        // Just the leading 72, 80 or 88 bytes of d are handed over, so a body that reads past its
        // own version's description leaves this heap block.
        std::vector<std::uint8_t> description(DescriptionBytes(version));
        std::memcpy(description.data(), &d, description.size());
        auto answer = std::make_unique<AllocationInfoRecord>();
        // A byte the body fails to write keeps 0xCD and makes the later AllZero or Same check
        // fail.
        std::memset(answer.get(), 0xCD, sizeof *answer);
        reinterpret_cast<platform::ddi::Pfn<sh::CheckResourceAllocationInfo>>(Entry(version))(
            Device(), description.data(), flags, restriction, 1, answer.get());
        return *answer;
    }

    // The older entry point takes a 64-bit restriction and writes the legacy record, so it needs
    // its own function type. Pass a version that has this body, such as 0xC000A or 0xC0002; the
    // cast cannot check it.
    LegacyAllocationInfoRecord QueryLegacy(const ResourceArgs& d, std::uint64_t restriction = 0,
                                           std::uint64_t version = Version(0xC000A, 0))
    {
        std::vector<std::uint8_t> description(platform::ddi::kResourceArgsSize72);
        std::memcpy(description.data(), &d, description.size());
        auto answer = std::make_unique<LegacyAllocationInfoRecord>();
        std::memset(answer.get(), 0xCD, sizeof *answer);
        reinterpret_cast<platform::ddi::Pfn<sh::CheckResourceAllocationInfoLegacy>>(Entry(version))(
            Device(), description.data(), 0, restriction, 1, answer.get());
        return *answer;
    }

    // Has to follow the sizes the bodies read. For example, 0xC003C gives 72, 0xC0046 gives 80,
    // 0xC0050 gives 80 at build 0 and 88 at build 0x5C.
    static std::size_t DescriptionBytes(std::uint64_t version)
    {
        const std::uint32_t interface = ddi::InterfaceOf(version);
        if (interface >= 0xC0050) {
            return ddi::BuildOf(version) >= 8 ? 88 : 80;
        }
        return interface >= 0xC0046 ? 80 : 72;
    }

    // Collects the second argument of the recorded error callbacks in call order. The devices
    // share one host, so reports from several versions end up in the same list.
    std::vector<std::uint32_t> ErrorsReported()
    {
        std::vector<std::uint32_t> out;
        for (const auto& call : host.coreLayer.Calls(Core::pfnSetErrorCb)) {
            out.push_back(call.args.at(1));
        }
        return out;
    }

private:
    // Keyed by the full version, so two builds of one interface get separate devices. As a member
    // of the derived class it is destroyed before the base fixture's members.
    std::map<std::uint64_t, std::unique_ptr<rt::RuntimeDevice>> devices_;
    platform::ddi::D3D12DDI_HDEVICE device_{};
};

// Compares raw bytes, so reserved fields and padding count as well as the named members.
template <typename Record>
bool Same(const Record& a, const Record& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(AllocationInfoQuery, AnAlignmentRestrictionReplacesOnlyLargerAlignments)
{
    // 64 KB tiles for the surface, 4 KB for its multisample control.
    ResourceArgs d = test::Texture(kBgra, ResourceFlag::RenderTarget, 256, 256, 4);
    d.layout = 2;
    const AllocationInfoRecord planned = Query(d);
    ASSERT_EQ(planned.resourceDataAlignment, 0x10000u);
    ASSERT_EQ(planned.additionalDataAlignment, 0x1000u);
    // Without additional data the second alignment would describe nothing, and the cases below
    // would prove little about it.
    ASSERT_NE(planned.additionalDataSize, 0u);
    struct Case {
        std::uint32_t restriction;
        std::uint32_t resourceAlignment;
        std::uint32_t additionalAlignment;
    };
    // A restriction of 0 means none. 0x2000 lowers 0x10000 but leaves 0x1000, which is already
    // smaller; 0x400 is below both and replaces both. 0x20000 exceeds both and changes nothing.
    for (const Case c : {Case{0, 0x10000, 0x1000}, Case{0x20000, 0x10000, 0x1000}, Case{0x10000, 0x10000, 0x1000},
                         Case{0x2000, 0x2000, 0x1000}, Case{0x400, 0x400, 0x400}}) {
        // Starting from the unrestricted answer means that sizes and swizzle bytes must come back
        // unchanged too.
        AllocationInfoRecord expected = planned;
        expected.resourceDataAlignment = c.resourceAlignment;
        expected.additionalDataAlignment = c.additionalAlignment;
        EXPECT_TRUE(Same(Query(d, c.restriction), expected)) << c.restriction;
    }
    // The oldest body compares 64-bit restrictions.
    EXPECT_EQ(QueryLegacy(d, 0x100000000ull).resourceDataAlignment, 0x10000u);
    EXPECT_EQ(QueryLegacy(d, 0x2000).resourceDataAlignment, 0x2000u);
    EXPECT_TRUE(ErrorsReported().empty());
}

TEST_F(AllocationInfoQuery, EveryBodyAnswersThePlannedRecord)
{
    const ResourceArgs d = test::Texture(kBgra, ResourceFlag::RenderTarget);
    const AllocationInfoRecord newest = Query(d);
    // 256 x 256 texels of 4 bytes are 262144 bytes; the further 8192 bring the total to 270336.
    EXPECT_EQ(newest.resourceDataSize, 256u * 1024 + 8192);   // with compression and clear colour inside
    EXPECT_EQ(newest.additionalDataSize, 0u);
    EXPECT_EQ(newest.additionalHeaderAlignment, 1u);
    EXPECT_EQ(newest.reserved47, 0u);
    // These versions read 80, 80, 72, 72 and 88 bytes of the same description, yet the answers
    // must match the newest one byte for byte.
    for (const std::uint64_t version : {Version(0xC0050, 0), Version(0xC0046, 0), Version(0xC003C, 0),
                                        Version(0xC0014, 0), Version(0xC0050, 0x5C)}) {
        EXPECT_TRUE(Same(Query(d, 0, version), newest)) << std::hex << version;
    }
    for (const std::uint64_t version : {Version(0xC000A, 0), Version(0xC0002, 0)}) {
        EXPECT_TRUE(Same(QueryLegacy(d, 0, version), ToLegacyRecord(newest))) << std::hex << version;
    }
}

// Fields are read back by byte offset, which pins the record's memory layout and not merely its
// member names.
TEST_F(AllocationInfoQuery, TheOldestBodyWritesThe56ByteRecord)
{
    ResourceArgs d = test::Texture(kBgra, 0);
    d.layout = 2;   // a driver layout: every swizzle byte 0xFF
    const LegacyAllocationInfoRecord r = QueryLegacy(d);
    unsigned char bytes[56];
    std::memcpy(bytes, &r, sizeof bytes);
    std::uint64_t u64;
    std::uint32_t u32;
    std::memcpy(&u64, bytes + 0, 8);
    EXPECT_EQ(u64, 256u * 1024);
    std::memcpy(&u64, bytes + 24, 8);
    EXPECT_EQ(u64, 0x10000u);
    std::memcpy(&u32, bytes + 32, 4);
    EXPECT_EQ(u32, 1u);
    // The five swizzle bytes are split: four lie here at offset 36 and one at offset 52. Three
    // zero bytes then fill the record up to 56.
    EXPECT_EQ(std::memcmp(bytes + 36, "\xFF\xFF\xFF\xFF", 4), 0);
    std::memcpy(&u64, bytes + 40, 8);
    EXPECT_EQ(u64, 1u);
    std::memcpy(&u32, bytes + 48, 4);
    EXPECT_EQ(u32, 0x104u);
    EXPECT_EQ(bytes[52], 0xFFu);
    EXPECT_EQ(std::memcmp(bytes + 53, "\0\0\0", 3), 0);

    // Which byte of the newer record goes where.
    AllocationInfoRecord newer{};
    // Distinct values 1 to 7 make a misplaced byte visible: the head must receive 1 and the tail 2
    // to 5.
    for (std::uint8_t i = 0; i < 7; ++i) {
        newer.swizzleTransition[i] = std::uint8_t(i + 1);
    }
    // The top bit must survive. Passing through a signed 32-bit type into a wider field would turn
    // this into 0xFFFFFFFF80000000.
    newer.additionalDataAlignment = 0x80000000u;
    const LegacyAllocationInfoRecord legacy = ToLegacyRecord(newer);
    EXPECT_EQ(legacy.swizzleTransitionHead, 1u);
    EXPECT_EQ(std::memcmp(legacy.swizzleTransitionTail, "\x02\x03\x04\x05", 4), 0);
    EXPECT_EQ(legacy.additionalDataAlignment, 0x80000000u);
}

TEST_F(AllocationInfoQuery, AFailedMainLayoutAnswersZeros)
{
    ResourceArgs d = test::Texture(kBgra, ResourceFlag::RenderTarget);
    // A zero width makes the layout fail. The zeros then have to be written by the body, since
    // Query fills the answer with 0xCD beforehand.
    d.width = 0;
    EXPECT_TRUE(AllZero(Query(d)));
    // The restriction must not leak into a failed answer: a zero alignment is not larger than
    // 0x1000 and stays zero.
    EXPECT_TRUE(AllZero(Query(d, 0x1000)));
    EXPECT_TRUE(AllZero(QueryLegacy(d)));
    EXPECT_TRUE(ErrorsReported().empty());   // not a failure: the runtime reads the zeros
}

TEST_F(AllocationInfoQuery, TheExtensionHeapMarkerIsClearedInTheCallersDescription)
{
    ResourceArgs d = test::Texture(kBgra, ResourceFlag::RenderTarget);
    const AllocationInfoRecord plain = Query(d);
    d.width |= platform::ddi::kExtensionHeapMarker;
    // Query works on a private copy that is gone when it returns, so this test makes the call
    // itself and keeps the description for inspection.
    std::vector<std::uint8_t> description(88);
    std::memcpy(description.data(), &d, 88);
    AllocationInfoRecord answer{};
    reinterpret_cast<platform::ddi::Pfn<sh::CheckResourceAllocationInfo>>(Entry(kNewest))(
        Device(), description.data(), 0, 0, 1, &answer);
    EXPECT_TRUE(Same(answer, plain));
    std::uint64_t width;
    // The width is the 64-bit field at byte 24 of the description; the marker was a bit inside it.
    std::memcpy(&width, description.data() + 24, 8);
    EXPECT_EQ(width, 256u);
}

TEST_F(AllocationInfoQuery, APendingResourceRequestChangesTheMipCountAndStaysPending)
{
    const ResourceArgs one = test::Texture(kBgra, 0);
    ResourceArgs nine = one;
    nine.mipLevels = 9;
    const AllocationInfoRecord oneMip = Query(one);
    const AllocationInfoRecord nineMips = Query(nine);
    // The two answers must differ, or the comparisons below could not tell which mip count was
    // used.
    ASSERT_GT(nineMips.resourceDataSize, oneMip.resourceDataSize);

    // Stands for a request record with the kind at byte 0, the override switch at 36 and a 16-bit
    // mip count at 48. The alignment suits its 32-bit fields.
    alignas(4) std::uint8_t record[64] = {};
    const auto set = [&](std::uint32_t kind, std::uint32_t override, std::uint16_t mips) {
        std::memcpy(record + 0, &kind, 4);
        std::memcpy(record + 36, &override, 4);
        std::memcpy(record + 48, &mips, 2);
    };
    // The slot holds a plain pointer, so each later call of set changes what the next query sees
    // without storing the slot again.
    ThreadRequestSlot() = record;
    set(ThreadRequestKind::Resource, 1, 9);
    EXPECT_TRUE(Same(Query(one), nineMips));
    EXPECT_TRUE(Same(ToLegacyRecord(nineMips), QueryLegacy(one)));
    // Both queries read the request without consuming it, so the slot still points at the record.
    EXPECT_EQ(ThreadRequestSlot(), record);
    set(ThreadRequestKind::Resource, 1, 200);   // more levels than 256 texels have
    // A width of 256 halves down to 1 in nine levels, so 200 makes the layout fail and the answer
    // is all zeros.
    EXPECT_TRUE(AllZero(Query(one)));
    set(ThreadRequestKind::Resource, 0, 9);     // no override
    EXPECT_TRUE(Same(Query(one), oneMip));
    set(ThreadRequestKind::CommandQueueAlt, 1, 9);
    // The override is set here, but the record is of another kind, so its mip count is ignored.
    EXPECT_TRUE(Same(Query(one), oneMip));
    EXPECT_EQ(ThreadRequestSlot(), record);
}

TEST_F(AllocationInfoQuery, MissingRecordsAreReportedAsInvalidArguments)
{
    auto newest = reinterpret_cast<platform::ddi::Pfn<sh::CheckResourceAllocationInfo>>(Entry(kNewest));
    AllocationInfoRecord answer;
    std::memset(&answer, 0xCD, sizeof answer);
    // With no description there is still an answer record to fill, so it is zeroed as well as the
    // error being reported.
    newest(Device(), nullptr, 0, 0, 1, &answer);
    EXPECT_TRUE(AllZero(answer));
    const ResourceArgs d = test::Texture(kBgra, 0);
    newest(Device(), &d, 0, 0, 1, nullptr);
    // This Entry call also switches Device() to the older version's device, so it has to come
    // after the last call through newest.
    auto legacy = reinterpret_cast<platform::ddi::Pfn<sh::CheckResourceAllocationInfoLegacy>>(
        Entry(Version(0xC0002, 0)));
    legacy(Device(), &d, 0, 0, 1, nullptr);
    const std::uint32_t invalid = static_cast<std::uint32_t>(E_INVALIDARG);
    // One report for each of the three calls. HRESULT is signed, hence the cast to the unsigned
    // form in which the callback arguments are collected.
    EXPECT_EQ(ErrorsReported(), (std::vector<std::uint32_t>{invalid, invalid, invalid}));
}

}  // namespace
