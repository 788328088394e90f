#include "OpenedCaches.h"

#include "platform/windows/WideString.h"
#include "shadercache/ShaderCacheFrontEnd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ShaderCacheTest;

constexpr int kWriters = 4;
constexpr std::uint32_t kEntriesEach = 200;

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

// A writer process: stores its own keys through a device handle, finds each one it stored, and lists
// the stores that answered true. A store that cannot lock the file in time throws, which counts as
// not stored.
int RunWriter(int writer)
{
    VANTO::ShaderCacheHandle handle(kFolder);
    VANTO::CreateShaderCache(handle, kDevice, 3, kApp, ShaderCache::ShaderCacheConfig{});
    if (handle.GetCache() == nullptr) {
        return 2;
    }
    std::ofstream results(ResultsPath(writer));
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
    return results ? 0 : 5;
}

TEST(CacheProcesses, WritersInSeveralProcessesShareOneFile)
{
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
    for (int writer = 0; writer < kWriters; ++writer) {
        std::ifstream results(ResultsPath(writer));
        std::size_t storedByWriter = 0;
        for (std::uint32_t id; results >> id; ++storedByWriter) {
            ASSERT_EQ(Found(*reader, KeyOf(id)), PayloadOfId(id)) << id;
        }
        EXPECT_GT(storedByWriter, 0u) << writer;
        stored += storedByWriter;
    }
    EXPECT_EQ(reader->GetEntryCount(), stored) << "only what answered true is in the file";
    EXPECT_EQ(reader->GetFileBytesUsed(), FileSizeOf(CacheFilePath())) << "every byte belongs to a record";
    Bytes bytes = ReadFileBytes(CacheFilePath());
    EXPECT_TRUE(reader->ReadRecords(bytes.data(), static_cast<std::uint32_t>(bytes.size()), kDevice, false));
}

}  // namespace
