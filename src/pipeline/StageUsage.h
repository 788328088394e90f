// The stage usage records of a pipeline: for each stage with a program, which resource bindings the
// program uses and which of them the root signature declares static, kept for the device's shader
// statistics trackers. Nothing here changes what the GPU executes.
#pragma once

#include "profiles/ShaderOverrideTables.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace VANTO {

class Device;
class RootSignature;
class ShaderObject;

inline constexpr unsigned kUsageStageCodes = 15;
// The seven graphics slots by stage code; compute uses slot 0 for stage code 5.
inline constexpr unsigned kGraphicsUsageSlots = 7;
inline constexpr std::array<std::uint32_t, kGraphicsUsageSlots> kGraphicsUsageSlotCodes = {1, 4, 3, 2, 13, 14, 0};
inline constexpr std::uint32_t kComputeStageCode = 5;

// Binding kinds of the compiler's 39-byte binding descriptions.
namespace binding_kind {
inline constexpr std::uint32_t kDescriptorTable = 0;
inline constexpr std::uint32_t kShared = 1;   // every description of this kind shares one entry
inline constexpr std::uint32_t kRootDescriptor = 2;
}  // namespace binding_kind

inline constexpr std::uint32_t kBindingDescriptionBytes = 39;
inline constexpr std::size_t kMaxUsageEntries = 0x15555555;

struct UsagePair {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

struct BindingEntry {
    std::uint32_t zeros[4] = {};
    std::uint8_t zeroByte = 0;
    std::uint32_t zeroWord = 0;
    std::uint32_t kind = 0;
    std::uint32_t words[3] = {};   // description words 1-3: the register, a cleared word, the table offset
    std::uint32_t position = 0;    // in the collection
    std::uint32_t zeroWord2 = 0;
    std::uint8_t zeroBytes[3] = {};
    std::vector<UsagePair> pairs;  // sorted by first word once the record is finished
    std::uint8_t isStatic = 0;

    std::uint32_t Register() const { return words[0]; }
    std::uint32_t TableOffset() const { return words[2]; }
};

struct StageUsageRecord {
    std::mutex mutex;
    ShaderHash128 shaderHash;
    std::uint32_t stageCode = 0;
    std::list<BindingEntry> collected;   // while building
    std::vector<BindingEntry> entries;   // the array made from the collection
    std::array<std::uint32_t, 2> counters{};
    std::uint8_t final = 0;              // every entry is final
    std::uint8_t mayGrow = 1;
    std::uint32_t deviceWordMinusOne = 0;
};

struct StageIdentityRecord {
    ShaderHash128 shaderHash;
    std::uint32_t stageCode = 0;
    std::uint32_t zeros[2] = {};
    std::uint8_t zeroByte = 0;
};

// A pipeline's usage bookkeeping: the tracked-stage mask and one record pair per slot.
struct StageUsageTracker {
    std::uint32_t trackedStageMask = 0;
    std::array<std::unique_ptr<StageUsageRecord>, kGraphicsUsageSlots> usage{};
    std::array<std::unique_ptr<StageIdentityRecord>, kGraphicsUsageSlots> identity{};
};

// A stage's list of 39-byte binding descriptions.
struct BindingDescriptions {
    const std::uint8_t* data = nullptr;
    std::uint32_t count = 0;
};

// Builds the stage's record pair into the given slot (Algorithms of the usage records): nothing
// without a shader, with the stage untracked or without descriptions.
void RecordStageUsage(Device& device, std::uint32_t stageCode, BindingDescriptions descriptions,
                      const ShaderObject* shader, const RootSignature* root, std::unique_ptr<StageUsageRecord>& usage,
                      std::unique_ptr<StageIdentityRecord>& identity, std::uint32_t& trackedStageMask);
// Retires one entry against the largest frame value, which makes it static.
void MarkStaticBindings(BindingEntry& entry);
// Finishes the record against a frame value: each entry's pairs are sorted and those below the value
// retired; the largest value makes every entry static, and a record whose entries are all static is final.
void RetireUsage(StageUsageRecord& record, std::uint32_t frameValue);

}  // namespace VANTO
