// The changing operations of a cache wrapped as commands for its worker thread: each copies its
// arguments and carries the promise whose future the caller holds. A command destroyed unrun leaves
// that future holding a broken promise.
#pragma once

#include "shadercache/Buffer.h"
#include "shadercache/CacheEntryMap.h"

#include <cstdint>
#include <future>

namespace ShaderCache {

enum class ShaderCacheCommandKind : std::uint32_t {
    Store = 0,
    Update = 1,
    QueueForUpdate = 2,
    MarkForUpdate = 3,
    MarkForEviction = 4,
};

class IShaderCacheCommand {
public:
    explicit IShaderCacheCommand(ShaderCacheCommandKind kind) : kind_(kind) {}
    virtual ~IShaderCacheCommand() = default;
    IShaderCacheCommand(const IShaderCacheCommand&) = delete;
    IShaderCacheCommand& operator=(const IShaderCacheCommand&) = delete;

    // A second call fails with "future already retrieved".
    virtual std::future<bool> GetFuture() = 0;
    // A second call fails with "promise already satisfied".
    virtual void SetResult(bool result) = 0;
    ShaderCacheCommandKind GetKind() const { return kind_; }

private:
    ShaderCacheCommandKind kind_;
};

template <ShaderCacheCommandKind Kind>
class ShaderCacheCommand : public IShaderCacheCommand {
public:
    ShaderCacheCommand() : IShaderCacheCommand(Kind) {}
    std::future<bool> GetFuture() override { return promise_.get_future(); }
    void SetResult(bool result) override { promise_.set_value(result); }

private:
    std::promise<bool> promise_;
};

class ShaderCacheStoreCommand final : public ShaderCacheCommand<ShaderCacheCommandKind::Store> {
public:
    ShaderCacheStoreCommand(const Key& key, const IBuffer& blob);
    const Buffer& GetBlob() const { return blob_; }
    const Key& GetKey() const { return key_; }

private:
    Buffer blob_;
    Key key_;
};

class ShaderCacheUpdateCommand final : public ShaderCacheCommand<ShaderCacheCommandKind::Update> {
public:
    explicit ShaderCacheUpdateCommand(const UpdateRequest& request) : key_(request.key), entry_(request.entry) {}
    UpdateRequest GetRequest() const { return {key_, entry_}; }

private:
    Key key_;
    CacheEntry* entry_;
};

// The commands whose one argument is a key.
template <ShaderCacheCommandKind Kind>
class ShaderCacheKeyCommand final : public ShaderCacheCommand<Kind> {
public:
    explicit ShaderCacheKeyCommand(const Key& key) : key_(key) {}
    const Key& GetKey() const { return key_; }

private:
    Key key_;
};

using ShaderCacheQueueForUpdateCommand = ShaderCacheKeyCommand<ShaderCacheCommandKind::QueueForUpdate>;
using ShaderCacheMarkForEvictionCommand = ShaderCacheKeyCommand<ShaderCacheCommandKind::MarkForEviction>;
using ShaderCacheMarkForUpdateCommand = ShaderCacheCommand<ShaderCacheCommandKind::MarkForUpdate>;

// A copy of any buffer's bytes.
Buffer CopyOfBuffer(const IBuffer& source);

}  // namespace ShaderCache
