// What the metrics command library stand-in "ztdml32.dll" does, shared with the tests that check the
// driver against it. The library is built as ztdml32.so; its knobs turn each documented refusal on.
//
// Rules (every entry stdcall, 0 for success, 1 for a refusal):
// - "ContextCreate_1_0"(api, generation, create data, &context) writes contexts 1, 2, ... and fills
//   entries 0, 1, 2, 3, 4, 9, 10, 12 and 13 of the caller's 14-entry table (the others stay null). A
//   null create record, table or context pointer is refused, as is every call while `createAnswer` is set.
// - Entry 0 (parameter, &type, &value): type 0 and, in the value's word at byte 8, 256 for parameter 0
//   (the report size) and 64 for parameter 1 (bytes per query); other parameters are refused.
// - Entry 2 (request, &size): 12, or `commandSize` when set; answers `sizeAnswer`.
// - Entry 1 (request) writes one register write at the request's data: 0x11000001, kRegister, the
//   request type. A null data pointer or a size below 12 is refused; otherwise it answers `writeAnswer`
//   after writing (a library that fails part-way), leaving `rewrittenSize` in the request's size when
//   that is set (a library that rewrites its request).
// - Entries 3 and 9 make counted handles (one count for both, from 1); 4 and 12 release them (an
//   unknown handle is refused). Entry 10 answers `activateAnswer` and records its handle. Entry 13
//   answers 0 and writes nothing.
// - "ContextDelete_1_0" accepts every context, 0 included, and records it.
// - "ZtdmlStandInRecords" reports what was received, "ZtdmlStandInRequest" the n-th request entry 1
//   saw (false past the last); "ZtdmlStandInSetKnobs" sets the knobs.
#pragma once

#include "diagnostics/MetricsInterface.h"

#include <cstdint>

namespace platform::siblings::ztdml {

inline constexpr std::uint32_t kRegister = 0x2B70;   // the stand-in's counter-control register
inline constexpr std::uint32_t kCommandBytes = 12;
inline constexpr std::uint32_t kReportSize = 256;
inline constexpr std::uint32_t kBytesPerQuery = 64;

struct Knobs {
    std::uint32_t createAnswer = 0;
    std::uint32_t sizeAnswer = 0;
    std::uint64_t commandSize = 0;   // 0: kCommandBytes
    std::uint32_t writeAnswer = 0;
    std::uint32_t rewrittenSize = 0;   // 0: entry 1 leaves the size alone
    std::uint32_t activateAnswer = 0;
};

struct Records {
    std::uint32_t creates;            // calls of ContextCreate_1_0
    std::uint32_t lastApi;
    std::uint32_t lastGeneration;
    VANTO::metrics::ClientData lastClient;
    VANTO::metrics::ClientOptions lastOptions;
    std::uint32_t lastHandleValue;    // the word the client data's first pointer points to
    std::uint32_t nonNullClientCallbacks;
    std::uint32_t lastContext;        // the context written last
    std::uint32_t deletes;
    std::uint32_t lastDeleted;
    std::uint32_t liveHandles;
    std::uint32_t sizeRequests;
    std::uint32_t writeRequests;
    VANTO::metrics::MetricsCommandRequest lastRequest;   // as entry 1 last saw it
    std::uint32_t activations;
    std::uint32_t lastActivated;
};

inline constexpr const char* kRecordsEntry = "ZtdmlStandInRecords";
inline constexpr const char* kKnobsEntry = "ZtdmlStandInSetKnobs";
inline constexpr const char* kRequestEntry = "ZtdmlStandInRequest";
using RecordsFn = Records (*)();
using RequestFn = bool (*)(std::uint32_t index, VANTO::metrics::MetricsCommandRequest* request);
using KnobsFn = void (*)(const Knobs*);

}  // namespace platform::siblings::ztdml
