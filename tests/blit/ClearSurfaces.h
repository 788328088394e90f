// Surface states of the views the clear tests clear, shaped as the views encode them, and readers
// of what the clear encoders left in their areas.
#pragma once

#include "BlitAreas.h"

#include "blit/BlitFieldWriters.h"
#include "resources/views/SurfaceState.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

namespace clear_fields = VANTO::SurfaceFields;

inline VANTO::SurfaceState NullSurface()
{
    VANTO::SurfaceState s;
    VANTO::InitNullSurfaceState(s);
    return s;
}

// A buffer of `size` entries (bytes for RAW buffers), each `pitch` bytes apart.
inline VANTO::SurfaceState BufferSurface(std::uint32_t format, std::uint32_t size, std::uint32_t pitch,
                                         std::uint64_t base)
{
    VANTO::SurfaceState s = NullSurface();
    VANTO::SetSurfaceField(s, clear_fields::Type, static_cast<std::uint32_t>(VANTO::SurfaceType::Buffer));
    VANTO::SetSurfaceFormat(s, format);
    VANTO::SetSurfaceField(s, clear_fields::Pitch, pitch - 1);
    VANTO::SetBufferSurfaceSize(s, size);
    VANTO::SetSurfaceBaseAddress(s, base);
    return s;
}

// A RAW buffer as the views describe it: its size in bytes, pitch field 0.
inline VANTO::SurfaceState RawBufferSurface(std::uint32_t bytes, std::uint64_t base)
{
    return BufferSurface(VANTO::kRawBufferSurfaceFormat, bytes, 1, base);
}

struct TextureShape {
    VANTO::SurfaceType type = VANTO::SurfaceType::TwoD;
    std::uint32_t format = 0x0C7;   // R8G8B8A8_UNORM
    std::uint32_t width = 64;
    std::uint32_t height = 64;
    std::uint32_t depth = 1;        // array size or depth
    std::uint32_t firstSlice = 0;
    std::uint32_t slices = 1;
    std::uint32_t tileMode = 0;
    std::uint32_t samplesCode = 0;
    std::uint32_t mip = 0;          // the render target's mip field (DW5 3:0)
    std::uint32_t uavMip = 0;       // the unordered-access view's (DW5 7:4)
    std::uint64_t base = 0x0000100000000000ull;
};

inline VANTO::SurfaceState TextureSurface(const TextureShape& t)
{
    using namespace VANTO;
    SurfaceState s = NullSurface();
    SetSurfaceField(s, clear_fields::Type, static_cast<std::uint32_t>(t.type));
    SetSurfaceField(s, clear_fields::Array, t.depth > 1 ? 1 : 0);
    SetSurfaceFormat(s, t.format);
    SetSurfaceField(s, clear_fields::TileMode, t.tileMode);
    SetSurfaceField(s, clear_fields::Width, t.width - 1);
    SetSurfaceField(s, clear_fields::Height, t.height - 1);
    SetSurfaceField(s, clear_fields::Pitch, 4 * t.width - 1);
    SetSurfaceField(s, clear_fields::Depth, t.depth - 1);
    SetSurfaceField(s, clear_fields::FirstArraySlice, t.firstSlice);
    SetSurfaceField(s, clear_fields::ViewExtent, t.slices - 1);
    SetSurfaceField(s, clear_fields::SampleCountCode, t.samplesCode);
    SetSurfaceField(s, clear_fields::MipCount, t.mip);
    SetSurfaceField(s, clear_fields::MostDetailedMip, t.uavMip);
    SetSurfaceBaseAddress(s, t.base);
    return s;
}

inline float AsFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }
inline std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The surface states an encoder wrote, in order.
inline std::vector<VANTO::SurfaceState> WrittenSurfaceStates(const BlitAreas& areas)
{
    const std::vector<std::uint32_t> dwords = areas.ReadDwords(BlitAreas::SurfaceStates);
    std::vector<VANTO::SurfaceState> states(dwords.size() / 16);
    std::memcpy(states.data(), dwords.data(), states.size() * sizeof(VANTO::SurfaceState));
    return states;
}

// The decoded packets of a piece that carry one name.
inline std::vector<platform::runtime::DecodedPacket> PacketsNamed(const BlitAreas& areas, unsigned piece,
                                                                  std::string_view name)
{
    std::vector<platform::runtime::DecodedPacket> found;
    for (const auto& p : areas.PiecePackets(piece)) {
        if (p.Name() == name) {
            found.push_back(p);
        }
    }
    return found;
}

// A 48-bit address from a packet's low and high dwords.
inline std::uint64_t PacketAddress(const platform::runtime::DecodedPacket& p, unsigned low, std::uint32_t lowMask)
{
    return (std::uint64_t{p.dwords[low + 1] & 0xFFFF} << 32) | (p.dwords[low] & lowMask);
}

}  // namespace test
