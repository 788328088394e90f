// The order of what the runtime stand-in records on many threads at once without a shared counter: each
// record takes the time it was made, strictly increasing on each thread, and readers merge by it. Calls
// of different threads that one of them waited for are apart in time, so they merge in their order;
// only calls made at the same moment on different threads fall in either order.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform::runtime {

inline std::uint64_t CallOrderKey()
{
    static thread_local std::uint64_t last = 0;
    auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    last = now > last ? now : last + 1;
    return last;
}

}  // namespace platform::runtime
