// Doubles of the blit pairs a command list runs: each size function answers the block the test set,
// each encoder tags every command piece it was given with an identification no-op (tag = kind | call
// << 4 | piece, the rest of the piece no-ops) and keeps the record and the places. While the object
// lives, the list's own auxiliary-surface operations run these.
#pragma once

#include "commands/BlitInvocation.h"
#include "platform/runtime/DecodedStream.h"

#include <cstring>
#include <vector>

namespace test {

class ScriptedBlitPairs {
public:
    static constexpr std::uint32_t kHizTag = 0x100000;
    static constexpr std::uint32_t kAuxTag = 0x200000;

    struct HizCall {
        VANTO::HizOpDescription op;
        VANTO::CommandPieceMemory memory;
    };
    struct AuxCall {
        VANTO::AuxResolveDescription op;
        VANTO::BlitMemory memory;
        // The request's format lives only as long as the call: kept here by value.
        VANTO::FormatDescriptor format;
    };

    ScriptedBlitPairs() : saved_(VANTO::ListBlitPairs())
    {
        active_ = this;
        VANTO::ListBlitPairs() = {{&HizSize, &HizEncode}, {&AuxSize, &AuxEncode}};
    }
    ~ScriptedBlitPairs()
    {
        VANTO::ListBlitPairs() = saved_;
        active_ = nullptr;
    }
    ScriptedBlitPairs(const ScriptedBlitPairs&) = delete;
    ScriptedBlitPairs& operator=(const ScriptedBlitPairs&) = delete;

    // Tags as the reader decodes them: the identification no-ops' numbers, in order.
    static std::vector<std::uint32_t> Tags(const platform::runtime::DecodedStream& stream)
    {
        std::vector<std::uint32_t> tags;
        for (const auto& p : stream.packets) {
            if (p.Name() == "IdentificationNoop") {
                tags.push_back(p.dwords[0] & 0x3FFFFF);
            }
        }
        return tags;
    }
    static constexpr std::uint32_t Tag(std::uint32_t kind, std::uint32_t call, std::uint32_t piece)
    {
        return kind | call << 4 | piece;
    }

    // The blocks the size functions answer, and whether they answer at all.
    VANTO::CommandSpaceBlock hizBlock{16, 8, 8, 8};
    // A full block that every copy check passes.
    static VANTO::CopySpaceBlock FullCopyBlock()
    {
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
    }
    VANTO::CopySpaceBlock auxBlock = FullCopyBlock();
    std::uint32_t hizResult = 7;
    // The dispatch width each aux size call found in its block.
    std::vector<std::uint32_t> auxDispatchWidths;

    std::vector<HizCall> hiz;
    std::vector<AuxCall> aux;

    // Every piece given: zeroed, its first dword the identification no-op of its tag.
    static void TagPieces(const VANTO::CommandPieceMemory& memory, const VANTO::CommandSpaceBlock& block,
                          std::uint32_t kind, std::uint32_t call)
    {
        const std::uint32_t bytes[4] = {block.stateCommandBytes, block.pixelCommandBytes, block.drawCommandBytes,
                                        block.tailCommandBytes};
        for (std::uint32_t i = 0; i < 4; ++i) {
            if (memory.commandPieces[i] != nullptr) {
                std::memset(memory.commandPieces[i], 0, bytes[i]);
                const std::uint32_t noop = 0x00400000 | Tag(kind, call, i);
                std::memcpy(memory.commandPieces[i], &noop, 4);
            }
        }
    }

private:
    static std::uint32_t HizSize(const VANTO::HizOpDescription&, VANTO::CommandSpaceBlock& block)
    {
        block = active_->hizBlock;
        return 1;
    }
    static std::uint32_t HizEncode(const VANTO::HizOpDescription& op, const VANTO::CommandPieceMemory& memory,
                                   VANTO::LayoutClient&)
    {
        TagPieces(memory, active_->hizBlock, kHizTag, static_cast<std::uint32_t>(active_->hiz.size()));
        active_->hiz.push_back({op, memory});
        return active_->hizResult;
    }
    static std::uint32_t AuxSize(const VANTO::AuxResolveDescription&, VANTO::CopySpaceBlock& block)
    {
        active_->auxDispatchWidths.push_back(block.dispatchWidth);
        block = active_->auxBlock;
        return 1;
    }
    static std::uint32_t AuxEncode(const VANTO::AuxResolveDescription& op, const VANTO::BlitMemory& memory,
                                   VANTO::LayoutClient&)
    {
        TagPieces(memory, active_->auxBlock, kAuxTag, static_cast<std::uint32_t>(active_->aux.size()));
        active_->aux.push_back({op, memory, op.format != nullptr ? *op.format : VANTO::FormatDescriptor{}});
        active_->aux.back().op.format = nullptr;
        return 1;
    }

    inline static ScriptedBlitPairs* active_ = nullptr;
    VANTO::BlitPairs saved_;
};

}  // namespace test
