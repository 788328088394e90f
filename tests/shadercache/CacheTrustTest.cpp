// The cache trusts no folder level of its own and no file that someone else could have put in place:
// with LocalAppData below a folder that others can write, whatever they plant there gives the device
// no cache, and nothing they planted is read, followed or written.
#include "OpenedCaches.h"

#include "device/DeviceFixture.h"
#include "platform/kernel/FileSecurity.h"
#include "platform/kernel/FileTestHooks.h"
#include "platform/kernel/Module.h"
#include "platform/windows/Environment.h"
#include "platform/windows/WideString.h"
#include "shadercache/DeviceCacheBinding.h"
#include "shadercache/ShaderCacheFrontEnd.h"
#include "shadercache/ShaderCacheRegistry.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ShaderCacheTest;
namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;
const std::u16string kShared = u"C:\\shared";
const std::u16string kLocalAppData = kShared + u"\\Local";
const std::u16string kLocalLow = kShared + u"\\LocalLow";
const std::u16string kOrvex = kLocalLow + u"\\Orvex";
const std::u16string kCacheFolder = kOrvex + u"\\ShaderCache";
const std::u16string kDeviceApp = u"App.Main";

std::u16string DeviceCacheFile()
{
    return kCacheFolder + u"\\" + VANTO::MakeShaderCacheFileName(kDeviceApp, 3, kDevice);
}

mode_t ModeOf(const std::u16string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(LinuxOf(path).c_str(), &st), 0) << LinuxOf(path);
    return st.st_mode & 07777;
}

// Another user's folder or file: only a process that may give files away can plant one.
bool GiveToOtherUser(const std::u16string& path)
{
    return ::lchown(LinuxOf(path).c_str(), kOtherUser, kOtherUser) == 0;
}

class CacheTrust : public test::DeviceFixture {
protected:
    void SetUp() override
    {
        platform::SetExecutablePath(u"C:\\Games\\App.Main.exe");
        fs::remove_all(LinuxOf(kLocalLow));
        fs::create_directories(LinuxOf(kLocalAppData));
        ::chmod(LinuxOf(kShared).c_str(), 0777);  // anyone may add names here
        platform::SetEnvironmentOverride(u"LocalAppData", kLocalAppData);
    }
    void TearDown() override { platform::ClearEnvironmentOverrides(); }

    // A device created on the adapter, and its first use of the cache.
    struct DeviceWithCache {
        std::unique_ptr<platform::runtime::RuntimeDevice> device;
        VANTO::ShaderCacheHandle* handle;
    };
    DeviceWithCache CreateDeviceAndItsCache()
    {
        auto device = CreateDevice();
        VANTO::ShaderCacheHandle& handle = DeviceOf(*device).ShaderCacheBinding().handle;
        VANTO::CreateDeviceShaderCache(handle, kDevice);
        return {std::move(device), &handle};
    }
};

TEST_F(CacheTrust, NoPlantedFolderLevelOrFileGivesTheDeviceACache)
{
    const std::string target = LinuxOf(u"C:\\Users\\precious.txt");
    struct Case {
        const char* name;
        std::function<bool()> plant;  // false: this process cannot plant it
        std::u16string planted;       // stays as it was planted
    };
    const Case cases[] = {
        {"a link at the file's name",
         [&] { return ::symlink(target.c_str(), LinuxOf(DeviceCacheFile()).c_str()) == 0; }, DeviceCacheFile()},
        {"an Orvex level others can write", [] { return ::chmod(LinuxOf(kOrvex).c_str(), 0777) == 0; }, kOrvex},
        {"a ShaderCache level others can write",
         [] { return ::chmod(LinuxOf(kCacheFolder).c_str(), 0777) == 0; }, kCacheFolder},
        {"an Orvex level of another user", [] { return GiveToOtherUser(kOrvex); }, kOrvex},
        {"a ShaderCache level that links to a folder of the user's",
         [] {
             fs::create_directories(LinuxOf(u"C:\\Users\\mine"));
             fs::remove(LinuxOf(kCacheFolder));
             return ::symlink(LinuxOf(u"C:\\Users\\mine").c_str(), LinuxOf(kCacheFolder).c_str()) == 0;
         },
         kCacheFolder},
        {"a file of another user that anyone may write",
         [] {
             WriteFileBytes(DeviceCacheFile(), {1, 2, 3});
             return ::chmod(LinuxOf(DeviceCacheFile()).c_str(), 0666) == 0 && GiveToOtherUser(DeviceCacheFile());
         },
         DeviceCacheFile()},
    };
    for (const Case& c : cases) {
        fs::remove_all(LinuxOf(kLocalLow));
        fs::create_directories(LinuxOf(kCacheFolder));
        fs::permissions(LinuxOf(kOrvex), fs::perms::owner_all);
        fs::permissions(LinuxOf(kCacheFolder), fs::perms::owner_all);
        WriteFileBytes(u"C:\\Users\\precious.txt", {'k', 'e', 'e', 'p'});
        if (!c.plant()) {
            std::printf("not planted here (needs a process that may give files away): %s\n", c.name);
            continue;
        }
        const mode_t plantedMode = ModeOf(c.planted);

        auto [device, handle] = CreateDeviceAndItsCache();
        EXPECT_TRUE(handle->IsCreated()) << c.name;
        EXPECT_EQ(handle->GetCache(), nullptr) << c.name;
        EXPECT_FALSE(VANTO::ShaderCacheRegistry::Instance().HasCache(kDevice, 3)) << c.name;
        EXPECT_FALSE(VANTO::IsShaderCacheReady(*handle)) << c.name;
        EXPECT_FALSE(VANTO::StoreInShaderCache(*handle, KeyOf(1), BufferOf({1, 2, 3, 4})).get()) << c.name;
        device.reset();

        EXPECT_EQ(ReadFileBytes(u"C:\\Users\\precious.txt"), (Bytes{'k', 'e', 'e', 'p'})) << c.name;
        EXPECT_FALSE(fs::exists(LinuxOf(u"C:\\Users\\mine\\" + DeviceCacheFile().substr(kCacheFolder.size() + 1))))
            << c.name << ": nothing created through the link";
        EXPECT_EQ(ModeOf(c.planted), plantedMode) << c.name;
    }
}

// The same folder without anything planted: the levels are made the user's own and the cache works.
TEST_F(CacheTrust, BelowAFolderOthersCanWriteTheCachesOwnLevelsAreTheUsers)
{
    auto [device, handle] = CreateDeviceAndItsCache();
    ASSERT_NE(handle->GetCache(), nullptr);
    EXPECT_TRUE(VANTO::StoreInShaderCache(*handle, KeyOf(1), BufferOf({1, 2, 3, 4})).get());
    for (const std::u16string& level : {kLocalLow, kOrvex, kCacheFolder}) {
        EXPECT_EQ(ModeOf(level), 0700u) << LinuxOf(level);
    }
    EXPECT_EQ(ModeOf(DeviceCacheFile()), 0600u);
    device.reset();
}

// The user's own file that group or others may use is taken back for the user alone, and read.
TEST(CacheOwnFile, GroupAndOtherAccessIsTakenAway)
{
    {
        auto cache = OpenCache();
        ASSERT_TRUE(StoreNow(*cache, KeyOf(1), PayloadOf(1, 300)));
    }
    for (mode_t mode : {0644, 0666, 0606}) {
        ASSERT_EQ(::chmod(LinuxOf(CacheFilePath()).c_str(), mode), 0);
        auto cache = OpenCache();
        EXPECT_TRUE(cache->IsReady()) << mode;
        EXPECT_EQ(Found(*cache, KeyOf(1)), PayloadOf(1, 300)) << mode;
        EXPECT_EQ(ModeOf(CacheFilePath()), 0600u) << mode;
    }
}

// A file whose ownership cannot be read, or that cannot be taken back, is not used either.
TEST(CacheOwnFile, AFileWhoseOwnershipCannotBeSettledGivesNoCache)
{
    WriteFileBytes(CacheFilePath(), FileHeaderBytes());
    ASSERT_EQ(::chmod(LinuxOf(CacheFilePath()).c_str(), 0644), 0);
    const int openBefore = platform::OpenFileCount();
    for (platform::FileOp op : {platform::FileOp::Security, platform::FileOp::SetSecurity}) {
        platform::InjectFileFailure(op, platform::ERROR_ACCESS_DENIED, CacheFilePath());
        ShaderCache::ShaderCacheFileBacked cache(kDevice, 3, {});
        EXPECT_FALSE(cache.Open(kApp, std::make_shared<const std::u16string>(kFolder)));
        EXPECT_FALSE(cache.IsReady());
        platform::ClearFileFailures();
        try {
            platform::InjectFileFailure(op, platform::ERROR_ACCESS_DENIED, CacheFilePath());
            ShaderCache::CacheFile file(CacheFilePath(), ShaderCache::CacheFile::kReadWrite,
                                        ShaderCache::CacheFile::kOwnFileOnly);
            ADD_FAILURE() << "opened";
        } catch (const ShaderCache::CacheFileUntrustedException& e) {
            EXPECT_EQ(std::string(e.what()), "Error opening file: " + platform::Utf16ToUtf8(CacheFilePath()) +
                                                 ", error code: 5");
        }
        platform::ClearFileFailures();
        EXPECT_EQ(platform::OpenFileCount(), openBefore) << "the refused file is closed";
    }
    EXPECT_EQ(ReadFileBytes(CacheFilePath()), FileHeaderBytes());
}

}  // namespace
