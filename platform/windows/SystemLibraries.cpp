/*
 * Maps two library names to fixed tables of entry points that live in this process.
 */
#include "platform/windows/SystemLibraries.h"

#include "platform/security/Trust.h"
#include "platform/windows/VersionResource.h"

namespace platform {

const ModuleEntryTable* SystemLibraryEntries(std::u16string_view lowerName)
{
    // Built on the first call and never freed, so returned pointers stay valid.
    static const auto* version =
        new ModuleEntryTable{{"VerQueryValueW", reinterpret_cast<void*>(&VerQueryValueW)}};
    static const auto* wintrust =
        new ModuleEntryTable{{"WinVerifyTrust", reinterpret_cast<void*>(&WinVerifyTrust)}};
    // The comparison is exact: "Version.dll" finds nothing.
    return lowerName == u"version.dll" ? version : lowerName == u"wintrust.dll" ? wintrust : nullptr;
}

}  // namespace platform
