/*
 * Provides the Windows module calls on top of the dynamic loader, translating module names and
 * paths in both directions. LoadModule hands out the address of a reference-counted record as the
 * handle; it tries injected failures first, then registered doubles and system tables, then
 * dlopen. GetProcAddress and FreeModule find the record again by that address. Records, test
 * overrides and the call log live in one table, read and changed under its recursive mutex.
 */
#include "platform/kernel/Module.h"

#include "platform/windows/Paths.h"
#include "platform/windows/SystemLibraries.h"
#include "platform/windows/WideString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace platform {

namespace {

// These two names share no stem, so the suffix rule cannot map one to the other; both name
// functions check this pair first.
constexpr std::string_view kDriverWindowsName = "ztd12umd32.dll";
constexpr std::string_view kDriverLinuxName = "libvanto_ryl9.so";

// One loaded module, backed either by an entry table or by a dlopen handle. The table holds it
// through unique_ptr because its address is the caller's handle and must not move when the vector
// grows.
struct ModuleRecord {
    std::string key;        // real path, or "double:<lower name>" for doubles and system libraries
    std::string linuxPath;  // empty for doubles and system libraries
    void* dl = nullptr;
    // Not owned: it points into the doubles map or at a system library's table, which has to
    // outlive the record.
    const ModuleEntryTable* entries = nullptr;
    // LoadModule successes not yet matched by FreeModule. However high it goes, the record keeps a
    // single dlopen reference.
    int refs = 0;
};

struct ModuleTable {
    // Recursive: a library's load-time initialisers, run inside dlopen under this lock, may ask for
    // module names, as they may under the Windows loader lock.
    std::recursive_mutex mutex;
    std::vector<std::unique_ptr<ModuleRecord>> records;
    std::map<std::u16string, std::map<std::string, void*>> doubles;  // by lower-case base name
    std::vector<std::u16string> failing;                             // lower-case base names
    // While this or moduleList is unset, the answer comes from the real process. A list that is
    // set but empty still counts as an override.
    std::optional<std::u16string> executablePath;
    std::optional<std::vector<std::u16string>> moduleList;
    bool executableUnavailable = false;
    std::vector<std::string> log;
};

// What GetModuleHandleA(nullptr) returns: the executable is no record of the table.
const char executableModule = 0;

ModuleTable& Table()
{
    static ModuleTable* table = new ModuleTable;  // never destroyed: modules may unload late
    return *table;
}

std::u16string BaseName(std::u16string_view path)
{
    auto pos = path.find_last_of(u"\\/");
    return std::u16string(pos == std::u16string_view::npos ? path : path.substr(pos + 1));
}

std::string BaseName(std::string_view path)
{
    auto pos = path.find_last_of('/');
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

// A colon counts as well, so "C:x.dll" is treated as a name with a folder.
bool HasFolder(std::u16string_view name) { return name.find_first_of(u"\\/:") != std::u16string_view::npos; }

bool EndsWithNoCase(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// The handle is only compared, never dereferenced, so a value that matches no record simply gives
// null.
ModuleRecord* FindRecordLocked(ModuleTable& t, ModuleHandle h)
{
    for (auto& r : t.records) {
        if (r.get() == h) {
            return r.get();
        }
    }
    return nullptr;
}

ModuleRecord* FindByKeyLocked(ModuleTable& t, const std::string& key)
{
    for (auto& r : t.records) {
        if (r->key == key) {
            return r.get();
        }
    }
    return nullptr;
}

// Where a real library of this Windows name would be opened from: a path for a full name,
// the bare Linux file name for the search path otherwise.
// The folder of the platform library, where the build puts every library of ours.
std::string PlatformFolder()
{
    // The address of an object inside this library lets dladdr name the library file that contains
    // this code.
    static const char anchor = 0;
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string path = info.dli_fname;
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::optional<std::string> LinuxTarget(std::u16string_view name)
{
    std::string linuxBase = ModuleNameToLinux(Utf16ToUtf8(BaseName(name)));
    if (!HasFolder(name)) {
        // The platform library's run path is its own folder; looked at here because a dlopen that a
        // sanitizer intercepts searches with the sanitizer's run path instead of ours.
        std::string beside = PlatformFolder() + "/" + linuxBase;
        // With nothing beside us the bare name is returned; having no slash, it makes dlopen use
        // its own search path.
        return !beside.empty() && access(beside.c_str(), F_OK) == 0 ? beside : linuxBase;
    }
    auto full = ToLinuxPath(name);
    if (!full) {
        return std::nullopt;
    }
    auto slash = full->find_last_of('/');
    // Only the base name is swapped: the folder of "Z:\a\ztd12umd32.dll" is kept and the file
    // becomes libvanto_ryl9.so.
    return full->substr(0, slash + 1) + linuxBase;
}

// The path the loader recorded for the library. LoadModule uses it as the key, so different
// spellings that reach the same library share one record.
std::string RealPathOf(void* dl)
{
    struct link_map* map = nullptr;
    if (dl != nullptr && dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
        return map->l_name;
    }
    return {};
}

std::string ExecutableLinuxPath()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    // readlink writes no terminator, so the string is built from the returned length. The fallback
    // keeps a slash and a file name for callers that split the path.
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("/unknown.exe");
}

}  // namespace

// The stem keeps its case: "Foo.DLL" becomes "Foo.so", which a case-sensitive file system tells
// apart from "foo.so". Names without the suffix pass unchanged.
std::string ModuleNameToLinux(std::string_view windowsName)
{
    if (EqualsNoCase(windowsName, kDriverWindowsName)) {
        return std::string(kDriverLinuxName);
    }
    if (EndsWithNoCase(windowsName, ".dll")) {
        return std::string(windowsName.substr(0, windowsName.size() - 4)) + ".so";
    }
    return std::string(windowsName);
}

// Unlike the other direction this compares case exactly. "libm.so.6" does not end in ".so" and
// comes back unchanged.
std::string ModuleNameToWindows(std::string_view linuxName)
{
    if (linuxName == kDriverLinuxName) {
        return std::string(kDriverWindowsName);
    }
    if (linuxName.size() > 3 && linuxName.substr(linuxName.size() - 3) == ".so") {
        return std::string(linuxName.substr(0, linuxName.size() - 3)) + ".dll";
    }
    return std::string(linuxName);
}

// Strips the 32-bit stdcall decoration: in "_Foo@12" the last '@' is at 4 and only digits follow,
// so characters 1 to 3, "Foo", remain. "Foo@12", "_Foo@" and "_@4" fail a condition and come back
// as they are.
std::string UndecorateEntryName(std::string_view name)
{
    auto at = name.rfind('@');
    if (name.size() > 2 && name[0] == '_' && at != std::string_view::npos && at > 1 && at + 1 < name.size() &&
        std::all_of(name.begin() + static_cast<long>(at) + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::string(name.substr(1, at - 1));
    }
    return std::string(name);
}

ModuleHandle LoadModule(std::u16string_view name, std::uint32_t flags)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    std::u16string lowerBase = ToLowerAscii(BaseName(name));
    std::string logName = Utf16ToUtf8(name);
    if (flags != 0) {
        // The longest form, " 0xFFFFFFFF", needs 12 bytes with its terminator.
        char shown[16];
        std::snprintf(shown, sizeof(shown), " 0x%X", flags);
        logName += shown;
    }
    // Checked before everything else, so an injected failure also beats a registered double. The
    // match is on the base name, whatever folder the caller gave.
    if (name.empty() || std::find(t.failing.begin(), t.failing.end(), lowerBase) != t.failing.end()) {
        t.log.push_back("fail " + logName);
        return nullptr;
    }
    const auto d = t.doubles.find(lowerBase);
    // A registered double hides a system library of the same name.
    const ModuleEntryTable* builtIn = d != t.doubles.end() ? &d->second : SystemLibraryEntries(lowerBase);
    if (builtIn != nullptr) {
        // The prefix keeps these keys apart from file paths. Other functions cut it off with
        // substr(7), so its length must stay in step with them.
        std::string key = "double:" + Utf16ToUtf8(lowerBase);
        ModuleRecord* r = FindByKeyLocked(t, key);
        if (r == nullptr) {
            auto rec = std::make_unique<ModuleRecord>();
            rec->key = key;
            rec->entries = builtIn;
            r = rec.get();
            t.records.push_back(std::move(rec));
        }
        ++r->refs;
        t.log.push_back("load " + logName);
        return r;
    }
    // A search limited to System32 can be met only by the tables above; no Linux library is tried
    // for it.
    auto target = (flags & LOAD_LIBRARY_SEARCH_SYSTEM32) != 0 ? std::nullopt : LinuxTarget(name);
    // RTLD_NOW makes an unresolved function fail the load here instead of at its first call.
    // RTLD_LOCAL keeps the library's symbols out of the lookups of libraries loaded later.
    void* dl = target ? dlopen(target->c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (dl == nullptr) {
        t.log.push_back("fail " + logName);
        return nullptr;
    }
    std::string path = RealPathOf(dl);
    std::string key = path.empty() ? *target : path;
    // Must follow dlopen: the path is known only then, and the library's initialisers may have
    // added records in the meantime.
    ModuleRecord* r = FindByKeyLocked(t, key);
    if (r == nullptr) {
        auto rec = std::make_unique<ModuleRecord>();
        rec->key = key;
        rec->linuxPath = key;
        rec->dl = dl;
        r = rec.get();
        t.records.push_back(std::move(rec));
    } else {
        dlclose(dl);  // the record already holds one dlopen reference
    }
    ++r->refs;
    t.log.push_back("load " + logName);
    return r;
}

ModuleHandle LoadModule(std::string_view name, std::uint32_t flags) { return LoadModule(Utf8ToUtf16(name), flags); }

// Gives false for a handle that is no record, such as the executable's.
bool FreeModule(ModuleHandle module)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    ModuleRecord* r = FindRecordLocked(t, module);
    if (r == nullptr || r->refs <= 0) {
        return false;
    }
    // Logged before the count drops, because the name comes from the record, which may be erased
    // below.
    t.log.push_back("free " + (r->linuxPath.empty() ? r->key.substr(7) : ModuleNameToWindows(BaseName(r->linuxPath))));
    if (--r->refs == 0) {
        if (r->dl != nullptr) {
            dlclose(r->dl);
        }
        // The position is looked up after dlclose, since finalisers run inside it may call back on
        // this thread and shift the records.
        t.records.erase(std::find_if(t.records.begin(), t.records.end(), [r](auto& p) { return p.get() == r; }));
    }
    return true;
}

void* GetProcAddress(ModuleHandle module, std::string_view entryName)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    ModuleRecord* r = FindRecordLocked(t, module);
    if (r == nullptr || entryName.empty()) {
        return nullptr;
    }
    std::string plain = UndecorateEntryName(entryName);
    if (r->entries != nullptr) {
        // The name as given is tried first, then the undecorated one, so a table may list either
        // "_Foo@12" or "Foo". The real library below is asked for the undecorated name only.
        auto it = r->entries->find(std::string(entryName));
        if (it == r->entries->end()) {
            it = r->entries->find(plain);
        }
        return it != r->entries->end() ? it->second : nullptr;
    }
    return dlsym(r->dl, plain.c_str());
}

// Takes no reference, so the result needs no FreeModule. Records are searched first, then a test's
// module list or, without one, the libraries the loader already holds.
ModuleHandle GetModuleHandle(std::u16string_view name)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    std::u16string lowerBase = ToLowerAscii(BaseName(name));
    if (lowerBase.find(u'.') == std::u16string::npos) {
        lowerBase += u".dll";   // a name without extension means a library
    }
    for (auto& r : t.records) {
        // Compared in Windows form, so a record for libvanto_ryl9.so answers to ztd12umd32.dll.
        std::string base = r->linuxPath.empty() ? r->key.substr(7) : ModuleNameToWindows(BaseName(r->linuxPath));
        if (EqualsNoCase(Utf8ToUtf16(base), lowerBase)) {
            return r.get();
        }
    }
    // A list that is set is the final word: on no match the real loader is not asked.
    if (t.moduleList) {
        for (auto& n : *t.moduleList) {
            if (EqualsNoCase(BaseName(n), lowerBase)) {
                // Listed by a test: present, but not something we can call into.
                return reinterpret_cast<ModuleHandle>(&n);
            }
        }
        return nullptr;
    }
    std::string linuxName = ModuleNameToLinux(Utf16ToUtf8(lowerBase));
    // RTLD_NOLOAD finds only what is already in the process, but a hit still adds a reference,
    // which the dlclose below gives back.
    void* dl = dlopen(linuxName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl == nullptr) {
        return nullptr;
    }
    dlclose(dl);
    return dl;
}

ModuleHandle GetModuleHandleA(const char* name)
{
    if (name != nullptr) {
        return GetModuleHandle(Utf8ToUtf16(name));
    }
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    // The address of a private constant serves as a unique non-null token for the executable.
    return t.executableUnavailable ? nullptr : const_cast<char*>(&executableModule);
}

bool IsExecutableModule(ModuleHandle module) { return module == &executableModule; }

// Null and the executable's token both mean the executable; an unknown handle gives an empty
// string.
std::u16string GetModuleFileName(ModuleHandle module)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    if (module == nullptr || IsExecutableModule(module)) {
        return t.executablePath ? *t.executablePath : ToWindowsPath(ExecutableLinuxPath());
    }
    ModuleRecord* r = FindRecordLocked(t, module);
    if (r == nullptr) {
        return {};
    }
    if (r->linuxPath.empty()) {
        // A double or system library has no folder, so its lower-case base name is all there is to
        // report.
        return Utf8ToUtf16(r->key.substr(7));
    }
    auto slash = r->linuxPath.find_last_of('/');
    return ToWindowsPath(r->linuxPath.substr(0, slash + 1) + ModuleNameToWindows(BaseName(r->linuxPath)));
}

std::uint32_t GetModuleFileNameA(ModuleHandle module, char* buffer, std::uint32_t size)
{
    return CopyModulePathA(GetModuleFileName(module), buffer, size);
}

std::uint32_t CopyModulePathA(std::u16string_view widePath, char* buffer, std::uint32_t size)
{
    const std::string path = Utf16ToUtf8(widePath);
    if (buffer == nullptr || size == 0 || path.empty()) {
        return 0;
    }
    // Size 0 has returned already, so size - 1 cannot wrap. One byte is kept for the terminator.
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(path.size(), size - 1));
    std::memcpy(buffer, path.data(), length);
    buffer[length] = '\0';
    // A cut path returns the full buffer size. For the 8 characters of "C:\a.dll", size 9 stores
    // everything and returns 8, while size 4 stores "C:\" and returns 4.
    return path.size() < size ? length : size;
}

std::u16string GetModuleFileNameForAddress(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string path = info.dli_fname;
    // For the executable, dladdr may give the name it was started with, which can be relative; a
    // name without a leading slash is therefore replaced by the executable's full path.
    if (path.empty() || path[0] != '/') {
        path = ExecutableLinuxPath();
    }
    auto slash = path.find_last_of('/');
    return ToWindowsPath(path.substr(0, slash + 1) + ModuleNameToWindows(BaseName(path)));
}

std::vector<std::u16string> EnumerateProcessModules()
{
    auto& t = Table();
    std::vector<std::u16string> paths;
    std::vector<std::u16string> builtIn;
    {
        // The lock covers only the table reads, and the loader walk below runs without it. Doubles
        // and system libraries are collected here because the loader does not know them.
        std::lock_guard lock(t.mutex);
        for (auto& r : t.records) {
            if (r->linuxPath.empty()) {
                builtIn.push_back(Utf8ToUtf16(r->key.substr(7)));
            }
        }
        if (t.moduleList) {
            // The override replaces the executable and the real libraries; loaded doubles and
            // system libraries are still appended.
            paths = *t.moduleList;
            paths.insert(paths.end(), builtIn.begin(), builtIn.end());
            return paths;
        }
    }
    paths.push_back(GetModuleFileName(nullptr));
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, std::size_t, void* data) {
            auto* out = static_cast<std::vector<std::u16string>*>(data);
            // The executable has no name here, the vDSO no folder: neither is a file the list can name.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
                const std::string_view path(info->dlpi_name);
                const std::size_t slash = path.find_last_of('/');
                out->push_back(ToWindowsPath(std::string(path.substr(0, slash + 1)) +
                                             ModuleNameToWindows(path.substr(slash + 1))));
            }
            // Zero continues the walk; any other value would end it at this library.
            return 0;
        },
        &paths);
    paths.insert(paths.end(), builtIn.begin(), builtIn.end());
    return paths;
}

void RegisterModuleDouble(std::u16string_view name, std::map<std::string, void*> entries)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    // Registering a name again replaces the entries inside the same map object, so a record that
    // already points there sees the new ones.
    t.doubles[ToLowerAscii(BaseName(name))] = std::move(entries);
}

void UnregisterModuleDouble(std::u16string_view name)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.doubles.erase(ToLowerAscii(BaseName(name)));
}

void SetExecutablePath(std::u16string_view windowsPath)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.executablePath = std::u16string(windowsPath);
}

void SetProcessModuleList(std::vector<std::u16string> paths)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.moduleList = std::move(paths);
}

void SetExecutableModuleUnavailable(bool unavailable)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.executableUnavailable = unavailable;
}

// Leaves doubles, injected load failures and the call log in place; those have their own calls.
void ResetProcessIdentityOverrides()
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.executablePath.reset();
    t.moduleList.reset();
    t.executableUnavailable = false;
}

void SetModuleLoadFailure(std::u16string_view name, bool fail)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    std::u16string key = ToLowerAscii(BaseName(name));
    // A name is listed at most once, so a single call with false lifts the failure however often
    // it was set.
    auto it = std::find(t.failing.begin(), t.failing.end(), key);
    if (fail && it == t.failing.end()) {
        t.failing.push_back(key);
    } else if (!fail && it != t.failing.end()) {
        t.failing.erase(it);
    }
}

// Sums references, not modules: one library loaded twice counts as 2. Doubles and system libraries
// count too.
int LiveModuleReferences()
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    int n = 0;
    for (auto& r : t.records) {
        n += r->refs;
    }
    return n;
}

std::vector<std::string> ModuleCallLog()
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    // The copy is made under the lock, so later module calls do not change what the caller holds.
    return t.log;
}

void ClearModuleCallLog()
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.log.clear();
}

}  // namespace platform
