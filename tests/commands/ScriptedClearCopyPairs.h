// Doubles of the clear and copy pairs a command list runs: each size function answers the block the
// test set (and notes the dispatch width it found), each encoder tags every command piece it was given
// with an identification no-op (tag = kind | call << 4 | piece, the call counted over all kinds) and keeps
// the record, with what its pointers named copied out. While the object lives, the list's clears and
// copies run these.
#pragma once

#include "ScriptedBlitPairs.h"

#include "commands/ClearCopyPairs.h"
#include "platform/runtime/DecodedStream.h"
#include "resources/views/SurfaceState.h"

#include <cstring>
#include <optional>
#include <vector>

namespace test {

// Swaps the command list's shared table of clear and copy pairs for static functions that report
// to the one live object. A size function parks the dispatch width in a static and overwrites the
// caller's block with the test's; the encoder that follows notes the call, tags the pieces, files
// a record in the list of its family and returns the test's result. That order matters, because
// the encoder takes the parked width and numbers its tags from the call just noted. Only one
// object may live at a time, since the destructor clears the pointer the functions work through.
class ScriptedClearCopyPairs {
public:
    // Kinds differ only in bits 16 to 19, which leaves bits 4 to 15 for the call number (0 to
    // 4095) and bits 0 to 3 for the piece. Piece 1 of the third call, a RegionCopy, is tagged
    // 0x70000 | 2 << 4 | 1 = 0x70021.
    enum Kind : std::uint32_t {
        WholeClear = 0x10000,
        KernelClear = 0x20000,
        FastDepth = 0x30000,
        GeneralDepth = 0x40000,
        UavUint = 0x50000,
        UavFloat = 0x60000,
        RegionCopy = 0x70000,
        LinearCopy = 0x80000,
        ResourceCopy = 0x90000,
        BufferCopy = 0xA0000,
    };

    // One encoder call of any kind.
    struct Call {
        Kind kind;
        std::uint32_t dispatchWidth = 0;   // what the size call found in its block
        std::uint32_t predicate = 0;
        std::uint64_t postSyncAddress = 0;
    };
    // Filed in copies, whose index counts copies alone; the call number inside a tag is the index
    // in calls.
    struct CopyCall {
        Kind kind;
        VANTO::CopyParams op;   // its pointers cleared; what they named is below
        std::optional<VANTO::CopyBox> box;
        VANTO::FormatDescriptor dstFormat, srcFormat;
        std::optional<VANTO::CopyFootprint> dstFootprint, srcFootprint;
    };
    // Shared by both render-target clears. A WholeClear leaves surfaceStateBase, rectCount and
    // rects at their defaults.
    struct RenderTargetCall {
        Kind kind;
        std::uint32_t rasterModeIndex = 0;
        std::uint32_t clearColor[4] = {};
        std::uint64_t clearColorAddress = 0;
        std::uint64_t surfaceStateBase = 0;
        std::uint32_t rectCount = 0;
        // Tells whether a rectangle pointer was given; the rectangles themselves are not kept.
        bool rects = false;
        VANTO::SurfaceState surface{};
    };
    struct DepthCall {
        Kind kind;
        std::uint32_t clearDepth = 0, stencil = 0, clearParamsDepth = 0, flags = 0, sampleCount = 0, rectCount = 0;
        bool rects = false;
        // All zero when the op named no depth buffer packet.
        std::uint32_t depthBuffer[8] = {};
        bool hiz = false, stencilPacket = false;
    };
    struct UavCall {
        Kind kind;
        std::uint32_t rasterModeIndex = 0;
        std::uint32_t rectCount = 0;
        bool rects = false;
        std::uint32_t values[4] = {};   // float bits for the float clear
        VANTO::SurfaceState surface{};
    };

    ScriptedClearCopyPairs() : saved_(VANTO::ListClearCopyPairs())
    {
        // The table holds plain function pointers, which carry no object, so the static functions
        // find the test's blocks and lists through this pointer.
        active_ = this;
        // Rows match the table's fields by position. The four CopyParams rows have the same
        // signatures, so swapping two of them still compiles and only shows as wrong kinds in the
        // records.
        VANTO::ListClearCopyPairs() = {
            {&CopySize<WholeClear, VANTO::WholeRenderTargetClearOp>, &Encode<WholeClear, VANTO::WholeRenderTargetClearOp>},
            {&CopySize<KernelClear, VANTO::RenderTargetClearOp>, &Encode<KernelClear, VANTO::RenderTargetClearOp>},
            {&FastSize, &EncodePieces<FastDepth, VANTO::FastDepthClearOp, VANTO::CommandPieceMemory>},
            {&GeneralSize, &EncodePieces<GeneralDepth, VANTO::DepthStencilClearOp, VANTO::DepthClearMemory>},
            {&CopySize<UavUint, VANTO::UavClearUintOp>, &Encode<UavUint, VANTO::UavClearUintOp>},
            {&CopySize<UavFloat, VANTO::UavClearFloatOp>, &Encode<UavFloat, VANTO::UavClearFloatOp>},
            {&CopySize<RegionCopy, VANTO::CopyParams>, &Encode<RegionCopy, VANTO::CopyParams>},
            {&CopySize<LinearCopy, VANTO::CopyParams>, &Encode<LinearCopy, VANTO::CopyParams>},
            {&CopySize<ResourceCopy, VANTO::CopyParams>, &Encode<ResourceCopy, VANTO::CopyParams>},
            {&CopySize<BufferCopy, VANTO::CopyParams>, &Encode<BufferCopy, VANTO::CopyParams>},
        };
    }
    ~ScriptedClearCopyPairs()
    {
        VANTO::ListClearCopyPairs() = saved_;
        active_ = nullptr;
    }
    // A copy would restore the table and clear active_ a second time when it is destroyed, while
    // the first object may still be in use.
    ScriptedClearCopyPairs(const ScriptedClearCopyPairs&) = delete;
    ScriptedClearCopyPairs& operator=(const ScriptedClearCopyPairs&) = delete;

    // The kinds of the tags the reader decodes, one per encoder call (its first piece).
    static std::vector<std::uint32_t> KindsIn(const std::vector<platform::runtime::DecodedPacket>& packets)
    {
        std::vector<std::uint32_t> kinds;
        for (const auto& p : packets) {
            // A call has up to four tags but is counted once, through piece 0: 0x70020 yields
            // 0x70000, while 0x70021 is skipped. A call given no state piece therefore does not
            // appear.
            if (p.Name() == "IdentificationNoop" && (p.dwords[0] & 0xF) == 0) {
                // The mask drops bits 20 and 21, so the packets should hold tags of this class
                // only; 0x310000 from the transfer doubles would read as WholeClear.
                kinds.push_back(p.dwords[0] & 0xF0000);
            }
        }
        return kinds;
    }

    // The blocks the size functions answer, and whether they answer at all.
    VANTO::CopySpaceBlock copyBlock = ScriptedBlitPairs::FullCopyBlock();
    VANTO::CommandSpaceBlock fastBlock{16, 8, 8, 8};
    VANTO::DepthClearSpaceBlock generalBlock = [] {
        VANTO::DepthClearSpaceBlock b;
        // Assigning through the base sets the four command sizes together and leaves the derived
        // fields at their defaults until the lines below.
        static_cast<VANTO::CommandSpaceBlock&>(b) = {16, 8, 8, 8};
        b.dynamicStateBytes = 64;
        b.vertexDataBytes = 48;
        return b;
    }();
    // Returned by every encoder after it has tagged and recorded, so a call the test makes fail
    // still shows up in the lists. The size functions return 1 regardless.
    std::uint32_t result = 1;

    // Holds the calls of all kinds in order; the lists below split the details by family, each
    // with its own index.
    std::vector<Call> calls;
    std::vector<CopyCall> copies;
    std::vector<RenderTargetCall> renderTargets;
    std::vector<DepthCall> depths;
    std::vector<UavCall> uavs;

private:
    // Needs Note to have run for this call, since the newest entry gives the number. With calls
    // still empty, size() - 1 would wrap and its bits would flood the kind. The block must also be
    // the one the size call answered, because it sets how many bytes of each piece are zeroed.
    static void TagPieces(const VANTO::CommandPieceMemory& memory, const VANTO::CommandSpaceBlock& block, Kind kind)
    {
        ScriptedBlitPairs::TagPieces(memory, block, kind, static_cast<std::uint32_t>(active_->calls.size() - 1));
    }
    static void Note(Kind kind, const VANTO::BlitOpHead& head, std::uint32_t width)
    {
        active_->calls.push_back({kind, width, head.predicate, head.postSyncAddress});
    }
    // Carries the width from a size call to the next encoder call, which has no block to read it
    // from. It is right only if no other size call comes between the two.
    inline static std::uint32_t pendingWidth_ = 0;

    template <Kind K, typename Op>
    static std::uint32_t CopySize(const Op&, VANTO::CopySpaceBlock& block)
    {
        // Must be read before the next line replaces the whole block, width included.
        pendingWidth_ = block.dispatchWidth;
        block = active_->copyBlock;
        return 1;
    }
    static std::uint32_t FastSize(const VANTO::FastDepthClearOp&, VANTO::CommandSpaceBlock& block)
    {
        // Without this, a depth clear would be recorded with the width of an earlier copy or
        // clear.
        pendingWidth_ = 0;
        block = active_->fastBlock;
        return 1;
    }
    static std::uint32_t GeneralSize(const VANTO::DepthStencilClearOp&, VANTO::DepthClearSpaceBlock& block)
    {
        pendingWidth_ = 0;
        block = active_->generalBlock;
        return 1;
    }

    static void Keep(Kind kind, const VANTO::CopyParams& op)
    {
        // The op is first copied with its pointers; what they name is then copied out, and the
        // pointers are cleared last so the record never refers to the caller's memory. A missing
        // box or footprint stays an empty optional, while a missing format stays a default
        // descriptor.
        CopyCall c{kind, op, {}, {}, {}, {}, {}};
        if (op.srcBox != nullptr) {
            c.box = *op.srcBox;
        }
        if (op.dstFormat != nullptr) {
            c.dstFormat = *op.dstFormat;
        }
        if (op.srcFormat != nullptr) {
            c.srcFormat = *op.srcFormat;
        }
        if (op.dstFootprint != nullptr) {
            c.dstFootprint = *op.dstFootprint;
            // The footprint carries a format pointer of its own, which has to be cleared in the
            // copy too.
            c.dstFootprint->format = nullptr;
        }
        if (op.srcFootprint != nullptr) {
            c.srcFootprint = *op.srcFootprint;
            c.srcFootprint->format = nullptr;
        }
        c.op.srcBox = nullptr;
        c.op.dstFormat = c.op.srcFormat = nullptr;
        c.op.dstFootprint = c.op.srcFootprint = nullptr;
        active_->copies.push_back(c);
    }
    static void Keep(Kind kind, const VANTO::WholeRenderTargetClearOp& op)
    {
        RenderTargetCall c{kind};
        c.rasterModeIndex = op.rasterModeIndex;
        std::copy(std::begin(op.clearColor), std::end(op.clearColor), c.clearColor);
        c.clearColorAddress = op.clearColorAddress;
        // Without a surface state the record keeps its value-initialised one.
        if (op.surfaceState != nullptr) {
            c.surface = *op.surfaceState;
        }
        active_->renderTargets.push_back(c);
    }
    static void Keep(Kind kind, const VANTO::RenderTargetClearOp& op)
    {
        RenderTargetCall c{kind};
        c.rasterModeIndex = op.rasterModeIndex;
        std::copy(std::begin(op.clearColor), std::end(op.clearColor), c.clearColor);
        c.clearColorAddress = op.clearColorAddress;
        c.surfaceStateBase = op.surfaceStateBase;
        c.rectCount = op.rectCount;
        c.rects = op.rects != nullptr;
        if (op.surfaceState != nullptr) {
            c.surface = *op.surfaceState;
        }
        active_->renderTargets.push_back(c);
    }
    // Serves both UAV clears, whose ops share these field names; the Keep overloads below pick it
    // by op type.
    template <typename Op>
    static void KeepUav(Kind kind, const Op& op)
    {
        UavCall c{kind};
        c.rasterModeIndex = op.rasterModeIndex;
        c.rectCount = op.rectCount;
        c.rects = op.rects != nullptr;
        // Copies raw bits, so one array serves both value types: a float clear to 1.0f is kept as
        // 0x3F800000.
        std::memcpy(c.values, op.values, sizeof c.values);
        if (op.surfaceState != nullptr) {
            c.surface = *op.surfaceState;
        }
        active_->uavs.push_back(c);
    }
    static void Keep(Kind kind, const VANTO::UavClearUintOp& op) { KeepUav(kind, op); }
    static void Keep(Kind kind, const VANTO::UavClearFloatOp& op) { KeepUav(kind, op); }
    // The depth of the clear parameters is passed in separately because the fast clear's overload
    // supplies a plain 0 for it.
    template <typename Op>
    static void KeepDepth(Kind kind, const Op& op, std::uint32_t clearParamsDepth)
    {
        DepthCall c{kind};
        c.clearDepth = op.clearDepth;
        c.stencil = op.stencilClearValue;
        c.clearParamsDepth = clearParamsDepth;
        c.flags = op.clearFlags;
        c.sampleCount = op.sampleCount;
        c.rectCount = op.rectCount;
        c.rects = op.rects != nullptr;
        if (op.depthBufferPacket != nullptr) {
            std::memcpy(c.depthBuffer, op.depthBufferPacket, sizeof c.depthBuffer);
        }
        c.hiz = op.hizPacket != nullptr;
        c.stencilPacket = op.stencilPacket != nullptr;
        active_->depths.push_back(c);
    }
    static void Keep(Kind kind, const VANTO::FastDepthClearOp& op) { KeepDepth(kind, op, 0); }
    static void Keep(Kind kind, const VANTO::DepthStencilClearOp& op) { KeepDepth(kind, op, op.clearParamsDepth); }

    template <Kind K, typename Op>
    static std::uint32_t Encode(const Op& op, const VANTO::BlitMemory& memory, VANTO::LayoutClient&)
    {
        // Comes before TagPieces, which takes the call number from the entry added here.
        Note(K, op, pendingWidth_);
        TagPieces(memory, active_->copyBlock, K);
        Keep(K, op);
        return active_->result;
    }
    template <Kind K, typename Op, typename Memory>
    static std::uint32_t EncodePieces(const Op& op, const Memory& memory, VANTO::LayoutClient&)
    {
        Note(K, op, pendingWidth_);
        // Chosen at compile time: FastDepth is tagged with the sizes of fastBlock, the other depth
        // kind with those of generalBlock, matching what their size functions answered.
        if constexpr (K == FastDepth) {
            TagPieces(memory, active_->fastBlock, K);
        } else {
            TagPieces(memory, active_->generalBlock, K);
        }
        Keep(K, op);
        return active_->result;
    }

    // Null while no object lives, so the static functions may run only between construction and
    // destruction.
    inline static ScriptedClearCopyPairs* active_ = nullptr;
    // Initialised before the constructor body overwrites the table, so it holds the pairs that
    // were in place before.
    VANTO::ClearCopyPairs saved_;
};

}  // namespace test
