// Kernel ids, the ML kernels' cache key, and the look-up and compile-and-store sequence through the
// runtime's shader-cache callbacks (the runtime stand-in's value store).
#include "device/DeviceFixture.h"
#include "mlss/MlKernelCache.h"
#include "core/Exception.h"
#include "pipeline/CompileRequestSerialisation.h"
#include "platform/ddi/CallbackTables.h"
#include "platform/kernel/Module.h"
#include "shadercache/CityHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace C = platform::ddi::CoreLayerCallback;
using Bytes = std::vector<std::uint8_t>;

// A packed field's value: gtest would bind a reference to it.
template <typename T>
T Copy(T value)
{
    return value;
}

// Restates the key rule independently of the library: the words lie in memory one after another
// and the hash runs over 4 bytes for each, so seven words give 28 hashed bytes. The tests compare
// the library's key with this value.
std::uint64_t ExpectedKey(const std::vector<std::uint32_t>& words)
{
    return CityHash64(words.data(), static_cast<std::uint32_t>(4 * words.size()));
}

// The four numbers are the header words that are hashed ahead of the key data. The block stores
// the caller's pointer as given, so the data must outlive the returned record.
VANTO::CompiledProgramRecord EntryFor(const void* data, std::uint32_t length)
{
    VANTO::CompiledProgramRecord entry;
    entry.keyBlock = {0x11111111, 0x22222222, 17869, 1270, data, length};
    return entry;
}

// ComputeKernelCacheKey returns nothing here; it leaves the hash in the request's primaryKey, the
// same field a look-up and PutKernel use.
std::uint64_t KeyOf(const void* data, std::uint32_t length)
{
    auto entry = std::make_unique<VANTO::CompiledProgramRecord>(EntryFor(data, length));
    VANTO::ComputeKernelCacheKey(*entry);
    return entry->request.primaryKey;
}

// The counter belongs to the process, as the call takes no object. Expecting exactly 1, 2 and 3
// therefore needs a process in which no id was taken earlier; the thread test below has the same
// precondition.
TEST(KernelIds, StartAtOneAndFollowEachOther)
{
    EXPECT_EQ(VANTO::AllocateKernelId(), 1u);
    EXPECT_EQ(VANTO::AllocateKernelId(), 2u);
    EXPECT_EQ(VANTO::AllocateKernelId(), 3u);
}

TEST(KernelIds, ThreadsNeverShareAnId)
{
    constexpr unsigned kThreads = 8;
    constexpr unsigned kEach = 2000;
    std::vector<std::vector<std::uint64_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        // No lock is needed around the lists: the outer vector has its final size before a thread
        // starts, and each thread appends only to its own element. The index is captured by value
        // because the loop goes on changing it.
        threads.emplace_back([&ids, t] {
            for (unsigned i = 0; i < kEach; ++i) {
                ids[t].push_back(VANTO::AllocateKernelId());
            }
        });
    }
    // The lists may be read only after the joins, which also make the threads' writes visible
    // here.
    for (std::thread& t : threads) {
        t.join();
    }
    std::set<std::uint64_t> all;
    for (const auto& list : ids) {
        all.insert(list.begin(), list.end());
    }
    // Size, smallest and largest value together prove a run without gaps: 8 * 2000 = 16000
    // distinct ids, from 1 to 16000. A shared id would shrink the set.
    EXPECT_EQ(all.size(), kThreads * kEach);
    EXPECT_EQ(*all.begin(), 1u);
    EXPECT_EQ(*all.rbegin(), kThreads * kEach);
}

TEST(KernelCacheKey, IsCityHash64OfTheHeaderWordsAndTheKeyData)
{
    const std::uint32_t data[3] = {0xA0A1A2A3, 0xB0B1B2B3, 0xC0C1C2C3};
    // Four header words and three data words make 28 hashed bytes. With a null pointer and length
    // 0, the 16 header bytes alone are hashed.
    EXPECT_EQ(KeyOf(data, 12),
              ExpectedKey({0x11111111, 0x22222222, 17869, 1270, 0xA0A1A2A3, 0xB0B1B2B3, 0xC0C1C2C3}));
    EXPECT_EQ(KeyOf(nullptr, 0), ExpectedKey({0x11111111, 0x22222222, 17869, 1270}));

    // The 1976 bytes of an LSTM description copy, and an option string longer than the stack buffer.
    for (std::uint32_t length : {1976u, 5000u}) {
        // The expected input is built as one vector, header first. For 1976 bytes it gets 494 data
        // words and 498 in all.
        std::vector<std::uint32_t> words = {0x11111111, 0x22222222, 17869, 1270};
        for (std::uint32_t i = 0; i < length / 4; ++i) {
            words.push_back(i * 0x9E3779B9u);
        }
        // Key data starts behind the four header words, so the library reads the same bytes that
        // ExpectedKey hashes. The pointer is taken after the last push_back, which could have
        // moved the storage.
        EXPECT_EQ(KeyOf(words.data() + 4, length), ExpectedKey(words)) << length;
    }
}

// Lengths that are not a multiple of 4 are rounded up to whole words. Five bytes become two words,
// the second holding 'e' and three zero bytes, so 16 + 8 = 24 bytes are hashed.
TEST(KernelCacheKey, EveryByteOfKeyDataOfAnyLengthTakesPart)
{
    const char five[] = "abcde";
    const char other[] = "abcdf";
    EXPECT_NE(KeyOf(five, 5), KeyOf(other, 5)) << "the last byte of a 5-byte key";
    // The last word is completed with zeros, never with what lies behind the data.
    const char padded[8] = {'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    const char dirty[8] = {'a', 'b', 'c', 'd', 'e', 'x', 'y', 'z'};
    EXPECT_EQ(KeyOf(padded, 5), KeyOf(dirty, 5));
    // The length itself is not hashed: five bytes and the same five extended with three zeros give
    // one key. Four and five bytes still differ, since the fifth adds a word.
    EXPECT_EQ(KeyOf(five, 5), KeyOf(padded, 8));
    EXPECT_NE(KeyOf(five, 4), KeyOf(five, 5));
}

class MlKernelCache : public test::DeviceFixture {
protected:
    // The returned reference points into the runtime device the fixture owns. A second call in one
    // test would replace that device and leave the first reference dangling.
    VANTO::Device& MakeDevice()
    {
        runtimeDevice_ = CreateDevice();
        return DeviceOf(*runtimeDevice_);
    }

    std::vector<platform::runtime::ShaderCacheValueStore::Call> Calls(unsigned position) const
    {
        return host.valueStore.Calls(position);
    }

    // A record of kind-3 form in the store under the key the record's look-up computes.
    void PutKernel(VANTO::Device& device, const void* keyData, std::uint32_t keyLength, std::uint32_t constantBytes,
                   const Bytes& code)
    {
        // The request is laid out as a finished kernel, serialised, and stored under a key made
        // from 0xAAAA, 0xBBBB, 4905 and the key data. A test must look up with those same values
        // to reach it.
        auto request = std::make_unique<VANTO::StageCompileRequest>();
        request->programKind = VANTO::ProgramKind::FrontEndKernel;
        request->kernel.info.kernelCode = const_cast<std::uint8_t*>(code.data());
        request->kernel.info.kernelSize = static_cast<std::uint32_t>(code.size());
        request->kernel.info.constantDataSize = constantBytes;
        // CrossThreadRegisters reads this descriptor word back; the test of a found kernel expects
        // the 2 set here.
        request->kernel.info.interfaceDescriptor[7] = 2;
        // The layout only points at this local array, so the request must be serialised before the
        // function returns. Its size is given in bytes: three offsets make 12.
        std::uint32_t offsets[3] = {24, 28, 32};
        VANTO::KernelArgumentLayout layout{};
        layout.offsets = offsets;
        layout.payloadSize = 64;
        layout.offsetBytes = sizeof offsets;
        std::memcpy(request->kernel.argumentLayout, &layout, sizeof layout);
        auto entry = std::make_unique<VANTO::CompiledProgramRecord>();
        // Fills the key block from the device and the arguments and leaves the finished hash in
        // primaryKey, from where it is copied below.
        VANTO::FillKernelCacheKey(device, *entry, 0xAAAA, 0xBBBB, 4905, keyData, keyLength);
        const VANTO::SerialisedValue value = VANTO::WriteCompileRequest(*request);
        // The store is keyed by the eight raw bytes of the 64-bit hash, in memory order.
        Bytes key(8);
        std::memcpy(key.data(), &entry->request.primaryKey, 8);
        host.valueStore.Put(key, Bytes(value.bytes.get(), value.bytes.get() + value.size));
    }

    std::unique_ptr<test::rt::RuntimeDevice> runtimeDevice_;
};

TEST_F(MlKernelCache, ALookUpWhileTheCacheIsOffMissesAndLeavesTheKey)
{
    VANTO::Device& device = MakeDevice();
    VANTO::Adapter& adapter = GetAdapter();
    const char key[] = "-DLWS=8";
    // The two passes switch the cache off differently: the first through interface version
    // 0xC0013, the second through enabled instrumentation at version 0xC0050.
    for (int off = 0; off < 2; ++off) {
        if (off == 0) {
            adapter.SetInterfaceVersion(platform::ddi::MakeInterfaceVersion(0xC0013, 0x5C));
        } else {
            adapter.SetInterfaceVersion(platform::ddi::MakeInterfaceVersion(0xC0050, 0x5C));
            adapter.Instrumentation().Enable(nullptr, nullptr);
        }
        auto record = std::make_unique<VANTO::MlKernelRecord>();
        // A recognisable value, so that a look-up which computed a key would be noticed. The kind
        // and the flags below are written even though the cache is off.
        record->cacheEntry.request.primaryKey = 0x5EED;
        EXPECT_EQ(VANTO::LookupMlKernelInCache(device, 1, 2, 3, key, sizeof key, *record), 0u);
        EXPECT_EQ(record->cacheEntry.request.primaryKey, 0x5EEDu);
        EXPECT_EQ(record->cacheEntry.request.programKind, VANTO::ProgramKind::FrontEndKernel);
        // The flags tell the outcomes apart: 1 when the cache was not asked, 3 when the store had
        // no such key, 8 when a kernel was loaded.
        EXPECT_EQ(record->cacheEntry.request.requestFlags, 1u);
        EXPECT_EQ(record->kernelId, 0u);
    }
    EXPECT_TRUE(Calls(C::ShaderCacheFindValue).empty());
}

TEST_F(MlKernelCache, AStoredKernelIsFoundWithANewIdEveryTime)
{
    VANTO::Device& device = MakeDevice();
    // The array is filled up with zeros to 716 bytes and sizeof passes all of them, so the key
    // covers the zeros as well as the text.
    const char description[716] = "an MVN description";
    const Bytes code(128, 0x5A);
    PutKernel(device, description, sizeof description, 96, code);

    // Starting from 0 makes the first comparison below demand a non-zero id, and the second a
    // larger one than the first, although both passes read the same stored kernel.
    std::uint64_t previousId = 0;
    for (int i = 0; i < 2; ++i) {
        auto record = std::make_unique<VANTO::MlKernelRecord>();
        ASSERT_EQ(VANTO::LookupMlKernelInCache(device, 0xAAAA, 0xBBBB, 4905, description, sizeof description, *record),
                  1u);
        const VANTO::StageCompileRequest& request = record->cacheEntry.request;
        EXPECT_EQ(request.requestFlags, 8u) << "found";
        EXPECT_EQ(request.mapEnabled, 0u);
        const VANTO::KernelCacheKeyBlock& block = record->cacheEntry.keyBlock;
        // The look-up keeps the caller's pointer and makes no copy, so the description has to stay
        // alive as long as the record's key block is used.
        EXPECT_EQ(block.keyData, description);
        EXPECT_EQ(block.keyDataLength, 716u);
        EXPECT_EQ(block.productFamily, static_cast<std::uint32_t>(GetAdapter().Record().U32(platform::ddi::AdapterRecordField::ProductFamily)));
        // The record has the kernel and its layout; the front end's own patch tokens do not travel.
        const VANTO::FrontEndKernelRecord& kernel = record->compiledKernel;
        EXPECT_EQ(Copy(kernel.info.constantDataSize), 96u);
        EXPECT_EQ(VANTO::CrossThreadRegisters(kernel.info), 2u);
        // The size has to be asserted first, because the comparison after it reads 128 bytes
        // through kernelCode. The offsets are guarded in the same way by the 12-byte check.
        ASSERT_EQ(Copy(kernel.info.kernelSize), 128u);
        EXPECT_TRUE(std::equal(code.begin(), code.end(), static_cast<const std::uint8_t*>(kernel.info.kernelCode)));
        EXPECT_EQ(Copy(kernel.patchTokens), nullptr);
        EXPECT_EQ(Copy(record->argumentLayout.payloadSize), 64u);
        ASSERT_EQ(Copy(record->argumentLayout.offsetBytes), 12u);
        EXPECT_EQ(std::vector<std::uint32_t>(record->argumentLayout.offsets, record->argumentLayout.offsets + 3),
                  (std::vector<std::uint32_t>{24, 28, 32}));
        EXPECT_GT(record->kernelId, previousId);
        previousId = record->kernelId;
        // Reading a stored kernel allocates its parts for this record, so each pass gives its own
        // back before the record goes.
        VANTO::FreeCompileRequestParts(record->cacheEntry.request);
    }
    const auto finds = Calls(C::ShaderCacheFindValue);
    ASSERT_EQ(finds.size(), 2u);
    EXPECT_EQ(finds[0].key.size(), 8u);
    EXPECT_EQ(finds[0].pipeline, 0u) << "cache selector 0";
}

TEST_F(MlKernelCache, AStoredKernelWithNothingBuiltIsAMiss)
{
    VANTO::Device& device = MakeDevice();
    const char options[] = " -DLWS=8";
    // The code has 64 bytes but the constant data size is 0, and the look-up takes such a kernel
    // as not built. sizeof minus one keeps the terminating zero out of the key.
    PutKernel(device, options, sizeof options - 1, 0, Bytes(64, 1));
    auto record = std::make_unique<VANTO::MlKernelRecord>();
    EXPECT_EQ(VANTO::LookupMlKernelInCache(device, 0xAAAA, 0xBBBB, 4905, options, sizeof options - 1, *record), 0u);
    EXPECT_EQ(record->kernelId, 0u);
    EXPECT_EQ(Copy(record->compiledKernel.info.kernelCode), nullptr);
    // One call shows that the store was really asked, so the miss comes from judging the stored
    // kernel and not from a cache that is off.
    EXPECT_EQ(Calls(C::ShaderCacheFindValue).size(), 1u);
    // Not found at all: also a miss.
    EXPECT_EQ(VANTO::LookupMlKernelInCache(device, 0xAAAA, 0xBBBB, 4906, options, sizeof options - 1, *record), 0u);
    // The look-up before this used 4906 where the kernel was stored with 4905. One changed header
    // word gives another key, and the flags become 3.
    EXPECT_EQ(record->cacheEntry.request.requestFlags, 3u);
}

TEST_F(MlKernelCache, AnOpenClCompileWithoutTheFrontEndFailsAndStoresNothing)
{
    VANTO::Device& device = MakeDevice();
    // The setting is not tied to the device and would carry over to later tests, so the last line
    // takes it back. The checks in between do not return on failure, which lets that line run.
    platform::SetModuleLoadFailure(u"Tresvane32.dll", true);
    const char text[] = "__kernel void k(__global float* a) {}";
    auto record = std::make_unique<VANTO::MlKernelRecord>();
    const char key[] = "key";
    // The look-up comes first and the compile goes on with the same record, the order in which the
    // two calls form one sequence.
    EXPECT_EQ(VANTO::LookupMlKernelInCache(device, 1, 2, sizeof text, key, 3, *record), 0u);
    // A failed compile is reported by an exception, not by a return value. The record must then
    // still have id 0, and the store must have received nothing.
    try {
        VANTO::CompileAndCacheMlKernel(device, 1, 2, text, sizeof text, 0, "", key, 3, *record);
        ADD_FAILURE() << "compiled";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::DXGI_ERROR_UNSUPPORTED);
    }
    EXPECT_EQ(record->kernelId, 0u);
    EXPECT_TRUE(Calls(C::ShaderCacheStoreValue).empty());
    platform::SetModuleLoadFailure(u"Tresvane32.dll", false);
}

TEST_F(MlKernelCache, ASourceKindOtherThanZeroTwoAndFiveIsRefused)
{
    VANTO::Device& device = MakeDevice();
    // The values lie between and beyond the accepted 0, 2 and 5; the last has only the top bit set
    // and would be negative if read as signed. The result code is the one a missing front end
    // gives, so the code alone does not tell a caller which it was.
    for (std::uint32_t kind : {1u, 3u, 4u, 6u, 0x80000000u}) {
        auto record = std::make_unique<VANTO::MlKernelRecord>();
        try {
            VANTO::CompileAndCacheMlKernel(device, 1, 2, "", 1, kind, "", nullptr, 0, *record);
            ADD_FAILURE() << kind;
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), VANTO::DXGI_ERROR_UNSUPPORTED) << kind;
        }
    }
}

}  // namespace
