// Keeps the cache folder within its budget: the other cache files may take at most 768 MiB, so that
// one more full-size file always fits in 1 GiB. Only cache files count and only they are deleted:
// whatever else the user keeps in the folder is not the cache's to remove.
#include "shadercache/ShaderCacheFileBacked.h"

#include "platform/kernel/FileStatus.h"
#include "platform/kernel/Folder.h"
#include "platform/windows/Paths.h"
#include "shadercache/ShaderCacheNaming.h"

#include <algorithm>

namespace ShaderCache {

namespace {

// Room kept for one more file of the default maximum size, within the folder's budget. Sizes and the
// total are 64-bit: a folder may well hold more than 4 GiB.
constexpr std::uint64_t kRoomKept = 0x10000000;
constexpr std::uint64_t kFolderBudget = 0x40000000;

struct PruneCandidate {
    std::uint64_t lastAccessTime;  // FILETIME
    std::uint64_t size;
    std::u16string path;
};

bool WithinBudget(std::uint64_t total)
{
    return total + kRoomKept <= kFolderBudget;
}

bool SameFile(const std::u16string& a, const std::u16string& b)
{
    auto linuxA = platform::ToLinuxPath(a);
    return linuxA && linuxA == platform::ToLinuxPath(b);
}

}  // namespace

bool ShaderCacheFileBacked::PruneCacheFolder()
{
    std::vector<platform::FolderEntry> listing;
    if (platform::ListFolder(folder_, listing) != platform::ERROR_SUCCESS) {
        return true;
    }
    std::uint64_t total = 0;
    std::vector<PruneCandidate> candidates;
    for (const auto& item : listing) {
        if (item.name.starts_with(u'.') || (item.attributes & platform::kFileAttributeDirectory) != 0 ||
            !VANTO::IsShaderCacheFileName(item.name)) {
            continue;
        }
        std::u16string path = folder_ + u"\\" + item.name;
        if (cacheFile_ && SameFile(path, cacheFile_->GetPath())) {
            continue;
        }
        // No access, no sharing: a file someone holds that way is passed over.
        platform::FileOpenOptions options;
        options.access = 0;
        options.share = 0;
        options.disposition = platform::FileDisposition::OpenExisting;
        platform::FileHandle file;
        if (platform::OpenFile(path, options, file) != platform::ERROR_SUCCESS) {
            continue;
        }
        std::uint64_t size = 0;
        if (platform::GetFileSize(file, size) == platform::ERROR_SUCCESS) {
            total += size;
        }
        // A file whose time cannot be read is counted but never deleted.
        platform::FileStatus status;
        if (platform::GetFileStatus(file, status) == platform::ERROR_SUCCESS) {
            candidates.push_back({status.lastAccessTime, size, std::move(path)});
        }
        platform::CloseFile(file);
    }
    if (WithinBudget(total)) {
        return true;
    }

    // Most recently accessed first, so the least recent is taken from the back.
    std::sort(candidates.begin(), candidates.end(), [](const PruneCandidate& a, const PruneCandidate& b) {
        return a.lastAccessTime != b.lastAccessTime ? a.lastAccessTime > b.lastAccessTime : a.path < b.path;
    });
    while (!WithinBudget(total) && !candidates.empty()) {
        const PruneCandidate& victim = candidates.back();
        if (platform::DeleteFile(victim.path) == platform::ERROR_SUCCESS) {
            total -= victim.size;
        }
        candidates.pop_back();
    }
    return WithinBudget(total);
}

}  // namespace ShaderCache
