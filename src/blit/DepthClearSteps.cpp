#include "blit/DepthClearSteps.h"

#include "commands/PacketAddress.h"

#include <algorithm>
#include <iterator>

namespace VANTO {

namespace {

// 3DSTATE_SAMPLE_MASK by sample count 0 to 16. Two samples keep the mask of four; sixteen take all
// sixteen samples (a mask of 0 would clear none).
constexpr std::uint32_t kSampleMasks[17] = {0, 0x1, 0xF, 0, 0xF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFFFF};

}  // namespace

DepthViewSlices DepthViewSlicesOf(const std::uint32_t* depthBufferPacket)
{
    return {(depthBufferPacket[5] >> 10) & 0x7FF, (depthBufferPacket[7] >> 21) + 1};
}

std::uint32_t DepthClearSampleMask(std::uint32_t samples)
{
    return samples < std::size(kSampleMasks) ? kSampleMasks[samples] : 0;
}

std::uint32_t HizSampleMask(std::uint32_t samples)
{
    return static_cast<std::uint32_t>((std::uint64_t{1} << std::min(samples, 16u)) - 1);
}

bool StencilPacketEnabled(const std::uint32_t* stencilPacket)
{
    return (stencilPacket[1] & DepthPacketBit::StencilEnable) != 0;
}

bool ClearsStencil(std::uint32_t clearFlags, const std::uint32_t* stencilPacket)
{
    return (clearFlags & DepthClearFlag::Stencil) != 0 && StencilPacketEnabled(stencilPacket);
}

void SetCanonicalPipeControlAddress(std::uint32_t* pipeControl, std::uint64_t address)
{
    SetAddressField(pipeControl, 2, 0x3, AddressForm::Canonical, address);
}

}  // namespace VANTO
