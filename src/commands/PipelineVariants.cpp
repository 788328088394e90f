/*
 * Turns the values a draw's or dispatch's shaders read into a key, hashes the key and looks the
 * hash up in the base pipeline's variant map. The last variant found stays in the list's state, so
 * a repeated key needs no lock. An unknown key gets a null entry and a background task, and the
 * draw goes on with the base pipeline. The task builds the variant under the shared record's mutex
 * and publishes it under the base's variant mutex, taken in that order. Later draws with the same
 * hash then find it.
 */
#include "commands/PipelineVariants.h"

#include "commands/CommandList.h"
#include "commands/PipelineBinding.h"
#include "commands/ShaderConstantTracking.h"
#include "core/Exception.h"
#include "entry/device/Device.h"
#include "pipeline/BackgroundCompilation.h"
#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/PipelineConstruction.h"
#include "pipeline/PipelineState.h"
#include "shadercache/CityHash.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace VANTO {

namespace {

using List = CommandListRyl9;

// Key slots in the order the hash serialises them: pixel, vertex, geometry, hull, domain, compute.
constexpr std::array<VariantSlot, 6> kHashOrder = {VariantSlot::Pixel, VariantSlot::Vertex, VariantSlot::Geometry,
                                                   VariantSlot::Hull,  VariantSlot::Domain, VariantSlot::Compute};
// The graphics stages in key order, with their slots.
struct KeyStage {
    ShaderStage stage;
    VariantSlot slot;
};
// The order differs from kHashOrder, which does not affect the hash, as each stage fills its own
// slot of the key.
constexpr KeyStage kGraphicsKeyStages[] = {
    {ShaderStage::Pixel, VariantSlot::Pixel},   {ShaderStage::Vertex, VariantSlot::Vertex},
    {ShaderStage::Hull, VariantSlot::Hull},     {ShaderStage::Domain, VariantSlot::Domain},
    {ShaderStage::Geometry, VariantSlot::Geometry},
};
constexpr std::uint32_t kVariantModeOn = 1;
constexpr std::size_t kInlineKeyBytes = 512;

unsigned Index(VariantSlot slot) { return static_cast<unsigned>(slot); }

// The record a queued variant build owns: a reference to base's shared build record, the key and its hash.
struct VariantBuildRecord {
    // Shared with the base, so a task that runs late can still lock the mutex and test the owner
    // pointer.
    std::shared_ptr<AsyncMeta> meta;
    // A copy, because the list clears and refills its own key at a later draw.
    VariantKey key;
    alignas(8) std::uint64_t hash = 0;
};
static_assert(sizeof(VariantBuildRecord) == 112);

// False also when the list has no root-argument block of the pipeline's kind; graphics and compute
// are tested against separate blocks.
bool VariantsApply(List& list, const PipelineState& base)
{
    if (!HasKeyDescriptions(base) || UsesBackgroundBuild(base)) {
        return false;
    }
    if (base.IsGraphics()) {
        return base.variantMode == kVariantModeOn && base.variantDisable == 0 &&
               list.RootArguments().graphicsBlock.has_value();
    }
    return base.computeVariantDisable == 0 && base.computeKernel.code != nullptr && base.kernelVariantDisable == 0 &&
           base.computeVariantDisable2 == 0 && list.RootArguments().computeBlock.has_value();
}

// Into the list's own key, whose lists keep their memory from draw to draw.
const VariantKey& BuildKey(List& list, PipelineState& base)
{
    VariantKey& key = list.State().variantKey;
    // Slots of stages this pipeline lacks are emptied too: entries left from an earlier pipeline
    // would change the hash.
    for (auto& entries : key) {
        entries.clear();
    }
    const auto collect = [&](RootConstantProfile* program, VariantSlot slot) {
        // A stage without a description adds nothing. A null program only skips the tracking; the
        // description is still read.
        if (StageKeyDescription* description = base.stageKeyDescriptions[Index(slot)].get()) {
            CollectVariantKeyEntries(list, base, program, *description, key[Index(slot)]);
        }
    };
    if (base.IsGraphics()) {
        for (const KeyStage& s : kGraphicsKeyStages) {
            collect(base.stages[static_cast<unsigned>(s.stage)].tracker.get(), s.slot);
        }
    } else {
        collect(base.computeTracker.get(), VariantSlot::Compute);
    }
    return key;
}

bool Empty(const VariantKey& key)
{
    for (const auto& entries : key) {
        if (!entries.empty()) {
            return false;
        }
    }
    return true;
}

ExtensionEntry MakeEntry(std::uint32_t kind, std::array<std::uint32_t, 3> words, std::uint32_t value)
{
    const VariantKeyEntry entry{kind, words, value};
    ExtensionEntry bytes;
    std::memcpy(bytes.bytes, &entry, sizeof bytes.bytes);
    return bytes;
}

// The base pipeline specialised with the key, from the objects it was made of.
OwnedPipelineState ConstructVariant(PipelineState& base, VariantKey& key)
{
    void* memory = AllocatePipelineState();
    try {
        PipelineState* variant = nullptr;
        if (base.IsGraphics()) {
            variant = ReconstructGraphicsPipelineState(memory, base, &key);
        } else {
            if (base.computeBlock == nullptr || base.computeBlock->program == nullptr) {
                Throw(E_FAIL);
            }
            variant = ConstructInternalComputePipelineState(memory, *base.device, base.computeBlock->program,
                                                            base.rootSignature, base.computeBlock->runtimeHandle,
                                                            kCompileNow, &key);
        }
        OwnedPipelineState owned(variant);
        // The key goes with the task record; nothing reads it after construction.
        owned->description.extensions = nullptr;
        return owned;
    } catch (...) {
        // Construction failed, so the raw memory is still this function's to free. The exception
        // goes on to the task body, which swallows it.
        FreePipelineState(memory);
        throw;
    }
}

}  // namespace

void CollectVariantKeyEntries(List& list, const PipelineState& pipeline, RootConstantProfile* program,
                              StageKeyDescription& description, std::vector<ExtensionEntry>& out)
{
    // Tracking comes before the description is read, so anything it publishes in this call already
    // counts for this draw.
    if (program != nullptr) {
        TrackShaderConstants(list, pipeline, *program, description);
    }
    // The acquire load has to come first: it makes the items written before the matching release
    // store visible to the reads that follow.
    if (description.published.load(std::memory_order_acquire) == 0 || description.disabled != 0 ||
        description.items.empty()) {
        return;
    }
    const bool compute = !pipeline.IsGraphics();
    for (const VariantKeyItem& item : description.items) {
        const ResolvedLocation at = ResolveTrackedLocation(list, compute, item.location);
        // A location that does not resolve, or an offset that cannot be read, only drops its
        // entry; the variant is then not specialised on that value.
        if (!at) {
            continue;
        }
        for (const VariantValueRecord& record : item.records) {
            std::uint32_t value = 0;
            if (!at.Read(record.offset, value)) {
                continue;
            }
            // The clamp keeps the search inside the values array. Only a listed value makes an
            // entry: with values 0, 1 and 4, reading 1 adds one and reading 2 adds none.
            const std::uint32_t count = std::min<std::uint32_t>(record.count, kMaxVariantValues);
            if (std::find(record.values.begin(), record.values.begin() + count, value) ==
                record.values.begin() + count) {
                continue;
            }
            // The entry carries the location's words with one replaced by the record's offset:
            // word 0 for root arguments, word 1 for the other kinds.
            std::array<std::uint32_t, 3> words = item.location.words;
            words[item.location.kind == static_cast<std::uint32_t>(TrackedLocationKind::RootArguments) ? 0 : 1] =
                record.offset;
            out.push_back(MakeEntry(item.location.kind, words, value));
        }
    }
}

// Serialises six 32-bit counts, then the entries, both in kHashOrder. Two pixel entries and one
// vertex entry give the counts 2, 1, 0, 0, 0, 0. The counts keep the same entries in different
// stages from producing the same bytes.
std::uint64_t HashVariantKey(const VariantKey& key)
{
    std::size_t bytes = 4 * kHashOrder.size();
    for (VariantSlot slot : kHashOrder) {
        bytes += sizeof(ExtensionEntry) * key[Index(slot)].size();
    }
    std::array<std::byte, kInlineKeyBytes> inlineBuffer;
    std::unique_ptr<std::byte[]> heapBuffer;
    std::byte* buffer = inlineBuffer.data();
    if (bytes > inlineBuffer.size()) {
        heapBuffer = std::make_unique<std::byte[]>(bytes);
        buffer = heapBuffer.get();
    }
    std::byte* at = buffer;
    for (VariantSlot slot : kHashOrder) {
        const auto count = static_cast<std::uint32_t>(key[Index(slot)].size());
        std::memcpy(at, &count, sizeof count);
        at += sizeof count;
    }
    for (VariantSlot slot : kHashOrder) {
        const std::vector<ExtensionEntry>& entries = key[Index(slot)];
        // An empty vector may have a null data pointer, which must not reach memcpy.
        if (!entries.empty()) {
            std::memcpy(at, entries.data(), sizeof(ExtensionEntry) * entries.size());
            at += sizeof(ExtensionEntry) * entries.size();
        }
    }
    return CityHash64(buffer, static_cast<std::uint32_t>(bytes));
}

PipelineState& SelectPipelineVariant(List& list, PipelineState& p)
{
    // A bound variant leads back to its base, so variants are not made from variants and the
    // choice is made afresh.
    PipelineState& base = p.variantSource != nullptr ? *p.variantSource : p;
    if (!VariantsApply(list, base)) {
        return base;
    }
    const VariantKey& key = BuildKey(list, base);
    if (Empty(key)) {
        return base;
    }
    const std::uint64_t hash = HashVariantKey(key);
    VariantDecision& cache = list.State().variantCache;
    // A null cached variant does not count as a hit, so a key still being built is looked up in
    // the map until its variant appears.
    if (hash == cache.hash && cache.variant != nullptr) {
        return *cache.variant;
    }
    bool schedule = false;
    {
        std::lock_guard lock(base.variantMutex);
        const auto found = base.variants.find(hash);
        if (found == base.variants.end()) {
            // Null entries count towards the limit as well. With a limit of 2, one built and one
            // failed key fill the map; a third gets no entry and no build, and its draws use the
            // base.
            if (base.variants.size() < list.GetDevice().StateKeyedEntryLimit()) {
                cache = {0, &p, nullptr};
                // Entered under the same lock as the lookup: a second list that meets the key
                // finds the null entry and does not queue another build.
                base.variants.emplace(hash, nullptr);   // being built
                schedule = true;
            }
        } else if (found->second == nullptr) {
            cache = {0, &p, nullptr};
        } else {
            cache = {hash, &p, found->second.get()};
            return *found->second;
        }
    }
    // Queued outside the variant mutex: a running build holds the shared record's mutex and then takes
    // the variant mutex to publish.
    if (schedule) {
        SchedulePipelineVariantBuild(list, base, hash, key);
    }
    return base;
}

std::uint64_t SchedulePipelineVariantBuild(List& list, PipelineState& base, std::uint64_t hash, const VariantKey& key)
{
    auto record = std::make_unique<VariantBuildRecord>();
    record->meta = base.variantMeta;
    record->key = key;
    record->hash = hash;
    if (record->meta == nullptr) {
        return 0;
    }
    {
        std::lock_guard lock(record->meta->mutex);
        // The task reaches the base only through this pointer, so it has to be set before the task
        // is queued.
        if (record->meta->owner == nullptr) {
            record->meta->owner = &base;
        }
    }
    const std::uint64_t sequence =
        QueueBackgroundTask(list.GetDevice(), BuildPipelineVariantTask, DiscardPipelineVariantTask, record.get());
    // The task may already have run and deleted the record here. release() only forgets the
    // pointer, so the record must not be touched after queuing. On 0 the unique_ptr deletes it.
    if (sequence != 0) {
        record.release();   // the task owns it now
    }
    return sequence;
}

void BuildPipelineVariantTask(void* data)
{
    // Runs on a runtime worker thread: nothing may leave it. A build that fails leaves the entry null.
    const std::unique_ptr<VariantBuildRecord> record(static_cast<VariantBuildRecord*>(data));
    try {
        // Held for the whole build, so builds of one base run one at a time and the owner cannot
        // change under code that takes this mutex.
        std::lock_guard lock(record->meta->mutex);
        PipelineState* base = record->meta->owner;
        if (base == nullptr) {
            return;
        }
        OwnedPipelineState variant = ConstructVariant(*base, record->key);
        // Set before the variant is published, so a list that gets it can find the base.
        variant->variantSource = base;
        OwnedPipelineState earlier;
        {
            std::lock_guard variants(base->variantMutex);
            OwnedPipelineState& slot = base->variants[record->hash];
            // Whatever the slot held moves to earlier, which is declared outside this block and so
            // is destroyed after the variant mutex is released.
            earlier = std::exchange(slot, std::move(variant));
        }
    } catch (...) {
    }
}

// For a record whose body did not run: the body deletes its record too, so running both would free
// it twice.
void DiscardPipelineVariantTask(void* data)
{
    delete static_cast<VariantBuildRecord*>(data);
}

std::uint64_t QueueBackgroundTask(Device& device, BackgroundTaskFunction body, BackgroundTaskFunction cleanUp, void* data)
{
    return QueueCompileTask(device, body, cleanUp, data);
}

}  // namespace VANTO
