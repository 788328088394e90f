// What the instrumentation tool stand-in "Vexal" does, shared with the tests that check the driver
// against it. The library is built as Vexal.so; the driver only finds it, so a test loads it
// (platform::LoadModule("Vexal.dll")) before the adapter opens.
//
// Rules:
// - "OpenVexal" (fastcall, the open record) keeps a copy of the record as it came and the driver's
//   callback table, fills the ten entries of the record's table with recorders (all but those a test
//   left out), writes kToolWord into the record's tool word and answers what a test set (0 at first).
// - Every entry counts its calls and keeps the device of its last call; entry 3 (the kernel
//   substitution) answers 0xFFFFFFFF (keep the kernel); entry 1 calls the destroy probe when a test set
//   one; entry 5 keeps its last queue key, next fence value and list count.
// - "VexalStandInRecords" hands the records to tests; "VexalStandInSetAnswer",
//   "VexalStandInLeaveOut" (a mask of entries left null) and "VexalStandInSetDestroyProbe" set the
//   knobs for the next open.
// - "VexalStandInSetFaults" (a mask of entries, and kOpenFault) makes those entries raise a fault
//   once they counted their call (and did their work; the substitution after writing
//   kScribbledSubstitute), and the open raise one after filling the table.
#pragma once

#include "diagnostics/InstrumentationToolInterface.h"

#include <cstdint>

namespace platform::siblings::vexal {

namespace tool = VANTO::vexal;

inline constexpr std::uint32_t kToolWord = 0x7E5A0001;
inline constexpr std::uint32_t kNoSubstitute = 0xFFFFFFFF;
inline constexpr std::uint32_t kScribbledSubstitute = 0x00BAD000;
inline constexpr std::uint32_t kOpenFault = 1u << tool::kToolEntryCount;

struct Records {
    std::uint32_t opens;
    tool::OpenRecord lastOpen;   // as the driver filled it (tool word 0)
    const tool::DriverCallbacks* callbacks;
    std::uint32_t calls[tool::kToolEntryCount];
    const VANTO::Device* lastDevice[tool::kToolEntryCount];
    std::uint64_t lastQueueKey;
    std::uint64_t lastNextFenceValue;
    std::uint32_t lastListCount;
};

inline constexpr const char* kRecordsEntry = "VexalStandInRecords";
inline constexpr const char* kSetAnswerEntry = "VexalStandInSetAnswer";
inline constexpr const char* kLeaveOutEntry = "VexalStandInLeaveOut";
inline constexpr const char* kSetDestroyProbeEntry = "VexalStandInSetDestroyProbe";
inline constexpr const char* kSetFaultsEntry = "VexalStandInSetFaults";

using RecordsFn = Records (*)();
using SetFn = void (*)(std::uint32_t);
using DestroyProbe = void (*)(const VANTO::Device* device);
using SetDestroyProbeFn = void (*)(DestroyProbe probe);

}  // namespace platform::siblings::vexal
