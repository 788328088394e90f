// The adapter's 80 words of one-bit switches, bytes 792 to 1111 of its copy of the adapter record:
// settings word W is the little-endian word at 792 + 4 W. They arrive with the record; only the
// profile appliers write them, during the adapter open, and from then on they are only read
// (Adapter::Setting, or the record at fixed offsets).
#pragma once

#include "entry/AdapterRecord.h"

#include <cstdint>

namespace VANTO {

class AdapterSettingsBlock {
public:
    static constexpr unsigned kWords = RecordField::SettingsBlockSize / 4;

    explicit AdapterSettingsBlock(AdapterRecord& record) : record_(record) {}

    static constexpr std::uint32_t WordOffset(unsigned word) { return RecordField::SettingsBlock + 4 * word; }

    std::uint32_t Word(unsigned word) const { return record_.U32(WordOffset(word)); }
    bool Bit(unsigned word, unsigned bit) const { return (Word(word) >> bit) & 1u; }
    void SetBit(unsigned word, unsigned bit, bool on)
    {
        const std::uint32_t mask = 1u << bit;
        record_.SetU32(WordOffset(word), on ? Word(word) | mask : Word(word) & ~mask);
    }

private:
    AdapterRecord& record_;
};

static_assert(AdapterSettingsBlock::WordOffset(AdapterSettingsBlock::kWords) ==
              RecordField::SettingsBlock + RecordField::SettingsBlockSize);

}  // namespace VANTO
