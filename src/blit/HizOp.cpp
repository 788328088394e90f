// The HiZ operation: a depth-buffer or hierarchical-depth resolve of a depth buffer, one
// 3DSTATE_WM_HZ_OP per mip level and slice, no draw.
#include "blit/BlitFieldWriters.h"
#include "blit/BlitRoutines.h"
#include "blit/BlitTemplates.h"
#include "blit/ClearSteps.h"
#include "blit/DepthClearSteps.h"
#include "blit/Operations.h"
#include "blit/SpaceRules.h"
#include "blit/SubresourceRange.h"
#include "commands/Packet.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace VANTO {

namespace {

// One subresource's record: its depth buffer, the operation, a post-sync write.
constexpr unsigned kRecordDepth = 0;
constexpr unsigned kRecordHzOp = 8;
constexpr unsigned kRecordFlush = 13;
// 8 dwords of depth buffer, 5 of HiZ operation and 6 of flush: 19, or 76 bytes.
constexpr unsigned kRecordDwords = 19;
constexpr std::uint32_t kRecordBytes = 4 * kRecordDwords;

constexpr std::uint32_t kRecordFlushFlags = 0x1004000;   // post-sync write of immediate data, address type

// Operation codes; the command list may add 4, which selects neither resolve.
constexpr std::uint32_t kDepthBufferResolve = 1;
constexpr std::uint32_t kHierarchicalDepthResolve = 2;

// Dwords of piece 0 and piece 1.
constexpr unsigned kPixelShader = 2;
constexpr unsigned kClearParams = 0;
constexpr unsigned kHierDepth = 3;
constexpr unsigned kMultisample = 8;

// Memory-object control usages: depth buffers, HiZ surfaces; the second of each for layouts with a
// preset base address.
constexpr std::uint32_t kDepthUsage = 31;
constexpr std::uint32_t kDepthPresetUsage = 66;
constexpr std::uint32_t kHizUsage = 43;
constexpr std::uint32_t kHizPresetUsage = 67;

constexpr std::uint32_t kCubeLayout = 4;
// The largest value the 11-bit view extent field can hold.
constexpr std::uint32_t kCubeViewExtent = 2047;

// 3DSTATE_DEPTH_BUFFER surface types of layout types 0 to 6; other types are null surfaces too.
std::uint32_t DepthSurfaceType(std::uint32_t layoutType)
{
    constexpr std::uint32_t kTypes[] = {7, 1, 1, 7, 3, 7, 7};
    // The bounds check keeps an unknown type from reading past the table: types 5 and 9 both give
    // 7, the first from the table and the second from the fallback.
    return layoutType < std::size(kTypes) ? kTypes[layoutType] : 7;
}

// 100 becomes 104 and 104 stays. The sum is taken in 64 bits so that adding 7 cannot wrap.
std::uint32_t RoundUpTo8(std::uint32_t v) { return static_cast<std::uint32_t>((std::uint64_t{v} + 7) & ~7ull); }
// Keeps a zero extent from wrapping when a field stores it minus one.
std::uint32_t AtLeastOne(std::uint32_t v) { return std::max(v, 1u); }
// Pitch fields hold the pitch minus one, so 256 is stored as 255; a zero pitch stays 0 instead of
// wrapping.
std::uint32_t PitchField(std::uint64_t pitch) { return pitch != 0 ? static_cast<std::uint32_t>(pitch - 1) : 0; }

// Starts from 0 in case the query leaves the value unset, and keeps the seven bits the packets
// have room for.
std::uint32_t CachePolicy(LayoutClient& client, const ResourceInfo& layout, std::uint32_t usage)
{
    std::uint32_t value = 0;
    client.GetCachePolicyForUsage(&value, &layout, usage);
    return value & 0x7F;
}

// Holds one record that is filled with the layout's fixed fields at construction. Write then
// patches the mip and slice fields in place and copies the record out, so a field that varies must
// be set on each call or it keeps the previous subresource's value.
class HizRecordWriter {
public:
    HizRecordWriter(const HizOpDescription& op, LayoutClient& client) : op_(op)
    {
        // Dereferenced without a check; the encoder has already turned away a null layout.
        const ResourceInfo& depthLayout = *op.depthLayout;
        auto* at = reinterpret_cast<std::byte*>(record_);
        std::uint32_t* depth = WritePacket(at + 4 * kRecordDepth, Packet::DepthBuffer);
        depth[1] = DepthSurfaceType(depthLayout.Type()) << 29 | DepthPacketBit::DepthWrite |
                   DepthPacketBit::HierarchicalDepth | (op.depthFormat & 0x7) << 18 |
                   (PitchField(depthLayout.RowPitch()) & 0x3FFFF);
        SetAddressField(depth, 2, 0, AddressForm::Canonical, op.depthAddress);
        // Extents of level 0, stored minus one, with the width rounded up to 8 first: 100 by 50
        // gives 103 and 49. The mip is chosen by the low four bits, which Write sets.
        depth[4] = (AtLeastOne(depthLayout.Height()) - 1) << 18 |
                   ((RoundUpTo8(AtLeastOne(depthLayout.Width())) - 1) & 0x3FFF) << 4;
        depth[5] = CachePolicy(client, depthLayout, depthLayout.HasReservedAddress() ? kDepthPresetUsage : kDepthUsage);
        depth[6] = (depthLayout.GetTiledResourceMode() & 0x3) << 30 | (depthLayout.MipTailFirstLevel() & 0xF) << 26;
        // The slice pitch is stored in units of four rows: 64 rows become 16.
        depth[7] = (depthLayout.GetQPitchRows() >> 2) & 0x7FFF;

        std::uint32_t* hz = WritePacket(at + 4 * kRecordHzOp, Packet::HizOp);
        // Bit 28 asks for the depth buffer resolve and bit 27 for the hierarchical-depth resolve.
        // The codes are exclusive, so at most one is set.
        hz[1] = (op.operation == kDepthBufferResolve ? 1u << 28 : 0) |
                (op.operation == kHierarchicalDepthResolve ? 1u << 27 : 0) |
                SampleCountCode(depthLayout.SampleCount()) << 13;
        hz[4] = HizSampleMask(depthLayout.SampleCount());

        std::uint32_t* flush = WritePacket(at + 4 * kRecordFlush, Packet::Flush);
        flush[1] = kRecordFlushFlags;
        SetPipeControlAddress(flush, op.postSyncAddress);
    }

    // Mip m, slice s of the slices [0 or first, end) of that mip.
    std::byte* Write(std::byte* at, std::uint32_t m, std::uint32_t s, std::uint32_t end, bool is3D)
    {
        const ResourceInfo& layout = *op_.depthLayout;
        // Slices after this one; s must be below end, or the subtraction wraps. With end 5, slice
        // 2 has 2 left and slice 4 has 0.
        const std::uint32_t left = end - s - 1;
        std::uint32_t* depth = record_ + kRecordDepth;
        SetDwordBits(depth[4], 0, 4, m);
        // A 3D layout states its full level-0 depth minus one here, for whichever mip is selected;
        // others state the slices left.
        SetDwordBits(depth[5], 21, 11, is3D ? AtLeastOne(layout.Depth()) - 1 : left);
        SetDwordBits(depth[5], 10, 11, s);
        // A cube layout takes the maximum extent; other types are limited to the slices left.
        SetDwordBits(depth[7], 21, 11, layout.Type() == kCubeLayout ? kCubeViewExtent : left);
        std::uint32_t* hz = record_ + kRecordHzOp;
        // The operation's far corner follows the mip, unlike the extents in the depth packet. A
        // mip 25 wide gives 32, so the operation spans whole 8-pixel steps.
        const std::uint32_t width = RoundUpTo8(AtLeastOne(layout.GetMipWidth(m)));
        hz[3] = (AtLeastOne(layout.GetMipHeight(m)) & 0xFFFF) << 16 | (width & 0xFFFF);
        std::memcpy(at, record_, sizeof record_);
        return at + sizeof record_;
    }

private:
    const HizOpDescription& op_;
    std::uint32_t record_[kRecordDwords] = {};
};
static_assert(kRecordBytes == 76);

// Sizing and encoding both take their range from here, so the records written match the records
// reserved.
SubresourceRange RangeOf(const HizOpDescription& op)
{
    return SubresourceRange(*op.depthLayout, op.hasRange, op.firstMip, op.mipCount, op.firstSlice, op.sliceCount);
}

}  // namespace

std::uint32_t CalcHizOpSize(const HizOpDescription& op, CommandSpaceBlock& block)
{
    // The HiZ layout adds nothing to the size, but the encoder cannot work without it, so no space
    // is reserved when it is missing.
    if (op.depthLayout == nullptr || op.hizLayout == nullptr) {
        return RecordNothing(block);
    }
    SpaceNeeds needs;
    needs.stateCommandBytes = HizOpPixelStageTemplate.bytes;
    needs.pixelCommandBytes = HizOpDepthTemplate.bytes;
    // One record per mip and slice in the range: 6 subresources take 456 bytes.
    needs.drawCommandBytes = kRecordBytes * RangeOf(op).Count();
    needs.tailCommandBytes = HizOpTemplate.bytes;
    FinishSpaceBlock(block, needs);
    return 1;
}

// Pieces 1 to 3 are required and nothing is written if one is null; piece 0 is optional.
std::uint32_t EncodeHizOp(const HizOpDescription& op, const CommandPieceMemory& memory, LayoutClient& client)
{
    const auto& pieces = memory.commandPieces;
    if (pieces[1] == nullptr || pieces[2] == nullptr || pieces[3] == nullptr || op.depthLayout == nullptr ||
        op.hizLayout == nullptr) {
        return 0;
    }
    const ResourceInfo& depthLayout = *op.depthLayout;
    const ResourceInfo& hizLayout = *op.hizLayout;
    if (pieces[0] != nullptr) {
        // No pixel-shader dispatch, 64 threads.
        std::uint32_t* ps = CopyTemplate(pieces[0], HizOpPixelStageTemplate) + kPixelShader;
        // The mask clears bits 31:23 and bits 7:6 and keeps the rest. The thread field in bits
        // 31:23 holds the count minus one: 0x1F800000 is 63 there.
        ps[6] = (ps[6] & 0x007FFF3Fu) | 0x1F800000u;
    }

    std::uint32_t* dw = CopyTemplate(pieces[1], HizOpDepthTemplate);
    dw[kClearParams + 1] = op.clearDepth;
    std::uint32_t* hiz = dw + kHierDepth;
    // The depth layout, not the HiZ layout, decides whether the preset usage applies, so both
    // surfaces of the pair follow one choice.
    const std::uint32_t hizUsage = depthLayout.HasReservedAddress() ? kHizPresetUsage : kHizUsage;
    // The cache policy's seven bits fill bits 31:25, above the pitch minus one in the low 17.
    hiz[1] = CachePolicy(client, hizLayout, hizUsage) << 25 | (PitchField(hizLayout.RowPitch()) & 0x1FFFF);
    SetAddressField(hiz, 2, 0, AddressForm::Canonical, op.hizAddress);
    hiz[4] = (hizLayout.GetQPitchRows() >> 2) & 0x7FFF;
    SetDwordBits(dw[kMultisample + 1], 1, 3, SampleCountCode(depthLayout.SampleCount()));

    HizRecordWriter records(op, client);
    const SubresourceRange range = RangeOf(op);
    std::byte* at = pieces[2];
    for (std::uint32_t m = range.FirstMip(); m < range.MipEnd(); ++m) {
        // Asked again for each mip, because the slice range can depend on the mip.
        const SubresourceRange::Slices slices = range.SlicesOf(m);
        for (std::uint32_t s = slices.first; s < slices.end; ++s) {
            // The end of the mip's slices goes along so that the record can state how many slices
            // remain.
            at = records.Write(at, m, s, slices.end, range.Is3D());
        }
    }
    CopyTemplate(pieces[3], HizOpTemplate);
    return 1;
}

}  // namespace VANTO
