/*
 * Finds or records the command block that takes the hardware from one graphics pipeline's state to
 * another's, leaving out packets both have in common. The two pipelines are compared group by
 * group into a bit set of equal groups, which is turned into skip masks for the recorders writing
 * into the next pipeline's state buffer. Finished blocks are kept in that pipeline's map by the
 * previous pipeline's identifier, under its recordingMutex. A small TransitionCache in front of
 * the map answers repeated pairs without taking the lock.
 */
#include "commands/PipelineTransitions.h"

#include "commands/CommandSegment.h"
#include "commands/StateRecorders.h"
#include "pipeline/PipelineState.h"

#include <cstring>
#include <mutex>

namespace VANTO {

namespace {

// The groups in recording order: the register-write entries and the trailer, block A, the three single
// packets, blocks B and C, the four closing packets, blocks D and E.
constexpr unsigned kRegisterWriteGroups = RegisterWriteTable::kMaxEntries;   // 0-33
constexpr unsigned kTrailerGroup = 34;
constexpr unsigned kBlockAGroup = 35;        // 4 packets
constexpr unsigned kSecondGroup = 39;
constexpr unsigned kThirdGroup = 40;
constexpr unsigned kDomainGroup = 41;
constexpr unsigned kBlockBGroup = 42;        // geometry, its companion, the register pairs
constexpr unsigned kBlockCGroup = 45;        // pixel, q, p, run, last (their recording order)
constexpr unsigned kTailGroup = 50;          // 4 packets
constexpr unsigned kBlockDGroup = 54;        // 6 packets
constexpr unsigned kBlockEGroup = 60;
constexpr unsigned kGroups = 61;
// Group 0 sits at bit 2, so group 30 is bit 0 of the second word and the last group, 60, is bit 30
// of it.
constexpr unsigned kFirstGroupBit = 2;
static_assert(kGroups + kFirstGroupBit <= 8 * 32);

constexpr std::uint64_t kFromNoPipeline = 0;

template <std::size_t N>
bool Same(const std::uint32_t (&a)[N], const std::uint32_t (&b)[N])
{
    return std::memcmp(a, b, sizeof a) == 0;
}

void Mark(PipelineGroupAnswer& answer, unsigned group, bool equal)
{
    // Only equality sets a bit, so the answer must start zeroed, and a group never marked counts
    // as different and is recorded.
    if (equal) {
        const unsigned bit = group + kFirstGroupBit;
        answer[bit / 32] |= 1u << (bit % 32);
    }
}

bool Equal(const PipelineGroupAnswer& answer, unsigned group)
{
    const unsigned bit = group + kFirstGroupBit;
    return ((answer[bit / 32] >> (bit % 32)) & 1u) != 0;
}

// Bit `first + k` of the result for each of `count` groups that are equal.
std::uint32_t SkipBits(const PipelineGroupAnswer& answer, unsigned group, unsigned count, unsigned first = 0)
{
    // With six groups of which the first and third are equal the result is 5; one equal group with
    // first = 1 gives 2.
    std::uint32_t skip = 0;
    for (unsigned k = 0; k < count; ++k) {
        skip |= (Equal(answer, group + k) ? 1u : 0u) << (first + k);
    }
    return skip;
}

// The map key of the block from previous. Key 1 holds the full-state recording, which leaves out what a
// bind copies itself: a previous pipeline with that identifier takes the block from no pipeline.
std::uint64_t TransitionKey(const PipelineState* previous)
{
    // No previous pipeline and a previous compute pipeline share key 0, as neither leaves graphics
    // state to compare with.
    const std::uint64_t key = previous != nullptr && previous->IsGraphics() ? previous->pipelineId : kFromNoPipeline;
    return key == PipelineState::kFullStateKey ? kFromNoPipeline : key;
}

}  // namespace

PipelineGroupAnswer ComparePipelineStateGroups(const PipelineState& next, const PipelineState& previous)
{
    PipelineGroupAnswer answer{};
    const auto& entries = next.registerWrites.entries;
    const auto& others = previous.registerWrites.entries;
    for (unsigned k = 0; k < kRegisterWriteGroups; ++k) {
        const bool here = k < entries.size();
        const bool there = k < others.size();
        // A slot empty on both sides is equal, and one filled on a single side differs: with 5
        // entries against 7, slots 5 and 6 differ and those from 7 on are equal.
        Mark(answer, k, here == there && (!here || entries[k] == others[k]));
    }
    Mark(answer, kTrailerGroup, Same(next.registerWrites.trailer, previous.registerWrites.trailer));

    const GraphicsStateBlock& g = next.graphicsBlock;
    const GraphicsStateBlock& h = previous.graphicsBlock;
    Mark(answer, kBlockAGroup + 0, Same(g.a.p36, h.a.p36));
    Mark(answer, kBlockAGroup + 1, Same(g.a.p8, h.a.p8));
    Mark(answer, kBlockAGroup + 2, Same(g.a.p20, h.a.p20));
    Mark(answer, kBlockAGroup + 3, Same(g.a.p4, h.a.p4));
    Mark(answer, kSecondGroup, Same(g.p36, h.p36));
    Mark(answer, kThirdGroup, Same(g.p16, h.p16));
    Mark(answer, kDomainGroup, Same(g.domain, h.domain));
    // The geometry packet's flush depends on the stage's output count.
    Mark(answer, kBlockBGroup + 0, Same(g.b.geometry, h.b.geometry) && next.geometryMaxVertices == previous.geometryMaxVertices);
    Mark(answer, kBlockBGroup + 1, Same(g.b.p20, h.b.p20));
    // The register pairs also count as changed when only the top bit of the second dword of p20
    // differs, even with the same pairs and count.
    Mark(answer, kBlockBGroup + 2, g.b.pairCount == h.b.pairCount && g.b.registerPairs == h.b.registerPairs &&
                                       (g.b.p20[1] >> 31) == (h.b.p20[1] >> 31));
    // The pixel packet takes a bit from p's second dword.
    Mark(answer, kBlockCGroup + 0, Same(g.c.pixel, h.c.pixel) && g.c.p[1] == h.c.p[1]);
    Mark(answer, kBlockCGroup + 1, Same(g.c.q, h.c.q));
    Mark(answer, kBlockCGroup + 2, Same(g.c.p, h.c.p));
    Mark(answer, kBlockCGroup + 3, Same(g.c.run24, h.c.run24));
    Mark(answer, kBlockCGroup + 4, Same(g.c.p44, h.c.p44));
    for (unsigned k = 0; k < 4; ++k) {
        Mark(answer, kTailGroup + k, Same(g.tail[k], h.tail[k]));
    }

    const StateBlockD& d = next.blockD;
    const StateBlockD& e = previous.blockD;
    Mark(answer, kBlockDGroup + 0, Same(d.p16a, e.p16a));
    Mark(answer, kBlockDGroup + 1, Same(d.p20, e.p20));
    Mark(answer, kBlockDGroup + 2, Same(d.p16b, e.p16b));
    Mark(answer, kBlockDGroup + 3, Same(d.p8a, e.p8a));
    Mark(answer, kBlockDGroup + 4, Same(d.p36, e.p36));
    Mark(answer, kBlockDGroup + 5, Same(d.p8b, e.p8b));
    Mark(answer, kBlockEGroup, Same(next.blockE.p8, previous.blockE.p8));
    return answer;
}

std::uint32_t CompareBlendStates(const std::array<std::uint8_t, 68>& blend, const std::array<std::uint8_t, 68>& other)
{
    return blend == other ? 1u : 0u;
}

const CommandSegment& BuildPipelineTransitionBlock(PipelineState& next, std::uint64_t previousId,
                                                   const PipelineState* previous, const Adapter& adapter)
{
    // The caller holds next.recordingMutex, because the state buffer, the segments and the map all
    // change below. With key 0 or no graphics pipeline before, the answer stays empty and every
    // group is recorded.
    const PipelineGroupAnswer answer = previous != nullptr && previous->IsGraphics() && previousId != kFromNoPipeline
                                           ? ComparePipelineStateGroups(next, *previous)
                                           : PipelineGroupAnswer{};
    std::uint64_t registerMask = 0;
    for (unsigned k = 0; k < kRegisterWriteGroups; ++k) {
        registerMask |= std::uint64_t{Equal(answer, k) ? 1u : 0u} << (k + 1);
    }
    registerMask |= std::uint64_t{Equal(answer, kTrailerGroup) ? 1u : 0u} << 33;

    GraphicsSkipWords skip;
    skip.a = SkipBits(answer, kBlockAGroup, 4);
    // The closing packets go out unless all of block A is left out: when only they differ, block A's
    // first packet goes out again with them.
    if (skip.a == 15 && SkipBits(answer, kTailGroup, 4) != 15) {
        // Turns 15 into 14, so block A's first packet is sent though it is equal. The comparison
        // of the closing packets reaches the recorder only through this value: no mask tells it
        // which of the four differ.
        skip.a &= ~1u;
    }
    skip.second = SkipBits(answer, kSecondGroup, 1);
    // This group's skip bit is bit 1 of its word, so an equal packet gives 2 rather than 1; block
    // E below is passed the same way.
    skip.third = SkipBits(answer, kThirdGroup, 1, 1);
    skip.fourth = SkipBits(answer, kDomainGroup, 1);
    skip.b = SkipBits(answer, kBlockBGroup, 3);
    skip.c = SkipBits(answer, kBlockCGroup, 5);

    StateBuffer& buffer = next.stateBuffer;
    // The map and the transition caches keep the address of this element, so the container must
    // leave its elements in place as it grows. The segment is opened before anything is recorded,
    // so that it covers all that follows.
    CommandSegment& segment = next.segments.emplace_back(buffer, static_cast<std::uint32_t>(previousId), std::uint8_t{0});
    try {
        EmitRegisterWritesByMask(next.registerWrites, buffer, registerMask);
        RecordGraphicsStateBlock(next, buffer, skip, adapter);
        RecordStateBlockD(next.blockD, buffer, SkipBits(answer, kBlockDGroup, 6));
        RecordStateBlockE(next.blockE, buffer, SkipBits(answer, kBlockEGroup, 1, 1));
        segment.Close(false);
        // Entered last, once the segment is closed, so a lookup never finds a half-recorded block.
        // The key is the full 64-bit identifier, while the segment itself was given only its low
        // 32 bits.
        next.transitions.emplace(previousId, RecordedBlock{&segment, 0});
    } catch (...) {
        // The failed segment is still the last element, since the lock keeps other recordings of
        // this pipeline out. The map has no entry for it, so the next request for this key records
        // the block anew.
        next.segments.pop_back();
        throw;
    }
    return segment;
}

const CommandSegment& PipelineTransition(PipelineState& next, const PipelineState* previous, const Adapter& adapter)
{
    const std::uint64_t key = TransitionKey(previous);
    // Held over both the search and the recording: two lists asking for the same pair at once get
    // one block, the second waiting for the first. The returned reference is used after the lock
    // is released, so segments have to stay until the pipeline is done with.
    std::lock_guard lock(next.recordingMutex);
    if (const auto found = next.transitions.find(key); found != next.transitions.end()) {
        return *found->second.segment;
    }
    // Key 0 also stands for a previous pipeline with the full-state identifier; passing null keeps
    // it from being compared.
    return BuildPipelineTransitionBlock(next, key, key == kFromNoPipeline ? nullptr : previous, adapter);
}

const CommandSegment& PipelineTransition(TransitionCache& cache, PipelineState& next, const PipelineState* previous,
                                         const Adapter& adapter)
{
    const std::uint64_t key = TransitionKey(previous);
    for (const TransitionCacheEntry& entry : cache.entries) {
        // The stored pipeline pointer is only compared, never followed. The identifier is checked
        // as well because another pipeline may later be created at the same address.
        if (entry.segment != nullptr && entry.next == &next && entry.nextId == next.pipelineId &&
            entry.previousKey == key) {
            return *entry.segment;
        }
    }
    // The mutex is taken inside this call, on a miss only. The cache itself has no lock, so one
    // cache must not be used by two threads at once.
    const CommandSegment& segment = PipelineTransition(next, previous, adapter);
    // Slots are overwritten in turn, so the oldest entry goes first; a hit does not renew an
    // entry.
    cache.entries[cache.replace] = {&next, next.pipelineId, key, &segment};
    cache.replace = (cache.replace + 1) % TransitionCache::kEntries;
    return segment;
}

}  // namespace VANTO
