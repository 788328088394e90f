// The statistics file: one line per figure, in a fixed order, below the developer folder.
#include "shadercache/ShaderCacheStats.h"

#include "platform/kernel/File.h"
#include "platform/kernel/FileStatus.h"
#include "platform/kernel/Folder.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Process.h"
#include "platform/windows/WideString.h"
#include "shadercache/SteadyClock.h"

#include <cstdio>
#include <functional>

namespace ShaderCache {

namespace {

constexpr std::u16string_view kStatsFolder = u"C:\\Orvex\\ztfx\\ShaderCacheStats";
constexpr std::size_t kMaxPath = 260;

using Stats = ShaderCacheStats;

std::string Fixed(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    return text;
}

template <typename Range>
std::string EachFollowedByComma(const Range& values)
{
    std::string text;
    for (const auto& value : values) {
        text += std::to_string(value);
        text += ',';
    }
    return text;
}

using Bucket = std::pair<const std::uint32_t, std::uint64_t>;

// The bucket sizes or their bytes, in ascending bucket order.
template <typename Field>
std::string FragmentationColumn(const Stats& stats, Field Bucket::*field)
{
    std::string text;
    for (const auto& bucket : stats.GetFragmentation()) {
        text += std::to_string(bucket.*field);
        text += ',';
    }
    return text;
}

struct CsvLine {
    const char* name;
    std::function<std::string(const Stats&)> value;
};

std::string Count(std::uint64_t value) { return std::to_string(value); }

const CsvLine kCsvLines[] = {
    {"FindImplRequestCount,", [](const Stats& s) { return Count(s.GetFindStats().count); }},
    {"FindImplTotalProcessing_ms,", [](const Stats& s) { return Fixed(s.GetFindStats().total); }},
    {"FindImplMinProcessingTime_us,", [](const Stats& s) { return Count(s.GetFindStats().min); }},
    {"FindImplMaxProcessingTime_us,", [](const Stats& s) { return Count(s.GetFindStats().max); }},
    {"FindImplAvgProcessing_us,", [](const Stats& s) { return Count(Stats::GetAverageMicroseconds(s.GetFindStats())); }},
    {"NumSCacheHits,", [](const Stats& s) { return Count(s.GetHits()); }},
    {"NumSCacheMisses,", [](const Stats& s) { return Count(s.GetMisses()); }},
    {"StoreImplRequestCount,", [](const Stats& s) { return Count(s.GetStoreStats().count); }},
    {"StoreImplSuccessfullStoreCount,", [](const Stats& s) { return Count(s.GetStoreStats().success); }},
    {"StoreImplUnsuccessfullStoreCount,", [](const Stats& s) { return Count(s.GetStoreStats().failure); }},
    {"StoreImplTotalProcessing_ms,", [](const Stats& s) { return Fixed(s.GetStoreStats().total); }},
    {"StoreImplMinProcessingTime_us,", [](const Stats& s) { return Count(s.GetStoreStats().min); }},
    {"StoreImplMaxProcessingTime_us,", [](const Stats& s) { return Count(s.GetStoreStats().max); }},
    {"StoreImplAvgProcessing_us,", [](const Stats& s) { return Count(Stats::GetAverageMicroseconds(s.GetStoreStats())); }},
    {"Stage1EvictionRequestCount,", [](const Stats& s) { return Count(s.GetEvictionStats().count); }},
    {"Stage1EvictMaxProcessingTime_us,", [](const Stats& s) { return Count(s.GetEvictionStats().max); }},
    {"Stage1EvictionAvgProcessing_us,",
     [](const Stats& s) { return Count(Stats::GetAverageMicroseconds(s.GetEvictionStats())); }},
    {"Stage1EvictionTotalProcessing_ms,", [](const Stats& s) { return Fixed(s.GetEvictionStats().total); }},
    {"TotalCacheSize_uncompressed,", [](const Stats& s) { return Count(s.GetTotalUncompressedSize()); }},
    {"NumShaderBlobsInCache,", [](const Stats& s) { return Count(s.GetBlobCount()); }},
    {"AllocatorCacheSize_compressed,", [](const Stats& s) { return Count(s.GetAllocatedSize()); }},
    {"AllocatorDeadspace_compressed,", [](const Stats& s) { return Count(s.GetDeadSpace()); }},
    {"AllocatorEntryDistribution,", [](const Stats& s) { return EachFollowedByComma(s.GetEntryDistribution()); }},
    {"AllocatorEvictionDistribution,", [](const Stats& s) { return EachFollowedByComma(s.GetEvictionDistribution()); }},
    {"InternalFragmentationBucketSizes,", [](const Stats& s) { return FragmentationColumn(s, &Bucket::first); }},
    {"InternalFragmentation,", [](const Stats& s) { return FragmentationColumn(s, &Bucket::second); }},
};

// The folder's one level is created when missing, for its owner alone like the cache's; its parents
// must exist.
bool StatsFolderExists()
{
    std::uint32_t attributes = platform::GetFileAttributes(kStatsFolder);
    if (attributes != platform::kInvalidFileAttributes) {
        return (attributes & platform::kFileAttributeDirectory) != 0;
    }
    return platform::CreateFolder(kStatsFolder, platform::CreatePermissions::OwnerOnly) == platform::ERROR_SUCCESS;
}

std::u16string ExecutableFileName()
{
    std::u16string path = platform::GetModuleFileName(nullptr).substr(0, kMaxPath);
    auto slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ShaderCacheStats::FormatCsv() const
{
    std::string text;
    for (const auto& line : kCsvLines) {
        text += line.name;
        text += line.value(*this);
        text += "\r\n";
    }
    return text;
}

void ShaderCacheStats::WriteCsv() const
{
    // The process id and the clock make the name unique per cache object.
    std::u16string path = std::u16string(kStatsFolder) + u"\\CacheStats_" +
                          platform::Utf8ToUtf16(std::to_string(platform::CurrentProcessId())) + u"_" +
                          ExecutableFileName() + u"_" + platform::Utf8ToUtf16(std::to_string(SteadyNanoseconds())) +
                          u".csv";
    if (!StatsFolderExists()) {
        return;
    }
    platform::FileOpenOptions options;
    options.access = platform::kFileAccessWrite;
    options.share = platform::kFileShareRead | platform::kFileShareWrite;
    options.disposition = platform::FileDisposition::OpenAlways;
    options.permissions = platform::CreatePermissions::OwnerOnly;
    options.refuseLinks = true;
    platform::FileHandle file;
    if (platform::OpenFile(path, options, file) != platform::ERROR_SUCCESS) {
        return;
    }
    std::string text = FormatCsv();
    std::uint64_t end = 0;
    std::uint32_t written = 0;
    if (platform::GetFileSize(file, end) == platform::ERROR_SUCCESS) {
        platform::WriteFileAt(file, end, text.data(), static_cast<std::uint32_t>(text.size()), written);
    }
    platform::CloseFile(file);
}

}  // namespace ShaderCache
