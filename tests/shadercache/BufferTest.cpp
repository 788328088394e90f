/*
 * Checks byte buffers, their compressed variant and the cache entry that carries one, mostly by
 * comparing whole byte vectors. Buffers are built from literal bytes or from a generated blob,
 * turned into their serialised form, read back and compared, so the layout and the round trip are
 * pinned together. Ownership is observed through a deleter that counts its calls, or by comparing
 * storage pointers before and after an operation. Failure cases edit the header or stream of a
 * valid compressed form, load it, and expect the error only when it is uncompressed. The tests
 * share helpers but no state, so they can run in any order.
 */
#include "shadercache/ShaderCache.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using ShaderCache::Buffer;
using ShaderCache::CompressedBuffer;

using namespace ShaderCacheTest;

// A shader-like blob: repetitive instruction words with some variation, as compiled kernels are.
Bytes KernelBlob(std::uint32_t size)
{
    Bytes blob(size);
    // Deterministic, so two calls with one size give equal blobs. The first 8 bytes of every 16
    // stay within 0x20 to 0x26, which compresses well; the other 8 take the top byte of a product
    // that wraps at 32 bits. Byte 17 is 0x20 + 3 = 0x23, byte 8 is 0xF1.
    for (std::uint32_t i = 0; i < size; ++i) {
        blob[i] = static_cast<std::uint8_t>((i % 16 < 8 ? 0x20 + i % 7 : (i * 2654435761u) >> 24));
    }
    return blob;
}

// Counts releases; accepts array-new storage, since a buffer also applies it to storage of its own.
struct CountingDeleter {
    // Not owned: the counter must outlive every buffer holding this deleter or a copy of it, and
    // all copies add to the same counter.
    int* count;
    void operator()(std::uint8_t* p) const
    {
        ++*count;
        delete[] p;
    }
};

TEST(Buffer, SerialisesPaddingSizeBytesAndZeroPadding)
{
    Buffer b = BufferOf({0x01, 0x02});
    b.SetPadding(3);
    // 4 bytes of padding count, 4 of size, 2 stored bytes and 3 of padding: 13.
    EXPECT_EQ(b.GetSerializedSize(), 13u);
    EXPECT_EQ(Serialized(b), (Bytes{0x03, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0x02, 0, 0, 0}));

    Buffer read;
    read.Deserialize(Serialized(b));
    EXPECT_EQ(Contents(read), (Bytes{0x01, 0x02}));
    EXPECT_EQ(read.GetPadding(), 3u);
    EXPECT_EQ(Serialized(Buffer()), Bytes(8, 0));
}

TEST(Buffer, ResizeShrinksInPlaceAndGrowsIntoZeroedStorage)
{
    Buffer b = BufferOf({1, 2, 3, 4});
    const std::uint8_t* storage = b.GetData();
    b.Resize(2);
    EXPECT_EQ(b.GetSize(), 2u);
    EXPECT_EQ(b.GetData(), storage);
    // Reading past the new size of 2 is valid because the storage is still the 4-byte block. The
    // dropped tail is already cleared, so growing again cannot bring back 3 and 4.
    EXPECT_EQ(Bytes(storage, storage + 4), (Bytes{1, 2, 0, 0}));

    b.Resize(4);
    EXPECT_EQ(Contents(b), (Bytes{1, 2, 0, 0}));

    b.Resize(0);  // keeps its storage
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_NE(b.GetData(), nullptr);
}

TEST(Buffer, AssignAdoptsOrAllocatesAndReleasesThroughTheDeleter)
{
    int released = 0;
    {
        Buffer b;
        auto* storage = new std::uint8_t[3]{7, 8, 9};
        b.Assign(3, storage, CountingDeleter{&released});
        EXPECT_EQ(b.GetData(), storage);
        // Replacing the contents releases the adopted storage at once through the deleter it came
        // with. A null source of size 0 leaves no storage, while the null source of size 5 below
        // allocates.
        b.Assign(0, nullptr, {});
        EXPECT_EQ(released, 1);
        EXPECT_EQ(b.GetData(), nullptr);
        b.Assign(5, nullptr, {});
        EXPECT_EQ(b.GetSize(), 5u);
        EXPECT_NE(b.GetData(), nullptr);
    }
    // Still 1: the counting deleter was replaced along with its storage, so the later 5-byte block
    // is not released through it.
    EXPECT_EQ(released, 1);

    {
        Buffer b(new std::uint8_t[2]{1, 2}, 2, CountingDeleter{&released});
        Buffer empty(nullptr, 0, {});
        EXPECT_EQ(empty.GetData(), nullptr);
    }
    EXPECT_EQ(released, 2);
}

TEST(Buffer, ReleaseForgetsStorageWithoutReleasingIt)
{
    int released = 0;
    auto* storage = new std::uint8_t[4]{1, 2, 3, 4};
    {
        Buffer b(storage, 4, CountingDeleter{&released});
        EXPECT_EQ(b.GetData(), storage);
        // Ownership goes back to the caller, which is why the test reads and deletes the storage
        // itself after the buffer is gone.
        b.Release();
        EXPECT_EQ(b.GetSize(), 0u);
        EXPECT_EQ(b.GetData(), nullptr);
    }
    EXPECT_EQ(released, 0);
    EXPECT_EQ(storage[3], 4);
    delete[] storage;
}

TEST(Buffer, CopiesTakeBytesAndDeleterButNotPadding)
{
    int released = 0;
    {
        Buffer source(new std::uint8_t[3]{5, 6, 7}, 3, CountingDeleter{&released});
        source.SetPadding(5);
        Buffer copy(source);
        EXPECT_EQ(copy.GetPadding(), 0u);
        EXPECT_NE(copy.GetData(), source.GetData());
        EXPECT_TRUE(copy.Equals(source));

        Buffer assigned = BufferOf({1});
        assigned.SetPadding(2);
        // Assignment replaces bytes and deleter, but the target keeps its own padding of 2 rather
        // than taking the source's 5.
        assigned = source;
        EXPECT_EQ(assigned.GetPadding(), 2u);
        EXPECT_EQ(Contents(assigned), (Bytes{5, 6, 7}));
        // Self-assignment must not lose the bytes by releasing the storage it is about to copy
        // from.
        assigned = assigned;
        EXPECT_EQ(Contents(assigned), (Bytes{5, 6, 7}));
    }
    // The source, the copy and the assigned target each released their storage through the deleter.
    EXPECT_EQ(released, 3);
}

TEST(Buffer, MovesLeaveTheSourceEmpty)
{
    Buffer source = BufferOf({1, 2, 3});
    const std::uint8_t* storage = source.GetData();
    Buffer moved(std::move(source));
    EXPECT_EQ(moved.GetData(), storage);
    // The moved-from buffer is inspected on purpose: it must hold neither pointer nor size, or
    // both buffers would release the same storage.
    EXPECT_EQ(source.GetData(), nullptr);
    EXPECT_EQ(source.GetSize(), 0u);

    Buffer target = BufferOf({9});
    target = std::move(moved);
    EXPECT_EQ(target.GetData(), storage);
    EXPECT_EQ(moved.GetSize(), 0u);
}

TEST(Buffer, EqualityComparesStoredBytesOnly)
{
    Buffer a = BufferOf({1, 2, 3});
    Buffer b = BufferOf({1, 2, 3});
    b.SetPadding(4);
    // The casts pick the overload under test. Padding of 4 against 0 makes no difference to the
    // result.
    EXPECT_TRUE(a.Equals(static_cast<const ShaderCache::IBuffer&>(b)));
    EXPECT_FALSE(a.Equals(static_cast<const ShaderCache::IBuffer&>(BufferOf({1, 2, 4}))));
    EXPECT_FALSE(a.Equals(static_cast<const ShaderCache::IBuffer&>(BufferOf({1, 2}))));
    EXPECT_TRUE(Buffer().Equals(static_cast<const ShaderCache::IBuffer&>(Buffer())));

    // A compressed buffer carries the same tag: equal when its stored bytes are.
    CompressedBuffer z(a);
    Buffer sameBytes(z.GetSize());
    std::memcpy(sameBytes.GetData(), z.GetData(), z.GetSize());
    EXPECT_TRUE(sameBytes.Equals(static_cast<const ShaderCache::ISerializableStructure&>(z)));
    EXPECT_FALSE(sameBytes.IsCompressed());
    EXPECT_TRUE(z.IsCompressed());
    EXPECT_EQ(z.GetTypeTag(), sameBytes.GetTypeTag());
}

TEST(CompressedBuffer, EmptyInputSerialisesAsTwelveZeroBytes)
{
    CompressedBuffer z(Buffer{});
    EXPECT_EQ(Serialized(z), Bytes(12, 0));
    EXPECT_EQ(z.Uncompress().GetSize(), 0u);
    EXPECT_EQ(Serialized(CompressedBuffer()), Bytes(12, 0));
    // With no input the ratio is defined as 0, not the NaN that 0 / 0 would give.
    EXPECT_EQ(z.GetCompressionRatio(), 0.0f);
}

TEST(CompressedBuffer, KernelBlobRoundTripsThroughItsSerialisedForm)
{
    const Bytes blob = KernelBlob(16 * 1024);
    CompressedBuffer z(blob.data(), static_cast<std::uint32_t>(blob.size()), {});
    EXPECT_EQ(z.GetUncompressedSize(), blob.size());
    EXPECT_LT(z.GetSize(), blob.size());
    // Stored size over uncompressed size, so smaller means better compression.
    EXPECT_FLOAT_EQ(z.GetCompressionRatio(), static_cast<float>(z.GetSize()) / blob.size());
    z.SetPadding(6);

    const Bytes form = Serialized(z);
    ASSERT_EQ(form.size(), 12u + z.GetSize() + 6);
    CompressedBuffer read;
    read.Deserialize(form);
    EXPECT_EQ(read.GetUncompressedSize(), blob.size());
    EXPECT_EQ(read.GetPadding(), 6u);
    EXPECT_EQ(Contents(read.Uncompress()), blob);

    // Resize does nothing to compressed bytes; copies keep the uncompressed size, moves take it.
    read.Resize(1);
    EXPECT_EQ(read.GetSize(), z.GetSize());
    CompressedBuffer copy(read);
    EXPECT_EQ(copy.GetUncompressedSize(), blob.size());
    CompressedBuffer moved(std::move(copy));
    EXPECT_EQ(copy.GetUncompressedSize(), 0u);
    EXPECT_EQ(Contents(moved.Uncompress()), blob);
    // The pointer has to be taken before Release, which gives up the storage without freeing it.
    std::uint8_t* taken = moved.GetData();
    moved.Release();
    EXPECT_EQ(moved.GetUncompressedSize(), 0u);
    delete[] taken;
}

TEST(CompressedBuffer, AssignCompressesAndANullSourceOnlyAllocates)
{
    const Bytes blob = KernelBlob(1000);
    Bytes input = blob;
    CompressedBuffer z;
    // Unlike Buffer's Assign, a non-null source is read and compressed into separate storage, not
    // adopted, so no deleter is passed for it.
    z.Assign(static_cast<std::uint32_t>(input.size()), input.data(), {});
    EXPECT_NE(z.GetData(), input.data());  // the bytes stay the caller's
    EXPECT_EQ(Contents(z.Uncompress()), blob);

    z.Assign(40, nullptr, {});
    EXPECT_EQ(z.GetSize(), 40u);
    EXPECT_EQ(z.GetUncompressedSize(), 0u);
}

// A compressed form of `blob` whose header fields are then overridden.
Bytes TamperedForm(const Bytes& blob, std::int64_t uncompressedDelta, const Bytes& appendToStream)
{
    CompressedBuffer z(blob.data(), static_cast<std::uint32_t>(blob.size()), {});
    Bytes form = Serialized(z);
    // A negative delta works through unsigned wrap-around: 3000 with -1 gives 2999.
    const std::uint32_t u = static_cast<std::uint32_t>(blob.size() + uncompressedDelta);
    std::memcpy(form.data(), &u, 4);
    // The form has no padding, so its end is also the end of the stream and appended bytes
    // directly follow it.
    form.insert(form.end(), appendToStream.begin(), appendToStream.end());
    const std::uint32_t n = z.GetSize() + static_cast<std::uint32_t>(appendToStream.size());
    // The stored size sits at offset 8, after the uncompressed size at offset 0. It is raised to
    // cover the appended bytes, so they are loaded as part of the stream.
    std::memcpy(form.data() + 8, &n, 4);
    return form;
}

TEST(CompressedBuffer, UncompressFailsUnlessTheStreamIsExactlyTheUncompressedSize)
{
    const Bytes blob = KernelBlob(3000);
    struct Case {
        const char* what;
        Bytes form;
    };
    Bytes corrupted = TamperedForm(blob, 0, {});
    // Offset 20 lies past the 12-byte header, inside the stream. XOR with a non-zero value is sure
    // to change the byte.
    corrupted[20] ^= 0x55;
    Bytes claimsTooMuch = TamperedForm(blob, 0, {});
    const std::uint32_t huge = 0xFFFFFFF0u;  // beyond what deflate can expand to
    std::memcpy(claimsTooMuch.data(), &huge, 4);
    const Case cases[] = {
        {"one byte more than the true length", TamperedForm(blob, 1, {})},
        {"one byte less than the true length", TamperedForm(blob, -1, {})},
        {"extra bytes after the stream", TamperedForm(blob, 0, {0x00, 0x00})},
        {"a damaged stream", corrupted},
        {"an impossible expansion", claimsTooMuch},
    };
    for (const auto& c : cases) {
        CompressedBuffer z;
        // Outside the try block: loading a damaged form must succeed, and the damage shows only in
        // Uncompress.
        z.Deserialize(c.form);
        try {
            z.Uncompress();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ShaderCache::SerializationErrorUncompressException& e) {
            EXPECT_STREQ(e.what(), "Failed to uncompress.") << c.what;
        }
    }
    // The control case: rewriting the header with unchanged values still round-trips, so the
    // failures above come from the edits alone.
    CompressedBuffer intact;
    intact.Deserialize(TamperedForm(blob, 0, {}));
    EXPECT_EQ(Contents(intact.Uncompress()), blob);
}

TEST(CacheEntry, HoldsTheBlobAndWhereItsRecordLies)
{
    // The offset is 4 GiB + 64, so holding it in 32 bits would cut it to 0x40 and fail the check
    // below.
    ShaderCache::CacheEntry entry(BufferOf({1, 2}), 0x1'0000'0040ull);
    EXPECT_EQ(Contents(entry.GetBuffer()), (Bytes{1, 2}));
    EXPECT_EQ(entry.GetFileOffset(), 0x1'0000'0040ull);
    EXPECT_EQ(entry.GetStoredSize(), 0u);
    EXPECT_EQ(entry.GetPolicyValue(), 0u);
    entry.SetStoredSize(9);
    entry.SetPolicyValue(3);
    entry.SetBuffer(BufferOf({4}));
    EXPECT_EQ(Contents(entry.GetBuffer()), (Bytes{4}));
    // The stored size is independent of the blob: it starts at 0 despite two bytes, and stays 9
    // after a one-byte blob replaces them.
    EXPECT_EQ(entry.GetStoredSize(), 9u);
}

}  // namespace
