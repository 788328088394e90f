/*
 * Serves a single version resource through the Windows sequence of find, load, lock, query and
 * free. A test's translation and strings are flattened into one byte image; loading hands out a
 * copy of it, locking exposes the copy's bytes, and the query walks them to find a value. The
 * image and the loaded copies share a mutex, while the query works from the block it is given and
 * uses just the recorder. The calls are logged with their outcome, and those other than free can
 * be made to fail by injection.
 */
#include "platform/windows/VersionResource.h"

#include "platform/kernel/CallRecorder.h"
#include "platform/windows/LastError.h"
#include "platform/windows/WideString.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// The stand-in's form of version data: a header, then one entry per sub-block, each part padded to 4
// bytes so that text values are aligned for char16_t.
//   header: magic, total bytes, entry count
//   entry:  path units, value bytes, kind; the path (no terminator); the value
constexpr std::uint32_t kVersionMagic = 0x53524556;  // "VERS"
// The kind decides the unit of the length that a query reports: bytes for binary values, UTF-16
// units for text.
constexpr std::uint32_t kBinary = 0;
constexpr std::uint32_t kText = 1;
constexpr std::u16string_view kTranslationPath = u"\\VarFileInfo\\Translation";

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
std::size_t Padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

void AppendWord(std::vector<std::uint8_t>& out, std::uint32_t w)
{
    const std::size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &w, 4);
}

void AppendEntry(std::vector<std::uint8_t>& out, std::u16string_view path, std::uint32_t kind, const void* value,
                 std::size_t valueBytes)
{
    // The sizes are stored without padding, so the reader must apply Padded in the same way to
    // find the next part.
    AppendWord(out, static_cast<std::uint32_t>(path.size()));
    AppendWord(out, static_cast<std::uint32_t>(valueBytes));
    AppendWord(out, kind);
    std::size_t at = out.size();
    // Growing the vector fills the padding with zeros.
    out.resize(at + Padded(path.size() * 2));
    std::memcpy(out.data() + at, path.data(), path.size() * 2);
    at = out.size();
    out.resize(at + Padded(valueBytes));
    if (valueBytes != 0) {
        std::memcpy(out.data() + at, value, valueBytes);
    }
}

std::vector<std::uint8_t> Image(const VersionResource& resource)
{
    std::vector<std::uint8_t> out;
    AppendWord(out, kVersionMagic);
    // Holds the place of the total size, which is written at offset 4 once the entries are in.
    AppendWord(out, 0);
    AppendWord(out, static_cast<std::uint32_t>(resource.strings.size() + (resource.translation ? 1 : 0)));
    if (resource.translation) {
        AppendEntry(out, kTranslationPath, kBinary, resource.translation->data(), resource.translation->size());
    }
    for (const auto& [path, value] : resource.strings) {
        // The terminator is part of the stored value: "1.0" takes 8 bytes, and a query reports its
        // length as 4.
        const std::u16string withTerminator = value + u'\0';
        AppendEntry(out, path, kText, withTerminator.data(), withTerminator.size() * 2);
    }
    const auto total = static_cast<std::uint32_t>(out.size());
    std::memcpy(out.data() + 4, &total, 4);
    return out;
}

struct ResourceState {
    std::mutex mutex;
    std::optional<std::vector<std::uint8_t>> image;
    // The key is the address of the vector object, which is also the handle given out. Holding it
    // through a unique_ptr keeps that address and its bytes in place while other copies come and
    // go.
    std::map<void*, std::unique_ptr<std::vector<std::uint8_t>>> loaded;
    CallRecorder<ResourceOp> recorder;
};

ResourceState& State()
{
    static auto* state = new ResourceState;
    return *state;
}

// The one resource a module can hold: FindResourceA's handle for it.
const char versionResource = 0;

std::uint32_t Word(const std::uint8_t* p)
{
    std::uint32_t w = 0;
    // Copied bytewise, so the address need not be aligned for a 32-bit read.
    std::memcpy(&w, p, 4);
    return w;
}

std::string Describe(const char* id)
{
    const auto value = reinterpret_cast<std::uintptr_t>(id);
    // Integer ids travel as small pointer values, so those up to 0xFFFF are printed as numbers;
    // reading one as text would follow an invalid address. A larger value must point to a
    // terminated string.
    return value <= 0xFFFF ? std::to_string(value) : std::string(id);
}

}  // namespace

ResourceHandle FindResourceA(ModuleHandle module, const char* name, const char* type)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const std::string line = "find " + Describe(name) + " " + Describe(type);
    Win32Error error = ERROR_SUCCESS;
    // An injected failure wins over the real checks, then the type is tested before the name. A
    // null module stands for the executable, and having no image set reports as a missing type.
    // Names and types are compared as pointer values, so one given as text does not match.
    if (auto injected = s.recorder.Injected(ResourceOp::Find, "version")) {
        error = *injected;
    } else if ((module != nullptr && !IsExecutableModule(module)) || !s.image ||
               type != MakeIntResourceA(kVersionResourceType)) {
        error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    } else if (name != MakeIntResourceA(kVersionResourceName)) {
        error = ERROR_RESOURCE_NAME_NOT_FOUND;
    }
    s.recorder.Record(line, error);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    // The address serves as an identity that LoadResource compares; the byte behind it carries no
    // data.
    return const_cast<char*>(&versionResource);
}

ResourceData LoadResource(ModuleHandle module, ResourceHandle resource)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    Win32Error error = ERROR_SUCCESS;
    if (auto injected = s.recorder.Injected(ResourceOp::Load, "version")) {
        error = *injected;
    } else if (resource != &versionResource || !s.image) {
        error = ERROR_INVALID_HANDLE;
    }
    s.recorder.Record("load", error);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    // Each load gets its own copy, so replacing the executable's resource later leaves data
    // already loaded unchanged.
    auto copy = std::make_unique<std::vector<std::uint8_t>>(*s.image);
    // Taken before the move below, which leaves copy empty.
    void* handle = copy.get();
    s.loaded.emplace(handle, std::move(copy));
    return handle;
}

const void* LockResource(ResourceData data)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const auto it = s.loaded.find(data);
    Win32Error error = ERROR_SUCCESS;
    if (auto injected = s.recorder.Injected(ResourceOp::Lock, "version")) {
        error = *injected;
    } else if (it == s.loaded.end()) {
        error = ERROR_INVALID_HANDLE;
    }
    s.recorder.Record("lock", error);
    // Success implies that the search found the copy, so the iterator is followed only when it is
    // valid.
    return error == ERROR_SUCCESS ? it->second->data() : nullptr;
}

bool FreeResource(ResourceData data)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Destroys the copy, and with it the bytes that LockResource and VerQueryValueW pointed into.
    // A second free of the same handle returns false.
    const bool known = s.loaded.erase(data) != 0;
    s.recorder.Record("free", known ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
    return known;
}

int VANTO_STDCALL VerQueryValueW(const void* block, const char16_t* subBlock, void** value, std::uint32_t* length)
{
    auto& s = State();
    // A null sub-block is logged as an empty path and then rejected by the check below.
    const std::u16string_view path = subBlock != nullptr ? std::u16string_view(subBlock) : std::u16string_view();
    std::string line = "query " + Utf16ToUtf8(path);
    if (auto injected = s.recorder.Injected(ResourceOp::Query, Utf16ToUtf8(path))) {
        s.recorder.Record(line, *injected);
        return 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    if (bytes != nullptr && subBlock != nullptr && value != nullptr && length != nullptr &&
        Word(bytes) == kVersionMagic) {
        const std::uint32_t total = Word(bytes + 4);
        std::uint32_t count = Word(bytes + 8);
        // The header is three 4-byte words, and so is the fixed part of an entry.
        std::size_t at = 12;
        while (count-- > 0 && at + 12 <= total) {
            const std::uint32_t units = Word(bytes + at);
            const std::uint32_t valueBytes = Word(bytes + at + 4);
            const std::uint32_t kind = Word(bytes + at + 8);
            const std::size_t pathAt = at + 12;
            // A path of 3 units takes 6 bytes and is padded to 8, so its value starts 8 bytes
            // after the path. Widening to size_t before doubling keeps the product from wrapping
            // at 32 bits.
            const std::size_t valueAt = pathAt + Padded(units * std::size_t{2});
            at = valueAt + Padded(valueBytes);
            // Already points past this entry, so the test covers its path and value before either
            // is used.
            if (at > total) {
                break;
            }
            const std::u16string_view entryPath(reinterpret_cast<const char16_t*>(bytes + pathAt), units);
            // The first match wins, ignoring case. The value is returned as a pointer into the
            // block, so it lasts only as long as the block does.
            if (EqualsNoCase(entryPath, path)) {
                *value = const_cast<std::uint8_t*>(bytes + valueAt);
                *length = kind == kText ? valueBytes / 2 : valueBytes;
                s.recorder.Record(line);
                return 1;
            }
        }
    }
    s.recorder.Record(line + " absent");
    return 0;
}

void SetExecutableVersionResource(std::optional<VersionResource> resource)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // With nullopt, later finds report a missing type.
    s.image = resource ? std::optional(Image(*resource)) : std::nullopt;
}

void InjectResourceFailure(ResourceOp op, Win32Error error, std::string_view part)
{
    State().recorder.Inject(op, error, part);
}

std::vector<std::string> ResourceCallLog() { return State().recorder.Log(); }

int LoadedResourceCount()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.loaded.size());
}

void ResetResources()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.image.reset();
    // Frees the copies still loaded, so handles and pointers from earlier loads end here.
    s.loaded.clear();
    s.recorder.Reset();
}

}  // namespace platform
