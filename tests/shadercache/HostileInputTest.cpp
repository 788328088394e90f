// Every deserialiser, given truncated, inconsistent or random bytes, throws its library exception and
// reads nothing outside what it was given (the sanitizer build checks the latter).
#include "shadercache/CacheFileHeader.h"
#include "shadercache/ShaderCache.h"
#include "shadercache/ShaderHeader.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace ShaderCache;
using namespace ShaderCacheTest;

// A serialisable type under test. It carries a factory and not an object because each read needs a
// fresh target, free of what an earlier read left behind.
struct Kind {
    const char* name;
    // A structure holding non-default values, so an unchanged one can be told from a reset one.
    std::function<std::unique_ptr<ISerializableStructure>()> sample;
};

std::unique_ptr<ISerializableStructure> SampleBuffer(bool compressed)
{
    Bytes bytes(40);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i % 5);
    }
    std::unique_ptr<Buffer> b;
    if (compressed) {
        b = std::make_unique<CompressedBuffer>(bytes.data(), 40, BufferDeleter{});
    } else {
        b = std::make_unique<Buffer>(40);
        std::memcpy(b->GetData(), bytes.data(), 40);
    }
    // Not zero, so that the padding field of the form also holds a non-default value.
    b->SetPadding(3);
    return b;
}

// Built on the first call and shared from then on. The order stays fixed, which lets the random
// test count its successes by index.
const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {"Hash64", [] { return std::make_unique<Hash64>(0x1234); }},
        {"Hash256", [] { return std::make_unique<Hash256>(std::string("x")); }},
        {"Key", [] { return std::make_unique<Key>("k", 1); }},
        {"PciBusAddress", [] { return std::make_unique<PciBusAddress>(1, 2, 3); }},
        {"DeviceIdentifier", [] { return std::make_unique<DeviceIdentifier>(7, 8, PciBusAddress(1, 2, 3)); }},
        {"Buffer", [] { return SampleBuffer(false); }},
        {"CompressedBuffer", [] { return SampleBuffer(true); }},
        {"CacheFileHeader", [] { return std::make_unique<CacheFileHeader>(DeviceIdentifier(7, 8, {}), 1); }},
        {"ShaderHeader",
         [] {
             auto h = std::make_unique<ShaderHeader>(Key("k", 1), Buffer(4), 5);
             h->SetDead(true);
             return h;
         }},
    };
    return kinds;
}

TEST(HostileInput, TruncatedFormsThrowAndLeaveTheStructureUnchanged)
{
    for (const auto& kind : Kinds()) {
        // The form of one sample is compared with those of others built later, so a factory has to
        // give the same bytes at each call.
        const Bytes form = Serialized(*kind.sample());
        // Tries each proper prefix, from no bytes to one byte short of the whole: lengths 0 to 39
        // for a Key, whose form takes 40.
        for (std::size_t len = 0; len < form.size(); ++len) {
            auto target = kind.sample();
            const Bytes truncated(form.begin(), form.begin() + static_cast<std::ptrdiff_t>(len));
            EXPECT_THROW(target->Deserialize(truncated), DeserializationErrorException) << kind.name << " " << len;
            // Serialising the target again reveals fields that were overwritten before the missing
            // bytes were noticed. A reader therefore has to check the length before it stores
            // anything, or read into a copy.
            EXPECT_EQ(Serialized(*target), form) << kind.name << " changed by a failed read of " << len;
        }
        // The size promises plenty of bytes, so only a check of the pointer itself can refuse
        // this.
        EXPECT_THROW(kind.sample()->Deserialize(nullptr, 1000), DeserializationErrorException) << kind.name;
        EXPECT_THROW(kind.sample()->Serialize(nullptr), SerializationErrorException) << kind.name;
    }
}

// Gives a form of available bytes in all, zero except for the two length fields. They start at
// byte 0 in a plain buffer and at byte 4 in a compressed one, whose first word stays zero. The
// form needs at least 8 bytes, or 12 when compressed, or the copies would run past its end.
Bytes BufferForm(std::uint32_t padding, std::uint32_t size, std::size_t available, bool compressed)
{
    Bytes form(available, 0);
    const std::size_t at = compressed ? 4 : 0;
    std::memcpy(form.data() + at, &padding, 4);
    std::memcpy(form.data() + at + 4, &size, 4);
    return form;
}

TEST(HostileInput, BufferLengthFieldsMustDescribeBytesThatArePresent)
{
    struct Case {
        const char* what;
        std::uint32_t padding;
        std::uint32_t size;
        std::size_t available;  // beyond the fields
        bool fits;
    };
    // Some lengths are picked to wrap in 32 bits. 0xFFFFFFFC + 4 is 0 there, and so is 0xFFFFFFF8
    // plus the 8 bytes of a plain buffer's fields, so a sum checked in that width would pass as
    // small.
    const Case cases[] = {
        {"data past the end", 0, 8, 7, false},
        {"padding past the end", 1, 0, 0, false},
        {"a size near 4 GiB", 0, 0xFFFFFFFFu, 16, false},
        {"size and padding that wrap to a small total", 0xFFFFFFFCu, 4, 16, false},
        {"padding near 4 GiB", 0xFFFFFFF8u, 0, 16, false},
        {"an exact fit", 1, 2, 3, true},
        {"room to spare", 0, 2, 30, true},
    };
    for (bool compressed : {false, true}) {
        for (const auto& c : cases) {
            const std::size_t fields = compressed ? 12 : 8;
            // The case counts the bytes after the fields, BufferForm the whole form, hence the
            // sum.
            const Bytes form = BufferForm(c.padding, c.size, fields + c.available, compressed);
            std::unique_ptr<Buffer> b = compressed ? std::make_unique<CompressedBuffer>() : std::make_unique<Buffer>();
            if (c.fits) {
                EXPECT_NO_THROW(b->Deserialize(form)) << c.what;
                EXPECT_EQ(b->GetSize(), c.size) << c.what;
                // Not an equality, because a form may be longer than what is read: in the last
                // case 30 bytes follow the fields, while size and padding call for two.
                EXPECT_LE(b->GetSerializedSize(), form.size()) << c.what;
            } else {
                EXPECT_THROW(b->Deserialize(form), DeserializationErrorException) << c.what << " " << compressed;
            }
        }
    }
}

// Random bytes, with the length fields of a buffer form often made small so that reads also succeed.
Bytes RandomInput(std::mt19937& rng)
{
    Bytes bytes(rng() % 100);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    // Uniform 32-bit lengths would hardly ever fit into fewer than 100 bytes. The small ones,
    // padding up to 7 and size up to 63, go to offset 0 for the plain form or 4 for the compressed
    // one; 12 bytes have room for both fields at either offset.
    if (bytes.size() >= 12 && rng() % 2 == 0) {
        const std::uint32_t padding = rng() % 8;
        const std::uint32_t size = rng() % 64;
        const std::size_t at = rng() % 2 == 0 ? 0 : 4;
        std::memcpy(bytes.data() + at, &padding, 4);
        std::memcpy(bytes.data() + at + 4, &size, 4);
    }
    return bytes;
}

TEST(HostileInput, RandomBytesAreReadOrRefusedWithTheLibraryException)
{
    // With a fixed seed each run reads the same inputs, so a failure can be repeated.
    std::mt19937 rng(20240607u);
    std::vector<int> successes(Kinds().size());
    for (int iteration = 0; iteration < 3000; ++iteration) {
        // An exact-size heap copy: reading one byte too far is a sanitizer error.
        const Bytes input = RandomInput(rng);
        for (std::size_t k = 0; k < Kinds().size(); ++k) {
            auto target = Kinds()[k].sample();
            // Only the library's exception counts as a refusal. Another type leaves the test body,
            // which gtest reports as a failure.
            try {
                target->Deserialize(input);
            } catch (const DeserializationErrorException&) {
                continue;
            }
            ++successes[k];
            EXPECT_LE(target->GetSerializedSize(), input.size()) << Kinds()[k].name;
            // A compressed form that was read still carries random bytes as its data.
            // Uncompressing may refuse them with its own exception, but if it succeeds the result
            // must have the announced size.
            if (auto* z = dynamic_cast<CompressedBuffer*>(target.get())) {
                try {
                    EXPECT_EQ(z->Uncompress().GetSize(), z->GetUncompressedSize());
                } catch (const SerializationErrorUncompressException&) {
                }
            }
        }
        const std::string text(input.begin(), input.end());
        for (auto& kind : Kinds()) {
            // Left outside any try block: parsing has to accept every text, with NULs and bytes
            // above 127 in it, without throwing.
            kind.sample()->FromString(text);
        }
    }
    for (std::size_t k = 0; k < Kinds().size(); ++k) {
        // Without this the test would also pass if a type refused every input and its reading code
        // never ran to the end.
        EXPECT_GT(successes[k], 0) << Kinds()[k].name << " never read random input";
    }
}

TEST(HostileInput, DamagedRecordsFailInTheLibraryOrBySumButNeverCrash)
{
    // A compressed record: header, then blob; single bytes of it are then damaged at random.
    Bytes shader(2000);
    for (std::size_t i = 0; i < shader.size(); ++i) {
        shader[i] = static_cast<std::uint8_t>(i % 7 == 0 ? i : 0x40);
    }
    // The deleter does nothing because the memory belongs to the vector.
    const Buffer raw(shader.data(), static_cast<std::uint32_t>(shader.size()), [](std::uint8_t*) {});
    const CompressedBuffer blob(raw);
    ShaderHeader header(Key("record", 6), raw, 0);
    Bytes record = Serialized(header);
    const Bytes blobForm = Serialized(blob);
    record.insert(record.end(), blobForm.begin(), blobForm.end());

    std::mt19937 rng(7u);
    int intact = 0;
    int refused = 0;
    for (int iteration = 0; iteration < 400; ++iteration) {
        Bytes damaged = record;
        // The mask is 1 to 255, never 0, so each round really changes one byte.
        damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        // Reading and uncompressing may both refuse. Their exceptions are counted together through
        // the common base class.
        try {
            ShaderHeader h;
            h.Deserialize(damaged);
            CompressedBuffer z;
            // The blob follows the header directly, so 62 has to equal the length of the header's
            // serialised form.
            z.Deserialize(damaged.data() + 62, static_cast<std::uint32_t>(damaged.size() - 62));
            const Buffer inflated = z.Uncompress();
            // The sum runs over whole dwords, 500 for the 2000 bytes. A mismatch is damage that
            // the sum has caught, and it adds to neither counter.
            if (HashDwords64(inflated.GetData(), inflated.GetSize() / 4) == h.GetChecksum().GetValue()) {
                ++intact;
            }
        } catch (const SerializableStructureException&) {
            ++refused;
        }
    }
    // Damage to the key or the policy value passes; damage to the blob is refused or fails the sum.
    EXPECT_GT(intact, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
