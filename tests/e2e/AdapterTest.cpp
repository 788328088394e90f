// The driver as the runtime sees it: loaded with dlopen, its adapter opened through the export, its
// versions and capabilities asked, every table filled for every version it offers, and closed again.
#include "platform/ddi/DeviceShapes.h"
#include "platform/kernel/Module.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/runtime/DriverLibrary.h"
#include "platform/runtime/RuntimeAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace ddi = platform::ddi;
namespace F = platform::ddi::AdapterRecordField;
using platform::runtime::DriverLibrary;
using platform::runtime::RuntimeAdapter;

// Loads one driver library for the whole process and opens a fresh adapter on its export in each
// test. The usual path is open, negotiate versions, ask caps, choose a version through
// CreateDevice, fill tables, close. Several tests end by expecting no live module references, so
// an adapter that kept one would also fail tests that run after it.
constexpr ddi::HRESULT kOk = 0;
constexpr ddi::HRESULT kInvalidArg = ddi::HRESULT(0x80070057u);

// The slots a bundle records (or, for 0, 1 and 30, serves itself).
bool IsBundleSlot(unsigned slot)
{
    // Built once, on the first call. The loop adds 24 through 50 to the 15 listed slots, so 50 and
    // 52 are bundle slots while 51 is not.
    static const std::vector<unsigned> slots = [] {
        std::vector<unsigned> s = {0, 1, 2, 3, 4, 16, 52, 53, 55, 56, 57, 59, 65, 66, 67};
        for (unsigned i = 24; i <= 50; ++i) {
            s.push_back(i);
        }
        return s;
    }();
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

DriverLibrary& Driver()
{
    static DriverLibrary driver;
    return driver;
}

TEST(Adapter, OpensNegotiatesAnswersCapsFillsEveryTableAndCloses)
{
    RuntimeAdapter rt(Driver().OpenAdapter());
    ASSERT_EQ(rt.Open(), kOk);
    std::uint32_t count = 0;
    std::vector<std::uint64_t> versions;
    ASSERT_EQ(rt.SupportedVersions(count, &versions), kOk);
    // An ASSERT, because front() and back() below need a vector that is not empty.
    ASSERT_EQ(count, 16u);
    EXPECT_EQ(versions.front(), ddi::MakeInterfaceVersion(0xC0002, 8));
    EXPECT_EQ(versions.back(), ddi::MakeInterfaceVersion(0xC0050, 0x5C));

    std::uint32_t levels[4] = {};
    EXPECT_EQ(rt.Caps(1000, nullptr, levels, sizeof levels), kOk);
    EXPECT_EQ(levels[0], 15u);
    std::uint32_t value = 0;
    EXPECT_EQ(rt.Caps(1009, nullptr, &value, 4), kOk);  // through the memory-layout library
    EXPECT_EQ(value, 3u);

    for (std::uint64_t version : versions) {
        // The call is refused, yet it must come before the fills: it is what moves the adapter to
        // this round's version.
        EXPECT_EQ(rt.CreateDevice(version), kInvalidArg);  // no handle memory, no device; the version stands
        for (std::uint32_t type : platform::runtime::kDdiTableTypes) {
            std::vector<ddi::DdiFunction> table;
            EXPECT_EQ(rt.FillTable(type, table), kOk) << std::hex << version << " type " << type;
            // At least one entry must be set. An empty table fails as well, since its null count
            // and its size are both 0.
            EXPECT_NE(std::count(table.begin(), table.end(), nullptr), std::ptrdiff_t(table.size()));
        }
        std::vector<ddi::DdiFunction> bundle;
        EXPECT_EQ(rt.FillTable(1, bundle, 0, 1), kOk);
        for (unsigned slot = 0; slot < bundle.size(); ++slot) {
            // Checked both ways: a missing bundle function fails, and so does a function in a slot
            // outside the list.
            EXPECT_EQ(bundle[slot] != nullptr, IsBundleSlot(slot)) << std::hex << version << " slot " << slot;
        }
    }
    EXPECT_EQ(rt.Close(), kOk);
}

TEST(Adapter, SiblingsComeFromTheDriversFolder)
{
    // Loads logged by earlier tests would otherwise satisfy the search below.
    platform::ClearModuleCallLog();
    {
        RuntimeAdapter rt(Driver().OpenAdapter());
        ASSERT_EQ(rt.Open(), kOk);
    }
    std::string folder = Driver().Path().substr(0, Driver().Path().find_last_of('/'));
    // The log holds Windows-style paths: a driver in /build/lib is expected as "load
    // Z:\build\lib\ztc32.dll".
    std::replace(folder.begin(), folder.end(), '/', '\\');
    auto log = platform::ModuleCallLog();
    for (const char* sibling : {"ztdlmx32.dll", "ztc32.dll"}) {
        EXPECT_NE(std::find(log.begin(), log.end(), "load Z:" + folder + "\\" + sibling), log.end()) << sibling;
    }
}

TEST(Adapter, TheVideoTablesComeFromTheVideoStandIn)
{
    RuntimeAdapter rt(Driver().OpenAdapter());
    rt.Record().Set8(F::NoVideoByte, 0);
    ASSERT_EQ(rt.Open(), kOk);
    rt.CreateDevice(ddi::MakeInterfaceVersion(0xC0050, 8));
    // Prefilled with a non-null value, so 16 nulls afterwards prove that the call wrote every
    // entry.
    std::vector<ddi::DdiFunction> video(16, reinterpret_cast<ddi::DdiFunction>(1));
    EXPECT_EQ(rt.Functions().pfnFillDdiTable(rt.Handle(), 4, video.data(), 64, 0, {nullptr}), kOk);
    EXPECT_EQ(std::count(video.begin(), video.end(), nullptr), 16);
    EXPECT_EQ(rt.Close(), kOk);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST(Adapter, ManyAdaptersOpenAndCloseWithoutLeftovers)
{
    for (int i = 0; i < 40; ++i) {
        RuntimeAdapter rt(Driver().OpenAdapter());
        // Alternates the byte, giving 20 rounds with 0 and 20 with 1.
        rt.Record().Set8(F::NoVideoByte, i % 2);
        ASSERT_EQ(rt.Open(), kOk);
        rt.CreateDevice(ddi::MakeInterfaceVersion(0xC0050, 8));
        std::vector<ddi::DdiFunction> table(16);
        rt.Functions().pfnFillDdiTable(rt.Handle(), 4, table.data(), 64, 0, {nullptr});
        ASSERT_EQ(rt.Close(), kOk);
    }
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST(Adapter, BadOpensAnswerInvalidArg)
{
    // Calls the export directly, since the argument itself is null here.
    EXPECT_EQ(Driver().OpenAdapter()(nullptr), ddi::HRESULT(0x80070057u));
    RuntimeAdapter rt(Driver().OpenAdapter());
    rt.Info().SetStamp(20279);
    EXPECT_EQ(rt.Open(), ddi::HRESULT(0x80070057u));
    // The refused open must drop whatever modules it loaded, as no Close follows it.
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

}  // namespace
