// What tests can ask of the video DLL stand-in: recording entries in its device-core slots 99 to 103
// (the metacommand DDIs) and its command-list slot 31, the private size its slot 101 answers, and the
// calls those entries saw.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::siblings::video {

inline constexpr unsigned kFirstMetaCommandSlot = 99;
inline constexpr unsigned kLastMetaCommandSlot = 103;

// One call of a metacommand slot, with the arguments that slot has (the others zero).
struct MetaCommandCall {
    std::uint32_t slot;
    const void* device;          // the device handle
    ddi::GUID guid;              // slots 100 to 102
    std::uint32_t word;          // the stage (100) or the node mask (101, 102)
    const void* count;           // 99, 100
    const void* data;            // the descriptor array (99, 100) or the creation parameters (101, 102)
    std::size_t size;            // the parameters' size (101, 102)
    const void* metaCommand;     // the driver handle (102, 103)
};

// From the next device-core fill on, slots 99 to 103 hold recording entries (or none again when on is
// 0), slot 101 answering privateSize; the calls recorded so far are dropped.
inline constexpr const char* kUseMetaCommandSlotsEntry = "VideoStandInUseMetaCommandSlots";
using UseMetaCommandSlotsFn = void (*)(int on, std::size_t privateSize);

// Copies up to capacity recorded calls, oldest first; returns how many were recorded.
inline constexpr const char* kMetaCommandCallsEntry = "VideoStandInMetaCommandCalls";
using MetaCommandCallsFn = std::uint32_t (*)(MetaCommandCall* out, std::uint32_t capacity);

// Command-list slot 31, where the metacommands hand over the companion value of their kind 8.
inline constexpr unsigned kCompanionCommandListSlot = 31;

struct CommandListCall {
    const void* list;    // the command-list handle
    const void* value;
};

// From the next opening on, the direct command-list table's slot 31 holds a recording entry (or nothing
// again when on is 0); the calls recorded so far are dropped.
inline constexpr const char* kUseCommandListSlotEntry = "VideoStandInUseCommandListSlot";
using UseCommandListSlotFn = void (*)(int on);

// Copies up to capacity recorded slot-31 calls, oldest first; returns how many were recorded.
inline constexpr const char* kCommandListCallsEntry = "VideoStandInCommandListCalls";
using CommandListCallsFn = std::uint32_t (*)(CommandListCall* out, std::uint32_t capacity);

}  // namespace platform::siblings::video
