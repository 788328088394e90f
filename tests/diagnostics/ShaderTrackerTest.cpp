// The shader statistics tracker: its records and the files it writes below its folder.
#include "diagnostics/ShaderTracker.h"

#include "commands/FailingAllocation.h"
#include "core/Exception.h"
#include "platform/kernel/Folder.h"
#include "platform/windows/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using VANTO::RootConstantInfo;
using VANTO::ShaderHash128;
using VANTO::ShaderTracker;

constexpr const char* kFolder = "C:\\stats";
// The text of CountingHash(): its bytes 0x00 to 0x0f, written from the last to the first.
constexpr const char* kHashText = "0f0e0d0c0b0a09080706050403020100";

// Fills the hash with 16 consecutive byte values, so different starts give different shaders and a
// wrong byte order shows in the text.
ShaderHash128 CountingHash(std::uint8_t start = 0)
{
    ShaderHash128 hash;
    for (std::uint8_t i = 0; i < 16; ++i) {
        hash.bytes[i] = static_cast<std::uint8_t>(start + i);
    }
    return hash;
}

// The statistics have distinct values, so that two swapped columns would show in the file. All
// three offsets are set whatever the type, which lets a test see which of them the tracker drops.
RootConstantInfo Constant(std::uint32_t type, std::uint32_t raw)
{
    RootConstantInfo c{};
    c.type = type;
    c.RootSignatureBufferOffsetInBytes = 4;
    c.ConstantBufferOffsetInBytes = 8;
    c.TableOffsetInBytes = 12;
    c.AnyValue = 7;   // any non-zero byte is written as 1
    c.raw = raw;
    c.InstrCount = 1;
    c.BranchCount = 2;
    c.LoopCount = 3;
    c.SamplerCount = 4;
    c.BufferAccessCount = 5;
    c.ExtendedMath = 6;
    c.SelectCount = 7;
    c.Weight = 9;
    return c;
}

class ShaderTrackerFiles : public ::testing::Test {
protected:
    // The folder must exist before a tracker writes, as the tracker does not create its base
    // folder; it adds only the folders of the shaders below it.
    void SetUp() override { ASSERT_EQ(platform::CreateFolder(std::string_view(kFolder)), platform::ERROR_SUCCESS); }

    static fs::path Linux(const std::string& windowsPath) { return *platform::ToLinuxPath(windowsPath); }
    static bool Exists(const std::string& windowsPath) { return fs::exists(Linux(windowsPath)); }
    static std::string Read(const std::string& windowsPath)
    {
        // Binary mode keeps each CR LF as it is in the file, which Lines depends on.
        std::ifstream in(Linux(windowsPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The file's lines without their line ends; every line must end in CR LF.
    static std::vector<std::string> Lines(const std::string& windowsPath)
    {
        const std::string text = Read(windowsPath);
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < text.size()) {
            // For example, "a\r\n\r\n" gives the lines "a" and "". A last line without its end is
            // reported and dropped, and the break keeps the loop from going on with npos.
            const std::size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << "an unterminated line in " << windowsPath;
            if (end == std::string::npos) {
                break;
            }
            EXPECT_EQ(text.substr(at, end - at).find('\n'), std::string::npos) << "a bare LF in " << windowsPath;
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
    static std::string ShaderFolder() { return std::string(kFolder) + "\\" + kHashText; }
    static std::string TrackingInfo() { return ShaderFolder() + "\\TrackingInfo_" + kHashText + ".txt"; }
    // Counts files at every depth; folders do not count.
    static std::size_t FilesBelowFolder()
    {
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(Linux(kFolder))) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    }
};

TEST_F(ShaderTrackerFiles, ReportsCountCreationsPerShaderAndInstance)
{
    {
        // The inner scope matters: the reports are written when the tracker is destroyed, and the
        // files are read after that.
        ShaderTracker tracker(kFolder, "Vertex", 0);
        tracker.RecordShader(1, CountingHash(), nullptr, 0, 3);
        tracker.RecordShader(1, CountingHash(), nullptr, 0, 4);
    }
    // The global report counts every call, so two records of the same shader make 2.
    EXPECT_EQ(Lines(std::string(kFolder) + "\\Vertex_ShaderReportGlobalStats.csv"),
              (std::vector<std::string>{"StatisticName, TotalCounts", "BaseShaderCreateCount, 2,",
                                        "BaseShaderDeleteCount, 0,", "ShaderDerivativeCreateCount, 0,"}));
    // CreateCount is the number of instances and ActiveCreateCount the sum of their records:
    // instance 1 recorded twice gives 1 and 2.
    EXPECT_EQ(Lines(std::string(kFolder) + "\\Vertex_ShaderReport.csv"),
              (std::vector<std::string>{"ShaderHash, CreateCount, ActiveCreateCount, ShaderDerivativeCount,",
                                        std::string("0x") + kHashText + ", 1, 2, 0,"}));
    EXPECT_TRUE(Exists(TrackingInfo())) << "the hash names the folder and the file";

    {
        ShaderTracker tracker(kFolder, "Pixel", 0);
        // The first shader is recorded under instances 1 and 2, which gives 2 and 2; the second
        // shader once, which gives 1 and 1.
        tracker.RecordShader(1, CountingHash(), nullptr, 0, 0);
        tracker.RecordShader(2, CountingHash(), nullptr, 0, 0);
        tracker.RecordShader(2, CountingHash(16), nullptr, 0, 0);
    }
    const std::vector<std::string> rows = Lines(std::string(kFolder) + "\\Pixel_ShaderReport.csv");
    // Stops the test if rows are missing, since the code below steps over the header row by
    // position.
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> sorted(rows.begin() + 1, rows.end());
    std::sort(sorted.begin(), sorted.end());   // rows follow the map's order
    EXPECT_EQ(sorted, (std::vector<std::string>{std::string("0x") + kHashText + ", 2, 2, 0,",
                                                "0x1f1e1d1c1b1a19181716151413121110, 1, 1, 0,"}));
}

TEST_F(ShaderTrackerFiles, HashesAreWrittenAs32LowercaseDigitsHighHalfFirst)
{
    std::ostringstream out;
    VANTO::WriteShaderHash(out, CountingHash());
    // The number printed next comes out as ff, so a caller who wants decimal has to switch the
    // stream back.
    out << 255;
    EXPECT_EQ(out.str(), std::string(kHashText) + "ff") << "the stream stays in hexadecimal";
    std::ostringstream padded;
    // The high half comes first and each half is padded to 16 digits.
    VANTO::WriteHex128(padded, 1, 0xABC);
    EXPECT_EQ(padded.str(), "00000000000000010000000000000abc");
}

TEST_F(ShaderTrackerFiles, TrackingInfoListsTheConstantsOfTheFirstRecord)
{
    // The raw words are the bit patterns of the floats 1, 3.14159, 0 and -2. The types 1, 2 and 0
    // print an address each, and type 3 prints none.
    const RootConstantInfo constants[] = {Constant(1, 0x3F800000), Constant(2, 0x40490FDB), Constant(0, 0),
                                          Constant(3, 0xC0000000)};
    ShaderTracker tracker(kFolder, "Compute", 0);
    tracker.RecordShader(5, CountingHash(), constants, 4, 12);
    const RootConstantInfo other[] = {Constant(2, 1)};
    // The later record brings other constants and frame 30, but the file must keep the four
    // constants and frame 12 of the first.
    tracker.RecordShader(5, CountingHash(), other, 1, 30);
    // The flush is forced while the tracker still lives, because its entry is examined further
    // down.
    tracker.FlushReports(0, true);

    const std::string stats =
        " AnyValue 1 raw %s float %s Weight 9 LoopCount 3 InstrCount 1 BranchCount 2 SamplerCount 4 "
        "BufferAccessCount 5 ExtendedMath 6 SelectCount 7";
    // Replacing the first %s removes it, so the second search finds the one for the float value.
    auto line = [&](const std::string& address, const char* raw, const char* value) {
        std::string text = stats;
        text.replace(text.find("%s"), 2, raw);
        text.replace(text.find("%s"), 2, value);
        return address + text;
    };
    EXPECT_EQ(Lines(TrackingInfo()),
              (std::vector<std::string>{
                  "NumConstants    4",
                  line("ConstantAddress: D3D12DDI_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS RootSignatureBufferOffsetInBytes 4 ",
                       "3f800000", "1"),
                  line("ConstantAddress: D3D12DDI_ROOT_PARAMETER_TYPE_CBV RootSignatureBufferOffsetInBytes 4 "
                       "ConstantBufferOffsetInBytes 8",
                       "40490fdb", "3.14159"),
                  line("ConstantAddress: D3D12DDI_ROOT_PARAMETER_TYPE_CBV RootSignatureBufferOffsetInBytes 4 "
                       "TableOffsetInBytes 12 ConstantBufferOffsetInBytes 8",
                       "0", "0"),
                  line("", "c0000000", "-2"),
                  "",
                  "FrameCreated       12",
                  "NumPermutations    0",
              }));
    EXPECT_EQ(FilesBelowFolder(), 3u) << "two reports and one tracking file, no derivative file";

    // The copy keeps only the address parts that the type uses.
    const VANTO::ShaderTrackingEntry& entry = *tracker.Entry(CountingHash());
    // Every constant was given the offsets 8 and 12. Type 1 keeps neither, type 2 keeps the 8 and
    // type 0 the 12; type 3 keeps the 12 as well, although its line prints no address.
    ASSERT_EQ(entry.constants.size(), 4u);
    EXPECT_EQ(std::uint32_t{entry.constants[0].ConstantBufferOffsetInBytes}, 0u);
    EXPECT_EQ(std::uint32_t{entry.constants[0].TableOffsetInBytes}, 0u);
    EXPECT_EQ(std::uint32_t{entry.constants[1].ConstantBufferOffsetInBytes}, 8u);
    EXPECT_EQ(std::uint32_t{entry.constants[1].TableOffsetInBytes}, 0u);
    EXPECT_EQ(std::uint32_t{entry.constants[2].TableOffsetInBytes}, 12u);
    EXPECT_EQ(std::uint32_t{entry.constants[3].TableOffsetInBytes}, 12u);
    // Both calls named instance 5, so they add up in one instance.
    EXPECT_EQ(entry.instances.at(5).activeCount, 2u);
}

TEST_F(ShaderTrackerFiles, AShaderWithoutConstantsHasAnEmptyList)
{
    ShaderTracker tracker(kFolder, "Hull", 0);
    tracker.RecordShader(1, CountingHash(), nullptr, 0, 0);
    // Interval 0 writes at every flush, so no force is needed.
    tracker.FlushReports(0, false);
    EXPECT_EQ(Lines(TrackingInfo()),
              (std::vector<std::string>{"NumConstants    0", "", "FrameCreated       0", "NumPermutations    0"}));
}

TEST_F(ShaderTrackerFiles, DerivativeRecordsGetALineAndAFileOfTheirOwn)
{
    ShaderTracker tracker(kFolder, "Domain", 0);
    // This record makes the entry pending; the flush visits it for that reason and so finds the
    // derivatives added by hand below.
    tracker.RecordShader(1, CountingHash(), nullptr, 0, 0);
    VANTO::ShaderTrackingEntry& entry = *tracker.Entry(CountingHash());
    auto derivative = std::make_unique<VANTO::ShaderDerivativeRecord>();
    derivative->constantHash = 0xABC;
    derivative->hashes = {0x12, 0xFF00};
    derivative->FirstFrame = 1;
    derivative->LastFrame = 2;
    derivative->FrameCreated = 3;
    derivative->RefCount = 4;
    derivative->InstanceCount = 5;
    derivative->dirty = true;
    // Type 1 uses the root signature offset alone, so neither 99 may appear in the file. Type 7
    // has no address text, and its raw word 2 is a denormal float, twice the smallest one.
    derivative->constants = {{1, 16, 99, 99, 0x3F800000}, {7, 0, 0, 0, 2}};
    // Moving the pointer into the map leaves the record itself where it is, so this reference
    // stays valid for the check at the end.
    VANTO::ShaderDerivativeRecord& record = *derivative;
    entry.derivatives.emplace(0xABC, std::move(derivative));
    auto empty = std::make_unique<VANTO::ShaderDerivativeRecord>();
    empty->constantHash = 0x5;
    entry.derivatives.emplace(0x5, std::move(empty));   // not dirty: no file
    tracker.FlushReports(0, true);

    const std::vector<std::string> info = Lines(TrackingInfo());
    // Four fixed lines for a shader without constants, then one line for each of the two
    // derivatives.
    ASSERT_EQ(info.size(), 6u);
    EXPECT_EQ(info[3], "NumPermutations    2");
    std::vector<std::string> derivativeLines(info.begin() + 4, info.end());
    // The order of the derivatives is not part of the test; sorted, 0x5 comes before 0xabc.
    std::sort(derivativeLines.begin(), derivativeLines.end());
    // Both derivatives are listed, the clean one too: the dirty flag decides about the file of a
    // derivative, not about its line.
    EXPECT_EQ(derivativeLines,
              (std::vector<std::string>{
                  "Constant Hash : 0x5  RefCount: 0  FrameCreated: 0  FirstFrame: 0  LastFrame: 0   ZTC ShaderDerivative Hash[0]: ",
                  "Constant Hash : 0xabc  RefCount: 4  FrameCreated: 3  FirstFrame: 1  LastFrame: 2   ZTC ShaderDerivative "
                  "Hash[2]: 0x12 0xff00 ",
              }));
    // The file is named after the constant hash in hexadecimal, without a prefix or padding.
    EXPECT_EQ(Lines(ShaderFolder() + "\\abc.txt"),
              (std::vector<std::string>{
                  "ZTCShaderDerivativehHash[0]     0x12",
                  "ZTCShaderDerivativehHash[1]     0xff00",
                  "FrameCreated    3",
                  "InstanceCount   5",
                  "NumConstants    2",
                  "ConstantAddress: D3D12DDI_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS RootSignatureBufferOffsetInBytes 16  raw "
                  "3f800000 float 1",
                  " raw 2 float 2.8026e-45",
              }));
    EXPECT_FALSE(Exists(ShaderFolder() + "\\5.txt"));
    // Writing the file clears the flag, so the next flush has no reason to write it again.
    EXPECT_FALSE(record.dirty);
}

TEST_F(ShaderTrackerFiles, UnforcedFlushesWriteOnMultiplesOfTheInterval)
{
    struct Case {
        std::uint32_t interval;
        std::uint32_t frame;
        bool force;
        bool writes;
    };
    // A flush writes if it is forced, if the interval is 0 or if the frame is a multiple of it:
    // 120 is one of 60, 59 is not. Interval 0 needs a case of its own, as it cannot be a divisor.
    const Case cases[] = {{0, 7, false, true},   {1, 59, false, true},  {60, 0, false, true},
                          {60, 60, false, true}, {60, 120, false, true}, {60, 59, false, false},
                          {60, 59, true, true}};
    for (const Case& c : cases) {
        // The trackers share one folder and one name, so a file could stem from an earlier round.
        // The checks therefore read the flags of this tracker.
        ShaderTracker tracker(kFolder, "Flush", c.interval);
        tracker.RecordShader(1, CountingHash(), nullptr, 0, 0);
        tracker.FlushReports(c.frame, c.force);
        const std::string where = std::to_string(c.interval) + " at " + std::to_string(c.frame);
        EXPECT_EQ(tracker.ReportDirty(), !c.writes) << where;
        EXPECT_EQ(tracker.PendingCount(), c.writes ? 0u : 1u) << where;
        EXPECT_EQ(tracker.Entry(CountingHash())->dirty, !c.writes) << where;
    }
}

TEST_F(ShaderTrackerFiles, ARecordAfterAFlushRewritesTheShadersFile)
{
    ShaderTracker tracker(kFolder, "Again", 0);
    tracker.RecordShader(1, CountingHash(), nullptr, 0, 8);
    tracker.RecordShader(2, CountingHash(), nullptr, 0, 8);
    EXPECT_EQ(tracker.PendingCount(), 1u) << "an entry is listed once";
    tracker.FlushReports(0, false);
    ASSERT_TRUE(Exists(TrackingInfo()));
    // With the file deleted, its return would prove that it was written again.
    fs::remove(Linux(TrackingInfo()));
    // Force overrides the interval only; an entry without news is still skipped.
    tracker.FlushReports(0, true);
    EXPECT_FALSE(Exists(TrackingInfo())) << "a clean entry is not written again";

    const RootConstantInfo constants[] = {Constant(1, 1)};
    // The new record makes the entry pending again, but constants and frame stay those of the
    // first record: none, and 8 instead of 40.
    tracker.RecordShader(3, CountingHash(), constants, 1, 40);
    tracker.FlushReports(0, false);
    EXPECT_EQ(Lines(TrackingInfo()),
              (std::vector<std::string>{"NumConstants    0", "", "FrameCreated       8", "NumPermutations    0"}));
}

TEST_F(ShaderTrackerFiles, TheActiveCountIsSixteenBits)
{
    ShaderTracker tracker(kFolder, "Wrap", 0);
    // 65536 is 2 to the 16th, so the last record takes the active count from 65535 back to 0,
    // while the total is kept in a wider number.
    for (int i = 0; i < 65536; ++i) {
        tracker.RecordShader(9, CountingHash(), nullptr, 0, 0);
    }
    EXPECT_EQ(tracker.Entry(CountingHash())->instances.at(9).activeCount, 0u);
    EXPECT_EQ(tracker.BaseShaderCreateCount(), 65536u);
}

TEST_F(ShaderTrackerFiles, AnIdleTrackerWritesNothing)
{
    { ShaderTracker tracker(kFolder, "Idle", 1); }
    // The destructor flushes too, but without a record there is no report to write.
    EXPECT_EQ(FilesBelowFolder(), 0u);
}

TEST_F(ShaderTrackerFiles, AMissingFolderWritesNothingAndClearsTheFlags)
{
    ShaderTracker tracker(std::string(kFolder) + "\\missing", "Lost", 0);
    // The record itself works; the missing folder matters only when files are to be written.
    tracker.RecordShader(1, CountingHash(), nullptr, 0, 0);
    EXPECT_NO_THROW(tracker.FlushReports(0, true));
    // The flags are cleared although nothing was written: the data of this flush is given up, and
    // the pending list does not grow for want of a folder.
    EXPECT_FALSE(tracker.ReportDirty());
    EXPECT_EQ(tracker.PendingCount(), 0u);
    EXPECT_FALSE(tracker.Entry(CountingHash())->dirty);
    EXPECT_FALSE(tracker.Entry(CountingHash())->pending);
    EXPECT_EQ(FilesBelowFolder(), 0u);
    EXPECT_FALSE(Exists(std::string(kFolder) + "\\missing"));
}

TEST_F(ShaderTrackerFiles, AFlushThatThrowsLeavesThePendingListWhole)
{
    ShaderTracker tracker(kFolder, "Thrown", 0);
    const ShaderHash128 hashes[] = {CountingHash(), CountingHash(16), CountingHash(32)};
    for (const ShaderHash128& hash : hashes) {
        tracker.RecordShader(1, hash, nullptr, 0, 0);
    }
    // From here until the switch back, allocations on this thread fail. The outcome is therefore
    // kept in a bool and asserted afterwards, since a test message would need memory itself.
    test::FailAllocationsOnThisThread(true);
    bool thrown = false;
    try {
        tracker.FlushReports(0, true);
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    test::FailAllocationsOnThisThread(false);
    ASSERT_TRUE(thrown);
    std::uint32_t listed = 0;
    for (const ShaderHash128& hash : hashes) {
        // How far the flush got is left open. What must hold is that the count equals the number
        // of entries still marked pending; otherwise a shader could be lost or listed twice.
        listed += tracker.Entry(hash)->pending ? 1 : 0;
    }
    EXPECT_EQ(tracker.PendingCount(), listed) << "the count is the list's length";

    // The shader whose files were lost is recorded again; the next flush writes every shader.
    tracker.RecordShader(1, hashes[0], nullptr, 0, 1);
    tracker.FlushReports(1, true);
    EXPECT_EQ(tracker.PendingCount(), 0u);
    std::size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Linux(kFolder))) {
        // Tracking files are counted by name, because the two reports lie below the same folder.
        written += entry.path().filename().string().starts_with("TrackingInfo_") ? 1 : 0;
    }
    EXPECT_EQ(written, std::size(hashes));
    for (const ShaderHash128& hash : hashes) {
        EXPECT_FALSE(tracker.Entry(hash)->pending);
    }
}

TEST_F(ShaderTrackerFiles, ATrackerWhoseLastFlushThrowsIsStillDestroyed)
{
    // Held by pointer, so that the destructor can run exactly while allocations fail.
    auto tracker = std::make_unique<ShaderTracker>(kFolder, "Dying", 0);
    tracker->RecordShader(1, CountingHash(), nullptr, 0, 0);
    test::FailAllocationsOnThisThread(true);
    // An exception leaving a destructor would normally end the process, so the flush in there must
    // keep its failure to itself.
    tracker.reset();   // its reports are lost, the process goes on
    test::FailAllocationsOnThisThread(false);
    EXPECT_FALSE(Exists(TrackingInfo()));
}

TEST_F(ShaderTrackerFiles, NamesAreLimitedTo63Characters)
{
    // 63 characters are the longest name accepted, 64 the first one refused, and the refusal comes
    // from the constructor.
    EXPECT_NO_THROW(ShaderTracker(kFolder, std::string(63, 'n'), 0));
    try {
        ShaderTracker tracker(kFolder, std::string(64, 'n'), 0);
        // Reached only if the constructor did not throw.
        ADD_FAILURE() << "a 64-character name was taken";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
    }
}

TEST_F(ShaderTrackerFiles, RecordsAndFlushesFromManyThreadsAllCount)
{
    ShaderTracker tracker(kFolder, "Threads", 0);
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 8; ++t) {
        threads.emplace_back([&tracker, t] {
            for (std::uint32_t i = 0; i < 200; ++i) {
                // Each thread is an instance of its own and goes through four shaders in turn, so
                // every pair of thread and shader is recorded 50 times.
                tracker.RecordShader(t, CountingHash(static_cast<std::uint8_t>(i % 4)), nullptr, 0, i);
                // Each thread flushes at 0, 50, 100 and 150, so files are written while other
                // threads still record.
                if (i % 50 == 0) {
                    tracker.FlushReports(i, false);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // All threads must be done before the counts and instances are read.
        thread.join();
    }
    // Picks up what was recorded after the last flush of the threads.
    tracker.FlushReports(0, true);
    EXPECT_EQ(tracker.BaseShaderCreateCount(), 1600u);
    EXPECT_EQ(tracker.PendingCount(), 0u);
    std::uint32_t active = 0;
    for (std::uint8_t h = 0; h < 4; ++h) {
        for (const auto& [key, instance] : tracker.Entry(CountingHash(h))->instances) {
            active += instance.activeCount;
        }
    }
    // 4 shaders, 8 instances each and 50 records per instance make 1600, the same as the total of
    // all calls, so no record was lost.
    EXPECT_EQ(active, 1600u);
    // The header and one row for each of the four shaders, however often the report was rewritten.
    EXPECT_EQ(Lines(std::string(kFolder) + "\\Threads_ShaderReport.csv").size(), 5u);
}

}  // namespace
