/*
 * Turns the 64-bit byte counts of a size calculator into the 32-bit fields of a space block. Each
 * overload first checks that its parts and their sum fit, and only then narrows them, so the casts
 * lose nothing. The overload for copy blocks can also look up the kernel's code size, for which
 * the kernel id must already be in the block. Nothing is returned: a block reset to its defaults
 * is the only sign of failure.
 */
#include "blit/SpaceRules.h"

#include "blit/BlitKernelTable.h"

#include <initializer_list>

namespace VANTO {

namespace {

// A part above 32 bits fails on its own, so a total that wrapped is never taken.
bool FitsIn32Bits(std::initializer_list<std::uint64_t> parts)
{
    constexpr std::uint64_t kLimit = 0xFFFFFFFFu;
    std::uint64_t total = 0;
    for (const std::uint64_t part : parts) {
        // The limit itself still fits: 0xFFFFFFF0 and 0xF pass together, 0xFFFFFFF0 and 0x10 do
        // not.
        if (part > kLimit) {
            return false;
        }
        total += part;
    }
    return total <= kLimit;
}

// Expects counts that FitsIn32Bits has accepted, since the casts would silently drop higher bits.
void StoreCommandPieces(CommandSpaceBlock& block, const SpaceNeeds& n)
{
    block.stateCommandBytes = static_cast<std::uint32_t>(n.stateCommandBytes);
    block.pixelCommandBytes = static_cast<std::uint32_t>(n.pixelCommandBytes);
    block.drawCommandBytes = static_cast<std::uint32_t>(n.drawCommandBytes);
    block.tailCommandBytes = static_cast<std::uint32_t>(n.tailCommandBytes);
}

}  // namespace

void FinishSpaceBlock(CopySpaceBlock& block, const SpaceNeeds& n, BlitKernelUse kernel)
{
    // Unless a kernel is required, the code size already in the block is kept and still counts
    // towards the total.
    std::uint32_t codeBytes = block.kernelCodeBytes;
    if (kernel == BlitKernelUse::Required) {
        codeBytes = BlitKernelCodeSize(block.kernelId);
        if (codeBytes == 0) {
            // The reset also clears the kernel id and the caller's dispatch width; on success both
            // stay as they were.
            block = {};
            return;
        }
    }
    if (!FitsIn32Bits({n.stateCommandBytes, n.pixelCommandBytes, n.drawCommandBytes, n.tailCommandBytes,
                       n.bindingTableBytes, n.dynamicStateBytes, n.surfaceStateBytes, n.vertexDataBytes,
                       codeBytes})) {
        block = {};
        return;
    }
    StoreCommandPieces(block, n);
    block.bindingTableBytes = static_cast<std::uint32_t>(n.bindingTableBytes);
    block.dynamicStateBytes = static_cast<std::uint32_t>(n.dynamicStateBytes);
    block.surfaceStateBytes = static_cast<std::uint32_t>(n.surfaceStateBytes);
    block.vertexDataBytes = static_cast<std::uint32_t>(n.vertexDataBytes);
    block.kernelCodeBytes = codeBytes;
}

void FinishSpaceBlock(DepthClearSpaceBlock& block, const SpaceNeeds& n)
{
    // Binding tables and surface states are neither tested nor stored, as this block has no fields
    // for them.
    if (!FitsIn32Bits({n.stateCommandBytes, n.pixelCommandBytes, n.drawCommandBytes, n.tailCommandBytes,
                       n.dynamicStateBytes, n.vertexDataBytes})) {
        block = {};
        return;
    }
    StoreCommandPieces(block, n);
    block.dynamicStateBytes = static_cast<std::uint32_t>(n.dynamicStateBytes);
    block.vertexDataBytes = static_cast<std::uint32_t>(n.vertexDataBytes);
}

void FinishSpaceBlock(CommandSpaceBlock& block, const SpaceNeeds& n)
{
    // Only the four command pieces count here; other sizes set in n are ignored.
    if (!FitsIn32Bits({n.stateCommandBytes, n.pixelCommandBytes, n.drawCommandBytes, n.tailCommandBytes})) {
        block = {};
        return;
    }
    StoreCommandPieces(block, n);
}

}  // namespace VANTO
