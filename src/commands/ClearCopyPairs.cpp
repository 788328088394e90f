/*
 * Adapts the UAV and fast depth clears to the signatures BlitPair needs, passing the engine's
 * results through, and holds the table of pairs in use.
 */
#include "commands/ClearCopyPairs.h"

namespace VANTO {

ClearCopyPairs& ListClearCopyPairs()
{
    // Built on the first call and shared by every caller; a pair replaced through the reference
    // stays replaced for later calls.
    static ClearCopyPairs pairs;
    return pairs;
}

std::uint32_t CalcUavClearUintSize(const UavClearUintOp& op, CopySpaceBlock& block) { return CalcUavClearSize(op, block); }

std::uint32_t EncodeUavClearUintOp(const UavClearUintOp& op, const BlitMemory& memory, LayoutClient& client)
{
    return EncodeUavClearUint(op, op.values, memory, client);
}

std::uint32_t CalcUavClearFloatSize(const UavClearFloatOp& op, CopySpaceBlock& block) { return CalcUavClearSize(op, block); }

std::uint32_t EncodeUavClearFloatOp(const UavClearFloatOp& op, const BlitMemory& memory, LayoutClient& client)
{
    return EncodeUavClearFloat(op, op.values, memory, client);
}

std::uint32_t EncodeFastDepthClearOp(const FastDepthClearOp& op, const CommandPieceMemory& memory, LayoutClient&)
{
    return EncodeFastDepthClear(op, memory);
}

}  // namespace VANTO
