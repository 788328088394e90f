#include "profiles/VersionStrings.h"

#include "platform/windows/LastError.h"
#include "platform/windows/Locale.h"
#include "profiles/FormatWideString.h"
#include "shadercache/CityHash.h"

#include <cstring>
#include <optional>
#include <string>

namespace VANTO {

namespace {

using namespace platform;

constexpr std::size_t kPathBytes = 256;    // 127 characters and the terminator
constexpr std::size_t kValueBytes = 256;   // the 8-bit form with its terminator
constexpr std::uint32_t kOneTranslation = 4;

// The 8-bit form of a wide value up to its terminator; nullopt when a character is above 255 or the
// form does not fit in kValueBytes with its terminator.
std::optional<std::string> NarrowValue(const char16_t* value, std::uint32_t length)
{
    std::string text;
    for (std::uint32_t i = 0; i < length && value[i] != u'\0'; ++i) {
        if (value[i] > 0xFF || text.size() + 1 >= kValueBytes) {
            return std::nullopt;
        }
        text += static_cast<char>(value[i]);
    }
    return text;
}

// The path of the string in the resource: the one translation when there is exactly one, else the
// user's language with the Unicode code page.
void StringPath(VerQueryValueWFunction query, const void* data, const char* name, char16_t (&path)[kPathBytes / 2])
{
    void* translation = nullptr;
    std::uint32_t length = 0;
    if (query(data, u"\\VarFileInfo\\Translation", &translation, &length) != 0 && length == kOneTranslation) {
        const auto* b = static_cast<const std::uint8_t*>(translation);
        FormatWideString(path, kPathBytes, u"\\StringFileInfo\\%02X%02X%02X%02X\\%hs", {b[1], b[0], b[3], b[2], name});
    } else {
        FormatWideString(path, kPathBytes, u"\\StringFileInfo\\%04X04B0\\%hs", {GetUserDefaultLangID(), name});
    }
}

// The string's 8-bit text from the executable's version resource; nullopt when absent.
std::optional<std::string> ReadVersionString(const VersionQueryFunctions& functions, ModuleHandle executable,
                                             const char* name)
{
    if (functions.library == nullptr || functions.queryValue == nullptr) {
        return std::nullopt;
    }
    const ResourceHandle resource =
        FindResourceA(executable, MakeIntResourceA(kVersionResourceName), MakeIntResourceA(kVersionResourceType));
    if (resource == nullptr) {
        // No version resource is no error of ours: the thread's last error is left clear.
        SetLastError(ERROR_SUCCESS);
        return std::nullopt;
    }
    const ResourceData loaded = LoadResource(executable, resource);
    if (loaded == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    if (const void* data = LockResource(loaded)) {
        char16_t path[kPathBytes / 2] = {};
        StringPath(functions.queryValue, data, name, path);
        void* value = nullptr;
        std::uint32_t length = 0;
        if (functions.queryValue(data, path, &value, &length) != 0 && value != nullptr) {
            text = NarrowValue(static_cast<const char16_t*>(value), length);
        }
    }
    FreeResource(loaded);
    return text;
}

}  // namespace

VersionQueryFunctions::VersionQueryFunctions() : library(LoadModule(std::string_view("version.dll")))
{
    if (library != nullptr) {
        queryValue = reinterpret_cast<VerQueryValueWFunction>(GetProcAddress(library, "VerQueryValueW"));
    }
}

VersionQueryFunctions::~VersionQueryFunctions()
{
    if (library != nullptr) {
        FreeModule(library);
    }
}

bool VersionStringMatches(const VersionQueryFunctions& functions, const char* name, std::uint64_t expected)
{
    const ModuleHandle executable = GetModuleHandleA(nullptr);
    if (executable == nullptr) {
        return false;
    }
    const std::optional<std::string> text = ReadVersionString(functions, executable, name);
    if (!text || text->empty()) {
        return false;
    }
    return expected != 0 && CityHash64(text->data(), static_cast<std::uint32_t>(text->size())) == expected;
}

}  // namespace VANTO
