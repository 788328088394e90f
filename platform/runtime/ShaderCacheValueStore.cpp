#include "platform/runtime/ShaderCacheValueStore.h"

#include "core/Core.h"

#include <cstring>

namespace platform::runtime {

namespace {

namespace C = ddi::CoreLayerCallback;

// The callbacks' arguments: runtime device, pipeline, 0, key, key size, value, size (or its address).
enum Argument : unsigned { kDevice, kPipeline, kThird, kKey, kKeySize, kValue, kSize, kArguments };

template <typename T>
T* Pointer(const CallbackCall& call, unsigned argument)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(call.args.at(argument)));
}

ShaderCacheValueStore::Call Recorded(const CallbackCall& call)
{
    ShaderCacheValueStore::Call c;
    c.position = call.position;
    c.runtimeDevice = call.args.at(kDevice);
    c.pipeline = call.args.at(kPipeline);
    c.third = call.args.at(kThird);
    const auto* key = Pointer<const std::uint8_t>(call, kKey);
    if (key != nullptr) {
        c.key.assign(key, key + call.args.at(kKeySize));
    }
    return c;
}

}  // namespace

void ShaderCacheValueStore::Attach(CoreLayerCallbackTable& coreLayer)
{
    coreLayer.SetHandler(C::ShaderCacheFindValue, [this](const CallbackCall& call) { return Find(call); });
    coreLayer.SetHandler(C::ShaderCacheStoreValue, [this](const CallbackCall& call) { return Store(call); });
}

void ShaderCacheValueStore::AnswerFindOnce(HRESULT result, std::optional<std::uint32_t> size)
{
    std::lock_guard lock(mutex_);
    answers_.push_back({result, size});
}

void ShaderCacheValueStore::Put(const Bytes& key, const Bytes& value)
{
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

std::optional<ShaderCacheValueStore::Bytes> ShaderCacheValueStore::Get(const Bytes& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it != values_.end() ? std::optional<Bytes>(it->second) : std::nullopt;
}

std::size_t ShaderCacheValueStore::ValueCount() const
{
    std::lock_guard lock(mutex_);
    return values_.size();
}

std::vector<ShaderCacheValueStore::Call> ShaderCacheValueStore::Calls() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<ShaderCacheValueStore::Call> ShaderCacheValueStore::Calls(unsigned position) const
{
    std::lock_guard lock(mutex_);
    std::vector<Call> calls;
    for (const Call& c : log_) {
        if (c.position == position) {
            calls.push_back(c);
        }
    }
    return calls;
}

void ShaderCacheValueStore::ClearCalls()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

HRESULT ShaderCacheValueStore::Find(const CallbackCall& call)
{
    if (call.args.size() != kArguments) {
        return VANTO::E_INVALIDARG;
    }
    Call c = Recorded(call);
    auto* size = Pointer<std::uint32_t>(call, kSize);
    auto* buffer = Pointer<std::uint8_t>(call, kValue);
    if (size == nullptr) {
        return VANTO::E_INVALIDARG;
    }
    c.size = *size;
    std::lock_guard lock(mutex_);
    if (!answers_.empty()) {
        const Answer answer = answers_.front();
        answers_.pop_front();
        if (answer.size) {
            *size = *answer.size;
        }
        c.result = answer.result;
    } else if (auto it = values_.find(c.key); it == values_.end()) {
        c.result = kValueNotFound;
    } else {
        const Bytes& value = it->second;
        const bool fits = value.size() <= *size && buffer != nullptr;
        if (fits && !value.empty()) {
            std::memcpy(buffer, value.data(), value.size());
            c.value = value;
        }
        *size = static_cast<std::uint32_t>(value.size());
        c.result = fits ? VANTO::S_OK : kValueMoreData;
    }
    c.reportedSize = *size;
    log_.push_back(c);
    return c.result;
}

HRESULT ShaderCacheValueStore::Store(const CallbackCall& call)
{
    if (call.args.size() != kArguments) {
        return VANTO::E_INVALIDARG;
    }
    Call c = Recorded(call);
    c.size = call.args.at(kSize);
    const auto* value = Pointer<const std::uint8_t>(call, kValue);
    if (value != nullptr) {
        c.value.assign(value, value + c.size);
    }
    c.result = VANTO::S_OK;
    std::lock_guard lock(mutex_);
    values_[c.key] = c.value;
    log_.push_back(c);
    return c.result;
}

}  // namespace platform::runtime
