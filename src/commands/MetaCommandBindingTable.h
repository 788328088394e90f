// The binding block a metacommand kernel reads: its binding table (surface-state offsets at the
// positions the kernel's slot table gives, and its extra 32-bit values), then the kernel's prepared data,
// in the list's dynamic-state buffer.
#pragma once

#include "commands/CommandListFwd.h"
#include "commands/ReservedSpace.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace VANTO {

struct BindingTableFormat {
    std::uint32_t tableBytes;   // the binding-table part, zeroed first
    std::uint32_t shift;        // a surface-state offset is stored shifted left by it
    std::uint32_t entryCount;   // the prepared data starts at entryCount x 32 bytes
};

struct BindingTableKernel {
    std::uint32_t blockBytes;                      // the whole binding block
    std::span<const std::uint32_t> slotPositions;  // the byte position of each slot in the block
    std::span<const std::byte> preparedData;       // empty: the rest is zeros
};

struct BindingTableBindings {
    std::uint32_t firstSlot;
    std::span<const std::uint32_t> surfaceStateOffsets;   // slots firstSlot, firstSlot + 1, ...
    const std::uint32_t* extraValues;   // at the slot after the surfaces; null: zeros
};

// Allocates the kernel's block (answered through `out`) and fills it. A slot or a value the block cannot
// hold is E_FAIL; E_OUTOFMEMORY when the buffer has no room.
void BuildBindingTable(const BindingTableFormat& format, CommandListRyl9& list, const BindingTableKernel& kernel,
                       const BindingTableBindings& bindings, std::uint32_t extraCount, ReservedSpace& out);

}  // namespace VANTO
