// Opening a file-backed cache: its folder, created level by level, and its file.
#include "shadercache/ShaderCacheFileBacked.h"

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

// Each missing level of the folder is created for its owner alone: the driver loads and runs what it
// finds in there, so no other user may put anything in. A level that another process created in the
// meantime is as good as one created here.
bool CreateFolderLevels(const std::u16string& folder)
{
    for (std::size_t end = folder.find(u'\\');; end = folder.find(u'\\', end + 1)) {
        std::u16string prefix = folder.substr(0, end);
        if (!prefix.empty() && !IsFolder(prefix) &&
            platform::CreateFolder(prefix, platform::CreatePermissions::OwnerOnly) != platform::ERROR_SUCCESS &&
            !IsFolder(prefix)) {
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
    if (folder && !folder->empty()) {
        folder_ = *folder;
    } else if (!VANTO::GetShaderCacheFolder(folder_)) {
        return false;
    }
    if (!CreateFolderLevels(folder_)) {
        return false;
    }
    std::u16string path = folder_ + u"\\" + VANTO::MakeShaderCacheFileName(applicationName, apiClient_, device_);
    if (path.size() > kMaxPathLength) {
        return false;
    }
    try {
        AttachCacheFile(std::make_shared<CacheFile>(path, CacheFile::kReadWrite));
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
