/*
 * Puts one front over the cache's operations: each public call either runs its Impl method at once
 * or, in asynchronous mode, becomes a command for the worker. Open, IsReady and Find always run on
 * the caller's thread and return a plain bool; the changing operations go through Submit and
 * return a future. ExecuteCommand is the other end of that path, turning a command back into the
 * Impl call and answering its future.
 */
#include "shadercache/IShaderCache.h"

#include "shadercache/SteadyClock.h"

#include <cstring>

namespace ShaderCache {

Buffer CopyOfBuffer(const IBuffer& source)
{
    Buffer copy(source.GetSize());
    // An empty source is not copied from, as its data pointer may be null and memcpy must not be
    // given one.
    if (source.GetSize() != 0) {
        std::memcpy(copy.GetData(), source.GetData(), source.GetSize());
    }
    return copy;
}

// The command owns a copy of the blob, since it may run after Store has returned and the caller's
// buffer is gone.
ShaderCacheStoreCommand::ShaderCacheStoreCommand(const Key& key, const IBuffer& blob)
    : blob_(CopyOfBuffer(blob)), key_(key)
{
}

IShaderCache::IShaderCache(const ShaderCacheConfig& config) : stats_(config.GetWriteStatistics()), config_(config)
{
    if (config_.GetMode() == kAsynchronousMode) {
        // The worker is started with workerMutex_ held.
        std::lock_guard lock(workerMutex_);
        StartWorker();
    }
}

IShaderCache::~IShaderCache()
{
    StopWorker();
}

bool IShaderCache::Open(const std::u16string& applicationName, std::shared_ptr<const std::u16string> folder)
{
    try {
        return OpenImpl(applicationName, std::move(folder));
    } catch (...) {
        return false;
    }
}

bool IShaderCache::IsReady()
{
    try {
        return IsReadyImpl();
    } catch (...) {
        return false;
    }
}

bool IShaderCache::Find(const Key& key, Buffer& out)
{
    try {
        return FindImpl(key, out);
    } catch (...) {
        // An exception and a false from FindImpl look the same to the caller.
        return false;
    }
}

template <typename MakeCommand, typename RunNow>
std::future<bool> IShaderCache::Submit(MakeCommand makeCommand, RunNow runNow)
{
    if (config_.GetMode() == kAsynchronousMode) {
        std::unique_ptr<IShaderCacheCommand> command = makeCommand();
        // The future must be taken before the push: the move leaves command empty, and the command
        // then belongs to the queue.
        std::future<bool> future = command->GetFuture();
        PushCommand(std::move(command));
        return future;
    }
    std::promise<bool> promise;
    // Runs on the caller's thread, so the returned future is already ready and get does not wait.
    promise.set_value(runNow());
    return promise.get_future();
}

std::future<bool> IShaderCache::Store(const Key& key, const IBuffer& blob)
{
    // Only one of the two lambdas is called, and before Submit returns, so capturing the arguments
    // by reference is enough.
    return Submit([&] { return std::make_unique<ShaderCacheStoreCommand>(key, blob); },
                  [&] { return StoreImpl(key, blob); });
}

std::future<bool> IShaderCache::Update(const UpdateRequest& request)
{
    return Submit([&] { return std::make_unique<ShaderCacheUpdateCommand>(request); },
                  [&] { return UpdateImpl(request); });
}

std::future<bool> IShaderCache::QueueForUpdate(const Key& key)
{
    return Submit([&] { return std::make_unique<ShaderCacheQueueForUpdateCommand>(key); },
                  [&] { return QueueForUpdateImpl(key); });
}

std::future<bool> IShaderCache::MarkForUpdate()
{
    return Submit([] { return std::make_unique<ShaderCacheMarkForUpdateCommand>(); },
                  [&] { return MarkForUpdateImpl(); });
}

std::future<bool> IShaderCache::MarkForEviction(const Key& key)
{
    return Submit([&] { return std::make_unique<ShaderCacheMarkForEvictionCommand>(key); },
                  [&] { return MarkForEvictionImpl(key); });
}

void IShaderCache::ExecuteCommand(IShaderCacheCommand& command, std::uint64_t* microseconds)
{
    const std::int64_t start = microseconds != nullptr ? SteadyNanoseconds() : 0;
    // Stays false if the kind matches no case.
    bool result = false;
    try {
        // The kind alone decides the casts below, so each command class must report its own kind.
        switch (command.GetKind()) {
        case ShaderCacheCommandKind::Store: {
            auto& store = static_cast<ShaderCacheStoreCommand&>(command);
            result = StoreImpl(store.GetKey(), store.GetBlob());
            break;
        }
        case ShaderCacheCommandKind::Update:
            result = UpdateImpl(static_cast<ShaderCacheUpdateCommand&>(command).GetRequest());
            break;
        case ShaderCacheCommandKind::QueueForUpdate:
            result = QueueForUpdateImpl(static_cast<ShaderCacheQueueForUpdateCommand&>(command).GetKey());
            break;
        case ShaderCacheCommandKind::MarkForUpdate:
            result = MarkForUpdateImpl();
            break;
        case ShaderCacheCommandKind::MarkForEviction:
            result = MarkForEvictionImpl(static_cast<ShaderCacheMarkForEvictionCommand&>(command).GetKey());
            break;
        }
    } catch (...) {
        // The exception ends here as a false result, so that SetResult below is still reached and
        // whoever waits on the future gets an answer.
        result = false;
    }
    command.SetResult(result);
    // The time is written after the result is set, so a thread woken by the future must not expect
    // it to be there yet. Division drops the fraction: 2,500,900 ns gives 2500.
    if (microseconds != nullptr) {
        *microseconds = static_cast<std::uint64_t>(SteadyNanoseconds() - start) / 1000;
    }
}

}  // namespace ShaderCache
