/*
 * Turns the heap offsets stored in a kernel's argument area into something the kernel can use,
 * then patches its interface descriptor and writes the caller's extra values. Each offset leads to
 * a new copy of a surface state; the copies are either listed in a binding table or read for a
 * base address that overwrites the argument. The steps share the argument area and its size, so
 * their order matters: offsets are resolved first, the area may then be cleared, and sizes and
 * values follow. The area must hold fresh heap offsets on each call, because the call overwrites
 * them.
 */
#include "commands/ComputeKernelArguments.h"

#include "commands/CommandList.h"
#include "commands/FixedFunctionState.h"
#include "core/Exception.h"
#include "resources/views/DescriptorHeap.h"
#include "resources/views/SurfaceState.h"

#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;
namespace ka = kernel_arguments;

constexpr std::uint32_t kBufferSurfaceType = 4;   // DW0 bits 31:29
constexpr std::uint32_t kLeadingBlockBytes = 32;
constexpr std::uint32_t kRestoreKernelState = 1u << 0;

// Grows the area on demand with zero bytes, so reading past the end yields 0. The sum is formed in
// 64 bits and can't wrap. A later growth may move the storage, so the pointer must be used before
// the next call.
std::uint32_t* ArgumentAt(KernelDispatchRecord& dispatch, std::uint32_t offset, std::uint32_t bytes)
{
    if (dispatch.arguments.size() < std::uint64_t{offset} + bytes) {
        dispatch.arguments.resize(std::uint64_t{offset} + bytes);
    }
    return reinterpret_cast<std::uint32_t*>(dispatch.arguments.data() + offset);
}

std::uint32_t Read(KernelDispatchRecord& dispatch, std::uint32_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, ArgumentAt(dispatch, offset, 4), sizeof value);
    return value;
}

void Write(KernelDispatchRecord& dispatch, std::uint32_t offset, const void* value, std::uint32_t bytes)
{
    std::memcpy(ArgumentAt(dispatch, offset, bytes), value, bytes);
}

// A fresh copy of the heap's surface state at the argument's offset.
ReservedSpace CopyFromHeap(List& list, const DescriptorHeap& heap, std::uint64_t offset)
{
    // The whole surface state must lie inside the heap, not just its first byte. Callers pass at
    // most a 32-bit value times 64, so the sum can't overflow.
    if (offset + kSurfaceStateBytes > heap.BlockSize() || heap.BlockCpuAddress() == 0) {
        Throw(E_INVALIDARG);
    }
    const auto* block = reinterpret_cast<const std::byte*>(static_cast<std::uintptr_t>(heap.BlockCpuAddress()));
    return CopySurfaceState(list.SurfaceStates(), block + offset);
}

// A buffer argument's place and heap offset, kept so that it can be put back after the area is
// cleared.
struct Remembered {
    std::uint32_t offset;
    std::uint32_t value;
};

}  // namespace

void BindComputeKernelArguments(List& list, ComputeKernelRecord& kernel, KernelDispatchRecord& dispatch,
                                const KernelArgumentRecord& arguments)
{
    const std::uint8_t flags = arguments.flags;
    std::vector<Remembered> remembered;
    if ((flags & ka::kBindingTables) != 0) {
        const bool units64 = (flags & ka::kOffsetsIn64ByteUnits) != 0;
        if (units64) {
            for (std::uint32_t slot : kernel.bindings) {
                // Converts byte offsets to 64-byte units, 0x1C0 becoming 7, and the lookups below
                // multiply by 64 again. Eight bytes are written, so the dword behind each slot
                // becomes zero.
                const std::uint32_t units[2] = {Read(dispatch, slot) >> 6, 0};
                Write(dispatch, slot, units, sizeof units);
            }
        }
        const DescriptorHeap* heap = list.RootArguments().boundHeaps[0];
        const auto count = static_cast<std::uint32_t>(kernel.bindings.size());
        if (heap != nullptr && arguments.kind == ka::kResourceTable) {
            const ReservedSpace table =
                AllocateBindingTable(list, list.ModeBuffer(PipelineMode::Compute), count, count);
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t slot = kernel.bindings[i];
                const std::uint32_t value = Read(dispatch, slot);
                const ReservedSpace state = CopyFromHeap(list, *heap, units64 ? std::uint64_t{value} * 64 : value);
                // Entry i of the table belongs to bindings[i], so the order of the bindings is the
                // order the kernel indexes them by.
                std::memcpy(table.cpuAddress + 4 * i, &state.offset, sizeof state.offset);
                if ((state.Dwords()[0] >> 29) == kBufferSurfaceType) {
                    remembered.push_back({slot, value});
                } else {
                    // Not set back to true here, so one non-buffer resource marks the kernel
                    // record for later calls too.
                    kernel.bufferOnly = false;
                }
            }
            std::uint32_t& dw4 = kernel.interfaceDescriptor[4];
            const std::uint32_t entries = (flags & ka::kEntryCount) != 0 ? count & 0x1F : 0;
            // The pointer field holds bits 15:5, so the table must be 32-byte aligned with an
            // offset below 64 KiB. Offset 0x1240 with three entries gives 0x1243; without
            // kEntryCount the count is 0.
            dw4 = (dw4 & ~0xFFFFu) | entries | (table.offset & 0xFFE0u);
            list.FixedFunction().stateRestoreMask |= kRestoreKernelState;
        } else if (heap != nullptr && arguments.kind == ka::kResourceList) {
            for (std::uint32_t slot : kernel.bindings) {
                const std::uint32_t value = Read(dispatch, slot);
                const ReservedSpace state = CopyFromHeap(list, *heap, units64 ? std::uint64_t{value} * 64 : value);
                SurfaceState copy;
                std::memcpy(&copy, state.cpuAddress, sizeof copy);
                const std::uint64_t base = GetSurfaceBaseAddress(copy);
                // The address takes eight bytes where a four-byte offset was read, so each such
                // argument needs the room.
                Write(dispatch, slot, &base, sizeof base);
            }
        }
    }
    // Reached with a mix of buffers and other resources. Everything up to the rounded size, 40
    // bytes becoming 64, is cleared and then just the buffers' offsets return; a table of buffers
    // alone keeps its area as it was.
    if (!remembered.empty() && !kernel.bufferOnly) {
        const auto size = static_cast<std::uint32_t>(AlignUp(dispatch.argumentSize, 32));
        std::memset(ArgumentAt(dispatch, 0, size), 0, size);
        for (const Remembered& r : remembered) {
            Write(dispatch, r.offset, &r.value, sizeof r.value);
        }
        dispatch.argumentSize = size;
    }
    if ((flags & ka::kDescriptorSize) != 0) {
        std::uint32_t* id = kernel.interfaceDescriptor.data();
        id[5] = (id[5] & 0xFFFFu) | (1u << 16);
        // Uses the size after the rounding above but before the leading block is added below: 96
        // bytes give 3, whether or not that block exists.
        id[7] = (id[7] & ~0xFFu) | ((dispatch.argumentSize / 32) & 0xFF);
    }
    const std::uint32_t base = (flags & ka::kLeadingBlock) != 0 ? kLeadingBlockBytes : 0;
    // Runs after the clearing, which would wipe these values. All three pairs are written in
    // order, so a pair left at its default stores 0 at the base, and the later of two equal
    // offsets wins. With the leading block, offset 8 lands at byte 40.
    for (const auto& [offset, value] : arguments.values) {
        Write(dispatch, base + offset, &value, sizeof value);
    }
    if (base != 0) {
        dispatch.argumentSize += kLeadingBlockBytes;
    }
}

}  // namespace VANTO
