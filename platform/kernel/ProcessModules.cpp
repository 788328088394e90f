#include "platform/kernel/ProcessModules.h"

#include "platform/kernel/CallRecorder.h"
#include "platform/kernel/Process.h"
#include "platform/windows/LastError.h"
#include "platform/windows/WideString.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

// Module handles stand for load addresses: one 64 KB slot per module of the listing.
constexpr std::uintptr_t kFirstModuleBase = 0x10000000;
constexpr std::uint32_t kModuleSlot = 0x10000;

ModuleHandle ModuleAt(std::size_t index)
{
    return reinterpret_cast<ModuleHandle>(kFirstModuleBase + index * kModuleSlot);
}

struct KernelObject {
    enum class Kind { Process, Snapshot } kind;
    std::uint32_t access = 0;
    std::vector<std::u16string> modules;   // the last enumeration, or the snapshot's modules
    std::size_t next = 0;                  // the snapshot's next module
};

struct ProcessModuleState {
    std::mutex mutex;
    std::map<ObjectHandle, std::unique_ptr<KernelObject>> objects;
    std::uintptr_t nextHandle = 0x1000;
    CallRecorder<ProcessModuleOp> recorder;
};

ProcessModuleState& State()
{
    static auto* state = new ProcessModuleState;
    return *state;
}

KernelObject* FindLocked(ProcessModuleState& s, ObjectHandle handle, KernelObject::Kind kind)
{
    const auto it = s.objects.find(handle);
    return it != s.objects.end() && it->second->kind == kind ? it->second.get() : nullptr;
}

ObjectHandle AddLocked(ProcessModuleState& s, std::unique_ptr<KernelObject> object)
{
    auto* handle = reinterpret_cast<ObjectHandle>(s.nextHandle);
    s.nextHandle += 4;
    s.objects.emplace(handle, std::move(object));
    return handle;
}

std::string Hex(std::uint32_t value)
{
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

std::string ProcessName(std::uint32_t id, bool zeroIsCurrent)
{
    return id == CurrentProcessId() || (zeroIsCurrent && id == 0) ? "self" : std::to_string(id);
}

// Records the call; on failure also sets the last error. True when it succeeded.
bool Finish(ProcessModuleState& s, std::string line, Win32Error error)
{
    s.recorder.Record(std::move(line), error);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
    }
    return error == ERROR_SUCCESS;
}

void CopyCut(std::string_view text, char* out, std::size_t size)
{
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Module32First/Next: fills the entry for module index of the snapshot.
bool FillEntry(ProcessModuleState& s, ObjectHandle snapshot, ModuleEntry32* entry, bool first)
{
    const std::string call = first ? "first module" : "next module";
    KernelObject* object = FindLocked(s, snapshot, KernelObject::Kind::Snapshot);
    if (object == nullptr) {
        return Finish(s, call, ERROR_INVALID_HANDLE);
    }
    if (entry == nullptr || entry->dwSize < sizeof(ModuleEntry32)) {
        return Finish(s, call + " " + std::to_string(entry != nullptr ? entry->dwSize : 0), ERROR_BAD_LENGTH);
    }
    const std::string line = call + " " + std::to_string(entry->dwSize);
    const std::size_t index = first ? 0 : object->next;
    if (index >= object->modules.size()) {
        return Finish(s, line, ERROR_NO_MORE_FILES);
    }
    const std::string path = Utf16ToUtf8(object->modules[index]);
    if (auto injected = s.recorder.Injected(first ? ProcessModuleOp::FirstModule : ProcessModuleOp::NextModule, path)) {
        return Finish(s, line, *injected);
    }
    const std::uint32_t size = entry->dwSize;
    std::memset(entry, 0, sizeof(ModuleEntry32));
    entry->dwSize = size;
    entry->th32ModuleID = 1;
    entry->th32ProcessID = CurrentProcessId();
    entry->GlblcntUsage = 0xFFFF;
    entry->ProccntUsage = 0xFFFF;
    entry->hModule = ModuleAt(index);
    entry->modBaseAddr = static_cast<std::uint8_t*>(entry->hModule);
    entry->modBaseSize = kModuleSlot;
    const std::size_t slash = path.find_last_of("\\/:");
    CopyCut(slash == std::string::npos ? path : std::string_view(path).substr(slash + 1), entry->szModule,
            sizeof(entry->szModule));
    CopyCut(path, entry->szExePath, sizeof(entry->szExePath));
    object->next = index + 1;
    return Finish(s, line, ERROR_SUCCESS);
}

}  // namespace

ObjectHandle OpenProcess(std::uint32_t access, bool inheritHandle, std::uint32_t processId)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const std::string line = "open process " + Hex(access) + " inherit " + std::to_string(inheritHandle ? 1 : 0) +
                             " " + ProcessName(processId, false);
    Win32Error error = processId == CurrentProcessId() ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    if (auto injected = s.recorder.Injected(ProcessModuleOp::OpenProcess, "")) {
        error = *injected;
    }
    if (!Finish(s, line, error)) {
        return nullptr;
    }
    auto object = std::make_unique<KernelObject>();
    object->kind = KernelObject::Kind::Process;
    object->access = access;
    return AddLocked(s, std::move(object));
}

bool CloseHandle(ObjectHandle handle)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const auto it = s.objects.find(handle);
    if (it == s.objects.end()) {
        return Finish(s, "close handle", ERROR_INVALID_HANDLE);
    }
    const bool process = it->second->kind == KernelObject::Kind::Process;
    s.objects.erase(it);
    return Finish(s, process ? "close process" : "close snapshot", ERROR_SUCCESS);
}

bool K32EnumProcessModules(ObjectHandle process, ModuleHandle* modules, std::uint32_t bytes,
                           std::uint32_t* bytesNeeded)
{
    std::vector<std::u16string> listing = EnumerateProcessModules();
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const std::string line = "enum modules " + std::to_string(bytes);
    KernelObject* object = FindLocked(s, process, KernelObject::Kind::Process);
    constexpr std::uint32_t kNeeded = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
    Win32Error error = ERROR_SUCCESS;
    if (object == nullptr) {
        error = ERROR_INVALID_HANDLE;
    } else if ((object->access & kNeeded) != kNeeded) {
        error = ERROR_ACCESS_DENIED;
    } else if (bytesNeeded == nullptr || (modules == nullptr && bytes != 0)) {
        error = ERROR_INVALID_PARAMETER;
    } else if (auto injected = s.recorder.Injected(ProcessModuleOp::EnumModules, "")) {
        error = *injected;
    }
    if (!Finish(s, line, error)) {
        return false;
    }
    const std::size_t written = std::min<std::size_t>(bytes / 4, listing.size());
    for (std::size_t i = 0; i < written; ++i) {
        modules[i] = ModuleAt(i);
    }
    *bytesNeeded = static_cast<std::uint32_t>(listing.size() * 4);
    object->modules = std::move(listing);
    return true;
}

std::uint32_t K32GetModuleFileNameExA(ObjectHandle process, ModuleHandle module, char* buffer, std::uint32_t size)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    KernelObject* object = FindLocked(s, process, KernelObject::Kind::Process);
    if (object == nullptr) {
        Finish(s, "module file name", ERROR_INVALID_HANDLE);
        return 0;
    }
    std::u16string path;
    if (module == nullptr) {
        path = GetModuleFileName(nullptr);   // the module table's lock never waits for ours
    } else {
        const auto offset = reinterpret_cast<std::uintptr_t>(module) - kFirstModuleBase;
        const std::size_t index = offset / kModuleSlot;
        if (reinterpret_cast<std::uintptr_t>(module) < kFirstModuleBase || offset % kModuleSlot != 0 ||
            index >= object->modules.size()) {
            Finish(s, "module file name", ERROR_INVALID_HANDLE);
            return 0;
        }
        path = object->modules[index];
    }
    const std::string narrow = Utf16ToUtf8(path);
    const std::string line = "module file name " + narrow + " " + std::to_string(size);
    Win32Error error = buffer == nullptr || size == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS;
    if (auto injected = s.recorder.Injected(ProcessModuleOp::ModuleFileName, narrow)) {
        error = *injected;
    }
    if (!Finish(s, line, error)) {
        return 0;
    }
    return CopyModulePathA(path, buffer, size);
}

ObjectHandle CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t processId)
{
    std::vector<std::u16string> listing = EnumerateProcessModules();
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const std::string line = "snapshot " + Hex(flags) + " " + ProcessName(processId, true);
    Win32Error error = ERROR_SUCCESS;
    if (flags != TH32CS_SNAPMODULE || (processId != 0 && processId != CurrentProcessId())) {
        error = ERROR_INVALID_PARAMETER;
    } else if (auto injected = s.recorder.Injected(ProcessModuleOp::Snapshot, "")) {
        error = *injected;
    }
    if (!Finish(s, line, error)) {
        return kInvalidHandleValue;
    }
    auto object = std::make_unique<KernelObject>();
    object->kind = KernelObject::Kind::Snapshot;
    object->modules = std::move(listing);
    return AddLocked(s, std::move(object));
}

bool Module32First(ObjectHandle snapshot, ModuleEntry32* entry)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return FillEntry(s, snapshot, entry, true);
}

bool Module32Next(ObjectHandle snapshot, ModuleEntry32* entry)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return FillEntry(s, snapshot, entry, false);
}

void InjectProcessModuleFailure(ProcessModuleOp op, Win32Error error, std::string_view part)
{
    State().recorder.Inject(op, error, part);
}

std::vector<std::string> ProcessModuleCallLog() { return State().recorder.Log(); }

int OpenObjectHandleCount()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.objects.size());
}

void ResetProcessModules()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.objects.clear();
    s.recorder.Reset();
}

}  // namespace platform
