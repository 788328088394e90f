/*
 * Drives the shader cache through its handle functions: create, store, find, release, and the
 * servicing load with its enumeration. Handles for the same device and client share one cache
 * object, which the registry counts and drops with the last release, so most tests follow the
 * count and the object side by side. Others pin down how the cache file is named, which process
 * accounts get a cache and what a handle without one answers.
 */
#include "OpenedCaches.h"

#include "platform/kernel/Module.h"
#include "platform/security/ProcessIdentity.h"
#include "platform/windows/WideString.h"
#include "shadercache/CityHash.h"
#include "shadercache/DeviceCacheBinding.h"
#include "shadercache/ShaderCacheFrontEnd.h"
#include "shadercache/ShaderCacheRegistry.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <set>
#include <thread>

namespace {

using namespace ShaderCacheTest;
using namespace std::chrono_literals;
using ShaderCache::ShaderCacheConfig;
using VANTO::ShaderCacheHandle;
using VANTO::ShaderCacheRegistry;

// The client number that CreateDeviceShaderCache registers under, so the two helpers below look
// there by default.
constexpr std::uint32_t kD3D12 = 3;

// The number of handles now holding the cache of this device and client, not the number of its
// entries.
std::uint32_t CountOf(const ShaderCache::DeviceIdentifier& device = kDevice, std::uint32_t client = kD3D12)
{
    return ShaderCacheRegistry::Instance().GetCount(device, client);
}

// Asked apart from the count, since a failed creation must leave no cache object behind either.
bool LiveCache(const ShaderCache::DeviceIdentifier& device = kDevice, std::uint32_t client = kD3D12)
{
    return ShaderCacheRegistry::Instance().HasCache(device, client);
}

// Names the file after kApp, whereas CreateDeviceShaderCache takes the name from the executable.
void Create(ShaderCacheHandle& handle, const ShaderCache::DeviceIdentifier& device = kDevice)
{
    VANTO::CreateShaderCache(handle, device, kD3D12, kApp, ShaderCacheConfig{});
}

// Waits for the store to finish, so a Finds that follows does not race with it.
bool StoreThrough(ShaderCacheHandle& handle, std::uint32_t i)
{
    return VANTO::StoreInShaderCache(handle, KeyOf(i), BufferOf(PayloadOf(i, 700))).get();
}

// Compares contents too, so it holds only for entries stored by StoreThrough with the same number.
bool Finds(ShaderCacheHandle& handle, std::uint32_t i)
{
    ShaderCache::Buffer out;
    return VANTO::FindInShaderCache(handle, KeyOf(i), out) && Contents(out) == PayloadOf(i, 700);
}

TEST(CacheFrontEnd, DevicesOfOneAdapterShareOneCacheUntilTheLastRelease)
{
    ShaderCacheHandle first;
    ShaderCacheHandle second;
    Create(first);
    Create(second);
    EXPECT_EQ(CountOf(), 2u);
    ASSERT_NE(first.GetCache(), nullptr);
    EXPECT_EQ(first.GetCache(), second.GetCache());
    ASSERT_TRUE(StoreThrough(first, 1));
    EXPECT_TRUE(Finds(second, 1));

    VANTO::ReleaseShaderCache(first);
    EXPECT_EQ(CountOf(), 1u);
    EXPECT_FALSE(Finds(first, 1)) << "a released handle has no cache";
    EXPECT_TRUE(VANTO::IsShaderCacheReady(second));
    EXPECT_TRUE(Finds(second, 1));
    // The handle gave up its share above. Were it counted twice, the cache would vanish under the
    // second handle.
    VANTO::ReleaseShaderCache(first);
    EXPECT_EQ(CountOf(), 1u) << "a second release through one handle takes nothing";

    VANTO::ReleaseShaderCache(second);
    EXPECT_EQ(CountOf(), 0u);
    EXPECT_FALSE(LiveCache());

    ShaderCacheHandle third;
    // Key 1 was stored through the first cache object, which is gone, so finding it shows that the
    // record reached the file and that creation loads it.
    Create(third);
    EXPECT_EQ(CountOf(), 1u);
    EXPECT_TRUE(Finds(third, 1)) << "a new cache object reads the file again";
    VANTO::ReleaseShaderCache(third);
}

TEST(CacheFrontEnd, TheBindingsOfTwoDevicesShareTheCacheThatGoesWithTheLast)
{
    // Held by pointer so that the test decides when each binding ends; its destructor does the
    // release.
    auto first = std::make_unique<VANTO::DeviceCacheBinding>();
    auto second = std::make_unique<VANTO::DeviceCacheBinding>();
    // Never creates a cache, and so covers the destruction of a binding that has nothing to
    // release.
    VANTO::DeviceCacheBinding unused;
    VANTO::CreateDeviceShaderCache(first->handle, kDevice);
    VANTO::CreateDeviceShaderCache(second->handle, kDevice);
    EXPECT_EQ(CountOf(), 2u);
    EXPECT_EQ(first->handle.GetCache(), second->handle.GetCache());
    first.reset();
    EXPECT_EQ(CountOf(), 1u);
    EXPECT_TRUE(VANTO::IsShaderCacheReady(second->handle));
    second.reset();
    EXPECT_FALSE(LiveCache());
}

TEST(CacheFrontEnd, AdaptersOnOtherPciAddressesGetTheirOwnCacheAndFile)
{
    // Differs from kDevice in the PCI address alone: 1.0.0 against 0.2.0.
    const ShaderCache::DeviceIdentifier other(0x1A2B, 4, ShaderCache::PciBusAddress(1, 0, 0));
    ShaderCacheHandle first;
    ShaderCacheHandle second;
    Create(first);
    Create(second, other);
    EXPECT_EQ(CountOf(), 1u);
    EXPECT_EQ(CountOf(other), 1u);
    EXPECT_NE(first.GetCache(), second.GetCache());
    EXPECT_NE(VANTO::MakeShaderCacheFileName(kApp, kD3D12, kDevice), VANTO::MakeShaderCacheFileName(kApp, kD3D12, other));
    VANTO::ReleaseShaderCache(first);
    VANTO::ReleaseShaderCache(second);
}

TEST(CacheFrontEnd, AFailedOpenDoesNotTakeTheCacheOfALaterDevice)
{
    // A regular file stands where the folder's parent should be, so the cache folder cannot be
    // made and the open fails.
    WriteFileBytes(u"C:\\blocker", {1});
    ShaderCacheHandle failing(u"C:\\blocker\\cache");
    ShaderCacheHandle working;
    Create(failing);
    EXPECT_EQ(failing.GetCache(), nullptr);
    EXPECT_FALSE(LiveCache());
    EXPECT_FALSE(VANTO::StoreInShaderCache(failing, KeyOf(1), BufferOf({1})).get());

    Create(working);
    EXPECT_EQ(CountOf(), 1u);
    // This handle never got a share. Its release must not lower the count that the working handle
    // has since raised to 1.
    VANTO::ReleaseShaderCache(failing);
    EXPECT_EQ(CountOf(), 1u);
    ASSERT_TRUE(LiveCache());
    EXPECT_TRUE(StoreThrough(working, 2));
    EXPECT_TRUE(Finds(working, 2));
    VANTO::ReleaseShaderCache(working);
    EXPECT_FALSE(LiveCache());
}

TEST(CacheFrontEnd, DevicesCreateAndReleaseFromManyThreadsAtOnce)
{
    constexpr int kThreads = 8;
    // Eight workers and the test's own thread meet twice. After the first meeting every worker
    // holds a cache and the checks run; the second lets them release.
    std::barrier sync(kThreads + 1);
    // Sized before the threads start, so no element moves while each thread works on its own.
    std::vector<ShaderCacheHandle> handles(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Creating and releasing in turn lets the count drop to zero and rise again while
            // other threads are doing the same.
            for (int round = 0; round < 3; ++round) {
                ShaderCacheHandle handle;
                VANTO::CreateDeviceShaderCache(handle, kDevice);
                // The key is never stored, so the result is ignored; the call only adds a lookup
                // to the contention.
                Finds(handle, t);
                VANTO::ReleaseShaderCache(handle);
            }
            VANTO::CreateDeviceShaderCache(handles[t], kDevice);
            sync.arrive_and_wait();
            sync.arrive_and_wait();
            VANTO::ReleaseShaderCache(handles[t]);
        });
    }
    sync.arrive_and_wait();
    // Expectations, not assertions, until the second meeting: returning early would leave the
    // workers waiting at the barrier and destroy threads that were not joined.
    EXPECT_EQ(CountOf(), static_cast<std::uint32_t>(kThreads));
    std::set<const void*> caches;
    for (const auto& handle : handles) {
        caches.insert(handle.GetCache());
    }
    EXPECT_EQ(caches.size(), 1u);
    sync.arrive_and_wait();
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(CountOf(), 0u);
    EXPECT_FALSE(LiveCache());
}

TEST(CacheFrontEnd, AHandleCreatesOnceThoughManyThreadsReachItsFirstUse)
{
    ShaderCacheHandle handle;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // All six threads use one handle, which may take a single share: the count must be 1, not
        // 6.
        threads.emplace_back([&] { VANTO::CreateDeviceShaderCache(handle, kDevice); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(handle.IsCreated());
    EXPECT_EQ(CountOf(), 1u);
    VANTO::ReleaseShaderCache(handle);
    EXPECT_FALSE(LiveCache());
}

TEST(CacheFrontEnd, TheDevicesCacheIsNamedAfterTheExecutable)
{
    // Only the last extension is dropped, so the application name is "App.Main", not "App".
    platform::SetExecutablePath(u"C:\\Games\\App.Main.exe");
    ShaderCacheHandle handle;
    VANTO::CreateDeviceShaderCache(handle, kDevice);
    ASSERT_NE(handle.GetCache(), nullptr);
    EXPECT_EQ(handle.GetApiClient(), kD3D12);
    const auto& config = handle.GetCache()->GetConfig();
    EXPECT_EQ(config.GetMode(), 0u);
    EXPECT_EQ(config.GetEvictionPolicy(), 0u);
    EXPECT_EQ(config.GetStoreViaUpdate(), 0u);
    std::u16string folder;
    ASSERT_TRUE(VANTO::GetShaderCacheFolder(folder));
    // Nothing has been stored yet, so creation itself must have made the file.
    EXPECT_TRUE(std::filesystem::is_regular_file(
        LinuxOf(folder + u"\\" + VANTO::MakeShaderCacheFileName(u"App.Main", kD3D12, kDevice))));
    VANTO::ReleaseShaderCache(handle);
}

TEST(CacheFrontEnd, LocalSystemAndAnUnreadableTokenHaveNoCache)
{
    // The first pass runs as LocalSystem. The second runs as an ordinary user, who would be
    // allowed a cache, so there the failed token query alone must deny it.
    for (int unreadable = 0; unreadable < 2; ++unreadable) {
        if (unreadable != 0) {
            platform::SetProcessAccount(platform::ProcessAccount::OrdinaryUser);
            platform::SetTokenQueryFailure(platform::ERROR_ACCESS_DENIED);
        } else {
            platform::SetProcessAccount(platform::ProcessAccount::LocalSystem);
        }
        EXPECT_FALSE(VANTO::IsShaderCacheAllowedForProcess());
        ShaderCacheHandle handle;
        Create(handle);
        // Created means that creation has been gone through, not that there is a cache.
        EXPECT_TRUE(handle.IsCreated());
        EXPECT_FALSE(LiveCache());
        EXPECT_FALSE(VANTO::IsShaderCacheReady(handle));
        EXPECT_FALSE(Finds(handle, 1));
        auto stored = VANTO::StoreInShaderCache(handle, KeyOf(1), BufferOf({1}));
        // A zero wait shows that the future is settled on return, so a caller without a cache
        // never blocks on it.
        ASSERT_EQ(stored.wait_for(0s), std::future_status::ready);
        EXPECT_FALSE(stored.get());
        EXPECT_FALSE(VANTO::MarkForUpdateInShaderCache(handle).get());
        VANTO::ReleaseShaderCache(handle);
    }
    // Both settings outlive the loop and are put back here. The last check also shows that an
    // earlier refusal is not remembered.
    platform::SetTokenQueryFailure(platform::ERROR_SUCCESS);
    platform::SetProcessAccount(platform::ProcessAccount::OrdinaryUser);
    EXPECT_TRUE(VANTO::IsShaderCacheAllowedForProcess());
}

// Writes each word from its lowest byte up: 0x0123456789ABCDEF becomes "efcdab8967452301". Four
// words of eight bytes give the 64 digits of a file name.
std::string LowerHex(const std::uint64_t (&words)[4])
{
    std::string text;
    for (std::uint64_t word : words) {
        for (int byte = 0; byte < 8; ++byte) {
            char digits[3];
            std::snprintf(digits, sizeof(digits), "%02x", static_cast<unsigned>((word >> (8 * byte)) & 0xFF));
            text += digits;
        }
    }
    return text;
}

TEST(CacheFrontEnd, FileNamesAreTheCrc256OfTheUtf16Text)
{
    struct Case {
        std::uint32_t client;
        std::string clientText;
    };
    // Client 7 has no name, so its text ends right after "ApiClient=" and still has to give a full
    // name.
    for (const Case& c : {Case{3, "D3D12"}, Case{0, "D3D11_PROFILER"}, Case{4, "OPENGL"}, Case{7, ""}}) {
        const std::string text =
            "DeviceId=1A2B_DeviceRevisionId=0004_DevicePciAddr=0.2.0_AppName=Game_ApiClient=" + c.clientText;
        // The text is plain ASCII, so a zero after each character makes it UTF-16 in little-endian
        // order. No terminator is added: the hash covers the characters only.
        std::vector<std::uint8_t> utf16le;
        for (char ch : text) {
            utf16le.push_back(static_cast<std::uint8_t>(ch));
            utf16le.push_back(0);
        }
        std::uint64_t words[4];
        CityHashCrc256(utf16le.data(), static_cast<std::uint32_t>(utf16le.size()), words);
        const std::u16string name = VANTO::MakeShaderCacheFileName(kApp, c.client, kDevice);
        EXPECT_EQ(platform::Utf16ToUtf8(name), LowerHex(words)) << c.client;
        EXPECT_EQ(name.size(), 64u);
    }
}

TEST(CacheFrontEnd, AServicingLoadEnumeratesTheFilesEntries)
{
    {
        // The writer goes out of scope before the servicing load opens the same file.
        auto writer = OpenCache();
        for (std::uint32_t i = 1; i <= 3; ++i) {
            ASSERT_TRUE(StoreNow(*writer, KeyOf(i), PayloadOf(i, 700)));
        }
    }
    ShaderCacheHandle handle;
    ASSERT_TRUE(VANTO::LoadShaderCacheForServicing(handle, CacheFilePath(), 0));
    EXPECT_EQ(handle.GetApiClient(), 0u);
    // Collecting keys in a set leaves the order of enumeration open, yet a key returned twice
    // would make the set smaller than three.
    std::set<std::string> seen;
    ShaderCache::Key key;
    ShaderCache::Buffer out;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(VANTO::EnumerateShaderCache(handle, key, out));
        seen.insert(key.ToString());
        EXPECT_EQ(out.GetSize(), 700u);
    }
    EXPECT_EQ(seen.size(), 3u);
    // The end is reported by one false result, which also rewinds, so a loop that runs until false
    // can be repeated on the same handle.
    EXPECT_FALSE(VANTO::EnumerateShaderCache(handle, key, out)) << "once at the end";
    EXPECT_TRUE(VANTO::EnumerateShaderCache(handle, key, out)) << "then from the first again";

    // The servicing entry's cache is not replaced under another handle that uses it.
    ShaderCacheHandle other;
    EXPECT_FALSE(VANTO::LoadShaderCacheForServicing(other, CacheFilePath(), 0));
    // A servicing load registers under a default device and client 0, whatever adapter the file
    // was written for. That is why two handles compete for one entry, and why the refused load
    // must leave the count at 1.
    EXPECT_EQ(CountOf(ShaderCache::DeviceIdentifier(), 0), 1u);
    VANTO::ReleaseShaderCache(handle);
    // With the first handle released, the entry is free and the same load succeeds.
    EXPECT_TRUE(VANTO::LoadShaderCacheForServicing(other, CacheFilePath(), 1));
    VANTO::ReleaseShaderCache(other);

    // A path that names no file loads nothing and leaves nothing behind.
    for (const std::u16string& missing : {kFolder + u"\\none", std::u16string(u"C:\\nowhere\\none")}) {
        ShaderCacheHandle servicing;
        EXPECT_FALSE(VANTO::LoadShaderCacheForServicing(servicing, missing, 0)) << platform::Utf16ToUtf8(missing);
        // Opening for servicing must not create the file it looks for.
        EXPECT_FALSE(std::filesystem::exists(LinuxOf(missing))) << platform::Utf16ToUtf8(missing);
        ShaderCache::Key key;
        ShaderCache::Buffer out;
        EXPECT_FALSE(VANTO::EnumerateShaderCache(servicing, key, out));
        VANTO::ReleaseShaderCache(servicing);
    }
}

}  // namespace
