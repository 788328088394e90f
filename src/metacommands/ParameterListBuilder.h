// The parameter lists as data: each list is written as a few items (a tensor group, an array
// attribute, an activation, a single entry) and expanded at compile time into its entries, whose names
// are NUL-terminated UTF-16 constants back to back in read-only data for as long as the driver lives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace VANTO::metacommands {

// Type (0 FLOAT, 1 UINT64, 4 descriptor handle), flags (1 in, 2 out, 3 both), required resource state.
struct ParameterShape {
    std::uint32_t type;
    std::uint32_t flags;
    std::uint32_t state;
};
inline constexpr ParameterShape kValue{1, 1, 0};
inline constexpr ParameterShape kFloat{0, 1, 0};
inline constexpr ParameterShape kIn{4, 1, 8};
inline constexpr ParameterShape kOut{4, 2, 8};
inline constexpr ParameterShape kInOut{4, 3, 8};

enum class Piece : std::uint8_t {
    Entry,          // one entry of the item's shape
    Array,          // name[0] .. name[count - 1], values
    LegacyTensor,   // the 14 fields of a first-version tensor
    Tensor,         // the 20 fields of a tensor
    Activation,     // Function, Params.first, Params.second; per index when count is non-zero
};

struct ListItem {
    Piece piece;
    const char* name;
    ParameterShape shape = kValue;
    std::uint32_t count = 0;
    bool optional = false;   // tensors and activations: an IsNull entry follows
};

constexpr ListItem Entry(const char* name, ParameterShape shape = kValue) { return {Piece::Entry, name, shape}; }
constexpr ListItem Float(const char* name) { return Entry(name, kFloat); }
constexpr ListItem Array(const char* name, std::uint32_t count) { return {Piece::Array, name, kValue, count}; }
constexpr ListItem LegacyGroup(const char* name, bool optional = false)
{
    return {Piece::LegacyTensor, name, kValue, 0, optional};
}
constexpr ListItem Group(const char* name, bool optional = false) { return {Piece::Tensor, name, kValue, 0, optional}; }
// A single activation with its IsNull, or an array of them without.
constexpr ListItem Activation(const char* name) { return {Piece::Activation, name, kValue, 0, true}; }
constexpr ListItem Activations(const char* name, std::uint32_t count) { return {Piece::Activation, name, kValue, count}; }

// One entry's name: head, then "." field, then "[index]", then tail; absent parts are null or -1.
struct NameParts {
    const char* head;
    const char* field = nullptr;
    int index = -1;
    const char* tail = nullptr;
};

struct TensorField {
    const char* name;
    int entries;   // above 1: an array
};
inline constexpr TensorField kLegacyTensorFields[] = {{"DataType", 1}, {"Layout", 1}, {"Flags", 1},
                                                      {"DimensionCount", 1}, {"Size", 5}, {"Stride", 5}};
inline constexpr TensorField kTensorFields[] = {{"DataType", 1},        {"Flags", 1},
                                                {"DimensionCount", 1},  {"Size", 5},
                                                {"Stride", 5},          {"StrideAlignment", 5},
                                                {"BaseAlignmentInBytes", 1}, {"PhysicalSizeInElements", 1}};

// Calls sink(NameParts, ParameterShape) for every entry of the items, in list order.
template <typename Sink>
constexpr void ForEachParameter(std::span<const ListItem> items, Sink&& sink)
{
    for (const ListItem& item : items) {
        switch (item.piece) {
        case Piece::Entry:
            sink(NameParts{item.name}, item.shape);
            break;
        case Piece::Array:
            for (int i = 0; i < int(item.count); ++i) {
                sink(NameParts{item.name, nullptr, i}, kValue);
            }
            break;
        case Piece::LegacyTensor:
        case Piece::Tensor: {
            const std::span<const TensorField> fields =
                item.piece == Piece::Tensor ? std::span<const TensorField>(kTensorFields) : kLegacyTensorFields;
            for (const TensorField& field : fields) {
                if (field.entries == 1) {
                    sink(NameParts{item.name, field.name}, kValue);
                }
                for (int i = 0; field.entries > 1 && i < field.entries; ++i) {
                    sink(NameParts{item.name, field.name, i}, kValue);
                }
            }
            if (item.optional) {
                sink(NameParts{item.name, "IsNull"}, kValue);
            }
            break;
        }
        case Piece::Activation:
            for (int i = item.count != 0 ? 0 : -1; i < int(item.count); ++i) {
                sink(NameParts{item.name, nullptr, i, ".Function"}, kValue);
                sink(NameParts{item.name, nullptr, i, ".Params.first"}, kFloat);
                sink(NameParts{item.name, nullptr, i, ".Params.second"}, kFloat);
            }
            if (item.optional) {
                sink(NameParts{item.name, "IsNull"}, kValue);
            }
            break;
        }
    }
}

constexpr std::size_t DecimalDigits(int value) { return value < 10 ? 1 : 1 + DecimalDigits(value / 10); }

constexpr std::size_t NameLength(const NameParts& name)
{
    using Traits = std::char_traits<char>;
    std::size_t n = Traits::length(name.head);
    n += name.field != nullptr ? 1 + Traits::length(name.field) : 0;
    n += name.index >= 0 ? 2 + DecimalDigits(name.index) : 0;
    n += name.tail != nullptr ? Traits::length(name.tail) : 0;
    return n;
}

template <std::size_t N>
constexpr std::size_t Append(std::array<char16_t, N>& out, std::size_t at, const char* text)
{
    for (; *text != '\0'; ++text) {
        out[at++] = char16_t(*text);
    }
    return at;
}

template <std::size_t N>
constexpr std::size_t AppendDecimal(std::array<char16_t, N>& out, std::size_t at, int value)
{
    if (value >= 10) {
        at = AppendDecimal(out, at, value / 10);
    }
    out[at++] = char16_t(u'0' + value % 10);
    return at;
}

// Writes the name and its NUL; returns the position after them.
template <std::size_t N>
constexpr std::size_t WriteName(std::array<char16_t, N>& out, std::size_t at, const NameParts& name)
{
    at = Append(out, at, name.head);
    if (name.field != nullptr) {
        at = Append(out, Append(out, at, "."), name.field);
    }
    if (name.index >= 0) {
        at = Append(out, AppendDecimal(out, Append(out, at, "["), name.index), "]");
    }
    if (name.tail != nullptr) {
        at = Append(out, at, name.tail);
    }
    out[at++] = u'\0';
    return at;
}

struct ListSize {
    std::size_t entries = 0;
    std::size_t chars = 0;
};

constexpr ListSize Measure(std::span<const ListItem> items)
{
    ListSize size;
    ForEachParameter(items, [&](const NameParts& name, ParameterShape) {
        ++size.entries;
        size.chars += NameLength(name) + 1;
    });
    return size;
}

template <std::size_t Entries, std::size_t Chars>
struct BuiltParameterList {
    std::array<char16_t, Chars> names{};
    std::array<std::uint16_t, Entries> nameOffsets{};
    std::array<ParameterShape, Entries> shapes{};
    // The block a creation-stage list lays out: 8 bytes per UINT64, 4 per FLOAT, no padding.
    std::size_t blockBytes = 0;
};

template <const auto& Items>
constexpr auto BuildParameterList()
{
    constexpr ListSize size = Measure(Items);
    static_assert(size.chars <= 0xFFFF, "name offsets are 16-bit");
    BuiltParameterList<size.entries, size.chars> list{};
    std::size_t entry = 0;
    std::size_t at = 0;
    ForEachParameter(Items, [&](const NameParts& name, ParameterShape shape) {
        list.nameOffsets[entry] = std::uint16_t(at);
        list.shapes[entry] = shape;
        ++entry;
        at = WriteName(list.names, at, name);
        list.blockBytes += shape.type == kFloat.type ? 4 : 8;
    });
    return list;
}

template <const auto& Items>
inline constexpr auto kBuiltList = BuildParameterList<Items>();

// A built list as the list operations read it.
struct ParameterList {
    const char16_t* names = nullptr;
    const std::uint16_t* nameOffsets = nullptr;
    const ParameterShape* shapes = nullptr;
    std::uint32_t count = 0;

    const char16_t* Name(std::uint32_t i) const { return names + nameOffsets[i]; }
};

template <std::size_t Entries, std::size_t Chars>
constexpr ParameterList ViewOf(const BuiltParameterList<Entries, Chars>& built)
{
    return {built.names.data(), built.nameOffsets.data(), built.shapes.data(), std::uint32_t(Entries)};
}

}  // namespace VANTO::metacommands
