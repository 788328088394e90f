// Compaction of root-constant profiles: retired candidates leave the live range.
#include "diagnostics/RootConstantCompaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VANTO::CompactRetiredEntries;
using VANTO::RootConstantCandidate;
using VANTO::RootConstantProfile;

// A profile of live candidates named by their slot indices; "retired" ones have no live value.
struct Profile {
    RootConstantProfile profile;

    // Items keep the order of the given slots. A live candidate gets 3 fields and a retired one 0,
    // the state that the compaction has to recognise.
    Profile(const std::vector<std::uint32_t>& slots, const std::vector<std::uint32_t>& retired)
    {
        for (const std::uint32_t slot : slots) {
            auto candidate = std::make_unique<RootConstantCandidate>();
            candidate->identifier = slot;
            candidate->fieldCount = 3;
            for (const std::uint32_t r : retired) {
                if (r == slot) {
                    candidate->fieldCount = 0;
                }
            }
            // Retired slots set their bit as well, since clearing it is part of what the
            // compaction is tested for.
            profile.itemMask |= 1u << (slot & 31);
            profile.items.push_back(std::move(candidate));
        }
        // The count starts with the retired candidates included. The flag on the next line marks a
        // compaction as pending; without it the call would leave the profile alone.
        profile.itemCount = static_cast<std::uint32_t>(slots.size());
        profile.itemWithoutFields = 1;
        profile.learning = 1;
    }
    std::vector<std::uint32_t> Order() const
    {
        std::vector<std::uint32_t> order;
        for (const auto& candidate : profile.items) {
            order.push_back(candidate->identifier);
        }
        return order;
    }
};

using Slots = std::vector<std::uint32_t>;

TEST(RootConstantCompaction, RetiredCandidatesEndBehindTheLiveOnesInReverse)
{
    struct Case {
        const char* what;
        Slots slots;
        Slots retired;
        Slots order;
        std::uint32_t liveCount;
    };
    // In the first case slots 0 and 2 stay live and keep their order, while 1 and 3 follow from
    // the last to the first, which gives 0, 2, 3, 1.
    const Case cases[] = {
        {"A, B(r), C, D(r)", {0, 1, 2, 3}, {1, 3}, {0, 2, 3, 1}, 2},
        {"all retired", {0, 1, 2, 3}, {0, 1, 2, 3}, {3, 2, 1, 0}, 0},
        {"only the last retired", {0, 1, 2, 3}, {3}, {0, 1, 2, 3}, 3},
        {"the first retired", {4, 5, 6}, {4}, {5, 6, 4}, 2},
        {"none retired", {0, 1, 2}, {}, {0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        Profile p(c.slots, c.retired);
        CompactRetiredEntries(p.profile);
        EXPECT_EQ(p.Order(), c.order) << c.what;
        EXPECT_EQ(p.profile.itemCount, c.liveCount) << c.what;
        EXPECT_FALSE(p.profile.itemWithoutFields) << c.what;
        // Learning stays on while a live candidate is left and goes off when all of them are
        // retired.
        EXPECT_EQ(p.profile.learning.load() != 0, c.liveCount != 0) << c.what;
        std::uint32_t mask = 0;
        for (const std::uint32_t slot : c.slots) {
            mask |= 1u << slot;
        }
        for (const std::uint32_t slot : c.retired) {
            mask &= ~(1u << slot);
        }
        EXPECT_EQ(p.profile.itemMask, mask) << c.what;
    }
}

TEST(RootConstantCompaction, DoesNothingUnlessPendingAndLooksOnlyAtTheLiveRange)
{
    // Slot 1 has no fields here, so the cleared flag alone must keep it in place and its mask bit
    // set (7 = slots 0 to 2).
    Profile idle({0, 1, 2}, {1});
    idle.profile.itemWithoutFields = 0;
    CompactRetiredEntries(idle.profile);
    EXPECT_EQ(idle.Order(), (Slots{0, 1, 2}));
    EXPECT_EQ(idle.profile.itemCount, 3u);
    EXPECT_EQ(idle.profile.itemMask, 7u);

    // Candidates 2 and 3 retired earlier and lie behind a live range of 2.
    Profile behind({0, 1, 2, 3}, {2, 3});
    // The constructor counted all four candidates and set all four bits, so both are cut back to
    // slots 0 and 1.
    behind.profile.itemCount = 2;
    behind.profile.itemMask = 3;
    CompactRetiredEntries(behind.profile);
    // Had the tail been scanned too, slots 2 and 3 would have come out in reverse.
    EXPECT_EQ(behind.Order(), (Slots{0, 1, 2, 3}));
    EXPECT_EQ(behind.profile.itemCount, 2u);
    EXPECT_EQ(behind.profile.itemMask, 3u);
    EXPECT_FALSE(behind.profile.itemWithoutFields);

    // A live count of 0 changes nothing but the flag; sampling stays as it was.
    Profile empty({}, {});
    CompactRetiredEntries(empty.profile);
    EXPECT_FALSE(empty.profile.itemWithoutFields);
    EXPECT_TRUE(empty.profile.learning.load() != 0);
}

TEST(RootConstantCompaction, SlotIndicesSelectTheirMaskBitModulo32)
{
    // Slot 37 shares bit 5 with slot 5, as 37 & 31 = 5.
    Profile p({37, 2}, {37});
    // With every bit set beforehand, the result shows that bit 5 is the one bit cleared.
    p.profile.itemMask = 0xFFFFFFFFu;
    CompactRetiredEntries(p.profile);
    EXPECT_EQ(p.profile.itemMask, ~(1u << 5));
    EXPECT_EQ(p.Order(), (Slots{2, 37}));
}

TEST(RootConstantCompaction, RangesLongerThanTheStackArrayGiveTheSameOrder)
{
    // 40 candidates (slots 0-39), every third retired from the second on.
    Slots slots;
    Slots retired;
    Slots live;
    // Slots 1, 4, 7 up to 37 retire, 13 in all, and 27 stay live.
    for (std::uint32_t s = 0; s < 40; ++s) {
        slots.push_back(s);
        (s % 3 == 1 ? retired : live).push_back(s);
    }
    Profile p(slots, retired);
    CompactRetiredEntries(p.profile);
    Slots expected = live;
    // The reverse iterators append 37, 34 down to 1 behind the live slots.
    expected.insert(expected.end(), retired.rbegin(), retired.rend());
    EXPECT_EQ(p.Order(), expected);
    EXPECT_EQ(p.profile.itemCount, live.size());
}

TEST(RootConstantCompaction, SnapshotsStartEmpty)
{
    // A const array without an initialiser compiles only if its type sets up its own members, so
    // this line tests the defaults too.
    const VANTO::CandidateSnapshot candidates[2];
    const VANTO::ValueSnapshot values[2];
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(candidates[i].values, nullptr);
        EXPECT_EQ(candidates[i].count, 0u);
        EXPECT_EQ(values[i].word, 0u);
        EXPECT_EQ(values[i].count, 0u);
    }
}

}  // namespace
