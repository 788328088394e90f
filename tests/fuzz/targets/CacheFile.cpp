// Shader cache files, by each way a cache reads one: the reload of an opened cache, the servicing load,
// and the catch-up of a cache that read the file before and finds it grown. Then it stores a record
// (into a slot the file's records gave the policy, or at the end), removes one and writes the policy's
// marks, and reads the file it left once more: the file's offsets and sizes reach the writers too.
//
// Input: a mode byte (bits 0-1 the read: 0 reload, 1 servicing load, 2 catch-up; bits 2-3 the eviction
// policy; bit 4 set: the file header is read as it stands, else it gets the running build's stamp), a
// u32 (the catch-up's first read takes that many bytes), then the file.
#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "Mutations.h"

#include "platform/windows/Paths.h"
#include "shadercache/BuildStamp.h"
#include "shadercache/ByteOrder.h"
#include "shadercache/CompressedBuffer.h"
#include "shadercache/FileLayout.h"
#include "shadercache/HashDwords64.h"
#include "shadercache/ShaderCacheFileBacked.h"
#include "shadercache/ShaderHeader.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using namespace ShaderCache;

const DeviceIdentifier kDevice(0x1A2B, 4, PciBusAddress(0, 2, 0));
const std::u16string kPath = u"C:\\fuzz\\cache.bin";
constexpr std::size_t kPrefix = 5;  // mode byte and split
constexpr std::size_t kFileHeader = sizeof(CacheFileHeaderLayout);
constexpr std::size_t kRecordHeader = sizeof(ShaderHeaderLayout);
constexpr std::size_t kStampAt = offsetof(CacheFileHeaderLayout, buildStamp);

enum Mode : std::uint8_t { kReload = 0, kServicing = 1, kCatchUp = 2 };
constexpr std::uint8_t kKeepStamp = 0x10;

const std::string& LinuxPath()
{
    static const std::string path = [] {
        std::string p = platform::ToLinuxPath(kPath).value_or("");
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        return p;
    }();
    return path;
}

void WriteFile(const std::uint8_t* bytes, std::size_t size)
{
    std::ofstream(LinuxPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

fuzz::Bytes ReadFile()
{
    std::ifstream in(LinuxPath(), std::ios::binary);
    return fuzz::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Key KeyOf(std::uint32_t i) { return Key(&i, sizeof i); }

Buffer BufferOf(const fuzz::Bytes& bytes)
{
    Buffer buffer(static_cast<std::uint32_t>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(buffer.GetData(), bytes.data(), bytes.size());
    }
    return buffer;
}

std::unique_ptr<ShaderCacheFileBacked> CacheOnTheFile(const ShaderCacheConfig& config)
{
    auto cache = std::make_unique<ShaderCacheFileBacked>(kDevice, 0, config);
    cache->AttachCacheFile(std::make_shared<CacheFile>(kPath, CacheFile::kReadWrite));
    return cache;
}

// What a cache does with a file it read: store, remove, write its marks, and read it again.
void UseTheCache(ShaderCacheFileBacked& cache)
{
    Buffer found;
    cache.Find(KeyOf(1), found);
    cache.Store(KeyOf(0xF00D), BufferOf(fuzz::Bytes(300, 0x5A))).get();
    cache.MarkForEviction(KeyOf(1)).get();
    cache.QueueForUpdate(KeyOf(2)).get();
    cache.MarkForUpdate().get();
    cache.Update({KeyOf(2), nullptr}).get();
    cache.ReloadFile(false);
}

fuzz::Bytes Stamped(const std::uint8_t* file, std::size_t size, bool keepStamp)
{
    fuzz::Bytes bytes(file, file + size);
    if (!keepStamp && bytes.size() >= kFileHeader) {
        std::memcpy(bytes.data() + kStampAt, RunningBuildStamp().data(), RunningBuildStamp().size());
    }
    return bytes;
}

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput input(data, size);
    const std::uint8_t mode = input.Byte();
    const std::uint32_t split = input.Word();
    const fuzz::Bytes file = Stamped(input.Here(), input.Remaining(), mode & kKeepStamp);
    const auto config = ShaderCacheConfig().SetEvictionPolicy((mode >> 2 & 3) % 3).SetField18(mode >> 5 & 1);
    try {
        switch (mode & 3) {
        case kServicing: {
            WriteFile(file.data(), file.size());
            ShaderCacheFileBacked cache(kDevice, 0, config);
            if (cache.LoadFileForServicing(kPath)) {
                Key key;
                Buffer out;
                while (cache.GetNextEntryForServicing(key, out)) {
                }
            }
            break;
        }
        case kCatchUp: {
            WriteFile(file.data(), std::min<std::size_t>(split, file.size()));
            auto cache = CacheOnTheFile(config);
            cache->ReloadFile(false);
            WriteFile(file.data(), file.size());
            UseTheCache(*cache);
            break;
        }
        default: {
            WriteFile(file.data(), file.size());
            auto cache = CacheOnTheFile(config);
            cache->ReloadFile(false);
            UseTheCache(*cache);
            break;
        }
        }
    } catch (const std::exception&) {
        // File errors reach the callers of these operations as exceptions: not a finding.
    }
    return 0;
}

// Files the cache's own writers made: records stored compressed, appended and rewritten uncompressed by
// the update path, records marked dead and slots reused by the policies. The stamp is left zero (the
// target puts the running build's in), so the seeds are the same for every build.
std::vector<fuzz::Seed> FuzzSeeds()
{
    std::vector<fuzz::Seed> seeds;
    auto written = [&](const std::string& name, const ShaderCacheConfig& config, auto&& write) {
        std::filesystem::remove(LinuxPath());
        std::uint32_t split = 0;
        {
            auto cache = CacheOnTheFile(config);
            cache->ReloadFile(false);
            write(*cache, split);
        }
        fuzz::Bytes file = ReadFile();
        std::fill(file.begin() + kStampAt, file.begin() + kFileHeader, 0);
        for (std::uint8_t mode : {kReload, kServicing, kCatchUp}) {
            fuzz::Bytes seed{static_cast<std::uint8_t>(mode | (config.GetEvictionPolicy() << 2) |
                                                 (config.GetStoreViaUpdate() << 5))};
            seed.resize(kPrefix);
            std::memcpy(seed.data() + 1, &split, 4);
            seed.insert(seed.end(), file.begin(), file.end());
            seeds.push_back({name + "-" + std::to_string(mode), std::move(seed)});
        }
    };
    auto payload = [](std::uint32_t i, std::size_t n, bool compressible) {
        fuzz::Bytes bytes(n);
        std::uint32_t x = i * 2654435761u + 1;
        for (auto& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = compressible ? static_cast<std::uint8_t>(i + (x >> 30)) : static_cast<std::uint8_t>(x >> 24);
        }
        return bytes;
    };
    auto store = [&](ShaderCacheFileBacked& cache, std::uint32_t i, std::size_t n, bool compressible = false) {
        cache.Store(KeyOf(i), BufferOf(payload(i, n, compressible))).get();
    };
    auto fileSize = [] { return static_cast<std::uint32_t>(std::filesystem::file_size(LinuxPath())); };

    written("header", {}, [&](ShaderCacheFileBacked&, std::uint32_t& split) { split = kFileHeader; });
    written("stored", {}, [&](ShaderCacheFileBacked& cache, std::uint32_t& split) {
        store(cache, 1, 700, true);
        store(cache, 2, 90);
        split = fileSize();
        store(cache, 3, 3000, true);
        store(cache, 4, 1);
    });
    written("update-path", ShaderCacheConfig().SetField18(1), [&](ShaderCacheFileBacked& cache, std::uint32_t& split) {
        store(cache, 1, 400);
        store(cache, 2, 64, true);
        split = fileSize();
        store(cache, 2, 64);  // rewritten in place
        store(cache, 5, 1500, true);
    });
    for (std::uint8_t policy : {1, 2}) {
        written("evicting-" + std::to_string(policy), ShaderCacheConfig().SetEvictionPolicy(policy),
                [&](ShaderCacheFileBacked& cache, std::uint32_t& split) {
                    for (std::uint32_t i = 1; i <= 4; ++i) {
                        store(cache, i, 1200 * i);
                    }
                    split = fileSize();
                    cache.QueueForUpdate(KeyOf(1)).get();
                    cache.MarkForEviction(KeyOf(2)).get();
                    cache.MarkForUpdate().get();
                    store(cache, 9, 1100);  // into the dead record's slot
                });
    }
    return seeds;
}

namespace {

// The records of a file as the reader steps over them: offset and whole size.
struct RecordSpan {
    std::size_t at;
    std::size_t size;
};

std::vector<RecordSpan> RecordsOf(const fuzz::Bytes& bytes)
{
    std::vector<RecordSpan> records;
    std::size_t at = kPrefix + kFileHeader;
    while (at + kRecordHeader < bytes.size()) {
        const std::uint8_t type = bytes[at + offsetof(ShaderHeaderLayout, bufferType)];
        auto described = ShaderCacheFileBacked::DescribedBlobSize(bytes.data() + at + kRecordHeader,
                                                                   bytes.size() - at - kRecordHeader, type);
        if (!described) {
            break;
        }
        // In 64 bits: a described size near 4 GiB must not wrap to a small one.
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kRecordHeader + *described, bytes.size() - at));
        records.push_back({at, size});
        at += size;
    }
    return records;
}

// A record of the writers' form for key and data: compressed or raw, with its checksum.
fuzz::Bytes RecordOf(const Key& key, const fuzz::Bytes& data, bool compressed, std::uint32_t padding)
{
    const Buffer raw = BufferOf(data);
    ShaderHeader header(key, raw, 0);
    fuzz::Bytes blob;
    if (compressed) {
        CompressedBuffer z(data.data(), static_cast<std::uint32_t>(data.size()), {});
        z.SetPadding(padding);
        z.Serialize(blob);
        header.SetBufferType(ShaderHeader::kCompressedBuffer);
        header.SetStoredSize(z.GetSize());
    } else {
        Buffer padded = raw;
        padded.SetPadding(padding);
        padded.Serialize(blob);
    }
    header.SetDataSize(static_cast<std::uint32_t>(blob.size()));
    fuzz::Bytes record;
    header.Serialize(record);
    record.insert(record.end(), blob.begin(), blob.end());
    return record;
}

// The checksum of the record's data as its blob describes it, so that a changed record is still taken.
void Rechecksum(fuzz::Bytes& bytes, const RecordSpan& r)
{
    const std::uint8_t* blob = bytes.data() + r.at + kRecordHeader;
    const std::size_t available = r.size - kRecordHeader;
    Buffer data;
    try {
        if (bytes[r.at + offsetof(ShaderHeaderLayout, bufferType)] == ShaderHeader::kCompressedBuffer) {
            CompressedBuffer z;
            z.DeserializeFrom(blob, static_cast<std::uint32_t>(available));
            data = z.Uncompress();
        } else {
            data.DeserializeFrom(blob, static_cast<std::uint32_t>(available));
        }
    } catch (const std::exception&) {
        return;
    }
    const std::uint64_t sum = HashDwords64(data.GetData(), data.GetSize() / 4);
    fuzz::StoreAt<std::uint64_t>(bytes, r.at + offsetof(ShaderHeaderLayout, checksumLow), sum);
}

}  // namespace

// Changes of the file's form: a record's sizes, type, flags, policy value or key; a record replaced by
// a new one of the writers' form, repeated, removed or cut; the checksum made right again after a
// change; the catch-up's split moved to a record's end.
std::size_t FuzzMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t seed)
{
    fuzz::Random random(seed);
    fuzz::Bytes bytes(data, data + size);
    if (bytes.size() < kPrefix + kFileHeader) {
        bytes.resize(kPrefix + kFileHeader);
    }
    const std::vector<RecordSpan> records = RecordsOf(bytes);
    if (records.empty() || random.OneIn(8)) {
        bytes[0] = static_cast<std::uint8_t>(random.Next());
        const auto split = records.empty() ? random.Below(bytes.size())
                                           : records[random.Below(records.size())].at - kPrefix;
        fuzz::StoreAt<std::uint32_t>(bytes, 1, static_cast<std::uint32_t>(split));
        if (records.empty()) {
            const fuzz::Bytes record = RecordOf(KeyOf(random.Below(8)), fuzz::Bytes(random.Below(600), 7), random.OneIn(2), 0);
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        return fuzz::Emit(bytes, data, maxSize);
    }
    const RecordSpan r = records[random.Below(records.size())];
    const std::size_t blobAt = r.at + kRecordHeader;
    const bool compressed = bytes[r.at + offsetof(ShaderHeaderLayout, bufferType)] == ShaderHeader::kCompressedBuffer;
    const std::size_t lengthsAt = blobAt + (compressed ? 4 : 0);
    switch (random.Below(12)) {
    case 0:
        fuzz::PokeBoundaryWord(bytes, r.at + offsetof(ShaderHeaderLayout, dataSize),
                               static_cast<std::uint32_t>(r.size - kRecordHeader), random);
        break;
    case 1:  // padding or data size of the blob
        fuzz::PokeBoundaryWord(bytes, lengthsAt + 4 * random.Below(2), static_cast<std::uint32_t>(r.size), random);
        break;
    case 2:  // uncompressed size, with the checksum that goes with what it claims
        fuzz::PokeBoundaryWord(bytes, blobAt, fuzz::LoadAt<std::uint32_t>(bytes, blobAt), random);
        break;
    case 3:
        bytes[r.at + offsetof(ShaderHeaderLayout, bufferType)] = static_cast<std::uint8_t>(random.Below(3));
        break;
    case 4:
        bytes[r.at + offsetof(ShaderHeaderLayout, recordFlags)] ^= 1;
        break;
    case 5:
        fuzz::PokeBoundaryWord(bytes, r.at + offsetof(ShaderHeaderLayout, policyValue), 0, random);
        break;
    case 6:  // another key, or one sharing the 64-bit hash of the first record's
        if (random.OneIn(2)) {
            std::memcpy(bytes.data() + r.at, bytes.data() + records[0].at, 8);
            bytes[r.at + 8] ^= 0xFF;
        } else {
            KeyOf(random.Below(8)).SerializeTo(bytes.data() + r.at);
        }
        break;
    case 7: {  // a new record of the writers' form in its place
        const fuzz::Bytes record = RecordOf(KeyOf(random.Below(8)), fuzz::Bytes(random.Below(2000), static_cast<std::uint8_t>(seed)),
                                      random.OneIn(2), random.Below(64));
        bytes.erase(bytes.begin() + r.at, bytes.begin() + r.at + r.size);
        bytes.insert(bytes.begin() + r.at, record.begin(), record.end());
        break;
    }
    case 8: {  // repeated
        const fuzz::Bytes record(bytes.begin() + r.at, bytes.begin() + r.at + r.size);
        bytes.insert(bytes.begin() + records.back().at + records.back().size, record.begin(), record.end());
        break;
    }
    case 9:
        bytes.erase(bytes.begin() + r.at, bytes.begin() + r.at + r.size);
        break;
    case 10:  // cut inside the last record, as a killed writer leaves it
        bytes.resize(records.back().at + random.Below(records.back().size));
        break;
    default:
        fuzz::MutateBytes(bytes, maxSize, random);
        break;
    }
    if (!random.OneIn(4)) {
        for (const RecordSpan& span : RecordsOf(bytes)) {
            Rechecksum(bytes, span);
        }
    }
    return fuzz::Emit(bytes, data, maxSize);
}
