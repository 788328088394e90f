// The split of the 32-unit push-constant space among the graphics stages.
#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "commands/StageConstants.h"
#include "entry/Adapter.h"

#include <bit>

namespace VANTO {

namespace {

using List = CommandListRyl9;

// PartitionPushConstants finds packets by stage index, not by their place here, so this order
// decides only the order of the packets in the command buffer.
constexpr StagePacket kAllocationOrder[] = {
    {ShaderStage::Vertex, Packet::PushConstantsVertex},     {ShaderStage::Hull, Packet::PushConstantsHull},
    {ShaderStage::Domain, Packet::PushConstantsDomain},     {ShaderStage::Geometry, Packet::PushConstantsGeometry},
    {ShaderStage::Pixel, Packet::PushConstantsPixel},
};

// Sizes and offsets in units, by the number of stages; the stages take them in the order of their bits.
struct Share {
    std::uint32_t size;
    std::uint32_t offset;
};
// Row is the stage count less one, column the stage's rank. Each row fills the 32 units without
// gap or overlap: three stages get 12 + 12 + 8, at 0, 12 and 24.
constexpr Share kShares[5][5] = {
    {{32, 0}},
    {{16, 0}, {16, 16}},
    {{12, 0}, {12, 12}, {8, 24}},
    {{8, 0}, {8, 8}, {8, 16}, {8, 24}},
    {{6, 0}, {8, 6}, {6, 14}, {6, 20}, {6, 26}},
};
constexpr std::uint32_t kReservedUnits = 4;

}  // namespace

void EmitPushConstantAllocation(List& list)
{
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    for (const StagePacket& row : kAllocationOrder) {
        const ReservedSpace space = buffer.Reserve8();
        WritePacket(space.cpuAddress, row.packet);
        list.StageConstants().pushConstantAllocation[static_cast<unsigned>(row.stage)] = space;
    }
}

void PartitionPushConstants(List& list, std::uint32_t mask)
{
    // Bits beyond the graphics stages would raise the count and pick a wrong row. An empty mask
    // leaves the previous split in place.
    mask &= (1u << kShaderStageCount) - 1;
    const auto count = static_cast<unsigned>(std::popcount(mask));
    if (count == 0) {
        return;
    }
    const bool reserved = list.GetAdapter().Switches().pushConstantReservation;
    unsigned rank = 0;
    for (unsigned stage = 0; stage < kShaderStageCount; ++stage) {
        if ((mask & (1u << stage)) == 0) {
            continue;
        }
        Share share = kShares[count - 1][rank];
        if (rank++ == 0 && reserved) {
            // Only the first stage pays for the reservation, from its front: {16, 0} becomes {12,
            // 4}, still ending at 16, so later stages keep their offsets.
            share = {share.size - kReservedUnits, share.offset + kReservedUnits};
        }
        const std::optional<ReservedSpace>& packet = list.StageConstants().pushConstantAllocation[stage];
        if (packet && packet->cpuAddress != nullptr) {
            std::uint32_t* dw = packet->Dwords();
            // Size sits in bits 0 to 5, as 32 needs six bits, and offset in bits 16 to 20. {12, 4}
            // is stored as 0x0004000C; the other bits of DW1 are kept.
            dw[1] = (dw[1] & ~0x001F003Fu) | ((share.offset & 0x1F) << 16) | (share.size & 0x3F);
        }
    }
}

}  // namespace VANTO
