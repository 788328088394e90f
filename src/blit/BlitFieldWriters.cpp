#include "blit/BlitFieldWriters.h"

namespace VANTO {

namespace {

namespace F = SurfaceFields;

constexpr SurfaceField kFormatFlag{0, 27, 1};

}  // namespace

void SetPipeControlAddress(std::uint32_t* packet, std::uint64_t address)
{
    packet[2] = (packet[2] & 0x3u) | (static_cast<std::uint32_t>(address) & ~0x3u);
    packet[3] = static_cast<std::uint32_t>(address >> 32) & 0xFFFFu;
}

void SetBufferSurfaceSize(SurfaceState& state, std::uint32_t count) { SetBufferSizeFields(state, count - 1); }

std::uint32_t GetBufferSurfaceSize(const SurfaceState& state)
{
    return (GetSurfaceField(state, F::Height) << 7 | GetSurfaceField(state, F::Depth) << 21 |
            GetSurfaceField(state, F::Width)) +
           1;
}

void SetSurfaceFormat(SurfaceState& state, std::uint32_t formatCode)
{
    SetSurfaceField(state, F::Format, formatCode & 0x1FF);
    SetSurfaceField(state, kFormatFlag, (formatCode >> 12) & 1);
}

}  // namespace VANTO
