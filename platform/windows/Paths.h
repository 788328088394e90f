// The mapping between Windows paths, as the driver sees them, and Linux paths.
//   C:\...  ->  $VANTO_ROOT/C/...      (VANTO_ROOT defaults to $XDG_DATA_HOME/vanto or ~/.local/share/vanto)
//   Z:\...  ->  /...                   (the Linux root, as other Windows-on-Linux layers do it)
// Both separators split components, ".." resolves lexically and never climbs above a drive's root,
// a bare "C:" is the drive's root and a path with no drive ("\name") is on drive C:.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Read from the environment on every call, so a test can point it at a fresh folder.
std::string VantoRoot();

// Linux path of a Windows path; nullopt for forms we do not map (UNC and device paths, empty, a path
// holding a NUL).
std::optional<std::string> ToLinuxPath(std::u16string_view windowsPath);
std::optional<std::string> ToLinuxPath(std::string_view windowsPath);

// Windows form of a Linux path: below $VANTO_ROOT/<X>/ it is on drive X:, elsewhere on Z:.
std::u16string ToWindowsPath(std::string_view linuxPath);

// PathCanonicalizeW: resolves "." and ".." components of a Windows path as text, never above its root;
// both separators split components, empty ones are dropped, and the result is written with backslashes
// (a trailing one kept). nullopt for a path without a root (a drive or a leading separator), which
// would name a place below the current directory, and when the result does not fit in 260 UTF-16
// units with its terminator.
std::optional<std::u16string> CanonicalizePath(std::u16string_view path);

}  // namespace platform
