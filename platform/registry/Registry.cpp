#include "platform/registry/Registry.h"

#include "platform/kernel/CallRecorder.h"
#include "platform/registry/RegFileParser.h"
#include "platform/registry/RegistryTree.h"
#include "platform/windows/Paths.h"
#include "platform/windows/WideString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace platform {

using detail::RegistryNode;
using detail::RegistryValue;

namespace {

struct OpenKey {
    std::shared_ptr<RegistryNode> node;
    std::uint32_t access = 0;
    std::string path;  // as the caller spelt it, from the root
};

struct RegistryState {
    std::mutex mutex;
    bool loaded = false;
    detail::RegistryTree tree;
    RegistryLoadStatus status;
    std::map<RegistryKey, OpenKey> handles;
    RegistryKey next = 0x100;
    CallRecorder<RegistryOp> recorder;
    std::vector<std::pair<std::string, RegistryKeyInfo>> infoOverrides;
};

RegistryState& State()
{
    static auto* state = new RegistryState;
    return *state;
}

constexpr const char* kOpNames[] = {"open",      "create",  "query",     "set", "deletevalue",
                                    "deletekey", "enumkey", "enumvalue", "info"};

std::string Hex(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%x", v);
    return buf;
}

// With the mutex held.
void EnsureLoaded(RegistryState& s)
{
    if (s.loaded) {
        return;
    }
    s.loaded = true;
    std::string path = VantoRoot() + "/registry.reg";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return;  // no file: an empty registry
    }
    std::ostringstream text;
    text << file.rdbuf();
    detail::RegistryTree tree;
    auto result = detail::ParseRegFile(text.str(), tree);
    if (result.error != ERROR_SUCCESS) {
        s.status = {result.error, "registry.reg " + result.message};
        std::fprintf(stderr, "vanto: %s; the registry stays empty\n", s.status.message.c_str());
        return;
    }
    s.tree = std::move(tree);
}

// With the mutex held.
Win32Error Resolve(RegistryState& s, RegistryKey key, OpenKey& out)
{
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
        out = {key == HKEY_LOCAL_MACHINE ? s.tree.localMachine : s.tree.currentUser, KEY_ALL_ACCESS,
               key == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER"};
        return ERROR_SUCCESS;
    }
    auto it = s.handles.find(key);
    if (it == s.handles.end()) {
        return ERROR_INVALID_HANDLE;
    }
    out = it->second;
    return out.node->Deleted() ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

std::string JoinPath(std::string base, std::string_view subKey)
{
    for (const auto& part : detail::SplitKeyPath(Utf8ToUtf16(subKey))) {
        base += '\\';
        base += Utf16ToUtf8(part);
    }
    return base;
}

// One call on a key: resolves the handle, checks that it carries the access right the call needs
// (0: none), lets an injected failure stand in for the body and logs
// "<op> <key path>[\<subKey>][ <args>]" with the result.
template <typename Body>
Win32Error RunRegistryCall(RegistryOp op, RegistryKey key, std::string_view subKey, const std::string& args,
                           std::uint32_t needs, Body&& body)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    OpenKey k;
    Win32Error result = Resolve(s, key, k);
    std::string path = JoinPath(result == ERROR_INVALID_HANDLE ? std::string("<invalid key>") : k.path, subKey);
    if (result == ERROR_SUCCESS && (k.access & needs) != needs) {
        result = ERROR_ACCESS_DENIED;
    }
    if (result == ERROR_SUCCESS) {
        auto injected = s.recorder.Injected(op, path);
        result = injected ? *injected : body(s, k, path);
    }
    std::string line = std::string(kOpNames[static_cast<int>(op)]) + " " + path;
    s.recorder.Record(args.empty() ? line : line + " " + args, result);
    return result;
}

RegistryKey AddHandle(RegistryState& s, std::shared_ptr<RegistryNode> node, std::uint32_t access, std::string path)
{
    while (s.handles.count(s.next) != 0 || s.next >= HKEY_CURRENT_USER) {
        s.next = s.next >= HKEY_CURRENT_USER ? 0x100 : s.next + 4;
    }
    RegistryKey key = s.next;
    s.next += 4;
    s.handles[key] = {std::move(node), access, std::move(path)};
    return key;
}

bool IsStringType(std::uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The value's data as the narrow calls give it: string types as UTF-8.
std::vector<std::uint8_t> NarrowData(const RegistryValue& v)
{
    if (!IsStringType(v.type)) {
        return v.data;
    }
    std::u16string units;
    for (std::size_t i = 0; i + 1 < v.data.size(); i += 2) {
        units.push_back(static_cast<char16_t>(v.data[i] | v.data[i + 1] << 8));
    }
    std::string text = Utf16ToUtf8(units);
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> StoredData(std::uint32_t type, const void* data, std::uint32_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!IsStringType(type)) {
        return {bytes, bytes + size};
    }
    std::vector<std::uint8_t> out;
    for (char16_t c : Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), size))) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// RegQueryValueEx's buffer rules.
Win32Error CopyOut(const RegistryValue& v, std::uint32_t* type, void* data, std::uint32_t* size)
{
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (type != nullptr) {
        *type = v.type;
    }
    if (size == nullptr) {
        return ERROR_SUCCESS;
    }
    auto bytes = NarrowData(v);
    auto needed = static_cast<std::uint32_t>(bytes.size());
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && needed != 0) {
        std::memcpy(data, bytes.data(), needed);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

// Walks subKey below node; null when a key on the way is missing (or, with create, cannot be made).
std::shared_ptr<RegistryNode> Walk(std::shared_ptr<RegistryNode> node, std::string_view subKey, bool create)
{
    for (const auto& part : detail::SplitKeyPath(Utf8ToUtf16(subKey))) {
        auto child = node->Child(part);
        if (!child && create) {
            child = node->CreateChild(part);
        }
        if (!child) {
            return nullptr;
        }
        node = std::move(child);
    }
    return node;
}

}  // namespace

Win32Error OpenRegistryKey(RegistryKey parent, std::string_view subKey, std::uint32_t access, RegistryKey& key)
{
    auto body = [&](RegistryState& s, OpenKey& k, const std::string& path) -> Win32Error {
        auto node = Walk(k.node, subKey, false);
        if (!node) {
            return ERROR_FILE_NOT_FOUND;
        }
        key = AddHandle(s, std::move(node), access, path);
        return ERROR_SUCCESS;
    };
    return RunRegistryCall(RegistryOp::Open, parent, subKey, Hex(access), 0, body);
}

Win32Error CreateRegistryKey(RegistryKey parent, std::string_view subKey, std::uint32_t access, RegistryKey& key)
{
    auto body = [&](RegistryState& s, OpenKey& k, const std::string& path) -> Win32Error {
        auto node = Walk(k.node, subKey, false);
        if (!node) {
            if (!(k.access & KEY_CREATE_SUB_KEY)) {
                return ERROR_ACCESS_DENIED;
            }
            node = Walk(k.node, subKey, true);
        }
        key = AddHandle(s, std::move(node), access, path);
        return ERROR_SUCCESS;
    };
    return RunRegistryCall(RegistryOp::Create, parent, subKey, Hex(access), 0, body);
}

Win32Error CloseRegistryKey(RegistryKey key)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto it = s.handles.find(key);
    Win32Error result = it == s.handles.end() ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
    s.recorder.Record("close " + (it == s.handles.end() ? std::string("<invalid key>") : it->second.path), result);
    if (it != s.handles.end()) {
        s.handles.erase(it);
    }
    return result;
}

Win32Error QueryRegistryValue(RegistryKey key, std::string_view name, std::uint32_t* type, void* data,
                              std::uint32_t* size)
{
    auto body = [&](RegistryState&, OpenKey& k, const std::string&) -> Win32Error {
        const RegistryValue* v = k.node->FindValue(Utf8ToUtf16(name));
        return v != nullptr ? CopyOut(*v, type, data, size) : ERROR_FILE_NOT_FOUND;
    };
    return RunRegistryCall(RegistryOp::Query, key, {}, std::string(name), KEY_QUERY_VALUE, body);
}

Win32Error SetRegistryValue(RegistryKey key, std::string_view name, std::uint32_t type, const void* data,
                            std::uint32_t size)
{
    auto body = [&](RegistryState&, OpenKey& k, const std::string&) -> Win32Error {
        if (data == nullptr && size != 0) {
            return ERROR_INVALID_PARAMETER;
        }
        k.node->SetValue(Utf8ToUtf16(name), type, StoredData(type, data, size));
        return ERROR_SUCCESS;
    };
    return RunRegistryCall(RegistryOp::Set, key, {}, std::string(name), KEY_SET_VALUE, body);
}

Win32Error DeleteRegistryValue(RegistryKey key, std::string_view name)
{
    auto body = [&](RegistryState&, OpenKey& k, const std::string&) -> Win32Error {
        return k.node->RemoveValue(Utf8ToUtf16(name)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    };
    return RunRegistryCall(RegistryOp::DeleteValue, key, {}, std::string(name), KEY_SET_VALUE, body);
}

Win32Error DeleteRegistryKey(RegistryKey parent, std::string_view subKey)
{
    auto body = [&](RegistryState&, OpenKey& k, const std::string&) -> Win32Error {
        auto parts = detail::SplitKeyPath(Utf8ToUtf16(subKey));
        if (parts.empty()) {
            return ERROR_INVALID_PARAMETER;
        }
        std::shared_ptr<RegistryNode> above = k.node;
        for (std::size_t i = 0; above && i + 1 < parts.size(); ++i) {
            above = above->Child(parts[i]);
        }
        auto node = above ? above->Child(parts.back()) : nullptr;
        if (!node) {
            return ERROR_FILE_NOT_FOUND;
        }
        if (!node->Children().empty()) {
            return ERROR_ACCESS_DENIED;
        }
        above->RemoveChild(parts.back());
        return ERROR_SUCCESS;
    };
    return RunRegistryCall(RegistryOp::DeleteKey, parent, subKey, {}, 0, body);
}

Win32Error EnumerateRegistryKey(RegistryKey key, std::uint32_t index, std::string& name)
{
    auto body = [&](RegistryState&, OpenKey& k, const std::string&) -> Win32Error {
        const auto& children = k.node->Children();
        if (index >= children.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        name = Utf16ToUtf8(std::next(children.begin(), index)->second->Name());
        return ERROR_SUCCESS;
    };
    return RunRegistryCall(RegistryOp::EnumKey, key, {}, std::to_string(index), KEY_ENUMERATE_SUB_KEYS, body);
}

Win32Error EnumerateRegistryValue(RegistryKey key, std::uint32_t index, std::string& name, std::uint32_t* type,
                                  void* data, std::uint32_t* size)
{
    auto body = [&](RegistryState&, OpenKey& k, const std::string&) -> Win32Error {
        const auto& values = k.node->Values();
        if (index >= values.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        name = Utf16ToUtf8(values[index].name);
        return CopyOut(values[index], type, data, size);
    };
    return RunRegistryCall(RegistryOp::EnumValue, key, {}, std::to_string(index), KEY_QUERY_VALUE, body);
}

Win32Error QueryRegistryKeyInfo(RegistryKey key, RegistryKeyInfo& info)
{
    auto body = [&](RegistryState& s, OpenKey& k, const std::string& path) -> Win32Error {
        for (const auto& [part, given] : s.infoOverrides) {
            if (path.find(part) != std::string::npos) {
                info = given;
                return ERROR_SUCCESS;
            }
        }
        RegistryKeyInfo out;
        for (const auto& [lower, child] : k.node->Children()) {
            ++out.subKeys;
            out.maxSubKeyLength = std::max<std::uint32_t>(out.maxSubKeyLength, Utf16ToUtf8(child->Name()).size());
        }
        for (const auto& v : k.node->Values()) {
            ++out.values;
            out.maxValueNameLength = std::max<std::uint32_t>(out.maxValueNameLength, Utf16ToUtf8(v.name).size());
            out.maxValueDataSize = std::max<std::uint32_t>(out.maxValueDataSize, NarrowData(v).size());
        }
        info = out;
        return ERROR_SUCCESS;
    };
    return RunRegistryCall(RegistryOp::QueryInfo, key, {}, {}, KEY_QUERY_VALUE, body);
}

RegistryLoadStatus GetRegistryLoadStatus()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    return s.status;
}

void ResetRegistry()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.tree = {};
    s.status = {};
    s.handles.clear();
    s.recorder.Reset();
    s.infoOverrides.clear();
}

void OverrideRegistryKeyInfo(std::string_view keyPart, const RegistryKeyInfo& info)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.infoOverrides.emplace_back(std::string(keyPart), info);
}

void InjectRegistryFailure(RegistryOp op, Win32Error error, std::string_view keyPart)
{
    State().recorder.Inject(op, error, keyPart);
}

std::vector<std::string> RegistryCallLog() { return State().recorder.Log(); }

void ClearRegistryCallLog() { State().recorder.ClearLog(); }

int OpenRegistryKeyCount()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.handles.size());
}

}  // namespace platform
