/*
 * Checks how a draw chooses between a base pipeline and its variants. A base carries a published
 * description naming a root constant; SelectPipelineVariant turns the constant's value into a key,
 * hashes it, and looks in the list's one-entry cache and then in the base's variant map. A new key
 * gets a null map entry and one queued build, and the draw keeps the base meanwhile. Queued builds
 * wait in work until a test runs or cancels them, and share the variantMeta record with the base.
 * Further tests cover refused and failed builds, lock order, and lists drawing on several threads.
 */
#include "BindingFixture.h"

#include "pipeline/PipelineConstruction.h"
#include "shadercache/CityHash.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace VANTO;
namespace sh = platform::ddi::shape;

constexpr HRESULT kRefused = static_cast<HRESULT>(0x80070005u);
constexpr std::uint32_t kFieldOffset = 4;   // the root constant the key reads: dword 1 of the block

// The kind, three words and the value are five dwords, which fill the 20 bytes of an entry
// exactly. They are copied as raw bytes because the hash runs over bytes.
ExtensionEntry KeyEntry(std::uint32_t kind, std::array<std::uint32_t, 3> words, std::uint32_t value)
{
    const VariantKeyEntry entry{kind, words, value};
    ExtensionEntry bytes;
    std::memcpy(bytes.bytes, &entry, sizeof bytes);
    return bytes;
}

// The key of a draw whose root constant at kFieldOffset is value.
VariantKey KeyOf(std::uint32_t value, VariantSlot slot = VariantSlot::Pixel)
{
    // This must equal the key that selection builds, since tests find map entries by its hash. The
    // slot matters too: the same entry under Pixel and under Compute gives different counts and so
    // a different hash.
    VariantKey key;
    key[static_cast<unsigned>(slot)].push_back(KeyEntry(1, {kFieldOffset, 0, 0}, value));
    return key;
}

class PipelineVariants : public test::BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        Device().SetBackgroundMode(0);
    }

    // A published description: the root-argument block's dword 1, worth a variant at 7 and 8.
    static std::unique_ptr<StageKeyDescription> Description()
    {
        auto description = std::make_unique<StageKeyDescription>();
        VariantKeyItem& item = description->items.emplace_back();
        item.location.kind = static_cast<std::uint32_t>(TrackedLocationKind::RootArguments);
        // The record holds the field's byte offset, the number of values in use and the values. A
        // constant of 7 or 8 forms a key; with another value the draw stays on the base, unkeyed.
        item.records.push_back({kFieldOffset, 2, {7, 8}});
        description->published = 1;
        return description;
    }
    PipelineState& GraphicsBase()
    {
        PipelineState& p = Graphics(20);
        p.variantMode = 1;
        p.stageKeyDescriptions[static_cast<unsigned>(VariantSlot::Pixel)] = Description();
        return p;
    }
    // The base's builds fail: it has no compute program to build from.
    PipelineState& ComputeBase()
    {
        PipelineState& p = Compute();
        // The state stores a pointer to these words, so they are static to outlive the call.
        static const std::uint32_t kernel[4] = {};
        p.computeKernel = {kernel, sizeof kernel};
        p.stageKeyDescriptions[static_cast<unsigned>(VariantSlot::Compute)] = Description();
        return p;
    }
    // A root signature of four constants, bound on list `index` with dword 1 at value.
    void RootConstant(std::size_t index, bool compute, std::uint32_t value)
    {
        // The signature is made on the first call and then shared by the test's lists. That step
        // is unguarded, so threaded tests call this before starting their threads.
        if (rootSignature == nullptr) {
            rootSignature = &RootSignatureOf({test::ConstantsParameter(4)});
        }
        Entry<sh::SetRootSignature>(compute ? 31 : 32)(Handle(index), rootSignature->Handle());
        // The last argument is the dword index within parameter 0: index 1 is byte offset 4, the
        // field that kFieldOffset names.
        Entry<sh::SetRoot32BitConstant>(compute ? 35 : 36)(Handle(index), 0, value, 1);
    }
    // An empty state that a test puts in the map as a finished variant, so that no build has to
    // run.
    static OwnedPipelineState Variant()
    {
        return OwnedPipelineState(new (AllocatePipelineState()) PipelineState(PipelineState::Kind::Graphics));
    }

    RootSignatureHandle* rootSignature = nullptr;
};

TEST_F(PipelineVariants, TheKeyHashIsCityHash64OfTheCountsInSlotOrderThenTheEntries)
{
    VariantKey key;
    const ExtensionEntry p = KeyEntry(1, {4, 0, 0}, 7);
    const ExtensionEntry g1 = KeyEntry(0, {8, 12, 16}, 1);
    const ExtensionEntry g2 = KeyEntry(2, {24, 0, 0}, 2);
    const ExtensionEntry h = KeyEntry(2, {32, 0, 0}, 3);
    const ExtensionEntry c = KeyEntry(1, {40, 0, 0}, 4);
    key[0] = {p};
    key[4] = {g1, g2};
    key[2] = {h};
    key[7] = {c};
    // The expected input is six 4-byte counts followed by the entries in that same slot order, so
    // slot 4's two entries come before slot 2's one: 24 + 5 x 20 = 124 bytes.
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t count : {1u, 0u, 2u, 1u, 0u, 1u}) {   // slots 0, 1, 4, 2, 3, 7
        bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(&count),
                     reinterpret_cast<const std::uint8_t*>(&count) + 4);
    }
    for (const ExtensionEntry* e : {&p, &g1, &g2, &h, &c}) {
        bytes.insert(bytes.end(), e->bytes, e->bytes + sizeof e->bytes);
    }
    EXPECT_EQ(HashVariantKey(key), CityHash64(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    EXPECT_EQ(sizeof(ExtensionEntry), 20u);

    // A key larger than the inline buffer hashes the same way.
    VariantKey large;
    large[1].assign(40, p);
    std::vector<std::uint8_t> largeBytes(24, 0);
    // Slot 1's count is the second dword, so its low byte is at offset 4 and the other count bytes
    // stay zero. With 40 entries the input is 24 + 800 = 824 bytes.
    largeBytes[4] = 40;
    for (int i = 0; i < 40; ++i) {
        largeBytes.insert(largeBytes.end(), p.bytes, p.bytes + sizeof p.bytes);
    }
    EXPECT_EQ(HashVariantKey(large), CityHash64(largeBytes.data(), static_cast<std::uint32_t>(largeBytes.size())));
}

TEST_F(PipelineVariants, AKeyThatRepeatsIsAnsweredFromTheListsCacheWithoutTheVariantMap)
{
    CommandListRyl9& list = Create();
    PipelineState& base = GraphicsBase();
    RootConstant(0, false, 7);
    const std::uint64_t hash = HashVariantKey(KeyOf(7));
    PipelineState* variant = base.variants.emplace(hash, Variant()).first->second.get();
    // The link back to the base lets a draw that already has the variant bound select from the
    // base's map.
    variant->variantSource = &base;
    SetPipeline(base);
    EXPECT_EQ(&SelectPipelineVariant(list, base), variant);
    EXPECT_EQ(list.State().variantCache.hash, hash);
    EXPECT_EQ(&SelectPipelineVariant(list, *variant), variant) << "a variant selects from its base";

    // Taken out of the map, the variant is still what the cached key gives.
    OwnedPipelineState kept = std::move(base.variants.at(hash));
    // With the map empty, only the list's cache can still give the variant; a map lookup would
    // miss and queue a build, which the count of zero rules out.
    base.variants.clear();
    EXPECT_EQ(&SelectPipelineVariant(list, base), variant);
    EXPECT_EQ(work.Submitted(), 0u);
    // The base owns the variant again, so it does not die with this local.
    base.variants.emplace(hash, std::move(kept));

    // Another value misses the cache; a key being built gives the base and resets the cache.
    base.variants.emplace(HashVariantKey(KeyOf(8)), nullptr);
    RootConstant(0, false, 8);
    EXPECT_EQ(&SelectPipelineVariant(list, base), &base);
    // The cache must not remember the base for this key, or later draws with the same value would
    // miss the variant once its build is published.
    EXPECT_EQ(list.State().variantCache.hash, 0u);
    EXPECT_EQ(list.State().variantCache.variant, nullptr);
    EXPECT_EQ(work.Submitted(), 0u);
    EXPECT_TRUE(ListReports().empty());
}

TEST_F(PipelineVariants, ANewKeyQueuesOneBuildUntilTheDevicesLimitAndTheDrawKeepsTheBase)
{
    CommandListRyl9& list = Create();
    PipelineState& base = GraphicsBase();
    RootConstant(0, false, 7);
    SetPipeline(base);
    EXPECT_EQ(&SelectPipelineVariant(list, base), &base);
    ASSERT_EQ(base.variants.count(HashVariantKey(KeyOf(7))), 1u);
    EXPECT_EQ(base.variants.at(HashVariantKey(KeyOf(7))), nullptr) << "being built";
    EXPECT_EQ(work.Submitted(), 1u);
    EXPECT_EQ(base.variantMeta.use_count(), 2) << "the queued task holds the base's build record";
    EXPECT_EQ(base.variantMeta->owner, &base);
    EXPECT_EQ(&SelectPipelineVariant(list, base), &base);
    EXPECT_EQ(work.Submitted(), 1u) << "the same key is not queued twice";

    // Made-up hashes fill the map from one entry to the limit of 16. Null entries count towards
    // the limit just as finished variants do.
    for (std::uint64_t h = 1; base.variants.size() < Device().StateKeyedEntryLimit(); ++h) {
        base.variants.emplace(h, nullptr);
    }
    RootConstant(0, false, 8);
    EXPECT_EQ(&SelectPipelineVariant(list, base), &base);
    EXPECT_EQ(base.variants.size(), 16u);
    // A key over the limit leaves no entry at all, unlike a key whose build was refused.
    EXPECT_EQ(base.variants.count(HashVariantKey(KeyOf(8))), 0u);
    EXPECT_EQ(work.Submitted(), 1u);

    work.CancelAll();
    EXPECT_EQ(base.variantMeta.use_count(), 1) << "the cancelled task let its reference go";
}

// Nothing is queued while the device takes no background work, or when the runtime refuses: the
// record is gone again, the entry stays null for good, and draws keep the base.
TEST_F(PipelineVariants, ABuildThatIsNotQueuedLeavesNoRecordAndTheEntryNull)
{
    struct Case {
        std::uint32_t mode;
        HRESULT answer;
        std::uint32_t value;
    };
    CommandListRyl9& list = Create();
    PipelineState& base = GraphicsBase();
    // Three values are made worth a variant so that each case below has a new key and cannot be
    // answered by the entry of the case before.
    base.stageKeyDescriptions[static_cast<unsigned>(VariantSlot::Pixel)]->items[0].records[0] = {kFieldOffset, 3, {1, 2, 3}};
    SetPipeline(base);
    for (const Case c : {Case{2, S_OK, 1}, Case{3, S_OK, 2}, Case{0, kRefused, 3}}) {
        Device().SetBackgroundMode(c.mode);
        work.SetAnswer(c.answer);
        RootConstant(0, false, c.value);
        EXPECT_EQ(&SelectPipelineVariant(list, base), &base) << c.mode;
        EXPECT_EQ(base.variants.at(HashVariantKey(KeyOf(c.value))), nullptr) << c.mode;
        EXPECT_EQ(base.variantMeta.use_count(), 1) << c.mode;
        // The null entry also stops a second attempt. In the mode 0 case two selections lead to a
        // single refused submission, which the count after the loop confirms.
        EXPECT_EQ(&SelectPipelineVariant(list, base), &base) << c.mode;
    }
    EXPECT_EQ(work.Pending(), 0u);
    EXPECT_EQ(work.Refused(), 1u);
    EXPECT_EQ(Device().CompileTasks().Size(), 0u);

    int data = 0;
    work.SetAnswer(kRefused);
    // An answer of 0 means the task was not queued, whether the runtime refused it or the device's
    // mode ruled it out.
    EXPECT_EQ(QueueBackgroundTask(Device(), [](void*) {}, [](void*) {}, &data), 0u);
    Device().SetBackgroundMode(2);
    work.SetAnswer(S_OK);
    EXPECT_EQ(QueueBackgroundTask(Device(), [](void*) {}, [](void*) {}, &data), 0u);
    EXPECT_EQ(Device().CompileTasks().Size(), 0u);
}

// The build runs on a worker thread: its failure stays there, the entry stays null and the draw keeps
// the base; a base destroyed before the task ran leaves it nothing to do.
TEST_F(PipelineVariants, AVariantBuildThatFailsLeavesTheEntryNullAndNothingLeavesTheWorker)
{
    CommandListRyl9& list = Create();
    PipelineState& base = ComputeBase();
    RootConstant(0, true, 7);
    SetPipeline(base);
    EXPECT_EQ(&SelectPipelineVariant(list, base), &base);
    ASSERT_EQ(work.Pending(), 1u);
    // The build runs on a real thread because an exception escaping a thread function ends the
    // process; a failure that left the task could not go unnoticed.
    std::thread worker([&] { EXPECT_EQ(work.RunAll(), 1u); });
    worker.join();
    EXPECT_EQ(base.variants.at(HashVariantKey(KeyOf(7, VariantSlot::Compute))), nullptr);
    EXPECT_EQ(base.variantMeta.use_count(), 1);
    EXPECT_EQ(&SelectPipelineVariant(list, base), &base);
    // The failed key is not queued again, so the count stays at the one build already run.
    EXPECT_EQ(work.Submitted(), 1u);

    RootConstant(0, true, 8);
    EXPECT_EQ(&SelectPipelineVariant(list, base), &base);
    {
        // The owner is cleared under the record's mutex, which a build holds while it works on the
        // base. The task still counts as run, but finds no owner and publishes nothing.
        std::lock_guard lock(base.variantMeta->mutex);
        base.variantMeta->owner = nullptr;   // what destruction does first
    }
    EXPECT_EQ(work.RunAll(), 1u);
    EXPECT_EQ(base.variants.at(HashVariantKey(KeyOf(8, VariantSlot::Compute))), nullptr);
    EXPECT_TRUE(ListReports().empty());
}

// A running build holds the base's build record and then takes the variant mutex to publish; a draw
// queueing another key meanwhile must not hold the variant mutex while it waits for the record.
TEST_F(PipelineVariants, ADrawQueueingAKeyWhileABuildRunsDoesNotDeadlockWithIt)
{
    CommandListRyl9& list = Create();
    PipelineState& base = GraphicsBase();
    RootConstant(0, false, 7);
    SetPipeline(base);
    std::atomic<bool> holding{false};
    // This thread takes the two locks in a build's order, record first and variant mutex second.
    // The pause gives the draw time to reach the record while it is held.
    std::thread build([&] {
        std::lock_guard record(base.variantMeta->mutex);
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard variants(base.variantMutex);
    });
    // The draw must start after the record is taken, or the two threads might not overlap at all.
    while (!holding) {
        std::this_thread::yield();
    }
    EXPECT_EQ(&SelectPipelineVariant(list, base), &base);
    build.join();
    EXPECT_EQ(work.Submitted(), 1u);
}

// Each case starts from a base that would get a variant at value 7 and breaks one condition
// through setUp, or by leaving the root arguments unbound.
struct ConditionCase {
    const char* name;
    std::function<void(PipelineState&)> setUp;
    bool rootArguments;
};

class VariantConditions : public PipelineVariants, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(VariantConditions, OutsideTheirConditionsTheBaseIsUsedAndNothingIsKeyed)
{
    const ConditionCase& c = GetParam();
    CommandListRyl9& list = Create();
    PipelineState& base = GraphicsBase();
    c.setUp(base);
    if (c.rootArguments) {
        RootConstant(0, false, 7);
    }
    EXPECT_EQ(&SelectPipelineVariant(list, base), &base);
    // An empty map shows that selection stopped before recording a key; a key that was tried would
    // have left a null entry.
    EXPECT_TRUE(base.variants.empty());
    EXPECT_EQ(work.Submitted(), 0u);
}

// Index 0 is the Pixel slot that GraphicsBase fills. The last two cases turn on numbers: the bound
// constant is 7 while the record lists 1 and 2, and offset 16 is the first byte past four 4-byte
// constants.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariantConditions,
    ::testing::Values(
        ConditionCase{"ModeNotOne", [](PipelineState& p) { p.variantMode = 0; }, true},
        ConditionCase{"Disabled", [](PipelineState& p) { p.variantDisable = 1; }, true},
        ConditionCase{"NoRootArguments", [](PipelineState&) {}, false},
        ConditionCase{"BackgroundBuild", [](PipelineState& p) { p.description.compileMode = kCompileWithRebuild; }, true},
        ConditionCase{"NoDescriptions", [](PipelineState& p) { p.stageKeyDescriptions = {}; }, true},
        ConditionCase{"DescriptionDisabled",
                      [](PipelineState& p) { p.stageKeyDescriptions[0]->disabled = 1; }, true},
        ConditionCase{"NotPublished", [](PipelineState& p) { p.stageKeyDescriptions[0]->published = 0; }, true},
        ConditionCase{"ValueNotInteresting",
                      [](PipelineState& p) { p.stageKeyDescriptions[0]->items[0].records[0].values = {1, 2}; }, true},
        ConditionCase{"FieldOutsideTheBlock",
                      [](PipelineState& p) { p.stageKeyDescriptions[0]->items[0].records[0].offset = 16; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Lists on several threads draw with one base while a worker runs its builds.
TEST_F(PipelineVariants, ListsOnSeveralThreadsShareTheBaseAndItsBuilds)
{
    constexpr int kLists = 4;
    PipelineState& base = ComputeBase();
    base.stageKeyDescriptions[static_cast<unsigned>(VariantSlot::Compute)]->items[0].records[0] = {kFieldOffset, 5,
                                                                                                   {1, 2, 3, 4, 5}};
    std::vector<CommandListRyl9*> lists;
    for (int i = 0; i < kLists; ++i) {
        lists.push_back(&Create());
        RootConstant(static_cast<std::size_t>(i), true, 1);
        Entry<sh::SetPipelineState>(29)(Handle(static_cast<std::size_t>(i)), HandleOf(&base));
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Builds run while the lists draw; the final RunAll takes whatever was queued after the
        // last RunOne.
        while (!done) {
            work.RunOne();
        }
        work.RunAll();
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < kLists; ++i) {
        threads.emplace_back([&, i] {
            for (std::uint32_t draw = 0; draw < 200; ++draw) {
                // Values cycle through 1 to 5, so the four lists keep racing for the same five
                // keys. Each thread records on its own list and shares only the base and its
                // builds.
                Entry<sh::SetRoot32BitConstant>(35)(Handle(static_cast<std::size_t>(i)), 0, 1 + draw % 5, 1);
                EXPECT_EQ(&SelectPipelineVariant(*lists[static_cast<std::size_t>(i)], base), &base);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Set after the drawing threads have joined, so nothing can be queued behind the worker's last
    // RunAll.
    done = true;
    worker.join();
    // The 800 draws leave one entry and one submission per distinct value, however the threads
    // interleave. The entries are null because these builds fail, which is why each draw above
    // expects the base.
    EXPECT_EQ(base.variants.size(), 5u);
    EXPECT_EQ(work.Submitted(), 5u);
    EXPECT_EQ(base.variantMeta.use_count(), 1);
    EXPECT_TRUE(ListReports().empty());
}

}  // namespace
