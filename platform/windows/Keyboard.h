// The keyboard as GetAsyncKeyState reads it. No keyboard is attached here: every key reads 0 unless a
// test scripts its readings.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace platform {

// The key's state word: bit 15 while it is down, bit 0 when it was pressed since the last call.
std::int16_t GetAsyncKeyState(std::int32_t virtualKey);

// Test hook: the next calls for the key answer these readings in turn, then 0 again.
void ScriptKeyStates(std::int32_t virtualKey, std::initializer_list<std::int16_t> readings);
void ClearKeyStates();

}  // namespace platform
