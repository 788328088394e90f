/*
 * Exercises the policies that decide where a new record goes: into a freed slot, over an evicted
 * record, or at the end of the file. The fixture plays the cache's part by owning the entries map,
 * the mutex and the in-out offset and size passed to FindSpace. AddLive and MarkForEviction set up
 * live and dead records, FindSpace then picks a place, and ApplyUpdates writes the pending dead
 * marks and use values to a file. The last test runs queueing and applying on separate threads.
 */
#include "CacheFiles.h"

#include "shadercache/ByteOrder.h"
#include "shadercache/EvictionBuckets.h"
#include "shadercache/EvictionPolicy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace ShaderCacheTest;
using namespace ShaderCache::EvictionPolicy;
using ShaderCache::CacheEntryMap;
using ShaderCache::CacheFile;
using ShaderCache::Key;

TEST(EvictionBuckets, SlotSizesMapToBucketsAndClassCapacities)
{
    // Below 30720 a class is 1024 bytes wide and its capacity is the last size in it: 3000 / 1024
    // is bucket 2, which ends at 3071. From 30720 the classes are 10240 wide, so 51200 lies in the
    // third of them, bucket 33, ending at 61439. From 102400 up there is one bucket and a size is
    // its own capacity.
    struct Case {
        std::uint32_t size, bucket, capacity;
    } cases[] = {
        {0, 0, 1023},          {1023, 0, 1023},       {1024, 1, 2047},     {3000, 2, 3071},
        {30719, 29, 30719},    {30720, 31, 40959},    {51200, 33, 61439},  {102399, 37, 102399},
        {102400, 39, 102400},  {5000000, 39, 5000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetBucket(c.size), c.bucket) << c.size;
        EXPECT_EQ(GetClassCapacity(c.size), c.capacity) << c.size;
        EXPECT_EQ(GetBucket(c.capacity), c.bucket) << "a capacity stays in its class: " << c.size;
    }
}

TEST(EvictionPolicyKinds, ConfigurationSelectsThePolicy)
{
    EXPECT_EQ(CreateEvictionPolicy(0)->GetKind(), kNoEviction);
    EXPECT_FALSE(CreateEvictionPolicy(0)->Evicts());
    EXPECT_EQ(CreateEvictionPolicy(1)->GetKind(), kLRUBucketed);
    EXPECT_EQ(CreateEvictionPolicy(2)->GetKind(), kRandomizedBucketed);
    EXPECT_TRUE(CreateEvictionPolicy(2)->Evicts());
    // A kind that is not known falls back to no eviction instead of failing.
    EXPECT_EQ(CreateEvictionPolicy(7)->GetKind(), kNoEviction);
}

class EvictionPolicyTest : public ::testing::Test {
protected:
    // True means an existing slot was chosen and offset_ and size_ describe it; false means the
    // record is to be appended with size_ bytes. The offset is reset first so that a result of an
    // earlier call cannot satisfy a check. The mutex is handed over unlocked.
    bool FindSpace(IEvictionPolicy& policy, std::uint32_t key, std::uint32_t room, std::uint32_t size)
    {
        offset_ = 0;
        size_ = size;
        return policy.FindSpace(KeyOf(key), room, offset_, size_, entries_, mutex_);
    }
    void AddLive(IEvictionPolicy& policy, std::uint32_t key, std::uint64_t offset, std::uint32_t slot,
                 std::uint32_t lastUse)
    {
        // The slot goes to the policy and the offset to the entry, because the tests need both to
        // agree on where the record lies.
        policy.AddEntry(KeyOf(key), offset, slot, lastUse);
        entries_[KeyOf(key)].SetFileOffset(offset);
    }

    CacheEntryMap entries_;
    std::mutex mutex_;
    std::uint64_t offset_ = 0;
    std::uint32_t size_ = 0;
};

TEST_F(EvictionPolicyTest, NoEvictionAlwaysAppends)
{
    NoEvictionPolicy policy;
    EXPECT_FALSE(policy.AddFreeSpace(100, 4095));
    EXPECT_FALSE(FindSpace(policy, 1, 0, 3000));
    EXPECT_EQ(size_, 3000u) << "the record is not padded";
    EXPECT_FALSE(policy.HasPendingUpdates());
}

TEST_F(EvictionPolicyTest, LruReusesAFreeSlotOfALargerClassAndDropsItsDeadMark)
{
    auto policy = CreateEvictionPolicy(kLRUBucketed);
    AddLive(*policy, 1, 1000, 4095, 5);
    policy->MarkForEviction(KeyOf(1), 4095);
    EXPECT_TRUE(policy->HasPendingUpdates());

    // There is ample room to append, yet the free slot wins. The request of 3000 belongs to bucket
    // 2 and the slot of 4095 to bucket 3, and the record is given the whole slot.
    ASSERT_TRUE(FindSpace(*policy, 2, 1u << 20, 3000));
    EXPECT_EQ(offset_, 1000u);
    EXPECT_EQ(size_, 4095u);
    EXPECT_FALSE(policy->HasPendingUpdates()) << "the slot is reused, not marked dead";
    // The last use read was 5, so the counter went to 6, and placing key 2 took it to 7.
    EXPECT_EQ(entries_.at(KeyOf(2)).GetPolicyValue(), 7u) << "counter raised past the value read, then once more";
}

TEST_F(EvictionPolicyTest, LruWithoutFreeSlotsEvictsTheLeastRecentOfTheFirstBucketAtOrAbove)
{
    auto policy = CreateEvictionPolicy(kLRUBucketed);
    AddLive(*policy, 1, 1000, 2047, 0);   // bucket 1: below the request
    AddLive(*policy, 2, 2000, 3071, 3);   // bucket 2
    AddLive(*policy, 3, 3000, 3071, 1);
    AddLive(*policy, 4, 4000, 3071, 1);   // same value, inserted last: goes first
    AddLive(*policy, 5, 5000, 6143, 0);   // bucket 5: not the first non-empty one

    // The padded size is compared with the room, and it must be strictly smaller: 3071 fits in
    // 3072, while a room of exactly 3071 leads to eviction below.
    EXPECT_FALSE(FindSpace(*policy, 9, 3072, 3000)) << "room left: append";
    EXPECT_EQ(size_, 3071u) << "an appended record is padded to its class";

    ASSERT_TRUE(FindSpace(*policy, 9, 3071, 3000));
    EXPECT_EQ(offset_, 4000u);
    EXPECT_EQ(entries_.count(KeyOf(4)), 0u) << "the victim leaves the cache";
    // Bucket 2 now holds key 3 with value 1, key 2 with value 3 and the newly placed key 9, so the
    // next victims are at 3000, 2000 and then 4000 again.
    ASSERT_TRUE(FindSpace(*policy, 8, 0, 3000));
    EXPECT_EQ(offset_, 3000u);
    ASSERT_TRUE(FindSpace(*policy, 7, 0, 3000));
    EXPECT_EQ(offset_, 2000u);
    ASSERT_TRUE(FindSpace(*policy, 6, 0, 3000));
    EXPECT_EQ(offset_, 4000u) << "then the records placed since, least recent first";
    EXPECT_EQ(entries_.count(KeyOf(1)) + entries_.count(KeyOf(5)), 2u);
}

// A slot read from a file has the capacity of its own record, which may be less than its class.
TEST_F(EvictionPolicyTest, SlotsSmallerThanTheRecordAreNeverHandedOut)
{
    for (std::uint8_t kind : {kLRUBucketed, kRandomizedBucketed}) {
        auto policy = CreateEvictionPolicy(kind);
        policy->AddFreeSpace(1000, 3000);  // bucket 2, below its class capacity
        // Both 3050 and 3000 fall in bucket 2, so matching the bucket is not enough: the slot's
        // own capacity has to be compared as well.
        EXPECT_FALSE(FindSpace(*policy, 1, 1u << 30, 3050)) << int(kind);
        ASSERT_TRUE(FindSpace(*policy, 2, 1u << 30, 2900)) << int(kind);
        EXPECT_EQ(offset_, 1000u);
        EXPECT_EQ(size_, 3000u) << "its own capacity, not the class's 3071";

        policy->AddFreeSpace(2000, 200000);  // bucket 39 holds every size from 102400 up
        EXPECT_FALSE(FindSpace(*policy, 3, 1u << 30, 300000)) << int(kind);
        ASSERT_TRUE(FindSpace(*policy, 4, 1u << 30, 150000)) << int(kind);
        EXPECT_EQ(offset_, 2000u);
        EXPECT_EQ(size_, 200000u) << "the record fills the slot it is given";
    }
}

TEST_F(EvictionPolicyTest, ARecordInALargerSlotCanStillBeMarkedDead)
{
    for (std::uint8_t kind : {kLRUBucketed, kRandomizedBucketed}) {
        auto policy = CreateEvictionPolicy(kind);
        AddLive(*policy, 1, 1000, 4095, 0);       // a padded record read from the file: bucket 3
        policy->MarkForEviction(KeyOf(1), 3000);  // its entry's stored size: bucket 2
        EXPECT_TRUE(policy->HasPendingUpdates()) << int(kind);
        // The two sizes name different buckets, so the record must be found where it was filed.
        // The request for 4000 bytes shows that the freed slot kept its full 4095 and not the 3000
        // named in the mark.
        ASSERT_TRUE(FindSpace(*policy, 2, 1u << 20, 4000)) << int(kind);
        EXPECT_EQ(offset_, 1000u);
    }
}

TEST_F(EvictionPolicyTest, RandomizedDrawsOnlyFromTheRequestsBucket)
{
    auto policy = CreateEvictionPolicy(kRandomizedBucketed);
    policy->AddFreeSpace(1000, 4095);  // bucket 3
    // A request of bucket 2 does not look upwards into bucket 3, unlike the LRU policy, so the
    // free slot stays unused and the record is appended with padding.
    EXPECT_FALSE(FindSpace(*policy, 1, 1u << 20, 3000));
    EXPECT_EQ(size_, 3071u);

    AddLive(*policy, 2, 2000, 3071, 0);
    AddLive(*policy, 3, 3000, 3071, 0);
    EXPECT_FALSE(FindSpace(*policy, 4, 3072, 3000));
    ASSERT_TRUE(FindSpace(*policy, 4, 3071, 3000));
    // The victim is drawn at random, so either offset is accepted, and the offset then tells which
    // key must be gone.
    EXPECT_TRUE(offset_ == 2000 || offset_ == 3000);
    EXPECT_EQ(entries_.size(), 1u) << "the victim left; this policy keeps no values in the entries";
    EXPECT_EQ(entries_.count(KeyOf(offset_ == 2000 ? 2 : 3)), 0u);
}

TEST_F(EvictionPolicyTest, ApplyUpdatesWritesDeadFlagsAndRaisesEachRecordOnce)
{
    // Room for a 26-byte file header and two records of 100 bytes, at offsets 26 and 126.
    WriteFileBytes(kCachePath, Bytes(26 + 2 * 100, 0));
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    auto policy = CreateEvictionPolicy(kLRUBucketed);
    AddLive(*policy, 1, 26, 30, 0);
    AddLive(*policy, 2, 126, 30, 0);
    entries_[KeyOf(3)];  // an entry without a record: nothing of it may reach the file

    policy->QueueForUpdate(KeyOf(1));
    policy->QueueForUpdateLocked(KeyOf(3));
    policy->MarkForEviction(KeyOf(2), 30);
    policy->ApplyUpdates(entries_, file);
    Bytes expected(26 + 2 * 100, 0);
    // Only two places may change: the use value at byte 40 of the first record, which goes from 0
    // to 1, and the flags byte at 53 of the second, which is byte 179 of the file.
    ShaderCache::Bytes::Store<std::uint32_t>(expected.data() + 26 + 40, 1);
    expected[126 + 53] = 1;
    EXPECT_EQ(ReadFileBytes(kCachePath), expected);
    EXPECT_FALSE(policy->HasPendingUpdates());

    policy->QueueForUpdate(KeyOf(1));
    EXPECT_FALSE(policy->HasPendingUpdates()) << "a record is raised once in the policy's life";
}

TEST_F(EvictionPolicyTest, ForgottenSlotsAreNotHandedOut)
{
    auto policy = CreateEvictionPolicy(kLRUBucketed);
    AddLive(*policy, 1, 1000, 4095, 0);
    policy->AddFreeSpace(2000, 4095);
    policy->MarkForEviction(KeyOf(1), 4095);
    policy->ForgetSlots();
    EXPECT_FALSE(policy->HasPendingUpdates());
    // With no room left, only a slot could satisfy this. Neither the one freed at 1000 nor the one
    // added at 2000 is offered any more.
    EXPECT_FALSE(FindSpace(*policy, 2, 0, 3000));
}

// Queueing runs on any thread without the entries mutex while another applies.
TEST_F(EvictionPolicyTest, QueueingWhileApplyingIsSafe)
{
    WriteFileBytes(kCachePath, Bytes(26 + 100, 0));
    CacheFile file(kCachePath, CacheFile::kReadWrite);
    auto policy = CreateEvictionPolicy(kLRUBucketed);
    AddLive(*policy, 0, 26, 30, 0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> queuers;
    for (std::uint32_t t = 0; t < 4; ++t) {
        queuers.emplace_back([&, t] {
            for (std::uint32_t i = 0; i < 2000; ++i) {
                // The factor 10000 keeps the threads' keys apart. Of all of them only key 0 has an
                // entry, so applying also meets thousands of keys without a record.
                policy->QueueForUpdate(KeyOf(t * 10000 + i));
            }
        });
    }
    std::thread applier([&] {
        while (!stop) {
            std::lock_guard lock(mutex_);
            policy->ApplyUpdates(entries_, file);
        }
    });
    for (auto& t : queuers) {
        t.join();
    }
    stop = true;
    applier.join();
    // The applier may stop before it has seen the last keys queued, so one more pass after both
    // joins empties the queue.
    policy->ApplyUpdates(entries_, file);
    EXPECT_FALSE(policy->HasPendingUpdates());
}

}  // namespace
