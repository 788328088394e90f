// The base name of a file path, in the forms the profile code takes it from the executable's or a
// module's path. The name starts after the last separator: backslash, slash and, where the form says
// so, the drive colon. What happens to its extension (from the last dot of the name on) is the form's.
#pragma once

#include <string>
#include <string_view>

namespace VANTO {

struct BaseNameForm {
    enum class Extension {
        Dropped,        // only the last extension goes: "a.b.exe" -> "a.b"
        KeptUpToFour,   // kept when it has at most 4 characters with its dot, else the name is ""
    };
    bool driveColonSeparates;
    Extension extension;
};

// Identification: the name table and the d3d9on12 scan.
inline constexpr BaseNameForm kIdentificationName{true, BaseNameForm::Extension::Dropped};
// The application name the profile DLL's registry values are filed under.
inline constexpr BaseNameForm kProfileApplicationName{false, BaseNameForm::Extension::Dropped};
// The name of the control panel's per-application value.
inline constexpr BaseNameForm kControlPanelName{false, BaseNameForm::Extension::KeptUpToFour};

std::string FileBaseName(std::string_view path, BaseNameForm form);

// The executable's path as GetModuleFileNameA gives it into a 260-byte buffer filled with zeros first:
// "" when the call fails, at most 259 bytes of a longer path.
std::string ExecutablePathA();

}  // namespace VANTO
