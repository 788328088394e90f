// What loading a file may cost in memory: records that inflate to far more than they take in the file
// are bounded per record and per load, and refused before anything is allocated for them.
#include "CacheFiles.h"

#include "shadercache/ByteOrder.h"
#include "shadercache/Exceptions.h"
#include "shadercache/FileLayout.h"
#include "shadercache/HashDwords64.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <sys/mman.h>

namespace {

using namespace ShaderCacheTest;
using ShaderCache::ShaderCacheConfig;
using ShaderCache::ShaderCacheFileBacked;

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint32_t kLargestRecord = 0x10000000;  // 256 MiB
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps one shadow byte for every eight the process holds.
constexpr std::uint64_t kShadowDivisor = 8;
#else
constexpr std::uint64_t kShadowDivisor = 0;
#endif

// What a load within budget may take at its peak: the budget, 64 MiB beside it, and a sanitizer's
// shadow of the budget.
constexpr std::uint64_t PeakAllowed(std::uint64_t budget)
{
    return budget + 64 * kMiB + (kShadowDivisor != 0 ? budget / kShadowDivisor : 0);
}

// The kernel's high-water mark of resident memory, from the last reset on.
class PeakResident {
public:
    static bool Reset()
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        return static_cast<bool>(clear.flush());
    }
    static std::uint64_t Bytes()
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmHWM:")) {
                return std::stoull(line.substr(6)) * 1024;
            }
        }
        return 0;
    }
};

// A zlib stream (best compression, about 1029 to 1) of size zero bytes, made a little at a time.
Bytes DeflatedZeros(std::uint64_t size)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    const Bytes zeros(kMiB);
    Bytes out;
    std::uint8_t chunk[64 * 1024];
    for (std::uint64_t left = size;;) {
        const auto now = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
        left -= now;
        stream.next_in = const_cast<std::uint8_t*>(zeros.data());
        stream.avail_in = now;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = chunk;
            stream.avail_out = sizeof(chunk);
            deflate(&stream, flush);
            out.insert(out.end(), chunk, chunk + (sizeof(chunk) - stream.avail_out));
        } while (stream.avail_out == 0);
        if (left == 0) {
            break;
        }
    }
    deflateEnd(&stream);
    return out;
}

// The record checksum of size zero bytes, read from pages that are never made resident.
std::uint64_t ChecksumOfZeros(std::uint64_t size)
{
    void* zeros = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(zeros, MAP_FAILED);
    const std::uint64_t sum = HashDwords64(zeros, static_cast<std::uint32_t>(size / 4));
    ::munmap(zeros, size);
    return sum;
}

// The serialised form of a compressed blob: uncompressed size, padding, data size, the stream.
Bytes CompressedForm(const Bytes& stream, std::uint32_t uncompressedSize)
{
    Bytes form(sizeof(ShaderCache::CompressedBufferFormHeader));
    ShaderCache::Bytes::Store(form.data(), uncompressedSize);
    ShaderCache::Bytes::Store(form.data() + 8, static_cast<std::uint32_t>(stream.size()));
    Append(form, stream);
    return form;
}

Bytes ZeroRecord(std::uint32_t key, const Bytes& stream, std::uint32_t uncompressedSize, std::uint64_t checksum)
{
    ShaderCache::ShaderHeader header;
    header.SetKey(KeyOf(key));
    header.SetBufferType(ShaderCache::ShaderHeader::kCompressedBuffer);
    const Bytes form = CompressedForm(stream, uncompressedSize);
    header.SetDataSize(static_cast<std::uint32_t>(form.size()));
    header.SetStoredSize(static_cast<std::uint32_t>(stream.size()));
    header.SetChecksum(checksum);
    Bytes record = Serialized(header);
    Append(record, form);
    return record;
}

class CacheMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PeakResident::Reset()) {
            GTEST_SKIP() << "the resident high-water mark cannot be reset here";
        }
    }
};

// 14 records of 256 MiB of zeros each, 3.65 MB in the file: a load takes what fits its budget, leaves
// the rest unread like a record it cannot read, and keeps the file as it is.
TEST_F(CacheMemory, ALoadTakesRecordsOnlyWithinItsBudget)
{
    const Bytes stream = DeflatedZeros(kLargestRecord);
    const std::uint64_t checksum = ChecksumOfZeros(kLargestRecord);
    Bytes file = FileHeaderBytes();
    for (std::uint32_t key = 0; key < 14; ++key) {
        Append(file, ZeroRecord(key, stream, kLargestRecord, checksum));
    }
    ASSERT_LT(file.size(), 4 * kMiB);
    WriteFileBytes(kCachePath, file);
    auto cache = CacheOn(kCachePath);

    ASSERT_TRUE(PeakResident::Reset());
    EXPECT_FALSE(cache->ReloadFile(false)) << "the records past the budget are not read";
    const std::uint64_t peak = PeakResident::Bytes();
    RecordProperty("peak_resident_mib", std::to_string(peak / kMiB));
    EXPECT_LT(peak, PeakAllowed(ShaderCacheFileBacked::kDefaultLoadBudget));
    EXPECT_EQ(cache->GetEntryCount(), 1u);
    EXPECT_EQ(ReadFileBytes(kCachePath), file) << "not reset";
    EXPECT_TRUE(cache->IsFileUnchanged());

    ShaderCache::Buffer out;
    ASSERT_TRUE(cache->Find(KeyOf(0), out));
    EXPECT_EQ(out.GetSize(), kLargestRecord);
    EXPECT_TRUE(std::all_of(out.GetData(), out.GetData() + out.GetSize(), [](std::uint8_t b) { return b == 0; }));
}

// A record that claims to inflate past the largest one a writer stores is damage, found before its
// bytes are allocated: the reload resets the file.
TEST_F(CacheMemory, ARecordInflatingPastTheLargestIsDamage)
{
    const Bytes stream = DeflatedZeros(kLargestRecord);
    const std::uint64_t checksum = ChecksumOfZeros(kLargestRecord);
    Bytes file = FileHeaderBytes();
    Append(file, ZeroRecord(0, stream, kLargestRecord + 4, checksum));
    WriteFileBytes(kCachePath, file);
    auto cache = CacheOn(kCachePath);

    ASSERT_TRUE(PeakResident::Reset());
    try {
        cache->ReadRecords(file.data(), static_cast<std::uint32_t>(file.size()), kDevice, false);
        ADD_FAILURE() << "read";
    } catch (const ShaderCache::ShaderCacheFileBackedCorruptedCacheFileException& e) {
        EXPECT_STREQ(e.what(), "Compressed buffer corrupted!");
    }
    EXPECT_LT(PeakResident::Bytes(), 64 * kMiB);
    EXPECT_TRUE(cache->ReloadFile(false));
    EXPECT_EQ(ReadFileBytes(kCachePath), FileHeaderBytes());
}

// Small records and lowered budgets: each load takes whole records up to the budget, no more.
TEST_F(CacheMemory, TheBudgetCountsTheInflatedBytesOfEveryRecordTaken)
{
    Bytes file = FileHeaderBytes();
    for (std::uint32_t key = 0; key < 4; ++key) {
        Append(file, key % 2 == 0 ? CompressedRecord(KeyOf(key), PayloadOf(key, 1000, true))
                                  : RawRecord(KeyOf(key), PayloadOf(key, 1000)));
    }
    WriteFileBytes(kCachePath, file);
    for (std::uint64_t budget : {0u, 999u, 1000u, 2999u, 4000u}) {
        auto cache = CacheOn(kCachePath);
        cache->SetLoadBudget(budget);
        EXPECT_EQ(cache->ReloadFile(false), budget == 4000) << budget;
        EXPECT_EQ(cache->GetEntryCount(), budget / 1000) << budget;
        for (std::uint32_t key = 0; key < budget / 1000; ++key) {
            EXPECT_EQ(EntryBytes(*cache, KeyOf(key)), PayloadOf(key, 1000, key % 2 == 0)) << budget;
        }
    }
    EXPECT_EQ(ReadFileBytes(kCachePath), file);
}

// Deflate cannot expand more than 1032-fold: a claim just above that, small enough to be allocated,
// is refused before anything is allocated for it.
TEST_F(CacheMemory, AClaimAboveTheInflateLimitIsRefusedBeforeAllocating)
{
    const Bytes stream = DeflatedZeros(64 * kMiB);
    const auto claim = static_cast<std::uint32_t>(stream.size() * 1032 + 1);
    ShaderCache::CompressedBuffer compressed;
    const Bytes form = CompressedForm(stream, claim);
    compressed.DeserializeFrom(form.data(), static_cast<std::uint32_t>(form.size()));

    ASSERT_TRUE(PeakResident::Reset());
    const std::uint64_t before = PeakResident::Bytes();
    EXPECT_THROW(compressed.Uncompress(), ShaderCache::SerializationErrorUncompressException);
    EXPECT_LT(PeakResident::Bytes() - before, 16 * kMiB);
}

}  // namespace
