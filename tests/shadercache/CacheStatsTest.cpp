/*
 * Checks the cache's statistics from two sides: the CSV file a cache leaves behind when it is
 * destroyed, and the figures a ShaderCacheStats computes from values fed to it directly. The file
 * tests open a cache in an inner scope and list the folder after that scope closes, because the
 * file appears only at destruction. The other tests need no cache: they call the recording
 * methods, then read the getters or the formatted text. The line splitter serves both sides, so
 * file and formatter are held to the same line endings.
 */
#include "OpenedCaches.h"

#include "platform/kernel/Module.h"
#include "shadercache/ShaderCacheStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

using namespace ShaderCacheTest;
using ShaderCache::ShaderCacheConfig;
using ShaderCache::ShaderCacheStats;

// Tests create at most the parent of this folder; the folder itself is left for the cache to make.
const std::u16string kStatsFolder = u"C:\\Orvex\\ztfx\\ShaderCacheStats";

std::vector<std::filesystem::path> StatsFiles()
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code overload a missing folder yields an empty range instead of an exception,
    // so "no folder" and "no files" both give an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(LinuxOf(kStatsFolder), ec)) {
        files.push_back(entry.path());
    }
    return files;
}

std::vector<std::string> LinesEndedByCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text closed by a line end brings start to the text's size: "a\r\nb" yields one line and
    // start 3 against size 4, which fails the check below. Empty text passes with no lines.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

// The item's trailing comma stays, as in the CSV lists: "0," three times gives "0,0,0,".
std::string Repeated(const std::string& item, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += item;
    }
    return text;
}

TEST(CacheStats, WriteStatisticsWritesOneFileOf26LinesAtDestruction)
{
    std::filesystem::create_directories(LinuxOf(u"C:\\Orvex\\ztfx"));
    platform::SetExecutablePath(u"C:\\Games\\App.Main.exe");
    {
        auto cache = OpenCache(ShaderCacheConfig().SetWriteStatistics(1));
        ASSERT_TRUE(StoreNow(*cache, KeyOf(1), {1, 2, 3, 4}));
        EXPECT_TRUE(StatsFiles().empty());
    }
    auto files = StatsFiles();
    ASSERT_EQ(files.size(), 1u);
    // For the user alone, like the cache.
    EXPECT_EQ(std::filesystem::status(LinuxOf(kStatsFolder)).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(files[0]).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string name = files[0].filename().string();
    const std::string prefix = "CacheStats_" + std::to_string(::getpid()) + "_App.Main.exe_";
    EXPECT_TRUE(name.starts_with(prefix)) << name;
    EXPECT_TRUE(name.ends_with(".csv")) << name;
    // The search starts right after the prefix and returns that same position only if no digit
    // stands there, so this demands at least one digit.
    EXPECT_NE(name.find_first_not_of("0123456789", prefix.size()), prefix.size()) << "the clock's value";

    Bytes bytes = ReadFileBytes(platform::ToWindowsPath(files[0].string()));
    // The store made above is not counted: a store on the cache object itself leaves the request
    // count at 0. Lists without buckets end right after the name's comma.
    const std::vector<std::string> expected = {
        "FindImplRequestCount,0",
        "FindImplTotalProcessing_ms,0.000000",
        "FindImplMinProcessingTime_us,0",
        "FindImplMaxProcessingTime_us,0",
        "FindImplAvgProcessing_us,0",
        "NumSCacheHits,0",
        "NumSCacheMisses,0",
        "StoreImplRequestCount,0",
        "StoreImplSuccessfullStoreCount,0",
        "StoreImplUnsuccessfullStoreCount,0",
        "StoreImplTotalProcessing_ms,0.000000",
        "StoreImplMinProcessingTime_us,0",
        "StoreImplMaxProcessingTime_us,0",
        "StoreImplAvgProcessing_us,0",
        "Stage1EvictionRequestCount,0",
        "Stage1EvictMaxProcessingTime_us,0",
        "Stage1EvictionAvgProcessing_us,0",
        "Stage1EvictionTotalProcessing_ms,0.000000",
        "TotalCacheSize_uncompressed,0",
        "NumShaderBlobsInCache,0",
        "AllocatorCacheSize_compressed,0",
        "AllocatorDeadspace_compressed,0",
        "AllocatorEntryDistribution," + Repeated("0,", 256),
        "AllocatorEvictionDistribution," + Repeated("0,", 256),
        "InternalFragmentationBucketSizes,",
        "InternalFragmentation,",
    };
    EXPECT_EQ(LinesEndedByCrLf(std::string(bytes.begin(), bytes.end())), expected);
}

TEST(CacheStats, NoFileWithoutTheSettingOrWithoutTheParentFolder)
{
    {
        auto cache = OpenCache();
    }
    // With the parent present, only the missing setting can explain that no file appears.
    std::filesystem::create_directories(LinuxOf(u"C:\\Orvex\\ztfx"));
    {
        auto cache = OpenCache();
    }
    EXPECT_TRUE(StatsFiles().empty());
    // Now the reverse: the setting is on and the parent is gone. The cache must not create the
    // missing path, which the last check looks for from its top folder.
    std::filesystem::remove_all(LinuxOf(u"C:\\Orvex"));
    {
        auto cache = OpenCache(ShaderCacheConfig().SetWriteStatistics(1));
    }
    EXPECT_FALSE(std::filesystem::exists(LinuxOf(u"C:\\Orvex")));
}

TEST(CacheStats, RecordedFiguresAppearInTheirLines)
{
    ShaderCacheStats stats;
    // Times are in microseconds: 1000 + 250 + 1750 = 3000 over three finds gives the average of
    // 1000 and the 3.000000 ms line.
    stats.RecordFind(1000, true);
    stats.RecordFind(250, false);
    stats.RecordFind(1750, true);
    stats.RecordStore(500, true);
    stats.RecordStore(1500, false);
    // Equal sizes share a bucket and buckets are listed in ascending order, whatever the order of
    // the calls: 4096 collects 100 + 1 = 101, 1024 holds 7, in total 108.
    stats.RecordFragmentation(4096, 100);
    stats.RecordFragmentation(1024, 7);
    stats.RecordFragmentation(4096, 1);
    stats.RecordEntryChunk(KeyOf(1));
    stats.RecordEntryChunk(KeyOf(1));
    // Key 1 was given a chunk by the entry calls above, so its eviction counts there; key 2 never
    // was.
    stats.RecordEvictionChunk(KeyOf(1));
    stats.RecordEvictionChunk(KeyOf(2));

    EXPECT_EQ(stats.GetFindStats().min, 250u);
    EXPECT_EQ(stats.GetFindStats().max, 1750u);
    EXPECT_EQ(ShaderCacheStats::GetAverageMicroseconds(stats.GetFindStats()), 1000u);
    EXPECT_FLOAT_EQ(stats.GetHitRatio(), 2.0f / 3.0f);
    EXPECT_EQ(stats.GetTotalFragmentation(), 108u);
    EXPECT_EQ(stats.GetEntryDistribution()[0], 2u) << "one key mapped, two entries counted";
    EXPECT_EQ(stats.GetEvictionDistribution()[0], 1u) << "an unmapped key counts nothing";
    // The two empty cases differ: an average without samples is 0, while a hit ratio without finds
    // is not a number.
    EXPECT_EQ(ShaderCacheStats::GetAverageMicroseconds(stats.GetEvictionStats()), 0u);
    EXPECT_TRUE(std::isnan(ShaderCacheStats().GetHitRatio()));

    auto lines = LinesEndedByCrLf(stats.FormatCsv());
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[1], "FindImplTotalProcessing_ms,3.000000");
    EXPECT_EQ(lines[5], "NumSCacheHits,2");
    EXPECT_EQ(lines[8], "StoreImplSuccessfullStoreCount,1");
    EXPECT_EQ(lines[9], "StoreImplUnsuccessfullStoreCount,1");
    EXPECT_EQ(lines[13], "StoreImplAvgProcessing_us,1000");
    EXPECT_EQ(lines[19], "NumShaderBlobsInCache,3");
    EXPECT_EQ(lines[22], "AllocatorEntryDistribution,2," + Repeated("0,", 255));
    EXPECT_EQ(lines[24], "InternalFragmentationBucketSizes,1024,4096,");
    EXPECT_EQ(lines[25], "InternalFragmentation,7,101,");
}

TEST(CacheStats, TheAllocationModelPacksRecordsIntoMegabyteChunks)
{
    ShaderCacheStats stats;
    stats.RecordAllocation(0x80000);
    stats.RecordAllocation(0x80000);
    EXPECT_EQ(stats.GetCurrentChunkIndex(), 0u) << "the first chunk is exactly full";
    stats.RecordAllocation(0x80000);
    EXPECT_EQ(stats.GetCurrentChunkIndex(), 1u);
    EXPECT_EQ(stats.GetCurrentChunkFill(), 0x80000u);
    EXPECT_EQ(stats.GetDeadSpace(), 0u);
    // 0x80000 + 0xC0000 exceeds the 0x100000 of a chunk, so chunk 1 closes with a dead tail of
    // 0x80000 and chunk 2 opens. The allocated size is then two whole chunks plus the open one's
    // fill: 0x200000 + 0xC0000.
    stats.RecordAllocation(0xC0000);
    EXPECT_EQ(stats.GetDeadSpace(), 0x80000u);
    EXPECT_EQ(stats.GetAllocatedSize(), 0x2C0000u) << "closed chunks count whole";

    // A record larger than a chunk leaves no tail, never a negative one, and chunks past the last
    // counter count nothing.
    stats.RecordAllocation(0x300000);
    // This small record forces the oversized chunk to close, which is when its tail would be
    // counted. The 0x40000 added to the dead space comes from chunk 2, closed by the oversized
    // record.
    stats.RecordAllocation(16);
    EXPECT_EQ(stats.GetDeadSpace(), 0x80000u + 0x40000u);
    // Each allocation fills a whole chunk and so needs a new one, which carries the index past the
    // 256 counters before the entry below is recorded.
    for (int i = 0; i < 300; ++i) {
        stats.RecordAllocation(ShaderCacheStats::kChunkSize);
    }
    stats.RecordEntryChunk(KeyOf(3));
    EXPECT_GT(stats.GetCurrentChunkIndex(), 255u);
}

}  // namespace
