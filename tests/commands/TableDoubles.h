// Recording doubles for the adapter's direct command-list table, whose entries the driver calls on its
// own lists (bundle replay, the draw's replay of overwritten state): each double notes its slot, the
// list handle and every argument as 32-bit words; a forwarding double then calls the entry it replaced.
#pragma once

#include "core/Core.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/ddi/DeviceShapes.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace test {

using Words = std::vector<std::uint32_t>;

// One call a double received.
struct Replayed {
    unsigned slot;
    const void* list;
    Words words;
    bool operator==(const Replayed&) const = default;
};
inline std::vector<Replayed> replayed;

template <typename T>
void AppendWords(Words& words, const T& value)
{
    static_assert(sizeof(T) % 4 == 0);
    std::uint32_t w[sizeof(T) / 4];
    std::memcpy(w, &value, sizeof(T));
    words.insert(words.end(), std::begin(w), std::end(w));
}

template <unsigned Slot, typename Shape, bool Forward = false>
struct Double;
template <unsigned Slot, typename... A, bool Forward>
struct Double<Slot, void(platform::ddi::D3D12DDI_HCOMMANDLIST, A...), Forward> {
    using Entry = platform::ddi::Pfn<void(platform::ddi::D3D12DDI_HCOMMANDLIST, A...)>;
    static inline Entry replaced = nullptr;   // what a forwarding double calls

    static void VANTO_STDCALL Call(platform::ddi::D3D12DDI_HCOMMANDLIST list, A... args)
    {
        Replayed call{Slot, list.pDrvPrivate, {}};
        (AppendWords(call.words, args), ...);
        replayed.push_back(std::move(call));
        if constexpr (Forward) {
            replaced(list, args...);
        }
    }
};

}  // namespace test
