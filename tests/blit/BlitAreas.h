// The memory a command list reserves for one blit operation, laid out in one allocation of the fake
// kernel driver as the command list reserves it: binding tables, surface states, the four command
// pieces one after another, dynamic state, vertex data and kernel code. Every area is followed by
// guard bytes, and the command pieces by a batch end, so the reader decodes what an encoder wrote
// as the GPU would run it. An area of 0 bytes is not reserved: its memory entry stays null.
// Fresh areas hold kFill bytes, so a byte an encoder left unwritten shows.
#pragma once

#include "blit/Blit.h"
#include "platform/runtime/CommandStreamReader.h"
#include "platform/runtime/FakeKernelDriver.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

class BlitAreas {
public:
    static constexpr std::uint8_t kFill = 0xCD;
    static constexpr std::uint8_t kGuard = 0xA5;
    static constexpr std::uint32_t kGuardBytes = 64;

    enum Area : unsigned {
        BindingTables,
        SurfaceStates,
        CommandPieces,   // the four pieces and the batch end behind them
        DynamicState,
        VertexData,
        KernelCode,
        AreaCount,
    };

    BlitAreas(platform::runtime::FakeKernelDriver& kmd, const VANTO::CopySpaceBlock& block);
    BlitAreas(platform::runtime::FakeKernelDriver& kmd, const VANTO::DepthClearSpaceBlock& block);
    BlitAreas(platform::runtime::FakeKernelDriver& kmd, const VANTO::CommandSpaceBlock& block);

    // The memory records an encoder takes (kernelId as the block gave it).
    const VANTO::BlitMemory& Memory() const { return memory_; }
    VANTO::DepthClearMemory DepthClearMemory() const;
    VANTO::CommandPieceMemory PieceMemory() const { return memory_; }

    // The allocation's GPU address, which is also the base of the surface-state heap the binding
    // tables and surface states are offsets into.
    std::uint64_t Base() const { return base_; }
    std::uint64_t GpuAddress(Area area) const { return base_ + areas_[area].offset; }
    std::uint32_t Bytes(Area area) const { return areas_[area].bytes; }
    // The GPU address of command piece n.
    std::uint64_t PieceAddress(unsigned piece) const { return base_ + pieces_[piece].offset; }

    // Every command the pieces hold, to the batch end.
    platform::runtime::DecodedStream Decode() const;
    // The packets of one piece; a packet that runs over the piece's end fails the test.
    std::vector<platform::runtime::DecodedPacket> PiecePackets(unsigned piece) const;
    std::vector<std::string_view> PieceNames(unsigned piece) const;

    // What an area holds now.
    std::vector<std::uint8_t> Read(Area area) const;
    std::vector<std::uint32_t> ReadDwords(Area area) const;

    // The areas whose guard bytes were written ("none" when all are intact).
    std::string DamagedGuards() const;

private:
    struct Placement {
        std::uint32_t offset = 0;
        std::uint32_t bytes = 0;
    };

    void Lay(const std::uint32_t (&areaBytes)[AreaCount], const std::uint32_t (&pieceBytes)[4]);
    std::byte* Cpu(std::uint32_t offset) const { return cpu_ + offset; }

    platform::runtime::FakeKernelDriver& kmd_;
    std::uint64_t base_ = 0;
    std::byte* cpu_ = nullptr;
    std::uint32_t size_ = 0;
    Placement areas_[AreaCount];
    Placement pieces_[4];
    VANTO::BlitMemory memory_;
};

}  // namespace test
