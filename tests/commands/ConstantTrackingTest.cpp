/*
 * Tests how tracked root constant fields go from observed values to published variant key entries.
 * A candidate item names a location and holds fields; observations add candidate values to the
 * fields, a frame-end evaluation judges their stability, and compaction moves given-up fields and
 * empty items behind the live ones. Once learning ends, the promoted values are copied into a key
 * description, which later key collection reads. The plain tests call these steps directly on
 * hand-built items, while the fixture tests drive them through command lists and need the frame
 * number, root signature and root arguments set before a draw is tracked.
 */
#include "BindingFixture.h"

#include "diagnostics/RootConstantCompaction.h"
#include "entry/device/Device.h"
#include "platform/ddi/RootSignatureArgs.h"
#include "resources/memory/BufferChunk.h"

#include <array>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace VANTO;
namespace sh = platform::ddi::shape;
namespace pd = platform::ddi;

// Held as plain integers because a location stores its kind as a number, which also lets a test
// pass a kind outside the enumeration, such as 3.
constexpr auto kRootArguments = static_cast<std::uint32_t>(TrackedLocationKind::RootArguments);
constexpr auto kRootDescriptor = static_cast<std::uint32_t>(TrackedLocationKind::RootDescriptor);
constexpr auto kTable = static_cast<std::uint32_t>(TrackedLocationKind::DescriptorTable);

// Builds an item with one field per offset. The current values run parallel to the fields, so both
// get the same length and index i means the same field in each. Fields accept any value here; a
// test that wants the known-value list must clear that flag itself.
std::unique_ptr<RootConstantCandidate> Item(std::uint32_t kind, std::array<std::uint32_t, 3> words,
                                  std::vector<std::uint32_t> offsets, std::uint32_t identifier = 0)
{
    auto item = std::make_unique<RootConstantCandidate>();
    item->location = {kind, words};
    item->identifier = identifier;
    for (std::uint32_t offset : offsets) {
        TrackedField& field = item->fields.emplace_back();
        field.offset = offset;
        field.acceptAnyValue = 1;
    }
    item->fieldCount = static_cast<std::uint32_t>(offsets.size());
    item->currentValues.assign(offsets.size(), 0);
    return item;
}

// Takes ownership of the items and derives the count and mask from them. The mask has one bit per
// identifier modulo 32, so identifiers 1 and 33 would share bit 1. A test that pushes items
// afterwards must set the count itself.
std::shared_ptr<RootConstantProfile> Tracker(std::vector<std::unique_ptr<RootConstantCandidate>> items)
{
    auto tracker = std::make_shared<RootConstantProfile>();
    tracker->itemCount = static_cast<std::uint32_t>(items.size());
    for (auto& item : items) {
        tracker->itemMask |= 1u << (item->identifier & 31);
        tracker->items.push_back(std::move(item));
    }
    return tracker;
}

// Keeps one root signature and one pipeline for all lists of a test, both made on first use. The
// tracker starts out null and has to be assigned before Draw, which dereferences it.
class ConstantTracking : public test::BindingFixture {
protected:
    // A list of the frame, with a root signature of four constants bound and dword 1 at value.
    CommandListRyl9& ListInFrame(std::uint32_t frame, std::uint32_t value)
    {
        Device().SetFrameNumber(frame);
        CommandListRyl9& list = Create();
        if (constants == nullptr) {
            constants = &RootSignatureOf({test::ConstantsParameter(4)});
        }
        // Create appends to the list memory, so the newest list is the last entry and its index
        // yields the driver handle.
        const std::size_t index = listMemory.size() - 1;
        Entry<sh::SetRootSignature>(32)(Handle(index), constants->Handle());
        // Parameter 0, dword 1: that is byte offset 4 of the argument block, the offset the
        // tracked fields in these tests name.
        Entry<sh::SetRoot32BitConstant>(36)(Handle(index), 0, value, 1);
        return list;
    }
    // Records no draw command; it writes the constant and then runs the tracking step a draw would
    // trigger. The write has to come first, since tracking reads the value from the list's current
    // root arguments.
    void Draw(CommandListRyl9& list, std::uint32_t value)
    {
        const std::size_t index = IndexOf(list);
        Entry<sh::SetRoot32BitConstant>(36)(Handle(index), 0, value, 1);
        TrackShaderConstants(list, pipeline(), *tracker, description);
    }
    // Expects a list made by this fixture, since the fallback 0 is also the index of the first
    // list.
    std::size_t IndexOf(const CommandListRyl9& list)
    {
        for (std::size_t i = 0; i < listMemory.size(); ++i) {
            if (ListAt(i) == &list) {
                return i;
            }
        }
        return 0;
    }
    PipelineState& pipeline()
    {
        if (graphics == nullptr) {
            graphics = &Graphics(30);
        }
        return *graphics;
    }

    RootSignatureHandle* constants = nullptr;
    PipelineState* graphics = nullptr;
    std::shared_ptr<RootConstantProfile> tracker;
    StageKeyDescription description;
};

// One frame's draws and value changes for a single field, with the change rate and the verdict
// expected from them.
struct RateCase {
    std::uint32_t draws;
    std::uint32_t changes;
    bool force;
    float rate;
    bool stable;
};

class Rates : public ::testing::TestWithParam<RateCase> {};

TEST_P(Rates, TheFrameEndRateDecidesStability)
{
    const RateCase& c = GetParam();
    auto item = Item(kRootArguments, {}, {4});
    TrackedField& field = item->fields[0];
    field.changed = 1;
    field.changes = c.changes;
    field.candidateCount = 1;
    field.candidates[0] = {7, 1, 1, 0, 1};
    item->forceEvaluation = c.force ? 1 : 0;
    ConstantTrackingSettings settings;
    // Ten learning frames keep this single evaluation from ending the learning, so the field must
    // still be collecting afterwards.
    settings.learningFrames = 10;
    // The draw count goes in together with its reciprocal; 2 changes in 4 draws give a rate of
    // 0.5.
    EvaluateTrackedConstants(*item, settings, 1, c.draws, 1.0 / c.draws, false);
    // The table rounds its rates to three decimals, so the tolerance is half of the last digit:
    // 2/3 differs from 0.667 by about 0.0003.
    EXPECT_NEAR(field.rate, c.rate, 0.0005);
    EXPECT_EQ(field.stable, c.stable ? 1 : 0);
    EXPECT_EQ(field.stableFrames, c.stable ? 1 : 0);
    EXPECT_EQ(field.evaluations, 1);
    // The evaluation consumes the change count, so the next frame starts counting from zero.
    EXPECT_EQ(field.changes, 0u);
    EXPECT_EQ(field.mode, kFieldCollecting) << "learning goes on";
    EXPECT_EQ(item->decisions, c.force ? 1u : 0u);
    EXPECT_EQ(item->itemChanged, 0);
}

// With two changes, 20 draws (0.1) and 4 draws (0.5) are stable, while 21 draws (0.095) and 3
// draws (0.667) are not, so both limits belong to the stable range. A single change is stable even
// at 0.033 and at 1.0. The forced case has no change at all: it counts a decision but gains no
// stability.
INSTANTIATE_TEST_SUITE_P(Cases, Rates,
                         ::testing::Values(RateCase{3, 2, false, 0.667f, false}, RateCase{30, 1, false, 0.033f, true},
                                           RateCase{1, 1, false, 1.0f, true}, RateCase{4, 2, false, 0.5f, true},
                                           RateCase{20, 2, false, 0.1f, true}, RateCase{21, 2, false, 0.095f, false},
                                           RateCase{1, 0, true, 0.0f, false}));

TEST(TrackedFields, ASixthDistinctValueGivesTheFieldUpAndCompactionKeepsTheOthersInOrder)
{
    auto item = Item(kRootArguments, {}, {0, 4, 8});
    item->currentValues = {10, 0, 30};
    // The loop value doubles as the frame number, so every observation falls in a new frame. Five
    // values fill the candidate list but make four changes, because the first sighting has no
    // predecessor to differ from.
    for (std::uint32_t v = 1; v <= 5; ++v) {
        item->currentValues[1] = v;
        RecordConstantObservation(*item, v);
    }
    EXPECT_EQ(item->fields[1].candidateCount, 5);
    EXPECT_EQ(item->fields[1].changes, 4u);
    EXPECT_EQ(item->fieldCount, 3u);
    item->currentValues[1] = 6;
    RecordConstantObservation(*item, 6);
    // The given-up field is moved, not erased: offsets 0, 4, 8 become 0, 8, 4 and only the count
    // drops to 2. Code that walks the fields must therefore stop at the count and not at the
    // vector's size.
    EXPECT_EQ(item->fieldCount, 2u);
    EXPECT_EQ(item->fields[0].offset, 0u);
    EXPECT_EQ(item->fields[1].offset, 8u);
    EXPECT_EQ(item->fields[2].offset, 4u);
    EXPECT_EQ(item->fields[2].mode, kFieldGivenUp);
    EXPECT_EQ(item->currentValues, (std::vector<std::uint32_t>{10, 30, 6})) << "the values move with their fields";
    EXPECT_EQ(item->needsCompaction, 0);

    // A candidate seen again on the next frame counts a hit and a consecutive frame.
    TrackedCandidate& first = item->fields[0].candidates[0];
    EXPECT_EQ(first.value, 10u);
    EXPECT_EQ(first.hits, 6) << "one hit per frame";
    // Six frames in a row make five consecutive steps, as the first sighting counts as a hit but
    // follows nothing.
    EXPECT_EQ(first.consecutiveFrames, 5);
}

TEST(TrackedFields, AValueOutsideTheKnownListOnlyMarksTheFieldChanged)
{
    auto item = Item(kRootArguments, {}, {0});
    // The field holds a pointer and a count, so this array has to outlive the observations.
    // Entries are 64 bits wide but matched by their low half: 0x100000004 accepts the observed
    // value 4, while 5 matches neither entry.
    const std::uint64_t known[] = {3, 0x100000004ull};
    item->fields[0].acceptAnyValue = 0;
    item->fields[0].knownValues = known;
    item->fields[0].knownValueCount = 2;
    for (std::uint32_t v : {5u, 4u}) {
        item->currentValues[0] = v;
        RecordConstantObservation(*item, 1);
    }
    EXPECT_EQ(item->fields[0].candidateCount, 1);
    EXPECT_EQ(item->fields[0].candidates[0].value, 4u) << "the low dword of the entry";
    EXPECT_EQ(item->fields[0].changed, 1);
    EXPECT_EQ(item->itemChanged, 1);
}

// Four live items, the second and the fourth retired, end first, third, fourth, second.
TEST(RetiredItems, CompactionMovesItemsWithoutFieldsBehindTheLiveOnes)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> retired;
        // Goes into the tracker's flag that an item has lost its fields. Compaction acts on this
        // flag: with 0, the retired item in the "not pending" case stays in place and in the
        // count.
        std::uint8_t pending;
        std::vector<std::uint32_t> order;
        std::uint32_t count;
        std::uint32_t mask;
        std::uint8_t learning;
    };
    // Each retired item goes to the end of the part that is still live, so later ones land ahead
    // of earlier ones. With 1 and 3 retired, moving 1 gives 0, 2, 3, 1; then 3 is already last
    // among the live three and stays. Retiring all four gives 3, 2, 1, 0. The mask is rebuilt from
    // the survivors: items 0 and 2 leave 0x5. Learning stops once nobody is left.
    const Case cases[] = {
        {"second and fourth", {1, 3}, 1, {0, 2, 3, 1}, 2, 0x5, 1},
        {"all", {0, 1, 2, 3}, 1, {3, 2, 1, 0}, 0, 0x0, 0},
        {"only the last", {3}, 1, {0, 1, 2, 3}, 3, 0x7, 1},
        {"not pending", {1}, 0, {0, 1, 2, 3}, 4, 0xF, 1},
        {"none retired", {}, 1, {0, 1, 2, 3}, 4, 0xF, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<RootConstantCandidate>> items;
        for (std::uint32_t i = 0; i < 4; ++i) {
            items.push_back(Item(kRootArguments, {}, {4 * i}, i));
        }
        for (std::uint32_t i : c.retired) {
            // An item counts as retired by its field count alone; its field vector still holds the
            // entry.
            items[i]->fieldCount = 0;
        }
        auto tracker = Tracker(std::move(items));
        tracker->itemWithoutFields = c.pending;
        CompactRetiredEntries(*tracker);
        std::vector<std::uint32_t> order;
        for (const auto& item : tracker->items) {
            order.push_back(item->identifier);
        }
        EXPECT_EQ(order, c.order) << c.name;
        EXPECT_EQ(tracker->itemCount, c.count) << c.name;
        EXPECT_EQ(tracker->itemMask, c.mask) << c.name;
        EXPECT_EQ(tracker->learning.load(), c.learning) << c.name;
        EXPECT_EQ(tracker->itemWithoutFields, 0) << c.name;
    }
}

TEST(KeyDescriptions, PublicationKeepsOnlyTheWordsEachKindUsesAndEveryFieldsPromotedValues)
{
    std::vector<std::unique_ptr<RootConstantCandidate>> items;
    // All three items get the same words, so the published ones show what each kind keeps: a table
    // its first and third, a root descriptor its first, and root arguments none. Dropping the rest
    // keeps meaningless words out of the description.
    items.push_back(Item(kTable, {11, 22, 33}, {0, 8}));
    items.push_back(Item(kRootArguments, {11, 22, 33}, {12}));
    items.push_back(Item(kRootDescriptor, {11, 22, 33}, {kNoField}));
    items[0]->fields[0].promotedCount = 2;
    items[0]->fields[0].promoted = {5, 6};
    items[1]->fields[0].promotedCount = 1;
    items[1]->fields[0].promoted = {9};
    auto tracker = Tracker(std::move(items));
    StageKeyDescription description;
    BuildVariantKeyDescription(description, *tracker);
    ASSERT_EQ(description.published.load(), 1);
    ASSERT_EQ(description.items.size(), 3u);
    EXPECT_EQ(description.items[0].location.words, (std::array<std::uint32_t, 3>{11, 0, 33}));
    EXPECT_EQ(description.items[1].location.words, (std::array<std::uint32_t, 3>{0, 0, 0}));
    EXPECT_EQ(description.items[2].location.words, (std::array<std::uint32_t, 3>{11, 0, 0}));
    ASSERT_EQ(description.items[0].records.size(), 2u);
    EXPECT_EQ(description.items[0].records[0].offset, 0u);
    EXPECT_EQ(description.items[0].records[0].count, 2u);
    EXPECT_EQ(description.items[0].records[0].values[1], 6u);
    // A field without promoted values still gets a record, with count 0, so records line up with
    // the item's fields.
    EXPECT_EQ(description.items[0].records[1].count, 0u);
    EXPECT_EQ(description.items[1].records[0].values[0], 9u);
    EXPECT_EQ(description.items[2].records[0].offset, kNoField);

    // Published once: a later call changes nothing.
    tracker->items[1]->fields[0].promoted = {1};
    BuildVariantKeyDescription(description, *tracker);
    EXPECT_EQ(description.items[1].records[0].values[0], 9u);
}

// Frames 1 and 2 see value 7 at every draw; at the start of frame 3 learning ends after two frames
// with changes, 7 is promoted and the description published, and the draw's key carries it.
TEST_F(ConstantTracking, AfterTheLearningFramesTheStableValuesArePublishedOnce)
{
    ConstantTrackingSettings& settings = Device().ConstantTracking();
    settings.learningFrames = 2;
    settings.minHits = 2;
    settings.stableFrames = 2;
    settings.busyDrawLimit = 0;   // busy thresholds
    tracker = Tracker({});
    // The words 5, 6, 7 mean nothing for root arguments and must come out as zeros in the
    // description.
    tracker->items.push_back(Item(kRootArguments, {5, 6, 7}, {4}));
    tracker->itemCount = 1;

    CommandListRyl9& first = ListInFrame(1, 7);
    Draw(first, 7);
    Draw(first, 7);
    EXPECT_EQ(tracker->drawsThisFrame, 2u);
    EXPECT_EQ(tracker->items[0]->fields[0].candidateCount, 1);
    CommandListRyl9& second = ListInFrame(2, 7);
    Draw(second, 7);
    // A frame is evaluated when the first draw of a later frame arrives, so after this draw only
    // frame 1 has been learned, and the description can't be published before frame 3.
    EXPECT_EQ(tracker->framesLearned, 1u);
    EXPECT_EQ(tracker->items[0]->fields[0].stableFrames, 1);
    EXPECT_EQ(description.published.load(), 0);

    CommandListRyl9& third = ListInFrame(3, 7);
    Draw(third, 7);
    EXPECT_EQ(tracker->learning.load(), 0);
    ASSERT_EQ(description.published.load(), 1);
    ASSERT_EQ(description.items.size(), 1u);
    EXPECT_EQ(description.items[0].location.words, (std::array<std::uint32_t, 3>{0, 0, 0}));
    EXPECT_EQ(description.items[0].records[0].offset, 4u);
    EXPECT_EQ(description.items[0].records[0].count, 1u);
    EXPECT_EQ(description.items[0].records[0].values[0], 7u);

    std::vector<ExtensionEntry> entries;
    CollectVariantKeyEntries(third, pipeline(), tracker.get(), description, entries);
    ASSERT_EQ(entries.size(), 1u);
    VariantKeyEntry entry;
    // The entry is carried as raw bytes; copying it out avoids reading them through a pointer of
    // another type.
    std::memcpy(&entry, entries[0].bytes, sizeof entry);
    EXPECT_EQ(entry.kind, kRootArguments);
    EXPECT_EQ(entry.words, (std::array<std::uint32_t, 3>{4, 0, 0})) << "kind 1 puts the offset in the first word";
    EXPECT_EQ(entry.value, 7u);
    EXPECT_TRUE(ListReports().empty());
}

// A root descriptor naming memory no heap maps never resolves: no candidate is made, and the item
// stays marked changed, its frame evaluations forced.
TEST_F(ConstantTracking, AnUnresolvedLocationMakesNoCandidatesButKeepsItsItemChanged)
{
    Device().ConstantTracking().learningFrames = 10;
    RootSignatureHandle& views = RootSignatureOf({test::ViewParameter()});
    tracker = Tracker({});
    tracker->items.push_back(Item(kRootDescriptor, {0, 0, 0}, {0}));
    tracker->itemCount = 1;
    for (std::uint32_t frame = 1; frame <= 3; ++frame) {
        Device().SetFrameNumber(frame);
        CommandListRyl9& list = Create();
        const std::size_t index = listMemory.size() - 1;
        Entry<sh::SetRootSignature>(32)(Handle(index), views.Handle());
        Entry<sh::SetRootBufferView>(40)(Handle(index), 0, 0x0000004000001000ull);
        // Tracked twice in each frame, so that a repeated failure within one frame is covered as
        // well as one across frames.
        TrackShaderConstants(list, pipeline(), *tracker, description);
        TrackShaderConstants(list, pipeline(), *tracker, description);
    }
    const RootConstantCandidate& item = *tracker->items[0];
    EXPECT_EQ(item.fields[0].candidateCount, 0);
    EXPECT_EQ(item.itemChanged, 1);
    EXPECT_EQ(item.forceEvaluation, 1);
    EXPECT_EQ(item.decisions, 2u) << "frames 1 and 2 ended with forced evaluations";
    EXPECT_EQ(item.fields[0].stableFrames, 0);
    EXPECT_EQ(tracker->drawsThisFrame, 0u) << "a draw that resolved nothing is not counted";
    EXPECT_EQ(tracker->learning.load(), 1);
}

TEST_F(ConstantTracking, LocationsResolveInsideTheMappedAllocationOnly)
{
    alignas(16) std::array<std::uint8_t, 256> memory{};
    const std::uint64_t gpuBase = 0x0000001200000000ull;
    BufferChunk chunk;
    chunk.gpuAddress = gpuBase;
    chunk.cpuAddress = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(memory.data()));
    // The mapped allocation is 64 bytes although the array behind it is larger, so the limits
    // checked below come from this size.
    chunk.size = 64;
    Device().HeapRanges().Insert(gpuBase, chunk, 64);

    const pd::D3D12DDI_DESCRIPTOR_RANGE_1_1 range[] = {{pd::DescriptorRangeType::Srv, 4, 0, 0, 0, 0}};
    RootSignatureHandle& rs = RootSignatureOf({test::ViewParameter(), test::TableParameter(range, 1)});
    CommandListRyl9& list = Create();
    Entry<sh::SetRootSignature>(32)(Handle(0), rs.Handle());
    Entry<sh::SetRootBufferView>(40)(Handle(0), 0, gpuBase + 16);
    const std::uint32_t tableAt = rs.object->ParameterOffsets()[1];

    const ResolvedLocation block = ResolveTrackedLocation(list, false, {kRootArguments, {}});
    EXPECT_EQ(block.address, list.RootArguments().graphicsBlock->cpuAddress);
    EXPECT_EQ(block.size, rs.object->ArgumentBlockSize());

    const ResolvedLocation view = ResolveTrackedLocation(list, false, {kRootDescriptor, {0, 0, 0}});
    EXPECT_EQ(view.address, reinterpret_cast<const std::byte*>(memory.data() + 16));
    std::uint32_t value = 0;
    // The view starts 16 bytes into the 64, leaving 48. A read at 44 covers bytes 44 to 47 and
    // just fits; one at 46 would need bytes up to 49.
    EXPECT_TRUE(view.Read(44, value)) << "the last 4 bytes of the allocation";
    EXPECT_FALSE(view.Read(46, value)) << "2 bytes past it";
    // The "no field" offset reads successfully as 0 instead of being treated as out of range.
    EXPECT_TRUE(view.Read(kNoField, value));
    EXPECT_EQ(value, 0u);

    // A table: the value entry 43 stored at the parameter, plus word 3, selects a surface state in the
    // bound resource heap whose DW8-9 hold the buffer's address.
    HeapHandle& heap = ResourceHeap(16);
    const pd::D3D12DDI_HDESCRIPTORHEAP heaps[] = {heap.Handle()};
    Entry<sh::SetDescriptorHeaps>(30)(Handle(0), 1, heaps);
    Entry<sh::SetRootDescriptorTable>(34)(Handle(0), 1, {0x800});   // the stand-in stores 0x800 >> 5
    // 0x800 >> 5 is 0x40, and the location's third word adds 0x40, so the surface state lies at
    // byte 0x80 of the heap.
    const std::uint32_t surface = (0x800 >> 5) + 0x40;
    auto* heapBytes = reinterpret_cast<std::uint8_t*>(std::uintptr_t{heap.object->BlockCpuAddress()});
    // Low half first: DW8 starts at byte 32 of the surface state. The address is 32 bytes into the
    // allocation, so 32 of its 64 bytes remain as the resolved size.
    const std::uint32_t address[2] = {static_cast<std::uint32_t>(gpuBase + 32), static_cast<std::uint32_t>(gpuBase >> 32)};
    std::memcpy(heapBytes + surface + 32, address, sizeof address);
    const ResolvedLocation table = ResolveTrackedLocation(list, false, {kTable, {tableAt, 0, 0x40}});
    EXPECT_EQ(table.address, reinterpret_cast<const std::byte*>(memory.data() + 32));
    EXPECT_EQ(table.size, 32u);

    // Outside every mapped allocation, past the heap, another kind, or no compute root signature.
    const std::uint32_t outside[2] = {static_cast<std::uint32_t>(gpuBase + 64), static_cast<std::uint32_t>(gpuBase >> 32)};
    std::memcpy(heapBytes + surface + 32, outside, sizeof outside);
    EXPECT_FALSE(ResolveTrackedLocation(list, false, {kTable, {tableAt, 0, 0x40}}));
    // A third word equal to the heap's size puts the surface state beyond its end whatever the
    // table's own offset is.
    EXPECT_FALSE(ResolveTrackedLocation(list, false, {kTable, {tableAt, 0, heap.object->BlockSize()}}));
    EXPECT_FALSE(ResolveTrackedLocation(list, false, {3, {}}));
    // Asks for the compute side, while this list has had only a graphics root signature set.
    EXPECT_FALSE(ResolveTrackedLocation(list, true, {kRootArguments, {}}));
    // A root descriptor is an 8-byte address, and only 4 bytes of the argument block are left at
    // this offset.
    EXPECT_FALSE(ResolveTrackedLocation(list, false, {kRootDescriptor, {rs.object->ArgumentBlockSize() - 4, 0, 0}}));
    // The same location resolved earlier in this test; once its range is removed it must fail, so
    // results depend on the ranges registered at the time of the call.
    Device().HeapRanges().Remove(gpuBase);
    EXPECT_FALSE(ResolveTrackedLocation(list, false, {kRootDescriptor, {0, 0, 0}}));
    EXPECT_TRUE(ListReports().empty());
}

// One program tracked from lists recording on several threads.
TEST_F(ConstantTracking, ListsOnSeveralThreadsShareOneTracker)
{
    // High enough that learning can't end by frame count here; it has to end because the only item
    // is given up.
    Device().ConstantTracking().learningFrames = 1000;
    tracker = Tracker({});
    tracker->items.push_back(Item(kRootArguments, {}, {4}));
    tracker->itemCount = 1;
    std::vector<CommandListRyl9*> lists;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Lists are made before the threads start, since creating one grows the fixture's list
        // memory that the threads read through their handles. They alternate between frames 1 and
        // 2.
        lists.push_back(&ListInFrame(1 + i % 2, 1));
    }
    // The pipeline is built on first use without a lock, so this is done before any thread runs.
    PipelineState& p = pipeline();
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        threads.emplace_back([&, i] {
            for (std::uint32_t draw = 0; draw < 200; ++draw) {
                // Each thread writes only to its own list and its own entry vector; the tracker
                // and the description are what they share. The remainder cycles through 0 to 6,
                // two more values than a field can hold.
                Entry<sh::SetRoot32BitConstant>(36)(Handle(i), 0, draw % 7, 1);
                std::vector<ExtensionEntry> entries;
                CollectVariantKeyEntries(*lists[i], p, tracker.get(), description, entries);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // The retired item stays in the vector behind the live count, so its field can still be
    // inspected although the count is 0.
    EXPECT_EQ(tracker->items[0]->fields[0].mode, kFieldGivenUp) << "seven values are more than five";
    EXPECT_EQ(tracker->itemCount, 0u);
    EXPECT_EQ(tracker->learning.load(), 0) << "no item is left";
    EXPECT_TRUE(ListReports().empty());
}

}  // namespace
