/*
 * Learns which shader constants keep few, steady values over a number of frames, and publishes
 * those values as a description for shader variants. For each draw, TrackShaderConstants resolves
 * the tracked locations through the bound root arguments, reads their fields and records the
 * values seen. When the frame number changes, EndFrame rates the fields of changed items; once
 * enough frames are learned, a field is either promoted with its values or given up, and
 * BuildVariantKeyDescription publishes the result. The profile is worked on under its mutex, while
 * the learning and stopped flags are atomics that are also tested before the lock is taken.
 */
#include "commands/ShaderConstantTracking.h"

#include "commands/CommandList.h"
#include "commands/SurfaceStateBuffer.h"
#include "diagnostics/RootConstantCompaction.h"
#include "entry/device/Device.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RootSignature.h"
#include "resources/views/DescriptorHeap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace VANTO {

namespace {

using List = CommandListRyl9;

// Byte offset 32 within a descriptor.
constexpr unsigned kSurfaceAddressDword = 8;   // DW8-9: the buffer's GPU address
constexpr unsigned kResourceHeap = 0;
// Items with up to this many fields are read into a stack array; larger ones need a heap
// allocation for each draw.
constexpr std::uint32_t kInlineFields = 64;

// Stops at the type's maximum instead of wrapping to 0: an 8-bit count stays at 255. The cast is
// needed because ~ promotes small types to int.
template <typename T>
void Saturating(T& count)
{
    if (count != static_cast<T>(~T{0})) {
        ++count;
    }
}

// A GPU address inside a heap the device maps for the CPU.
ResolvedLocation MapGpuAddress(Device& device, std::uint64_t address)
{
    BufferChunk allocation;
    std::uint64_t size = 0;
    // The lower bound is tested before the subtraction, so the unsigned difference cannot wrap.
    if (!device.HeapRanges().Find(address, allocation, size) || allocation.cpuAddress == 0 ||
        address < allocation.gpuAddress || address - allocation.gpuAddress >= size) {
        return {};
    }
    const std::uint64_t delta = address - allocation.gpuAddress;
    // The size returned is what remains after the address, which is the limit Read checks against.
    // An address 0xF00 into a 0x1000-byte allocation leaves 0x100 readable bytes.
    return {allocation.Cpu() + delta, size - delta};
}

// The rate is value changes per draw, and the allowance shrinks as draws increase: 2 changes in 4
// draws (0.5) pass, 2 in 10 (0.2) do not. One draw cannot show a change within the frame, so it
// counts as stable.
bool StableAt(std::uint32_t draws, float rate)
{
    if (draws <= 1) {
        return true;
    }
    if (draws <= 4) {
        return rate <= 0.5f;
    }
    if (draws <= 20) {
        return rate <= 0.1f;
    }
    // Compared in double, where the float nearest 0.05 lies just above the limit: 2 changes in 40
    // draws do not pass, 1 in 40 does.
    return static_cast<double>(rate) <= 0.05;
}

// Candidate values are unique, because RecordConstantObservation appends one only after this
// search fails.
TrackedCandidate* FindCandidate(TrackedField& field, std::uint32_t value)
{
    for (std::uint16_t k = 0; k < field.candidateCount; ++k) {
        if (field.candidates[k].value == value) {
            return &field.candidates[k];
        }
    }
    return nullptr;
}

bool IsKnownValue(const TrackedField& field, std::uint32_t value)
{
    for (std::uint8_t k = 0; k < field.knownValueCount; ++k) {
        if (static_cast<std::uint32_t>(field.knownValues[k]) == value) {
            return true;
        }
    }
    return false;
}

// Reads every active field into values; false when one of them lies outside the location.
bool ReadFields(const RootConstantCandidate& item, const ResolvedLocation& at, std::uint32_t* values)
{
    for (std::uint32_t f = 0; f < item.fieldCount; ++f) {
        if (!at.Read(item.fields[f].offset, values[f])) {
            return false;
        }
    }
    return true;
}

// Fields are read into scratch space first, so a failed read leaves currentValues as the last good
// draw set them. Only draws whose values or field count changed are passed on to
// RecordConstantObservation.
void ObserveItem(List& list, bool compute, RootConstantProfile& t, RootConstantCandidate& item, std::uint32_t frame)
{
    const ResolvedLocation at = ResolveTrackedLocation(list, compute, item.location);
    std::array<std::uint32_t, kInlineFields> inlineValues;
    std::vector<std::uint32_t> moreValues;
    if (item.fieldCount > kInlineFields) {
        moreValues.resize(item.fieldCount);
    }
    std::uint32_t* values = moreValues.empty() ? inlineValues.data() : moreValues.data();
    item.currentValues.resize(std::max<std::size_t>(item.currentValues.size(), item.fields.size()));
    if (!at || !ReadFields(item, at, values)) {
        // An item that cannot be read is marked for a forced evaluation, in which its collecting
        // fields are treated as unstable whatever their change rate.
        item.itemChanged = 1;
        item.forceEvaluation = 1;
        t.changedThisFrame |= item.itemChanged;
        return;
    }
    t.resolvedThisDraw = 1;
    item.previousValueCount = item.valueCount;
    item.valueCount = 0;
    item.valuesChanged = 0;
    for (std::uint32_t f = 0; f < item.fieldCount; ++f) {
        if (values[f] != item.currentValues[f]) {
            item.currentValues[f] = values[f];
            item.valuesChanged = 1;
        }
        ++item.valueCount;
    }
    // Also true on the first resolved draw after EndFrame has zeroed the counts, so unchanged
    // values are still recorded once for the new frame.
    if (item.valueCount != item.previousValueCount) {
        item.valuesChanged = 1;
    }
    if (item.valuesChanged != 0) {
        t.changedThisDraw = 1;
        RecordConstantObservation(item, frame);
        t.changedThisFrame |= item.itemChanged;
        if (item.fieldCount == 0) {
            t.itemWithoutFields = 1;
        }
    }
}

// The end of a frame that saw changes.
void EndFrame(RootConstantProfile& t, const ConstantTrackingSettings& settings)
{
    // Counted before the evaluation, so that the decision in EvaluateTrackedConstants and the end
    // of learning below test the same number. With learningFrames at 8, the eighth call both
    // decides the fields and stops learning.
    ++t.framesLearned;
    const double ratio = t.drawsThisFrame == 0 ? 1.0 : 1.0 / t.drawsThisFrame;
    const bool quiet = t.busiestFrame < settings.busyDrawLimit;
    if (t.learning.load(std::memory_order_relaxed) != 0) {
        for (std::uint32_t i = 0; i < t.itemCount; ++i) {
            RootConstantCandidate& item = *t.items[i];
            if (item.itemChanged != 0) {
                EvaluateTrackedConstants(item, settings, t.framesLearned, t.drawsThisFrame, ratio, quiet);
            }
            if (item.fieldCount == 0) {
                t.itemWithoutFields = 1;
            }
        }
        if (settings.learningFrames <= t.framesLearned) {
            t.learning.store(0, std::memory_order_relaxed);
        }
    }
    CompactRetiredEntries(t);
    t.changedThisFrame = 0;
    // Zeroed counts make the next resolved draw look changed. Without this, a constant that never
    // varies would gain no further hits, and no later frame would be evaluated for it.
    for (const auto& item : t.items) {
        item->valueCount = 0;
        item->previousValueCount = 0;
    }
}

}  // namespace

bool ResolvedLocation::Read(std::uint32_t offset, std::uint32_t& value) const
{
    // A field without an offset reads as 0 and succeeds, so it does not make its whole item
    // unreadable.
    if (offset == kNoField) {
        value = 0;
        return true;
    }
    // The 64-bit sum keeps an offset near the 32-bit maximum from wrapping. With 16 bytes, offset
    // 12 is the last that can be read.
    if (std::uint64_t{offset} + sizeof value > size) {
        return false;
    }
    std::memcpy(&value, address + offset, sizeof value);
    return true;
}

// An empty result means the location cannot be read at present. A location may take one or two
// hops: the argument block itself, memory behind an address in the block, or memory behind an
// address in a descriptor that a table points to.
ResolvedLocation ResolveTrackedLocation(List& list, bool compute, const TrackedLocation& location)
{
    const RootArgumentState& root = list.RootArguments();
    const RootSignature* rootSignature = compute ? root.computeRootSignature : root.graphicsRootSignature;
    const std::optional<ReservedSpace>& block = compute ? root.computeBlock : root.graphicsBlock;
    if (rootSignature == nullptr || !block || block->cpuAddress == nullptr) {
        return {};
    }
    const ResolvedLocation arguments{block->cpuAddress, rootSignature->ArgumentBlockSize()};
    const std::uint32_t at = location.words[0];
    switch (static_cast<TrackedLocationKind>(location.kind)) {
    case TrackedLocationKind::RootArguments:
        return arguments;
    case TrackedLocationKind::RootDescriptor: {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        // The bound keeps at + 4 from wrapping and refuses kNoField itself, which Read would
        // otherwise answer with 0.
        if (at > kNoField - 4 || !arguments.Read(at, low) || !arguments.Read(at + 4, high)) {
            return {};
        }
        // Only 48 address bits are kept, dropping the upper 16 that a canonical address may have
        // filled. A high dword of 0xFFFF8001 contributes 0x8001.
        return MapGpuAddress(list.GetDevice(), (std::uint64_t{high & 0xFFFF} << 32) | low);
    }
    case TrackedLocationKind::DescriptorTable: {
        std::uint32_t heapOffset = 0;
        const DescriptorHeap* heap = root.boundHeaps[kResourceHeap];
        if (heap == nullptr || heap->BlockCpuAddress() == 0 || !arguments.Read(at, heapOffset)) {
            return {};
        }
        // The table's slot holds a byte offset into the heap, and words[2] is added to reach one
        // descriptor. For 0x400 and 0x80 the descriptor starts at 0x480 and its address is read
        // from 0x4A0. The whole descriptor must lie inside the heap.
        const std::uint64_t offset = std::uint64_t{heapOffset} + location.words[2];
        if (offset + kSurfaceStateBytes > heap->BlockSize()) {
            return {};
        }
        std::uint32_t dw[2];
        std::memcpy(dw, reinterpret_cast<const std::byte*>(std::uintptr_t{heap->BlockCpuAddress()}) + offset +
                            4 * kSurfaceAddressDword,
                    sizeof dw);
        return MapGpuAddress(list.GetDevice(), (std::uint64_t{dw[1] & 0xFFFF} << 32) | dw[0]);
    }
    }
    return {};
}

void TrackShaderConstants(List& list, const PipelineState& pipeline, RootConstantProfile& t,
                          StageKeyDescription& description)
{
    // Checked without the lock so that draws after learning has ended cost almost nothing, then
    // again under it, since another thread may have ended learning or stopped the profile in
    // between.
    if (t.stopped.load(std::memory_order_relaxed) != 0 || t.learning.load(std::memory_order_relaxed) == 0) {
        return;
    }
    std::lock_guard lock(t.mutex);
    if (t.stopped.load(std::memory_order_relaxed) != 0 || t.learning.load(std::memory_order_relaxed) == 0 ||
        t.itemCount == 0) {
        return;
    }
    t.resolvedThisDraw = 0;
    t.changedThisDraw = 0;
    const std::uint32_t frame = list.FrameNumber();
    const ConstantTrackingSettings& settings = list.GetDevice().ConstantTracking();
    // The previous frame is closed by the first tracked draw of a new one. EndFrame must run
    // before drawsThisFrame is reset, because the change rate is computed from it.
    if (frame != t.lastFrame) {
        if (t.changedThisFrame != 0) {
            EndFrame(t, settings);
        }
        t.lastFrame = frame;
        t.drawsThisFrame = 0;
    }
    // Reached with learning off only on the draw whose EndFrame call ended it; later draws return
    // at the top. No item is observed on that draw, so it leaves through the resolvedThisDraw test
    // below.
    if (t.learning.load(std::memory_order_relaxed) == 0) {
        BuildVariantKeyDescription(description, t);
    } else {
        const bool compute = !pipeline.IsGraphics();
        for (std::uint32_t i = 0; i < t.itemCount && t.stopped.load(std::memory_order_relaxed) == 0; ++i) {
            ObserveItem(list, compute, t, *t.items[i], frame);
        }
    }
    if (t.resolvedThisDraw == 0) {
        t.pendingWords = {};
        return;
    }
    // Only draws with at least one readable item count towards the rate.
    ++t.drawsThisFrame;
    if (t.changedThisDraw != 0) {
        CompactRetiredEntries(t);
    }
}

// Expects currentValues to hold this draw's values already. It updates the collecting fields and
// defers removal of abandoned ones to the end, because compaction moves fields and would upset the
// loop's indices.
void RecordConstantObservation(RootConstantCandidate& item, std::uint32_t frame)
{
    item.currentValues.resize(std::max<std::size_t>(item.currentValues.size(), item.fields.size()));
    for (std::uint32_t f = 0; f < item.fieldCount; ++f) {
        TrackedField& field = item.fields[f];
        if (field.mode != kFieldCollecting) {
            continue;
        }
        const std::uint32_t v = item.currentValues[f];
        if (field.hold == 0) {
            // The first value after an evaluation is only a starting point. The sequence 5, 7, 5
            // therefore counts 2 changes, not 3.
            if (field.seen == 0) {
                field.seen = 1;
                field.lastValue = v;
            } else if (v != field.lastValue) {
                ++field.changes;
                field.lastValue = v;
            }
        }
        // A field restricted to known values does not take an unknown one as a candidate; it is
        // only marked changed.
        if (field.acceptAnyValue == 0 && field.knownValueCount != 0 && !IsKnownValue(field, v)) {
            field.changed = 1;
        } else if (TrackedCandidate* candidate = FindCandidate(field, v)) {
            // Hits count frames, not draws: a value seen again within the same frame adds nothing.
            // A gap of a frame or more restarts the consecutive count at 1.
            if (frame != candidate->lastFrame) {
                Saturating(candidate->hits);
                if (frame == candidate->lastFrame + 1) {
                    Saturating(candidate->consecutiveFrames);
                } else {
                    candidate->consecutiveFrames = 1;
                }
                candidate->lastFrame = frame;
            }
            field.changed = 1;
        } else {
            if (field.candidateCount < kMaxVariantValues) {
                field.candidates[field.candidateCount++] = {v, frame, 1, 0, 1};
            } else {
                // One distinct value too many means the field varies too much to specialise, and
                // it is dropped from tracking.
                field.mode = kFieldGivenUp;
            }
            field.changed = 1;
        }
        item.itemChanged |= field.changed;
        if (field.mode == kFieldGivenUp) {
            item.needsCompaction = 1;
        }
    }
    CompactTrackedConstants(item);
}

// Rates the collecting fields that changed, or all collecting fields when forced, and resets their
// per-frame counters. With 3 changes in 30 draws the ratio is 1/30 and the rate 0.1, which is
// above the 0.05 limit for more than 20 draws.
void EvaluateTrackedConstants(RootConstantCandidate& item, const ConstantTrackingSettings& settings,
                              std::uint32_t framesLearned, std::uint32_t draws, double ratio, bool quiet)
{
    for (std::uint32_t f = 0; f < item.fieldCount; ++f) {
        TrackedField& field = item.fields[f];
        if ((field.changed == 0 && item.forceEvaluation == 0) || field.mode != kFieldCollecting) {
            continue;
        }
        field.changed = 0;
        field.rate = static_cast<float>(static_cast<double>(field.changes) * ratio);
        field.draws = draws;
        field.stable = item.forceEvaluation == 0 && StableAt(draws, field.rate) ? 1 : 0;
        if ((field.stable != 0 || settings.countUnstableFrames != 0) && field.candidateCount != 0) {
            Saturating(field.stableFrames);
        }
        Saturating(field.evaluations);
        field.seen = 0;
        field.hold = 0;
        field.changes = 0;
        // Before this point fields only gather evidence. Afterwards a field must have enough
        // stable frames and at least one candidate with enough hits; otherwise nothing is promoted
        // and it is given up. Candidates are promoted in the order they were first seen.
        if (framesLearned >= settings.learningFrames) {
            const std::uint32_t need = quiet ? settings.stableFramesQuiet : settings.stableFrames;
            const std::uint32_t minHits = quiet ? settings.minHitsQuiet : settings.minHits;
            if (field.candidateCount != 0 && field.stableFrames >= need) {
                for (std::uint16_t k = 0; k < field.candidateCount && field.promotedCount < kMaxVariantValues; ++k) {
                    if (field.candidates[k].hits >= minHits) {
                        field.promoted[field.promotedCount++] = field.candidates[k].value;
                    }
                }
            }
            field.mode = field.promotedCount != 0 ? kFieldSpecialise : kFieldGivenUp;
        }
        if (field.mode == kFieldGivenUp) {
            item.needsCompaction = 1;
        }
    }
    if (item.forceEvaluation != 0) {
        ++item.decisions;
        item.forceEvaluation = 0;
    }
    CompactTrackedConstants(item);
    item.itemChanged = 0;
}

// Moves given-up fields behind the first fieldCount entries instead of erasing them, so the loops
// over fieldCount no longer reach them while the vector keeps its size.
void CompactTrackedConstants(RootConstantCandidate& item)
{
    if (item.needsCompaction == 0) {
        return;
    }
    item.needsCompaction = 0;
    const std::uint32_t n = item.fieldCount;
    if (n == 0) {
        return;
    }
    item.currentValues.resize(std::max<std::size_t>(item.currentValues.size(), item.fields.size()));
    // When only the last field was given up, lowering the count is enough and nothing has to move.
    if (item.fields[n - 1].mode == kFieldGivenUp &&
        std::none_of(item.fields.begin(), item.fields.begin() + (n - 1),
                     [](const TrackedField& f) { return f.mode == kFieldGivenUp; })) {
        item.fieldCount = n - 1;
        return;
    }
    // The current values move with their fields.
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t f = 0; f < n; ++f) {
        order[f] = f;
    }
    // With A, B, C, D and B given up, the result is A, C, D, B and a count of 3. Survivors keep
    // their order, and their values move along so that the next draw compares each field with its
    // own previous value.
    const auto split = std::stable_partition(order.begin(), order.end(),
                                             [&](std::uint32_t f) { return item.fields[f].mode != kFieldGivenUp; });
    std::vector<TrackedField> fields;
    std::vector<std::uint32_t> values;
    fields.reserve(n);
    values.reserve(n);
    for (std::uint32_t f : order) {
        fields.push_back(item.fields[f]);
        values.push_back(item.currentValues[f]);
    }
    std::copy(fields.begin(), fields.end(), item.fields.begin());
    std::copy(values.begin(), values.end(), item.currentValues.begin());
    item.fieldCount = static_cast<std::uint32_t>(split - order.begin());
}

// Runs at most once to completion for a description: when it is already published, its items are
// left untouched because readers may be using them.
void BuildVariantKeyDescription(StageKeyDescription& description, const RootConstantProfile& t)
{
    if (t.stopped.load(std::memory_order_relaxed) != 0 || t.itemCount == 0 ||
        description.published.load(std::memory_order_acquire) != 0) {
        return;
    }
    // The words each kind does not use are cleared: all three for the root-argument block, the second
    // and third for a root descriptor, the second for a table.
    static constexpr std::array<std::array<bool, 3>, 3> kKeeps = {{
        {true, false, true},     // kind 0
        {false, false, false},   // kind 1
        {true, false, false},    // kind 2
    }};
    std::vector<VariantKeyItem> items;
    items.reserve(t.itemCount);
    for (std::uint32_t i = 0; i < t.itemCount; ++i) {
        const RootConstantCandidate& tracked = *t.items[i];
        VariantKeyItem& item = items.emplace_back();
        item.location.kind = tracked.location.kind;
        // A kind outside the table keeps the default words of the new item.
        if (tracked.location.kind < kKeeps.size()) {
            for (unsigned w = 0; w < 3; ++w) {
                item.location.words[w] = kKeeps[tracked.location.kind][w] ? tracked.location.words[w] : 0;
            }
        }
        item.records.reserve(tracked.fieldCount);
        for (std::uint32_t f = 0; f < tracked.fieldCount; ++f) {
            const TrackedField& field = tracked.fields[f];
            VariantValueRecord& record = item.records.emplace_back();
            record.offset = field.offset;
            // A field without promoted values still gets a record, with count 0.
            record.count = std::min<std::uint32_t>(field.promotedCount, kMaxVariantValues);
            std::copy_n(field.promoted.begin(), record.count, record.values.begin());
        }
    }
    description.items = std::move(items);
    // The release store comes after the items are in place, so a thread that sees published set
    // through an acquire load also sees the complete list.
    description.published.store(1, std::memory_order_release);
}

}  // namespace VANTO
