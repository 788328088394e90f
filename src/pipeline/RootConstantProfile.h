// The per-stage profile of a pipeline state's shader constants, shared with every pipeline of the
// program: the tracked locations (candidates), per location the fields read from it, and per field the
// change counts, candidate values and promoted values. The pipeline compiler makes it with the program;
// command lists fill it at each draw (commands/ShaderConstantTracking.h) and retire candidates through
// CompactRetiredEntries (diagnostics/RootConstantCompaction.h). Programs are shared between lists
// recording on different threads: everything but the two flags read first is changed under the
// profile's mutex.
#pragma once

#include "pipeline/VariantKeyDescription.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace VANTO {

// Field modes.
inline constexpr std::uint8_t kFieldCollecting = 0;
inline constexpr std::uint8_t kFieldSpecialise = 1;
inline constexpr std::uint8_t kFieldGivenUp = 2;

struct TrackedCandidate {
    std::uint32_t value = 0;
    std::uint32_t lastFrame = 0;
    std::uint8_t hits = 0;
    std::uint8_t consecutiveFrames = 0;
    std::uint8_t present = 0;
};
static_assert(sizeof(TrackedCandidate) == 12);

// One field of a tracked location; fixed-size, at most five candidates and five promoted values.
struct TrackedField {
    std::uint32_t offset = kNoField;
    std::uint8_t mode = kFieldCollecting;
    std::uint8_t changed = 0;
    std::uint8_t acceptAnyValue = 0;
    std::uint8_t knownValueCount = 0;
    const std::uint64_t* knownValues = nullptr;   // the low dword of each entry is the value
    std::uint32_t lastValue = 0;
    std::uint32_t changes = 0;
    std::uint32_t draws = 0;
    float rate = 0.0f;
    std::uint8_t seen = 0;
    std::uint8_t hold = 0;
    std::uint8_t stable = 0;
    std::uint32_t promotedCount = 0;
    std::array<std::uint32_t, kMaxVariantValues> promoted{};
    std::array<TrackedCandidate, kMaxVariantValues> candidates{};
    std::uint16_t candidateCount = 0;
    std::uint8_t stableFrames = 0;
    std::uint8_t evaluations = 0;
};

struct RootConstantCandidate {
    TrackedLocation location;
    std::uint32_t identifier = 0;        // its bit in the profile's item mask (low 5 bits)
    std::vector<TrackedField> fields;    // the first fieldCount are active; none left: retired
    std::vector<std::uint32_t> currentValues;   // one per field, as read at the last draw
    std::uint32_t fieldCount = 0;
    std::uint32_t valueCount = 0;
    std::uint32_t previousValueCount = 0;
    std::uint8_t valuesChanged = 0;
    std::uint8_t itemChanged = 0;
    std::uint8_t forceEvaluation = 0;
    std::uint32_t decisions = 0;
    std::uint8_t needsCompaction = 0;
};

struct RootConstantProfile {
    std::mutex mutex;
    std::uint32_t kind = 0;
    // The first itemCount are live; retired ones stay behind them, owned here as well.
    std::vector<std::unique_ptr<RootConstantCandidate>> items;
    std::uint32_t itemCount = 0;
    std::uint32_t itemMask = 0;
    std::uint8_t itemsNeedCompaction = 0;
    std::uint32_t framesLearned = 0;
    std::uint32_t lastFrame = 0;
    std::uint32_t drawsThisFrame = 0;
    std::uint32_t busiestFrame = 0;
    std::uint8_t changedThisFrame = 0;
    std::uint8_t itemWithoutFields = 0;   // a candidate may have retired: compaction pending
    std::uint8_t resolvedThisDraw = 0;
    std::uint8_t changedThisDraw = 0;
    // Read before the mutex is taken: a program that is not learning costs one load per draw.
    std::atomic<std::uint8_t> stopped{0};
    std::atomic<std::uint8_t> learning{1};
    // The two words the compiler keeps, cleared by a draw that resolved nothing.
    std::array<std::uint32_t, 2> pendingWords{};
};

}  // namespace VANTO
