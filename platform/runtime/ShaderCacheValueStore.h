// The runtime's shader-cache store behind the core-layer callbacks 14 (find value) and 15 (store
// value): values kept in memory by their key bytes. A find with a buffer too small for the value
// reports the value's size and more data (0x887A0002 not found, 0x887A0003 more data). Every call is
// recorded with its key and value bytes, and a test can queue the answers of the next finds.
#pragma once

#include "platform/runtime/CallbackTable.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::runtime {

inline constexpr HRESULT kValueNotFound = static_cast<HRESULT>(0x887A0002u);
inline constexpr HRESULT kValueMoreData = static_cast<HRESULT>(0x887A0003u);

class ShaderCacheValueStore {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Call {
        unsigned position = 0;              // ddi::CoreLayerCallback::ShaderCacheFindValue or ...StoreValue
        std::uint32_t runtimeDevice = 0;
        std::uint32_t pipeline = 0;
        std::uint32_t third = 0;
        Bytes key;
        std::uint32_t size = 0;             // find: the buffer size on entry; store: the value's size
        std::uint32_t reportedSize = 0;     // find: the size on return
        Bytes value;                        // store: the value; find: what was written into the buffer
        HRESULT result = 0;
    };

    // Serves positions 14 and 15 of the table.
    void Attach(CoreLayerCallbackTable& coreLayer);

    // The next find answers result without looking at the store, reporting size when given.
    void AnswerFindOnce(HRESULT result, std::optional<std::uint32_t> size = std::nullopt);
    void Put(const Bytes& key, const Bytes& value);
    std::optional<Bytes> Get(const Bytes& key) const;
    std::size_t ValueCount() const;

    std::vector<Call> Calls() const;
    std::vector<Call> Calls(unsigned position) const;
    void ClearCalls();

private:
    struct Answer {
        HRESULT result;
        std::optional<std::uint32_t> size;
    };

    HRESULT Find(const CallbackCall& call);
    HRESULT Store(const CallbackCall& call);

    mutable std::mutex mutex_;
    std::map<Bytes, Bytes> values_;
    std::deque<Answer> answers_;
    std::vector<Call> log_;
};

}  // namespace platform::runtime
