/*
 * Plays back scripted key readings, one per call, from a queue for each virtual key behind a
 * shared mutex.
 */
#include "platform/windows/Keyboard.h"

#include <deque>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct ScriptedKeys {
    std::mutex mutex;
    std::map<std::int32_t, std::deque<std::int16_t>> readings;
};

ScriptedKeys& Keys()
{
    static ScriptedKeys keys;
    return keys;
}

}  // namespace

std::int16_t GetAsyncKeyState(std::int32_t virtualKey)
{
    ScriptedKeys& keys = Keys();
    std::lock_guard lock(keys.mutex);
    const auto found = keys.readings.find(virtualKey);
    // A key never scripted and one whose readings are used up both read 0. Searching with find
    // keeps polling from adding empty queues to the map.
    if (found == keys.readings.end() || found->second.empty()) {
        return 0;
    }
    const std::int16_t reading = found->second.front();
    found->second.pop_front();
    return reading;
}

void ScriptKeyStates(std::int32_t virtualKey, std::initializer_list<std::int16_t> readings)
{
    ScriptedKeys& keys = Keys();
    std::lock_guard lock(keys.mutex);
    // Replaces any readings still waiting; scripts do not add up.
    keys.readings[virtualKey].assign(readings.begin(), readings.end());
}

void ClearKeyStates()
{
    ScriptedKeys& keys = Keys();
    std::lock_guard lock(keys.mutex);
    keys.readings.clear();
}

}  // namespace platform
