// What the metrics session library stand-in "ztdmd32.dll" does, shared with the tests that check the
// driver against it. The library is built as ztdmd32.so.
//
// Rules:
// - "OpenPerformanceInterface"(block) (stdcall) keeps a copy of the open block and answers 0, or
//   `openAnswer` once set; a null block is refused with 1.
// - "ZtdmdStandInOpened" hands tests the block kept last and the number of opens: its record pointer
//   leads to the driver's callback tables, which the tests call as the library would.
// - "ZtdmdStandInSetAnswer" sets `openAnswer`.
#pragma once

#include "diagnostics/MetricsInterface.h"

#include <cstdint>

namespace platform::siblings::ztdmd {

struct Opened {
    std::uint32_t opens;
    VANTO::metrics::OpenBlock block;
};

inline constexpr const char* kOpenedEntry = "ZtdmdStandInOpened";
inline constexpr const char* kAnswerEntry = "ZtdmdStandInSetAnswer";
using OpenedFn = Opened (*)();
using AnswerFn = void (*)(std::uint32_t);

}  // namespace platform::siblings::ztdmd
