// What a pipeline's variants are keyed on. A stage's key description, published by constant tracking
// once it has learned, names the locations a draw reads (a root-argument field, a root descriptor's
// buffer or a descriptor table's buffer), the fields of each and the values of each field that
// deserve a variant. A draw's variant key is eight lists of 20-byte entries, one per stage slot, in the
// form of a variant's extension record.
#pragma once

#include "pipeline/PipelineDescriptionBlock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace VANTO {

// Stage slots of a variant key and of the key descriptions; slots 5 and 6 stay empty.
enum class VariantSlot : unsigned { Pixel = 0, Vertex = 1, Hull = 2, Domain = 3, Geometry = 4, Compute = 7 };
inline constexpr unsigned kVariantSlots = kExtensionArrays;

// Location kinds: 0 a descriptor table's buffer, 1 the root-argument block, 2 a root descriptor's buffer.
enum class TrackedLocationKind : std::uint32_t { DescriptorTable = 0, RootArguments = 1, RootDescriptor = 2 };

// 16 bytes: the kind and three words. Word 1 is the byte offset in the root-argument block of the
// root descriptor or table value; word 3 is added to a table's heap offset.
struct TrackedLocation {
    std::uint32_t kind = 0;
    std::array<std::uint32_t, 3> words{};
};
static_assert(sizeof(TrackedLocation) == 16);

inline constexpr std::uint32_t kNoField = 0xFFFFFFFF;   // a field offset that reads as 0
inline constexpr unsigned kMaxVariantValues = 5;

// 28 bytes: a field of the resolved location and the values of it worth a variant.
struct VariantValueRecord {
    std::uint32_t offset = kNoField;
    std::uint32_t count = 0;
    std::array<std::uint32_t, kMaxVariantValues> values{};
};
static_assert(sizeof(VariantValueRecord) == 28);

struct VariantKeyItem {
    std::vector<VariantValueRecord> records;
    TrackedLocation location;
};

// Written once by the tracker that learned it, then read by every draw without a lock: draws read it
// only after seeing `published` set.
struct StageKeyDescription {
    std::atomic<std::uint8_t> published{0};
    std::uint8_t disabled = 0;
    std::vector<VariantKeyItem> items;
};

using VariantKey = PipelineExtensionRecord;

// One key entry: the kind, the three description words and the observed value.
struct VariantKeyEntry {
    std::uint32_t kind;
    std::array<std::uint32_t, 3> words;
    std::uint32_t value;
};
static_assert(sizeof(VariantKeyEntry) == sizeof(ExtensionEntry));

}  // namespace VANTO
