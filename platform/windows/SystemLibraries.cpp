#include "platform/windows/SystemLibraries.h"

#include "platform/windows/VersionResource.h"

namespace platform {

const ModuleEntryTable* SystemLibraryEntries(std::u16string_view lowerName)
{
    static const auto* version =
        new ModuleEntryTable{{"VerQueryValueW", reinterpret_cast<void*>(&VerQueryValueW)}};
    return lowerName == u"version.dll" ? version : nullptr;
}

}  // namespace platform
