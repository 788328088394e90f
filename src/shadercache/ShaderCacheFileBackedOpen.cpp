// Opening a file-backed cache: its folder, created level by level, and its file.
#include "shadercache/ShaderCacheFileBacked.h"

#include "platform/kernel/FileSecurity.h"
#include "platform/kernel/FileStatus.h"
#include "platform/kernel/Folder.h"
#include "shadercache/ShaderCacheNaming.h"

namespace ShaderCache {

namespace {

constexpr std::size_t kMaxPathLength = 260;

bool IsFolder(const std::u16string& path)
{
    std::uint32_t attributes = platform::GetFileAttributes(path);
    return attributes != platform::kInvalidFileAttributes && (attributes & platform::kFileAttributeDirectory) != 0;
}

// A folder of the user's own that no one else can write, and not a link to one: another user who can
// put files into a cache folder, or swap it, decides what the driver reads and what it writes over.
bool IsTrustedFolder(const std::u16string& path)
{
    platform::FileSecurity security;
    return platform::GetFileSecurity(path, security) == platform::ERROR_SUCCESS && !security.symbolicLink &&
           security.ownedByUser && !security.othersMayWrite && IsFolder(path);
}

// Each missing level of the folder is created for its owner alone: the driver loads and runs what it
// finds in there, so no other user may put anything in. A level that another process created in the
// meantime is as good as one created here. The levels past ownFrom units are the cache's own: one that
// exists must be trusted.
bool CreateFolderLevels(const std::u16string& folder, std::size_t ownFrom)
{
    for (std::size_t end = folder.find(u'\\');; end = folder.find(u'\\', end + 1)) {
        std::u16string prefix = folder.substr(0, end);
        const bool own = prefix.size() > ownFrom;
        if (!prefix.empty() && !IsFolder(prefix) &&
            platform::CreateFolder(prefix, platform::CreatePermissions::OwnerOnly) != platform::ERROR_SUCCESS &&
            !IsFolder(prefix)) {
            return false;
        }
        if (!prefix.empty() && own && !IsTrustedFolder(prefix)) {
            return false;
        }
        if (end == std::u16string::npos) {
            return true;
        }
    }
}

}  // namespace

bool ShaderCacheFileBacked::OpenImpl(const std::u16string& applicationName,
                                     std::shared_ptr<const std::u16string> folder)
{
    // The cache's own levels: those it adds below LocalLow, or an explicit folder's last level.
    std::size_t ownFrom = 0;
    if (folder && !folder->empty()) {
        folder_ = *folder;
        const std::size_t last = folder_.rfind(u'\\');
        ownFrom = last == std::u16string::npos ? 0 : last;
    } else if (VANTO::GetShaderCacheFolder(folder_)) {
        ownFrom = folder_.size() - VANTO::kShaderCacheSubfolder.size();
    } else {
        return false;
    }
    if (!CreateFolderLevels(folder_, ownFrom)) {
        return false;
    }
    std::u16string path = folder_ + u"\\" + VANTO::MakeShaderCacheFileName(applicationName, apiClient_, device_);
    if (path.size() > kMaxPathLength) {
        return false;
    }
    try {
        AttachCacheFile(std::make_shared<CacheFile>(path, CacheFile::kReadWrite, CacheFile::kOwnFileOnly));
    } catch (const CacheFileUntrustedException&) {
        return false;  // someone else's file, or a link: no cache rather than one they control
    } catch (const CacheFileOpeningFailedException&) {
        cacheFile_.reset();
        opened_ = false;
        return true;
    }
    try {
        opened_ = PruneCacheFolder();
        ReloadFile(false);
    } catch (const ShaderCacheFileBackedException&) {
        cacheFile_.reset();
        opened_ = false;
    }
    return true;
}

}  // namespace ShaderCache
