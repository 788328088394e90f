#include "device/DeviceFixture.h"

#include "core/Exception.h"

#include "entry/VendorExtension.h"
#include "entry/device/Device.h"
#include "entry/device/ThreadRequests.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test {
namespace {

using VANTO::E_INVALIDARG;
using VANTO::E_OUTOFMEMORY;
using VANTO::HRESULT;
using VANTO::S_OK;
namespace R = ddi::AdapterRecordField;

constexpr HRESULT kUntouched = HRESULT(0x5A5A5A5A);

// An extension heap's memory holding one record.
struct Record {
    explicit Record(std::uint32_t kind, std::string_view magic, std::uint32_t size, std::size_t heapBytes = 4096)
        : bytes(heapBytes, 0xCD)
    {
        Set32(0, kind);
        std::memcpy(&bytes[4], magic.data(), 20);
        Set32(24, size);
        Set32(28, std::uint32_t(kUntouched));
    }
    void Set32(std::uint32_t offset, std::uint32_t v) { std::memcpy(&bytes[offset], &v, 4); }
    std::uint32_t Get32(std::uint32_t offset) const
    {
        std::uint32_t v;
        std::memcpy(&v, &bytes[offset], 4);
        return v;
    }
    HRESULT Result() const { return HRESULT(Get32(28)); }
    bool Parked() const { return VANTO::PendingThreadRequest().record == bytes.data(); }
    std::vector<std::uint8_t> bytes;
};

constexpr std::string_view kCaps1 = "DX12ORVXCAPSEXTNFUNC";
constexpr std::string_view kCaps2 = "DX12ORVXCAPSEXTNFU02";
constexpr std::string_view kResc1 = "DX12ORVXRESCEXTNFUNC";
constexpr std::string_view kResc2 = "DX12ORVXRESCEXTNFU02";

class VendorExtension : public DeviceFixture {
protected:
    void SetUp() override
    {
        auto record = runtime.Record();
        for (std::uint32_t i = 0; i < 4; ++i) {
            record.Set32(R::ExtensionWords + 4 * i, 0x1124 + 4 * i);
        }
        record.Set32(R::UnitCount, 0x1140);
        record.Set32(R::ProductFamily, family);
        runtimeDevice = CreateDevice();
        device = &DeviceOf(*runtimeDevice);
    }
    void TearDown() override { VANTO::ClearThreadRequest(); }

    // The HRESULT the dispatch raised, S_OK when it raised none.
    HRESULT Dispatch(Record& record, bool withDevice = true)
    {
        try {
            VANTO::DispatchExtensionRequest(withDevice ? device : nullptr, record.bytes.data(), record.bytes.size());
            return S_OK;
        } catch (const VANTO::Exception& e) {
            return e.Result();
        }
    }

    std::uint32_t family = 1270;
    std::unique_ptr<platform::runtime::RuntimeDevice> runtimeDevice;
    VANTO::Device* device = nullptr;
};

TEST_F(VendorExtension, FirstCapsReplyNeeds108Bytes)
{
    Record small(0, kCaps1, 107);
    EXPECT_EQ(Dispatch(small), E_INVALIDARG);
    EXPECT_EQ(small.Result(), kUntouched);
    EXPECT_EQ(device->VendorExtension().answered, 0);

    Record caps(0, kCaps1, 108);
    caps.Set32(32, 0xAB);
    EXPECT_EQ(Dispatch(caps), S_OK);
    EXPECT_EQ(caps.Result(), S_OK);
    const std::uint32_t expected[] = {0x01000002, VANTO::kDriverBuildNumber, 0x1128, 0x1124, 1270, 0x1140, 0x112C,
                                      0x1130};
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(caps.Get32(36 + 4 * i), expected[i]) << "offset " << 36 + 4 * i;
    }
    EXPECT_EQ(caps.Get32(68), 0xCDCDCDCDu) << "bytes 68 on stay untouched";
    EXPECT_EQ(device->VendorExtension().word0, 0xABu);
    EXPECT_EQ(device->VendorExtension().answered, 1);
}

class VendorExtensionFamily1210 : public VendorExtension {
protected:
    VendorExtensionFamily1210() { family = 1210; }
};

TEST_F(VendorExtension, SecondCapsReplyLayout)
{
    Record small(0, kCaps2, 255);
    EXPECT_EQ(Dispatch(small), E_INVALIDARG);
    EXPECT_EQ(small.Result(), kUntouched);

    Record caps(0, kCaps2, 256);
    caps.Set32(32, 0x11);
    caps.Set32(36, 0x22);
    caps.Set32(40, 0x33);
    EXPECT_EQ(Dispatch(caps), S_OK);
    EXPECT_EQ(caps.Result(), S_OK);
    EXPECT_EQ(caps.Get32(44), 1u);
    EXPECT_EQ(caps.Get32(48), 4u);
    EXPECT_EQ(caps.Get32(52), 0u);
    EXPECT_EQ(caps.Get32(56), 0xCDCDCDCDu);
    EXPECT_EQ(caps.Get32(68), VANTO::kDriverBuildNumber);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&caps.bytes[72])), VANTO::kDriverVersionString);
    EXPECT_EQ(caps.bytes[86], 0xCD);
    const std::uint32_t words[] = {0x1128, 0x1124, 1270, 0x1140, 0x112C, 0x1130};
    for (std::uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(caps.Get32(104 + 4 * i), words[i]);
    }
    EXPECT_EQ(caps.Get32(128), 0xCDCDCDCDu);
    EXPECT_EQ(device->VendorExtension().value, 0x2200000011ull);
    EXPECT_EQ(device->VendorExtension().word1, 0x33u);
}

TEST_F(VendorExtensionFamily1210, SecondCapsReplyNamesThree)
{
    Record caps(0, kCaps2, 256);
    EXPECT_EQ(Dispatch(caps), S_OK);
    EXPECT_EQ(caps.Get32(44), 3u);
}

TEST_F(VendorExtension, RequestKindsAndSizes)
{
    struct Case {
        std::uint32_t kind;
        std::string_view magic;
        std::uint32_t size;
        HRESULT raised;
        HRESULT result;
        bool parked;
    };
    const Case cases[] = {
        {2, kResc1, 187, S_OK, E_OUTOFMEMORY, false},
        {2, kResc1, 188, S_OK, S_OK, true},
        {3, kResc2, 44, S_OK, S_OK, true},
        {3, kResc2, 43, S_OK, E_OUTOFMEMORY, false},
        {18, kResc1, 40, S_OK, S_OK, true},
        {10000, kResc1, 84, S_OK, S_OK, true},   // a second-layout kind with the first magic
        {10000, kResc2, 83, S_OK, E_OUTOFMEMORY, false},
        {20000, kResc2, 40, S_OK, S_OK, true},
        {20001, kResc2, 44, S_OK, S_OK, true},
        {20002, kResc2, 44, S_OK, S_OK, true},
        {4, kResc1, 4096, S_OK, E_OUTOFMEMORY, false},
        {14, kResc1, 200, S_OK, E_OUTOFMEMORY, false},
        {10021, kResc2, 200, S_OK, E_OUTOFMEMORY, false},
        {1, kResc1, 200, E_INVALIDARG, E_INVALIDARG, false},
        {9, kResc1, 200, E_INVALIDARG, E_INVALIDARG, false},
        {10006, kResc2, 200, E_INVALIDARG, E_INVALIDARG, false},
        {20009, kResc2, 200, E_INVALIDARG, E_INVALIDARG, false},   // the command-list copy's kind
        {18, kCaps1, 200, E_INVALIDARG, kUntouched, false},         // a request needs a RESC magic
        {0, kResc1, 200, E_INVALIDARG, kUntouched, false},          // a caps query needs a CAPS magic
        {18, kResc1, 4097, E_INVALIDARG, E_INVALIDARG, false},      // claims more than the heap holds
        {0, kCaps2, 4097, E_INVALIDARG, kUntouched, false},
    };
    for (const Case& c : cases) {
        VANTO::ClearThreadRequest();
        Record record(c.kind, c.magic, c.size);
        EXPECT_EQ(Dispatch(record), c.raised) << "kind " << c.kind << " size " << c.size;
        EXPECT_EQ(record.Result(), c.result) << "kind " << c.kind << " size " << c.size;
        EXPECT_EQ(record.Parked(), c.parked) << "kind " << c.kind << " size " << c.size;
    }
}

TEST_F(VendorExtension, RequestWithoutDeviceIsAcceptedButNotParked)
{
    Record record(18, kResc1, 40);
    EXPECT_EQ(Dispatch(record, false), S_OK);
    EXPECT_EQ(record.Result(), S_OK);
    EXPECT_FALSE(record.Parked());
}

TEST_F(VendorExtension, OnlyTheDevicesFirstCapsQueryClearsThePendingRequest)
{
    Record request(18, kResc1, 40);
    ASSERT_EQ(Dispatch(request), S_OK);
    Record caps(0, kCaps1, 108);
    ASSERT_EQ(Dispatch(caps), S_OK);
    EXPECT_FALSE(request.Parked());

    ASSERT_EQ(Dispatch(request), S_OK);
    ASSERT_EQ(Dispatch(caps), S_OK);
    EXPECT_TRUE(request.Parked());
}

TEST_F(VendorExtension, ALaterRequestReplacesTheParkedOne)
{
    Record first(18, kResc1, 40);
    Record second(2, kResc2, 188);
    ASSERT_EQ(Dispatch(first), S_OK);
    ASSERT_EQ(Dispatch(second), S_OK);
    EXPECT_TRUE(second.Parked());
}

TEST_F(VendorExtension, HeapSmallerThanAHeaderIsRejected)
{
    Record record(18, kResc1, 40);
    EXPECT_THROW(VANTO::DispatchExtensionRequest(device, record.bytes.data(), 31), VANTO::Exception);
    EXPECT_EQ(record.Result(), kUntouched);
}

}  // namespace
}  // namespace test
