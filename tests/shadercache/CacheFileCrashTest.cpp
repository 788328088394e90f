// Writers killed at random moments of their stores, one at a time and four at once: after every kill a
// fresh reader finds every record a writer reported stored, and the file reads whole. The counts are
// kept small for the suite; VANTO_CACHE_KILLS (kills of one writer) and VANTO_CACHE_KILL_ROUNDS (rounds
// of four writers) set them for a longer run.
#include "OpenedCaches.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace {

using namespace ShaderCacheTest;

// A file past this is started afresh between rounds, so that reloads stay quick.
constexpr std::uint64_t kFileLimit = 24u << 20;
// Ids a writer of one round may use.
constexpr std::uint32_t kIdsPerWriter = 100000;

int CountFromEnvironment(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// Large and incompressible enough that a kill often lands in the write; cheap to make again.
Bytes PayloadFor(std::uint32_t id)
{
    Bytes bytes(200 + id * 7919u % 80000u);
    std::uint32_t x = id * 2654435761u + 1u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

struct Writer {
    pid_t pid = -1;
    int report = -1;  // the ids the writer stored, four bytes each
};

// A writer process: opens the cache (catching up with what killed writers left), tells the parent,
// then stores ids from first on until it is killed, reporting each id once its store answered true.
[[noreturn]] void RunWriter(std::uint32_t first, bool viaUpdate, int ready, int report)
{
    ShaderCache::ShaderCacheFileBacked cache(kDevice, 3, ShaderCache::ShaderCacheConfig().SetField18(viaUpdate));
    if (!cache.Open(kApp, std::make_shared<const std::u16string>(kFolder)) || ::write(ready, "r", 1) != 1) {
        ::_exit(1);
    }
    for (std::uint32_t id = first; id < first + kIdsPerWriter; ++id) {
        bool stored = false;
        try {
            stored = cache.Store(KeyOf(id), BufferOf(PayloadFor(id))).get();
        } catch (const std::exception&) {
            // a lock that was not had in time: not stored
        }
        // The update path answers for the new entry, which a reload between its two holds of the lock
        // can drop before its record is written: only a written record counts.
        ShaderCache::CacheEntry entry;
        stored = stored && (!viaUpdate || (cache.CopyEntry(KeyOf(id), entry) && entry.GetFileOffset() != 0));
        if (stored && ::write(report, &id, sizeof id) != sizeof id) {
            ::_exit(1);
        }
    }
    ::_exit(0);
}

Writer StartWriter(std::uint32_t first, bool viaUpdate)
{
    int ready[2];
    int report[2];
    if (::pipe(ready) != 0 || ::pipe(report) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(report[0]);
        RunWriter(first, viaUpdate, ready[1], report[1]);
    }
    ::close(ready[1]);
    ::close(report[1]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the writer did not open the cache";
    ::close(ready[0]);
    return {pid, report[0]};
}

// Kills the writer and adds the ids it reported to stored.
void KillAndCollect(Writer& writer, std::vector<std::uint32_t>& stored)
{
    ::kill(writer.pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
    std::uint32_t id = 0;
    while (::read(writer.report, &id, sizeof id) == sizeof id) {
        stored.push_back(id);
    }
    ::close(writer.report);
}

struct Figures {
    int kills = 0;
    int cuts = 0;  // torn records cut off by the fresh reader
    std::size_t checked = 0;  // reported records found, over all the kills
};

// A fresh reader finds every stored record with its bytes, and the file it leaves reads whole.
void ExpectEveryStoredRecord(const std::vector<std::uint32_t>& stored, Figures& figures)
{
    const std::uint64_t sizeBefore = FileSizeOf(CacheFilePath());
    {
        ShaderCache::ShaderCacheFileBacked reader(kDevice, 3, {});
        ASSERT_TRUE(reader.Open(kApp, std::make_shared<const std::u16string>(kFolder)));
        for (std::uint32_t id : stored) {
            ASSERT_EQ(Found(reader, KeyOf(id)), PayloadFor(id)) << "id " << id << " after kill " << figures.kills;
        }
    }
    const Bytes file = ReadFileBytes(CacheFilePath());
    figures.cuts += file.size() < sizeBefore;
    ShaderCache::ShaderCacheFileBacked check(kDevice, 3, {});
    ASSERT_TRUE(check.ReadRecords(file.data(), static_cast<std::uint32_t>(file.size()), kDevice, false));
    EXPECT_FALSE(check.GetTornTail());
    EXPECT_EQ(check.GetFileBytesUsed(), file.size());
    EXPECT_GE(check.GetEntryCount(), stored.size());
}

// Starts the file afresh once it is large; the records stored so far go with it.
void KeepTheFileSmall(std::vector<std::uint32_t>& stored)
{
    if (std::filesystem::exists(LinuxOf(CacheFilePath())) && FileSizeOf(CacheFilePath()) > kFileLimit) {
        std::filesystem::remove(LinuxOf(CacheFilePath()));
        stored.clear();
    }
}

void Report(const char* what, const Figures& figures)
{
    ::testing::Test::RecordProperty("kills", figures.kills);
    ::testing::Test::RecordProperty("torn_records_cut", figures.cuts);
    std::printf("%s: %d kills, %d torn records cut, %zu reported records found\n", what, figures.kills,
                figures.cuts, figures.checked);
}

TEST(CacheFileCrash, AWriterKilledMidAppendLosesNoReportedRecord)
{
    const int kills = CountFromEnvironment("VANTO_CACHE_KILLS", 30);
    std::mt19937 random(20240611);
    std::vector<std::uint32_t> stored;
    Figures figures;
    for (int kill = 0; kill < kills; ++kill) {
        KeepTheFileSmall(stored);
        Writer writer = StartWriter(static_cast<std::uint32_t>(kill) * kIdsPerWriter, kill % 5 == 4);
        ASSERT_GT(writer.pid, 0);
        ::usleep(random() % 8000);
        KillAndCollect(writer, stored);
        ++figures.kills;
        figures.checked += stored.size();
        ExpectEveryStoredRecord(stored, figures);
        if (HasFatalFailure()) {
            break;
        }
    }
    Report("one writer", figures);
}

// Four writers at once, one of them on the uncompressed update path, each killed at its own moment.
TEST(CacheFileCrash, FourWritersKilledAtRandomLoseNoReportedRecord)
{
    constexpr int kWriters = 4;
    const int rounds = CountFromEnvironment("VANTO_CACHE_KILL_ROUNDS", 8);
    std::mt19937 random(20240612);
    std::vector<std::uint32_t> stored;
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        KeepTheFileSmall(stored);
        std::vector<Writer> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.push_back(StartWriter(static_cast<std::uint32_t>(round * kWriters + w) * kIdsPerWriter, w == 3));
            ASSERT_GT(writers.back().pid, 0);
        }
        std::vector<unsigned> moments;
        for (int w = 0; w < kWriters; ++w) {
            moments.push_back(random() % 16000);
        }
        std::sort(moments.begin(), moments.end());
        unsigned now = 0;
        for (int w = 0; w < kWriters; ++w) {
            ::usleep(moments[w] - now);
            now = moments[w];
            KillAndCollect(writers[w], stored);
            ++figures.kills;
        }
        figures.checked += stored.size();
        ExpectEveryStoredRecord(stored, figures);
        if (HasFatalFailure()) {
            break;
        }
    }
    Report("four writers", figures);
}

}  // namespace
