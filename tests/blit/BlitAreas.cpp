/*
 * Lays out the memory a blit is encoded into as one GPU allocation, with guard bytes around each
 * area, and reads it back for the tests. The constructors turn the different size blocks into one
 * call of Lay, which places, fills and publishes the areas. The encoder then writes through the
 * pointers in Memory() or DepthClearMemory(). Afterwards the command area is decoded into packets,
 * the other areas are read as bytes or dwords, and the guards show writes outside an area.
 */
#include "BlitAreas.h"

#include "commands/Packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace test {

namespace {

using platform::runtime::CommandStreamReader;
using platform::runtime::DecodedPacket;
using platform::runtime::DecodedStream;

constexpr std::uint32_t kAlignment = 64;
// In the order of the Area values, which index this list when damage is reported.
constexpr const char* kAreaNames[] = {"binding tables", "surface states", "command pieces",
                                      "dynamic state",  "vertex data",    "kernel code"};

// Rounds up to a multiple of 64: 65 becomes 128, while 64 stays.
std::uint32_t AlignUp(std::uint32_t v) { return (v + kAlignment - 1) / kAlignment * kAlignment; }

}  // namespace

BlitAreas::BlitAreas(platform::runtime::FakeKernelDriver& kmd, const VANTO::CopySpaceBlock& b) : kmd_(kmd)
{
    // The zero stands in the place of the command pieces, whose size Lay works out from the second
    // list.
    Lay({b.bindingTableBytes, b.surfaceStateBytes, 0, b.dynamicStateBytes, b.vertexDataBytes, b.kernelCodeBytes},
        {b.stateCommandBytes, b.pixelCommandBytes, b.drawCommandBytes, b.tailCommandBytes});
    memory_.kernelId = b.kernelId;
}

BlitAreas::BlitAreas(platform::runtime::FakeKernelDriver& kmd, const VANTO::DepthClearSpaceBlock& b) : kmd_(kmd)
{
    Lay({0, 0, 0, b.dynamicStateBytes, b.vertexDataBytes, 0},
        {b.stateCommandBytes, b.pixelCommandBytes, b.drawCommandBytes, b.tailCommandBytes});
}

BlitAreas::BlitAreas(platform::runtime::FakeKernelDriver& kmd, const VANTO::CommandSpaceBlock& b) : kmd_(kmd)
{
    Lay({0, 0, 0, 0, 0, 0}, {b.stateCommandBytes, b.pixelCommandBytes, b.drawCommandBytes, b.tailCommandBytes});
}

// The four pieces share one area without gaps. Sizes of 700, 152, 944 and 4 put them at 0, 700,
// 852 and 1796, with the end of the batch at 1800.
void BlitAreas::Lay(const std::uint32_t (&areaBytes)[AreaCount], const std::uint32_t (&pieceBytes)[4])
{
    std::uint32_t commandBytes = 0;
    for (unsigned i = 0; i < 4; ++i) {
        pieces_[i] = {commandBytes, pieceBytes[i]};
        commandBytes += pieceBytes[i];
    }
    const std::uint32_t batchEnd = VANTO::PacketBytes(VANTO::Packet::BatchEnd);

    std::uint32_t at = kGuardBytes;   // a guard before the first area too
    for (unsigned a = 0; a < AreaCount; ++a) {
        const std::uint32_t bytes = a == CommandPieces ? commandBytes + batchEnd : areaBytes[a];
        areas_[a] = {at, bytes};
        at = AlignUp(at + bytes + kGuardBytes);
    }
    // Piece offsets counted from the start of the command area until now. With the areas placed
    // they become offsets into the allocation.
    for (Placement& piece : pieces_) {
        piece.offset += areas_[CommandPieces].offset;
    }
    size_ = at;

    const auto allocation = kmd_.CreateAllocation(size_);
    base_ = kmd_.MapAllocation(allocation);
    const auto view = kmd_.Resolve(base_);
    if (!view || view->host == nullptr || view->bytesToEnd < size_) {
        throw std::runtime_error("blit areas: the allocation has no CPU view");
    }
    cpu_ = const_cast<std::byte*>(reinterpret_cast<const std::byte*>(view->host));
    // The whole allocation becomes guard first, and then each area gets its own fill. This way the
    // alignment padding between areas is guarded too.
    std::memset(cpu_, kGuard, size_);
    for (unsigned a = 0; a < AreaCount; ++a) {
        std::memset(Cpu(areas_[a].offset), kFill, areas_[a].bytes);
    }
    const std::uint32_t endAt = areas_[CommandPieces].offset + commandBytes;
    // Written after the fill, which would otherwise erase it. It ends the stream for Decode,
    // directly behind the last piece.
    VANTO::WritePacket(Cpu(endAt), VANTO::Packet::BatchEnd);

    auto area = [&](Area a, bool heapOffset) {
        VANTO::BlitArea out;
        // An area of no bytes keeps the default BlitArea and gets no pointer or address. The
        // others get either an offset into the allocation or a full GPU address.
        if (areas_[a].bytes != 0) {
            out.cpu = Cpu(areas_[a].offset);
            out.address = heapOffset ? areas_[a].offset : base_ + areas_[a].offset;
        }
        return out;
    };
    for (unsigned i = 0; i < 4; ++i) {
        memory_.commandPieces[i] = pieces_[i].bytes != 0 ? Cpu(pieces_[i].offset) : nullptr;
    }
    memory_.surfaceStates = area(SurfaceStates, true);
    memory_.dynamicState = area(DynamicState, false);
    memory_.vertexData = area(VertexData, false);
    memory_.kernelCode = area(KernelCode, false);
    memory_.bindingTables = area(BindingTables, true);
}

VANTO::DepthClearMemory BlitAreas::DepthClearMemory() const
{
    VANTO::DepthClearMemory m;
    // Copies just the base part that both memory types share, including the command piece
    // pointers.
    static_cast<VANTO::CommandPieceMemory&>(m) = memory_;
    m.dynamicState = memory_.dynamicState;
    m.vertexData = memory_.vertexData;
    return m;
}

DecodedStream BlitAreas::Decode() const { return CommandStreamReader(kmd_).Read(GpuAddress(CommandPieces)); }

std::vector<DecodedPacket> BlitAreas::PiecePackets(unsigned piece) const
{
    const std::uint64_t start = PieceAddress(piece);
    const std::uint64_t end = start + pieces_[piece].bytes;
    std::vector<DecodedPacket> packets;
    // The whole stream is decoded each time and then filtered by start address. A packet that
    // begins in the piece but runs past its end fails the test and is still returned.
    for (const DecodedPacket& p : Decode().packets) {
        if (p.address >= start && p.address < end) {
            EXPECT_LE(p.address + 4 * p.dwords.size(), end) << p.Name() << " runs over the end of piece " << piece;
            packets.push_back(p);
        }
    }
    return packets;
}

std::vector<std::string_view> BlitAreas::PieceNames(unsigned piece) const
{
    std::vector<std::string_view> names;
    for (const DecodedPacket& p : PiecePackets(piece)) {
        names.push_back(p.Name());
    }
    return names;
}

std::vector<std::uint8_t> BlitAreas::Read(Area area) const
{
    return kmd_.ReadGpu(GpuAddress(area), areas_[area].bytes);
}

std::vector<std::uint32_t> BlitAreas::ReadDwords(Area area) const
{
    std::vector<std::uint32_t> dwords(areas_[area].bytes / 4);
    kmd_.ReadGpu(GpuAddress(area), dwords.data(), dwords.size() * 4);
    return dwords;
}

// Names the area in front of each damaged gap, so a write just before an area is reported under
// its predecessor. A gap reaches to the next area, or to the end of the allocation after the last
// one, and is named once however many bytes changed.
std::string BlitAreas::DamagedGuards() const
{
    std::string damaged;
    for (std::uint32_t i = 0; i < areas_[0].offset; ++i) {
        if (static_cast<std::uint8_t>(cpu_[i]) != kGuard) {
            damaged = "the start";
            break;
        }
    }
    for (unsigned a = 0; a < AreaCount; ++a) {
        const std::uint32_t from = areas_[a].offset + areas_[a].bytes;
        const std::uint32_t to = a + 1 < AreaCount ? areas_[a + 1].offset : size_;
        for (std::uint32_t i = from; i < to; ++i) {
            if (static_cast<std::uint8_t>(cpu_[i]) != kGuard) {
                damaged += std::string(damaged.empty() ? "" : ", ") + kAreaNames[a];
                break;
            }
        }
    }
    return damaged.empty() ? "none" : damaged;
}

}  // namespace test
