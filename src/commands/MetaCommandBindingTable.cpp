/*
 * Builds a binding table block in the list's dynamic state space: shifted surface-state offsets,
 * optional extra values, then the kernel's prepared data. Sizes and slot positions are checked
 * against the block, and a failed check throws.
 */
#include "commands/MetaCommandBindingTable.h"

#include "commands/CommandList.h"
#include "commands/DynamicState.h"
#include "core/Exception.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

// The byte position of a slot, checked to hold `bytes` inside the block.
std::uint32_t SlotPosition(const BindingTableKernel& kernel, std::uint32_t slot, std::uint64_t bytes)
{
    if (slot >= kernel.slotPositions.size()) {
        Throw(E_FAIL);
    }
    const std::uint32_t at = kernel.slotPositions[slot];
    // The first test keeps the subtraction from wrapping. In a block of 256 bytes, 4 bytes fit at
    // 252 but not at 253.
    if (at > kernel.blockBytes || kernel.blockBytes - at < bytes) {
        Throw(E_FAIL);
    }
    return at;
}

}  // namespace

void BuildBindingTable(const BindingTableFormat& format, CommandListRyl9& list, const BindingTableKernel& kernel,
                       const BindingTableBindings& bindings, std::uint32_t extraCount, ReservedSpace& out)
{
    // Checked before allocating, because the table part is cleared by this size.
    if (format.tableBytes > kernel.blockBytes) {
        Throw(E_FAIL);
    }
    out = AllocateDynamicStateSpace(list.DynamicStateBuffer(), kernel.blockBytes);
    if (out.cpuAddress == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    std::byte* block = out.cpuAddress;
    std::memset(block, 0, format.tableBytes);
    const auto offsets = bindings.surfaceStateOffsets;
    for (std::uint32_t i = 0; i < offsets.size(); ++i) {
        const std::uint32_t value = offsets[i] << format.shift;
        std::memcpy(block + SlotPosition(kernel, bindings.firstSlot + i, 4), &value, 4);
    }
    // The extra values follow the last offset's slot in one run, so only their first slot is
    // looked up.
    if (extraCount != 0) {
        const std::uint64_t bytes = std::uint64_t{extraCount} * 4;
        std::byte* at = block + SlotPosition(kernel, bindings.firstSlot + std::uint32_t(offsets.size()), bytes);
        if (bindings.extraValues != nullptr) {
            std::memcpy(at, bindings.extraValues, static_cast<std::size_t>(bytes));
        } else {
            std::memset(at, 0, static_cast<std::size_t>(bytes));
        }
    }
    // Ten entries put the data at byte 320, or at the block's end if that is nearer. This part is
    // written last and replaces any slot lying in it.
    const std::uint32_t dataAt = std::min(kernel.blockBytes, format.entryCount * 32);
    const std::size_t rest = kernel.blockBytes - dataAt;
    const std::size_t copied = std::min(rest, kernel.preparedData.size());
    if (copied != 0) {
        std::memcpy(block + dataAt, kernel.preparedData.data(), copied);
    }
    std::memset(block + dataAt + copied, 0, rest - copied);
}

}  // namespace VANTO
