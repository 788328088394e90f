/*
 * Finds the driver's own folder, loads sibling libraries from there or by bare name, and reads
 * file times by the same two routes.
 */
#include "entry/DriverModule.h"

#include "platform/kernel/FileStatus.h"
#include "platform/windows/WideString.h"

namespace VANTO {

namespace {

constexpr std::string_view kDriverModuleName = "ztd12umd32.dll";
// GetModuleFileName fills at most 260 characters, the terminator included.
constexpr std::size_t kMaxPath = 260;

// Does nothing; its address lies inside this module, which lets the path lookup find the driver
// and not the host process.
void DriverModuleAnchor() {}

std::u16string Wide(std::string_view s) { return platform::Utf8ToUtf16(s); }

}  // namespace

std::u16string GetDriverFolderPath(std::string_view fileName)
{
    std::u16string path = platform::GetModuleFileNameForAddress(reinterpret_cast<const void*>(&DriverModuleAnchor));
    if (path.empty() || path.size() >= kMaxPath) {
        return Wide(fileName);
    }
    auto cut = path.find_last_of(u'\\');
    // Keeps the trailing backslash, so the name can be appended directly; a path without one is
    // kept whole.
    path.erase(cut == std::u16string::npos ? path.size() : cut + 1);
    return path + Wide(fileName);
}

platform::ModuleHandle LoadSiblingModule(std::string_view fileName, bool fromDriverFolder)
{
    return fromDriverFolder ? platform::LoadModule(GetDriverFolderPath(fileName)) : platform::LoadModule(fileName);
}

std::uint64_t GetModuleFileTime(std::string_view fileName, bool fromDriverFolder)
{
    std::u16string path;
    if (fromDriverFolder || platform::EqualsNoCase(fileName, kDriverModuleName)) {
        path = GetDriverFolderPath(fileName);
    } else if (platform::ModuleHandle loaded = platform::GetModuleHandle(Wide(fileName))) {
        // The file the bare-name load found.
        path = platform::GetModuleFileName(loaded);
    }
    // Reached when no module of that name is loaded or its path came back empty.
    if (path.empty()) {
        path = u"\\" + Wide(fileName);
    }
    platform::FileStatus status;
    platform::GetFileStatus(std::u16string_view(path), status);
    return status.exists ? status.LastWriteSeconds() : 0;
}

}  // namespace VANTO
