#include "pipeline/StageHashing.h"

#include "pipeline/RecordBytes.h"
#include "shadercache/HashDwords64.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VANTO {

namespace {

using Link = PipelineLinkDescription;
using Hash = HashAccumulator64;

// Where the hashers read the compiled records of the later stages, from where the link description
// points: the linkage block of a hull, domain or geometry record (present byte, two 128-byte blocks,
// link flag and word, the geometry's byte), of a pixel record (present byte, one block, link flag and
// word), and the start of the pre-geometry record (two present bytes, a 512- and a 128-byte block).
constexpr std::uint32_t kBlockBytes = 128;
constexpr std::uint32_t kStageLinkFlag = 257;
constexpr std::uint32_t kGeometryByte = 262;
constexpr std::uint32_t kPixelLinkFlag = 129;
constexpr std::uint32_t kPreGeometryBlock1 = 2;
constexpr std::uint32_t kPreGeometryBlock1Bytes = 512;
constexpr std::uint32_t kPreGeometryBlock2 = 514;

// Element sizes of a stage's four extension arrays.
constexpr std::uint32_t kExtensionElementBytes[4] = {20, 12, 8, 16};

// The root-signature layout's 64-bit value of each program, by offset.
constexpr std::uint32_t kLayoutVertex = 28;
constexpr std::uint32_t kLayoutHull = 36;
constexpr std::uint32_t kLayoutDomain = 44;
constexpr std::uint32_t kLayoutGeometry = 52;
constexpr std::uint32_t kLayoutPixel = 60;
constexpr std::uint32_t kLayoutStageX = 68;
constexpr std::uint32_t kLayoutStageY = 76;

// The link description's stage order of the compiler words and extension arrays.
enum LinkStage : unsigned { kVertex, kHull, kDomain, kGeometry, kPixel };

constexpr std::uint32_t Bit(std::uint32_t word, unsigned bit) { return (word >> bit) & 1u; }
constexpr std::uint32_t Bits8(std::uint32_t word, unsigned low) { return (word >> low) & 0xFFu; }

const std::uint8_t* Bytes(const void* pointer) { return static_cast<const std::uint8_t*>(pointer); }

// The hull, domain and geometry records in that order, then the pixel record.
const std::uint8_t* LaterRecord(const Link& link, unsigned stage) { return Bytes(link.stageRecordPointers[stage]); }

void AbsorbViewInstances(Hash& h, const Link& link)
{
    const std::uint32_t n = link.viewInstanceCount;
    h.Absorb(n);
    h.Absorb(link.viewInstancingFlags);
    if (const std::uint8_t* locations = Bytes(link.viewInstanceLocations)) {
        for (std::uint32_t i = 0; i < n; ++i) {
            h.Absorb(ReadAt<std::uint32_t>(locations, 8 * i + 4));
            h.Absorb(ReadAt<std::uint32_t>(locations, 8 * i));
        }
    }
}

void AbsorbSharedEntries(Hash& h, const Link& link)
{
    if (const std::uint8_t* entries = Bytes(link.sharedEntries)) {
        AbsorbBytes(h, entries, 16 * link.sharedEntryCount);
    }
}

void AbsorbDeviceWord(Hash& h, const Link& link)
{
    if (link.deviceSwitch != 0) {
        h.Absorb(link.deviceWord);
        h.Absorb(0);
    }
}

std::uint64_t ExtensionHash(const Link& link, LinkStage stage)
{
    Hash h;
    for (unsigned k = 0; k < 4; ++k) {
        const LinkExtensionArray array = link.extensions[stage].arrays[k];
        if (array.pointer != nullptr) {
            h.Absorb(array.count);
            AbsorbBytes(h, array.pointer, array.count * kExtensionElementBytes[k]);
        }
    }
    return h.Value();
}

std::uint64_t RootLayoutHash(const Link& link, std::uint32_t offset)
{
    Hash h;
    if (link.rootLayout != nullptr) {
        h.Absorb64UnlessZero(ReadAt<std::uint64_t>(link.rootLayout, offset));
    }
    return h.Value();
}

// A later stage takes part in the linkage only while every stage between is absent: no compiler word
// and its bit of byte 1385 clear (hull bit 0, domain bit 1, geometry bit 2).
bool StageAbsent(const Link& link, unsigned stage)
{
    return link.compilerWords[stage] == 0 && Bit(link.stageWordFlags, stage - kHull) == 0;
}

void AbsorbPreGeometryBlocks(Hash& h, const Link& link)
{
    const std::uint8_t* record = Bytes(link.preGeometryRecord);
    if (record == nullptr) {
        return;
    }
    if (record[0] != 0) {
        AbsorbBytes(h, record + kPreGeometryBlock1, kPreGeometryBlock1Bytes);
    }
    if (record[1] != 0) {
        AbsorbBytes(h, record + kPreGeometryBlock2, kBlockBytes);
    }
}

// The linkage of the stages after `stage` (hull, domain, geometry, pixel): their link flags first,
// then the interface blocks of each that the stage feeds, the next present one and those after absent
// stages up to it.
void AbsorbLaterStages(Hash& h, const Link& link, LinkStage stage)
{
    for (unsigned later = stage + 1; later <= kPixel; ++later) {
        const std::uint8_t* record = LaterRecord(link, later);
        const std::uint32_t flag = later == kPixel ? kPixelLinkFlag : kStageLinkFlag;
        if (record != nullptr && record[flag] != 0) {
            h.Absorb(record[flag]);
            h.Absorb(ReadAt<std::uint32_t>(record, flag + 1));
        }
    }
    for (unsigned later = stage + 1; later <= kPixel; ++later) {
        const std::uint8_t* record = LaterRecord(link, later);
        if (record != nullptr && record[0] != 0) {
            AbsorbBytes(h, record + 1, kBlockBytes);
            if (later != kPixel) {
                AbsorbBytes(h, record + 1 + kBlockBytes, kBlockBytes);
            }
        }
        if (later == kPixel || !StageAbsent(link, later)) {
            break;
        }
    }
}

// 1 when no geometry stage writes its stream byte.
std::uint32_t NoGeometryStream(const Link& link)
{
    const std::uint8_t* geometry = LaterRecord(link, kGeometry);
    return geometry == nullptr || geometry[kGeometryByte] == 0 ? 1 : 0;
}

// The control panel's factor as a 64-bit integer, truncated toward zero; what no integer holds is 0.
std::uint32_t TruncatedScale(float scale)
{
    if (!std::isfinite(scale) || std::fabs(scale) >= 9.2e18f) {
        return 0;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(scale));
}

// The stage key from the slot's program hash and the sub-hashes; each sub-hash taken is kept in the
// slot, the state sub-hash always.
void FinishStage(StageHashSlot& slot, std::uint64_t state, std::uint64_t extension, std::uint64_t linkage,
                 std::uint64_t rootLayout)
{
    Hash key;
    key.Absorb64UnlessZero(slot.programHash);
    key.Absorb64(state);
    slot.stateHash = state;
    if (extension != Hash::kEmpty) {
        key.Absorb64(extension);
        slot.extensionHash = extension;
    }
    if (linkage != Hash::kEmpty) {
        key.Absorb64(linkage);
        slot.linkageHash = linkage;
    }
    if (rootLayout != Hash::kEmpty) {
        key.Absorb64(rootLayout);
        slot.rootLayoutHash = rootLayout;
    }
    slot.stageKey = key.Value();
}

}  // namespace

void HashVertexStage(Link& link)
{
    Hash state;
    const std::uint32_t flags = link.flags;
    state.Absorb(Bit(flags, 0));
    state.Absorb(Bit(flags, 14));
    state.Absorb(link.compileMode);
    state.Absorb(link.formatWord);
    AbsorbViewInstances(state, link);
    AbsorbSharedEntries(state, link);
    AbsorbDeviceWord(state, link);

    Hash linkage;
    AbsorbLaterStages(linkage, link, kVertex);
    linkage.Absorb(NoGeometryStream(link) != 0 && link.compilerWords[kDomain] == 0 ? 1 : 0);

    FinishStage(link.vertexSlot, state.Value(), ExtensionHash(link, kVertex), linkage.Value(),
                RootLayoutHash(link, kLayoutVertex));
}

void HashHullStage(Link& link)
{
    Hash state;
    state.Absorb(link.formatWord);
    AbsorbSharedEntries(state, link);
    state.Absorb(TruncatedScale(link.controlPanelScale));
    AbsorbDeviceWord(state, link);

    Hash linkage;
    AbsorbLaterStages(linkage, link, kHull);

    FinishStage(link.hullSlot, state.Value(), ExtensionHash(link, kHull), linkage.Value(),
                RootLayoutHash(link, kLayoutHull));
}

namespace {

// Domain and geometry share their state items.
std::uint64_t DomainOrGeometryState(const Link& link)
{
    Hash state;
    state.Absorb(link.formatWord);
    AbsorbViewInstances(state, link);
    AbsorbSharedEntries(state, link);
    AbsorbDeviceWord(state, link);
    return state.Value();
}

}  // namespace

void HashDomainStage(Link& link)
{
    Hash linkage;
    AbsorbLaterStages(linkage, link, kDomain);
    linkage.Absorb(NoGeometryStream(link));
    FinishStage(link.domainSlot, DomainOrGeometryState(link), ExtensionHash(link, kDomain), linkage.Value(),
                RootLayoutHash(link, kLayoutDomain));
}

void HashGeometryStage(Link& link)
{
    Hash linkage;
    AbsorbLaterStages(linkage, link, kGeometry);
    AbsorbPreGeometryBlocks(linkage, link);
    FinishStage(link.geometrySlot, DomainOrGeometryState(link), ExtensionHash(link, kGeometry), linkage.Value(),
                RootLayoutHash(link, kLayoutGeometry));
}

void HashPixelStage(Link& link)
{
    const std::uint32_t n = link.renderTargetCount;
    const unsigned targets = std::min<std::uint32_t>(n, 8);
    Hash state;
    state.Absorb(link.rasterizer[10]);
    state.Absorb(link.rasterizer[9]);
    state.Absorb(link.alphaToCoverage);
    state.Absorb(link.independentBlend);
    for (unsigned i = 0; i < targets; ++i) {
        const LinkRenderTargetBlend& target = link.renderTargets[i];
        for (std::uint32_t word : {target.blendEnable, target.logicOpEnable, target.sourceBlend,
                                   target.destinationBlend, target.blendOperation, target.sourceAlphaBlend,
                                   target.destinationAlphaBlend, target.alphaBlendOperation, target.logicOperation}) {
            state.Absorb(word);
        }
        state.Absorb(target.writeMask);
    }
    state.Absorb(n);
    state.Absorb(link.sampleCount);
    state.Absorb(link.formatWord);
    for (unsigned i = 0; i < targets; ++i) {
        state.Absorb(link.channelWords[i]);
        state.Absorb(link.blendModeCodes[i]);
        state.Absorb(link.pixelOutputMasks[i]);
        state.Absorb(link.secondTargetBytes[i]);
    }
    state.Absorb(link.forcedPixelSimd);
    state.Absorb(link.pixelStageByte);
    const std::uint32_t flags = link.flags;
    for (std::uint32_t item : {Bit(flags, 1), Bit(flags, 2), Bit(flags, 3), Bits8(flags, 4), Bit(flags, 13),
                               Bit(flags, 15), Bit(flags, 16), Bits8(flags, 23)}) {
        state.Absorb(item);
    }
    state.Absorb(link.pixelStageByte2);
    state.Absorb(link.pixelStageWord);
    state.Absorb(Bit(flags, 22));
    state.Absorb(Bit(flags, 20));
    AbsorbSharedEntries(state, link);
    AbsorbDeviceWord(state, link);

    Hash linkage;
    if (link.compilerWords[kGeometry] != 0) {
        AbsorbPreGeometryBlocks(linkage, link);
    }

    FinishStage(link.pixelSlot, state.Value(), ExtensionHash(link, kPixel), linkage.Value(),
                RootLayoutHash(link, kLayoutPixel));
}

void HashPreGeometryKey(Link& link)
{
    Hash h;
    h.Absorb64UnlessZero(link.geometrySlot.programHash);
    h.Absorb(Bit(link.flags, 21));
    h.Absorb(0);
    link.preGeometryKey = h.Value();
}

namespace {

void HashFurtherStage(Link& link, StageHashSlot& slot, std::uint32_t layoutOffset)
{
    Hash state;
    state.Absorb(link.formatWord);
    FinishStage(slot, state.Value(), Hash::kEmpty, Hash::kEmpty, RootLayoutHash(link, layoutOffset));
}

}  // namespace

void HashStageXStage(Link& link) { HashFurtherStage(link, link.stageXSlot, kLayoutStageX); }
void HashStageYStage(Link& link) { HashFurtherStage(link, link.stageYSlot, kLayoutStageY); }

void HashStage(StageRecordKind stage, Link& link)
{
    using Hasher = void (*)(Link&);
    // By StageRecordKind.
    constexpr Hasher kHashers[kStageRecordKinds] = {HashVertexStage, HashHullStage,   HashDomainStage,
                                                    HashGeometryStage, HashPixelStage, HashStageXStage,
                                                    HashStageYStage, HashPreGeometryKey};
    kHashers[static_cast<unsigned>(stage)](link);
}

std::uint64_t LinkStageKey(StageRecordKind stage, const Link& link)
{
    switch (stage) {
    case StageRecordKind::Vertex:
        return link.vertexSlot.stageKey;
    case StageRecordKind::Hull:
        return link.hullSlot.stageKey;
    case StageRecordKind::Domain:
        return link.domainSlot.stageKey;
    case StageRecordKind::Geometry:
        return link.geometrySlot.stageKey;
    case StageRecordKind::Pixel:
        return link.pixelSlot.stageKey;
    case StageRecordKind::StageX:
        return link.stageXSlot.stageKey;
    case StageRecordKind::StageY:
        return link.stageYSlot.stageKey;
    default:
        return link.preGeometryKey;
    }
}

}  // namespace VANTO
