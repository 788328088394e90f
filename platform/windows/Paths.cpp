/*
 * Translates paths between their Windows and Linux forms as text, with one component splitter
 * serving both directions and canonicalizing. The root is set apart first, the components are
 * resolved on their own and then joined to it, which is why ".." cannot climb out. Symbolic links
 * are not followed and the named file need not exist. The file system is touched only to read the
 * current directory and to create a drive's folder.
 */
#include "platform/windows/Paths.h"

#include "platform/windows/WideString.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <unistd.h>

namespace platform {

namespace {

std::string Getenv(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

std::string CurrentDirectory()
{
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    // Falls back to the root when the current directory cannot be read, for instance after it was
    // removed.
    return ec ? std::string("/") : cwd.string();
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Splits on both separators and resolves "." and ".." without climbing above the root.
std::vector<std::u16string> NormaliseComponents(std::u16string_view rest)
{
    std::vector<std::u16string> parts;
    std::size_t i = 0;
    // The bound is inclusive so that an empty tail is handled as one empty part, which is dropped.
    // The last pass sets i to size + 1 and ends the loop.
    while (i <= rest.size()) {
        std::size_t j = i;
        while (j < rest.size() && !IsSeparator(rest[j])) {
            ++j;
        }
        std::u16string_view part = rest.substr(i, j - i);
        if (part == u"..") {
            // In "a\..\..\b" the first ".." removes "a", the second finds nothing to remove, and
            // the result is just "b".
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != u".") {
            parts.emplace_back(part);
        }
        i = j + 1;
    }
    return parts;
}

std::string JoinLinux(std::string base, const std::vector<std::u16string>& parts)
{
    // Trims trailing slashes but keeps a lone "/", so joining "usr" to the root gives "/usr" and
    // not "//usr".
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    for (const auto& p : parts) {
        if (base.empty() || base.back() != '/') {
            base.push_back('/');
        }
        base += Utf16ToUtf8(p);
    }
    return base.empty() ? std::string("/") : base;
}

std::string DriveRoot(char16_t letter)
{
    // Folds the letter to upper case so that "c:" and "C:" share one folder on a case-sensitive
    // file system.
    char drive = static_cast<char>(letter >= u'a' ? letter - u'a' + u'A' : letter);
    if (drive == 'Z') {
        return "/";
    }
    std::string root = VantoRoot() + "/" + drive;
    std::error_code ec;
    std::filesystem::create_directories(root, ec);  // a drive's root always exists
    return root;
}

}  // namespace

std::string VantoRoot()
{
    std::string root = Getenv("VANTO_ROOT");
    if (root.empty()) {
        std::string xdg = Getenv("XDG_DATA_HOME");
        root = !xdg.empty() ? xdg + "/vanto" : Getenv("HOME") + "/.local/share/vanto";
    }
    // ToWindowsPath expects a slash right after this prefix, so a trailing one must not be part of
    // it.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

std::optional<std::string> ToLinuxPath(std::u16string_view path)
{
    // A NUL would end the Linux name early and open another file than the one named.
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos) {
        return std::nullopt;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        return std::nullopt;  // UNC and device paths have no Linux counterpart here
    }
    // A drive without a separator is taken from the drive's root: "C:a" maps like "C:\a".
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':') {
        return JoinLinux(DriveRoot(path[0]), NormaliseComponents(path.substr(2)));
    }
    if (IsSeparator(path[0])) {
        return JoinLinux(DriveRoot(u'C'), NormaliseComponents(path));
    }
    // Relative to the current directory, which is on drive Z:.
    std::u16string full = Utf8ToUtf16(CurrentDirectory());
    // Joined before resolving, so ".." can climb from the current directory: in /home/a, "..\b"
    // gives /home/b.
    full.push_back(u'/');
    full.append(path);
    return JoinLinux("/", NormaliseComponents(full));
}

std::optional<std::string> ToLinuxPath(std::string_view path) { return ToLinuxPath(Utf8ToUtf16(path)); }

std::u16string ToWindowsPath(std::string_view linuxPath)
{
    std::string path(linuxPath);
    if (path.empty() || path[0] != '/') {
        path = CurrentDirectory() + "/" + path;
    }
    std::u16string drive = u"Z:";
    std::string root = VantoRoot();
    // The root must be followed by a slash, one letter, and then the end or another slash. With
    // root "/v", "/v/C/x" becomes "C:\x", while "/v/Cx" stays on Z: as "Z:\v\Cx". The length test
    // comes first because the later ones index past the root.
    if (path.size() >= root.size() + 2 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/' &&
        IsDriveLetter(static_cast<char16_t>(path[root.size() + 1])) &&
        (path.size() == root.size() + 2 || path[root.size() + 2] == '/')) {
        drive = std::u16string{static_cast<char16_t>(path[root.size() + 1]), u':'};
        path = path.substr(root.size() + 2);
    }
    std::u16string out = drive;
    for (const auto& p : NormaliseComponents(Utf8ToUtf16(path))) {
        out.push_back(u'\\');
        out += p;
    }
    // No components were left, so the bare drive gets its backslash: "C:" becomes "C:\".
    if (out.size() == 2) {
        out.push_back(u'\\');
    }
    return out;
}

std::optional<std::u16string> CanonicalizePath(std::u16string_view path)
{
    constexpr std::size_t kMaxPath = 260;
    std::u16string out;
    std::size_t restAt = 0;
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':') {
        out = path.substr(0, 2);
        restAt = 2;
        // Unlike ToLinuxPath, this keeps "C:a" distinct from "C:\a": the separator is written only
        // if the input had one.
        if (path.size() > 2 && IsSeparator(path[2])) {
            out.push_back(u'\\');
            restAt = 3;
        }
    } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        out = u"\\\\";  // a network path keeps its two separators
        restAt = 2;
    } else if (!path.empty() && IsSeparator(path[0])) {
        out = u"\\";
        restAt = 1;
    } else {
        return std::nullopt;  // it would name a place below the current directory
    }
    const std::vector<std::u16string> parts = NormaliseComponents(path.substr(restAt));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out.push_back(u'\\');
        }
        out += parts[i];
    }
    // Without components the root already ends the text as it should, so "C:\a\..\" gives "C:\"
    // and not "C:\\".
    if (!parts.empty() && IsSeparator(path.back())) {
        out.push_back(u'\\');
    }
    // The terminator needs one of the 260 units, so the longest accepted result has 259.
    if (out.size() >= kMaxPath) {
        return std::nullopt;
    }
    return out;
}

}  // namespace platform
