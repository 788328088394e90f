// Doubles of the resolve, region-copy and tile-copy pairs a command list runs: each size function answers
// the block the test set (or none), each encoder tags every command piece it was given with an
// identification no-op (tag = kind | call << 4 | piece) and keeps what it was handed by value. While the
// object lives, the list's resolves and tile copies run these.
#pragma once

#include "ScriptedBlitPairs.h"

#include "commands/TransferPairs.h"
#include "resources/ResourceInfo.h"

#include <cstring>
#include <optional>
#include <vector>

namespace test {

// Puts static doubles into the command list's shared transfer table and restores the former pairs
// on destruction. Each size function hands out the test's block but leaves the caller's dispatch
// width in it; each encoder tags the pieces, copies what the op points at and appends a record.
// Tags are numbered by the length of the list the record goes to, so a tag's call number is that
// record's index. The functions reach the object through one static pointer, so only one may live
// at a time.
class ScriptedTransferPairs {
public:
    static constexpr std::uint32_t kResolveTag = 0x300000;
    static constexpr std::uint32_t kCopyTag = 0x310000;
    static constexpr std::uint32_t kLinearCopyTag = 0x320000;
    static constexpr std::uint32_t kTileTag = 0x330000;

    struct ResolveCall {
        VANTO::ResolveParams op;
        VANTO::FormatDescriptor srcFormat;
        VANTO::FormatDescriptor dstFormat;
        // Only the first region is kept, and it is empty when the op gave none.
        std::optional<VANTO::ResolveRegion> region;
        std::uint32_t dispatchWidth = 0;
    };
    struct CopyCall {
        VANTO::CopyParams op;
        VANTO::FormatDescriptor srcFormat;
        VANTO::FormatDescriptor dstFormat;
        // A default box when the op named none.
        VANTO::CopyBox box;
        bool linear = false;
    };
    struct TileCall {
        VANTO::TileCopyParams op;
        VANTO::TileCopyRegion region;
        VANTO::TileCopyBox box;
        // Both sizes stay 0 when the region has no linear layout.
        std::uint32_t linearWidth = 0;    // of the row's layout
        std::uint32_t linearHeight = 0;
    };

    ScriptedTransferPairs() : saved_(VANTO::ListTransferPairs())
    {
        active_ = this;
        // Rows go by position. Both copy rows share CopySize and differ only in the encoder, which
        // sets the kind and the linear flag.
        VANTO::ListTransferPairs() = {{&ResolveSize, &ResolveEncode},
                                      {&CopySize, &CopyEncode},
                                      {&CopySize, &LinearCopyEncode},
                                      {&TileSize, &TileEncode}};
    }
    ~ScriptedTransferPairs()
    {
        VANTO::ListTransferPairs() = saved_;
        active_ = nullptr;
    }
    ScriptedTransferPairs(const ScriptedTransferPairs&) = delete;
    ScriptedTransferPairs& operator=(const ScriptedTransferPairs&) = delete;

    // Lets a test build the tag it expects: a linear copy recorded after one region copy has call
    // number 1, so its first piece is 0x320000 | 1 << 4 | 0 = 0x320010.
    static constexpr std::uint32_t Tag(std::uint32_t kind, std::uint32_t call, std::uint32_t piece)
    {
        return ScriptedBlitPairs::Tag(kind, call, piece);
    }

    // The block every size function answers; answer = false: the size functions fail.
    VANTO::CopySpaceBlock block = [] {
        VANTO::CopySpaceBlock b;
        b.stateCommandBytes = 16;
        b.pixelCommandBytes = 8;
        b.drawCommandBytes = 8;
        b.tailCommandBytes = 8;
        b.bindingTableBytes = 32;
        b.dynamicStateBytes = 64;
        b.surfaceStateBytes = 64;
        b.vertexDataBytes = 48;
        return b;
    }();
    // When false the block is still filled and only the return value turns to 0. The encoders
    // ignore this flag and return 1.
    bool answer = true;

    std::vector<ResolveCall> resolves;
    std::vector<CopyCall> copies;
    std::vector<TileCall> tiles;

private:
    // Call it before the record is appended, while the list's size is still the index the record
    // will get.
    static void TagPieces(const VANTO::BlitMemory& memory, std::uint32_t kind, std::uint32_t call)
    {
        ScriptedBlitPairs::TagPieces(memory, active_->block, kind, call);
    }
    template <typename Op>
    static std::uint32_t Answer(const Op&, VANTO::CopySpaceBlock& block)
    {
        // Saved across the assignment, which replaces the whole block: a caller that set 16 gets
        // the test's sizes back with the width still 16.
        const std::uint32_t width = block.dispatchWidth;
        block = active_->block;
        block.dispatchWidth = width;
        return active_->answer ? 1 : 0;
    }
    static std::uint32_t ResolveSize(const VANTO::ResolveParams& op, VANTO::CopySpaceBlock& block)
    {
        // Only resolves keep the width; the copy and tile size functions do not note it.
        lastDispatchWidth_ = block.dispatchWidth;
        return Answer(op, block);
    }
    static std::uint32_t CopySize(const VANTO::CopyParams& op, VANTO::CopySpaceBlock& block) { return Answer(op, block); }
    static std::uint32_t TileSize(const VANTO::TileCopyParams& op, VANTO::CopySpaceBlock& block)
    {
        return Answer(op, block);
    }
    static std::uint32_t ResolveEncode(const VANTO::ResolveParams& op, const VANTO::BlitMemory& memory,
                                       VANTO::LayoutClient&)
    {
        TagPieces(memory, kResolveTag, static_cast<std::uint32_t>(active_->resolves.size()));
        // Both formats are dereferenced untested, so a resolve must name them; only regions may be
        // null.
        ResolveCall call{op, *op.srcFormat, *op.dstFormat, std::nullopt, lastDispatchWidth_};
        if (op.regions != nullptr) {
            call.region = *op.regions;
        }
        // Cleared once their targets are copied, so that the record does not point into the
        // caller's memory.
        call.op.srcFormat = call.op.dstFormat = nullptr;
        call.op.regions = nullptr;
        active_->resolves.push_back(call);
        return 1;
    }
    // Region and linear copies go into one list and share its numbering; the kind in the tag and
    // the linear flag tell them apart.
    static std::uint32_t Copy(const VANTO::CopyParams& op, const VANTO::BlitMemory& memory, bool linear)
    {
        TagPieces(memory, linear ? kLinearCopyTag : kCopyTag, static_cast<std::uint32_t>(active_->copies.size()));
        CopyCall call{op, *op.srcFormat, *op.dstFormat, op.srcBox != nullptr ? *op.srcBox : VANTO::CopyBox{}, linear};
        call.op.srcFormat = call.op.dstFormat = nullptr;
        call.op.srcBox = nullptr;
        active_->copies.push_back(call);
        return 1;
    }
    static std::uint32_t CopyEncode(const VANTO::CopyParams& op, const VANTO::BlitMemory& memory, VANTO::LayoutClient&)
    {
        return Copy(op, memory, false);
    }
    static std::uint32_t LinearCopyEncode(const VANTO::CopyParams& op, const VANTO::BlitMemory& memory,
                                          VANTO::LayoutClient&)
    {
        return Copy(op, memory, true);
    }
    static std::uint32_t TileEncode(const VANTO::TileCopyParams& op, const VANTO::BlitMemory& memory,
                                    VANTO::LayoutClient&)
    {
        TagPieces(memory, kTileTag, static_cast<std::uint32_t>(active_->tiles.size()));
        // The op must have a region and the region a box, as both are dereferenced here; the
        // linear layout is optional.
        TileCall call{op, *op.region, *op.region->box};
        if (op.region->linearLayout != nullptr) {
            // The layout is kept only as these two numbers, since its pointer is cleared below.
            call.linearWidth = op.region->linearLayout->Width();
            call.linearHeight = op.region->linearLayout->Height();
        }
        // Pointers sit on two levels, in the copied region and in the op, and both are cleared.
        // The tiled format is dropped without being copied.
        call.region.box = nullptr;
        call.region.linearLayout = nullptr;
        call.op.region = nullptr;
        call.op.tiledFormat = nullptr;
        active_->tiles.push_back(call);
        return 1;
    }

    inline static ScriptedTransferPairs* active_ = nullptr;
    // Written by ResolveSize and read by the next ResolveEncode. The constructor does not reset
    // it, so the value counts only for a resolve whose size call came just before.
    inline static std::uint32_t lastDispatchWidth_ = 0;
    VANTO::TransferPairs saved_;
};

}  // namespace test
