#include "OpenedCaches.h"

#include "platform/windows/WideString.h"
#include "shadercache/ShaderCacheFrontEnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ShaderCacheTest;

constexpr int kWriters = 8;
constexpr std::uint32_t kEntriesEach = 200;
// Records already in the file when the writers start, so that catching up with the others is not free.
constexpr std::uint32_t kPrefilled = 4500;
constexpr std::uint32_t kPrefilledId = 100000;

std::uint32_t IdOf(int writer, std::uint32_t i)
{
    return static_cast<std::uint32_t>(writer) * 1000 + i;
}

Bytes PayloadOfId(std::uint32_t id)
{
    return PayloadOf(id, 64 + id % 700);
}

std::string ResultsPath(int writer)
{
    return LinuxOf(u"C:\\results" + platform::Utf8ToUtf16(std::to_string(writer)));
}

std::string LockFailuresPath(int writer)
{
    return ResultsPath(writer) + ".lockfailures";
}

// A writer process: stores its own keys through a device handle, finds each one it stored, and lists
// the stores that answered true. A store that cannot lock the file in time throws, which counts as
// not stored; their number is written beside the list.
int RunWriter(int writer)
{
    VANTO::ShaderCacheHandle handle(kFolder);
    VANTO::CreateShaderCache(handle, kDevice, 3, kApp, ShaderCache::ShaderCacheConfig{});
    if (handle.GetCache() == nullptr) {
        return 2;
    }
    std::ofstream results(ResultsPath(writer));
    int lockFailures = 0;
    for (std::uint32_t i = 0; i < kEntriesEach; ++i) {
        const std::uint32_t id = IdOf(writer, i);
        try {
            if (!VANTO::StoreInShaderCache(handle, KeyOf(id), BufferOf(PayloadOfId(id))).get()) {
                continue;
            }
        } catch (const ShaderCache::ShaderCacheFileBackedException& e) {
            if (std::string(e.what()) != "Failed locking file.") {
                return 3;
            }
            ++lockFailures;
            continue;
        }
        ShaderCache::Buffer out;
        if (!VANTO::FindInShaderCache(handle, KeyOf(id), out) || Contents(out) != PayloadOfId(id)) {
            return 4;
        }
        results << id << '\n';
    }
    results.close();
    VANTO::ReleaseShaderCache(handle);
    std::ofstream(LockFailuresPath(writer)) << lockFailures << '\n';
    return results ? 0 : 5;
}

// Eight writers on a file of a few megabytes: every store that answered true is in the file with its
// bytes, and the share of stores that found the file locked for longer than the time-out is reported.
TEST(CacheProcesses, WritersInSeveralProcessesShareOneFile)
{
    {
        auto prefill = OpenCache();
        for (std::uint32_t i = 0; i < kPrefilled; ++i) {
            ASSERT_TRUE(StoreNow(*prefill, KeyOf(kPrefilledId + i), PayloadOf(i, 4000)));
        }
    }
    // Nothing of the cache is opened before the fork: the children must not share a file description.
    // They start together when the pipe closes, so their opens of the new file overlap too.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            char byte;
            ::_exit(::read(start[0], &byte, 1) == 0 ? RunWriter(writer) : 6);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }

    auto reader = OpenCache();
    std::size_t stored = 0;
    int lockFailures = 0;
    for (int writer = 0; writer < kWriters; ++writer) {
        int failures = -1;
        std::ifstream(LockFailuresPath(writer)) >> failures;
        ASSERT_GE(failures, 0) << writer;
        lockFailures += failures;
        std::ifstream results(ResultsPath(writer));
        std::size_t storedByWriter = 0;
        for (std::uint32_t id; results >> id; ++storedByWriter) {
            ASSERT_EQ(Found(*reader, KeyOf(id)), PayloadOfId(id)) << id;
        }
        EXPECT_GT(storedByWriter, 0u) << writer;
        stored += storedByWriter;
    }
    const double share = static_cast<double>(lockFailures) / (kWriters * kEntriesEach);
    RecordProperty("lock_failures", lockFailures);
    RecordProperty("lock_failure_share_percent", std::to_string(100 * share));
    std::printf("stores failing with \"Failed locking file.\": %d of %u (%.2f%%), file %llu bytes\n", lockFailures,
                kWriters * kEntriesEach, 100 * share, static_cast<unsigned long long>(FileSizeOf(CacheFilePath())));
    EXPECT_EQ(reader->GetEntryCount(), stored + kPrefilled) << "only what answered true is in the file";
    EXPECT_EQ(reader->GetFileBytesUsed(), FileSizeOf(CacheFilePath())) << "every byte belongs to a record";
    Bytes bytes = ReadFileBytes(CacheFilePath());
    EXPECT_TRUE(reader->ReadRecords(bytes.data(), static_cast<std::uint32_t>(bytes.size()), kDevice, false));
}

}  // namespace
