// Kernels compiled through the front end: OpenCL C texts compiled, stored and found again; precompiled
// binaries and Kelp texts built from their options, with their own cache entry, their work sizes and
// the driver's argument layout.
#include "MlDescriptions.h"
#include "MlKernelFixture.h"

#include "core/Exception.h"
#include "kernels/KernelBinaryFormat.h"
#include "kernels/Placeholders.h"
#include "mlss/KelpKernels.h"
#include "mlss/MvnKernel.h"
#include "shadercache/HashDwords64.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <set>
#include <span>
#include <thread>
#include <vector>

namespace {

using namespace mltest;
namespace k = VANTO::kernels;
using VANTO::KernelSourceKind;
namespace flag = VANTO::program_flag;

bool EndsWith(const std::string& text, const std::string& end) { return text.ends_with(end); }

// A record's kernel and layout bytes but their pointers and the front end's own patch-token list,
// which a stored kernel does not carry.
struct FrontEndBytes {
    // The records are compared as raw bytes, so each address that may differ between two equal
    // kernels has to be blanked first.
    explicit FrontEndBytes(const VANTO::MlKernelRecord& record)
    {
        std::memcpy(info.data(), &record.compiledKernel, info.size());
        std::memcpy(layout.data(), &record.argumentLayout, layout.size());
        // Each entry is the byte offset of a four-byte field. The last one, 348, ends exactly at
        // the array's 352 bytes, so a change to the record's layout means changing these offsets
        // along with the array sizes.
        for (const std::uint32_t pointer : {12u, 225u, 233u, 250u, 289u, 344u, 348u}) {
            std::memset(info.data() + pointer, 0, 4);
        }
        std::memset(layout.data() + 4, 0, 4);
    }

    std::array<std::uint8_t, 352> info;
    std::array<std::uint8_t, 85> layout;
};

// The tests pass sizeof of this array as the length, so the terminating zero counts as part of the
// source.
constexpr char kKernelText[] = "/* a kernel */\n__kernel void k(__global float* a, __global float* b, uint c) {}\n";

TEST_F(MlKernelDevice, AnOpenClKernelIsCompiledStoredAndFoundAgain)
{
    const char key[] = "the key data";
    VANTO::MlKernelRecord& compiled = NewRecord();
    // The lookup takes the two hash halves, the length and the key data, but no option string.
    // Returning 0 means a miss, and the compile below repeats the same values so that the second
    // lookup can find its result.
    ASSERT_EQ(VANTO::LookupMlKernelInCache(TheDevice(), 7, 8, sizeof kKernelText, key, sizeof key, compiled), 0u);
    VANTO::CompileAndCacheMlKernel(TheDevice(), 7, 8, kKernelText, sizeof kKernelText, 0, " -DA=1", key, sizeof key,
                                   compiled);
    const fe::OclCompile compile = fe::State().LastOclCompile();
    EXPECT_EQ(compile.options, " -DA=1");
    EXPECT_EQ(compile.request.sourceSize, sizeof kKernelText);
    EXPECT_EQ(compile.request.directAccess, 1u) << "the OpenCL-source flag";
    EXPECT_EQ(compiled.kernelId, 1u);
    // Three parameters: offsets 0, 4, 8 in a 32-byte block, one register; 32 per-thread bytes.
    EXPECT_EQ(Copy(compiled.compiledKernel.info.constantDataSize), 64u);
    EXPECT_EQ(VANTO::CrossThreadRegisters(compiled.compiledKernel.info), 1u);
    EXPECT_EQ(Copy(compiled.argumentLayout.payloadSize), 32u);
    // offsetBytes measures the offset table and not the arguments: three four-byte entries make
    // 12.
    ASSERT_EQ(Copy(compiled.argumentLayout.offsetBytes), 12u);
    EXPECT_EQ(compiled.argumentLayout.offsets[2], 8u);

    const auto stores = Calls(C::ShaderCacheStoreValue);
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].key.size(), 8u);
    EXPECT_EQ(std::memcmp(stores[0].key.data(), &compiled.cacheEntry.request.primaryKey, 8), 0);
    // The request flags tell the two paths apart: 2 on the record that was compiled and stored, 8
    // below on the one filled from the cache.
    EXPECT_EQ(compiled.cacheEntry.request.requestFlags, 2u);

    VANTO::MlKernelRecord& found = NewRecord();
    ASSERT_EQ(VANTO::LookupMlKernelInCache(TheDevice(), 7, 8, sizeof kKernelText, key, sizeof key, found), 1u);
    EXPECT_EQ(found.cacheEntry.request.requestFlags, 8u);
    EXPECT_EQ(found.kernelId, 2u) << "a hit gets a new id";
    // The kernel's 352 bytes and the layout's 85 as compiled, the parts at places of their own.
    FrontEndBytes expected(compiled);
    FrontEndBytes restored(found);
    EXPECT_EQ(restored.info, expected.info);
    EXPECT_EQ(restored.layout, expected.layout);
    // The sizes must agree before the code is compared, because memcmp reads that many bytes from
    // both kernels. The contents are compared here since FrontEndBytes blanks the pointers.
    ASSERT_EQ(Copy(found.compiledKernel.info.kernelSize), Copy(compiled.compiledKernel.info.kernelSize));
    EXPECT_EQ(std::memcmp(found.compiledKernel.info.kernelCode, compiled.compiledKernel.info.kernelCode,
                          found.compiledKernel.info.kernelSize),
              0);
    EXPECT_EQ(std::vector<std::uint32_t>(found.argumentLayout.offsets, found.argumentLayout.offsets + 3),
              (std::vector<std::uint32_t>{0, 4, 8}));
    EXPECT_EQ(fe::State().Calls(fe::Instance::Ocl, 1).count, 1u) << "found, not compiled";
}

}  // namespace

namespace {

// Capture is a free function with no fixture to write to, so the printed lines gather in this
// variable, which SetUp empties for each test.
std::vector<mctest::Printed> g_printed;
void Capture(const std::string& text, std::span<const std::uint32_t> words)
{
    // The words are copied because a span does not own what it points to.
    g_printed.push_back({text, {words.begin(), words.end()}});
}

class KernelBuilds : public MlKernelDevice {
protected:
    void SetUp() override
    {
        MlKernelDevice::SetUp();
        g_printed.clear();
        // The sink is set after the base set-up and taken away before the base tear-down, so only
        // what is printed in between is recorded.
        VANTO::SetMlDebugPrintSink(&Capture);
    }
    void TearDown() override
    {
        VANTO::SetMlDebugPrintSink(nullptr);
        MlKernelDevice::TearDown();
    }

    // Hashes are zero and the key data is null, so the source and the options are all that tells
    // one build from another. No lookup comes first, and an exception from the build passes
    // through to the test.
    VANTO::MlKernelRecord& Build(const void* source, std::uint32_t length, const std::string& options)
    {
        VANTO::MlKernelRecord& record = NewRecord();
        VANTO::CompileAndCacheMlKernel(TheDevice(), 0, 0, source, length, 2, options, nullptr, 0, record);
        return record;
    }

    static bool Printed(const std::string& text)
    {
        // The format text is compared before any argument is filled in, which is why the tests
        // look for strings that still hold "%s".
        return std::any_of(g_printed.begin(), g_printed.end(), [&](const mctest::Printed& p) { return p.text == text; });
    }
};

// A binary of five arguments at 0, 4, ... 16 whose thread payload passes its data inline or not.
std::vector<std::uint8_t> FiveArgumentBinary(bool inlineData)
{
    std::vector<std::uint8_t> tokens;
    // Tokens are appended as their raw bytes, one directly behind the other, so the list is
    // exactly the sum of their sizes.
    auto append = [&tokens](const auto& token) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&token);
        tokens.insert(tokens.end(), bytes, bytes + sizeof token);
    };
    for (std::uint32_t i = 0; i < 5; ++i) {
        append(k::DataParameterToken{{17, 36}, k::data_parameter::KernelArgument, i, 4 * i, 4, 0, 0, 0});
    }
    // This flag is the only difference between the two binaries the function can return.
    append(k::ThreadPayloadToken{{22, 72}, {}, inlineData ? 1u : 0u, 0});
    append(k::StatelessBufferToken{{30, 28}, 0, 0, 0, 8, 0});
    k::KernelBinaryHeader header{};
    std::memcpy(header.magic, "XVRO", 4);
    header.version = 0x430;
    header.kernelNameSize = 4;
    header.kernelHeapSize = 64;
    // The tokens have to be complete by now, because the header records their total size.
    header.patchListSize = std::uint32_t(tokens.size());
    // The vector starts out zeroed, so the four name bytes stay zero. The order is header, name,
    // 64 bytes of heap, then the tokens.
    std::vector<std::uint8_t> binary(sizeof header + 4 + 64);
    std::memcpy(binary.data(), &header, sizeof header);
    // Filling up to the end covers just the 64 heap bytes, since the tokens are appended only
    // afterwards.
    std::fill(binary.begin() + sizeof header + 4, binary.end(), 0xC3);
    binary.insert(binary.end(), tokens.begin(), tokens.end());
    return binary;
}

TEST_F(KernelBuilds, AKelpTextGetsTheTargetOfTheProductFamily)
{
    const std::string text = "a Kelp text";
    // Each case gives the text expected behind the caller's own options, and the extra flag
    // expected in the build state, if there is one.
    const struct {
        std::uint32_t family;
        const char* end;
        std::uint32_t newerTarget;
    } cases[] = {
        {20, " -kelpc -I . -I .\\include\\kelp  -mcpu=PLW ", 0},
        {21, " -kelpc -I . -I .\\include\\kelp ", 0},
        {1210, " -kelpc -I . -I .\\include\\kelp  -mcpu=PLXLP ", 0},
        {1274, " -kelpc -I . -I .\\include\\kelp ", flag::kKelpProduct},
    };
    for (const auto& c : cases) {
        // The family is part of the cache key, so the same text and options miss in each case and
        // LastOclCompile() shows a fresh compile.
        SetProductFamily(c.family);
        g_printed.clear();
        const VANTO::MlKernelRecord& record = Build(text.data(), std::uint32_t(text.size()), "-DLWS_SIZE_X=8");
        const fe::OclCompile compile = fe::State().LastOclCompile();
        EXPECT_EQ(compile.options, "-DLWS_SIZE_X=8" + std::string(c.end)) << c.family;
        EXPECT_EQ(compile.request.sourceSize, text.size() - 1) << "-kelpc sends one byte less";
        EXPECT_EQ(compile.request.directAccess, 0u);
        EXPECT_EQ(record.buildState.sourceKind, KernelSourceKind::Kelp);
        EXPECT_EQ(record.buildState.flags, flag::kCompiled | flag::kKelpBits | c.newerTarget) << c.family;
        // The ending without an -mcpu option is 31 characters long, so the message is expected
        // exactly where no target was added: families 21 and 1274.
        EXPECT_EQ(Printed("not supported platform for DX CrossCompiler"), std::string(c.end).size() == 31) << c.family;
        EXPECT_TRUE(Printed("Build Option String for KELP shader= %s"));
        EXPECT_EQ(record.kernelId, 0u) << "a build from options gets no id";
        EXPECT_TRUE(Calls(C::ShaderCacheStoreValue).size() >= 1);
    }
    // "-DCL_BIN=0" builds Kelp as well.
    Build(text.data(), std::uint32_t(text.size()), "-DCL_BIN=0");
    // The loop leaves the family at 1274, so no -mcpu option follows here either.
    EXPECT_TRUE(EndsWith(fe::State().LastOclCompile().options, " -kelpc -I . -I .\\include\\kelp "));
}

TEST_F(KernelBuilds, APrecompiledBinaryIsItsKernelHeapWithTheDriversArgumentLayout)
{
    const k::PlaceholderBlob copy = k::MlCopy1Device11;
    const VANTO::MlKernelRecord& record = Build(copy.data, copy.size, "-DCL_BIN=1");
    const fe::OclCompile compile = fe::State().LastOclCompile();
    EXPECT_EQ(compile.options, "-DCL_BIN=1 -clbin ");
    EXPECT_EQ(compile.request.sourceSize, 1984u);
    EXPECT_EQ(compile.request.directAccess, 0u);
    // The expected heap is found in the blob by a separate call, so the kernel code is checked
    // against the source binary and not against the build's own result.
    const k::KernelBinaryParts parts = k::FindKernelBinaryParts(copy.data, copy.size);
    ASSERT_EQ(Copy(record.compiledKernel.info.kernelSize), 448u);
    EXPECT_EQ(std::memcmp(record.compiledKernel.info.kernelCode, parts.kernelHeap, 448), 0);
    EXPECT_EQ(Copy(record.compiledKernel.patchTokenBytes), 1292u);
    // Stateless buffers and no stateful one: a precompiled kernel. No work-size options: every pair 1,
    // the enqueued local sizes (written after the local sizes) at 12, 16, 20.
    EXPECT_EQ(record.buildState.sourceKind, KernelSourceKind::Precompiled);
    EXPECT_EQ(record.buildState.flags, flag::kCompiled);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(record.buildState.pairs[i].offset, 12 + 4 * i);
        EXPECT_EQ(record.buildState.pairs[i].value, 1u);
    }
    // Three arguments from 24 in a 64-byte block; 32 per-thread bytes behind it.
    ASSERT_EQ(Copy(record.argumentLayout.offsetBytes), 12u);
    EXPECT_EQ(std::vector<std::uint32_t>(record.argumentLayout.offsets, record.argumentLayout.offsets + 3),
              (std::vector<std::uint32_t>{24, 28, 32}));
    // The three pairs fill bytes 12 to 23, the arguments follow from 24 and end at 36, and the
    // block holding them is 64 bytes.
    EXPECT_EQ(Copy(record.argumentLayout.payloadSize), 64u);
    EXPECT_EQ(Copy(record.compiledKernel.info.constantDataSize), 64u + 32u);
}

TEST_F(KernelBuilds, TheArgumentsAreLaidOutFromTheStartWhenTheDataIsInline)
{
    // Inline data moves the first argument from 24 to 0 and leaves the spacing as it is.
    const struct {
        bool inlineData;
        std::uint32_t first;
    } cases[] = {{false, 24}, {true, 0}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> binary = FiveArgumentBinary(c.inlineData);
        const VANTO::MlKernelRecord& record =
            Build(binary.data(), std::uint32_t(binary.size()), "-DCL_BIN=1 -DLWS_SIZE_X=16 -DGWS_SIZE_X=64");
        EXPECT_EQ((record.buildState.flags & flag::kInlineData) != 0, c.inlineData);
        ASSERT_EQ(Copy(record.argumentLayout.offsetBytes), 20u);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < 5; ++i) {
            // The five offsets are 24, 28, 32, 36, 40 without inline data and 0, 4, 8, 12, 16 with
            // it.
            expected.push_back(c.first + 4 * i);
        }
        EXPECT_EQ(std::vector<std::uint32_t>(record.argumentLayout.offsets, record.argumentLayout.offsets + 5),
                  expected);
        // The block is 64 bytes in both cases, although the arguments end at 44 in one and at 20
        // in the other.
        EXPECT_EQ(Copy(record.argumentLayout.payloadSize), 64u);
        // The front end's 32 bytes of argument data (one register) give way to the 64 of the layout.
        EXPECT_EQ(Copy(record.compiledKernel.info.constantDataSize), 64u - 32u + 64u);
    }
}

TEST_F(KernelBuilds, ABuildWithNothingBuiltIsUnsupported)
{
    // A Kelp text of one byte reaches the front end empty.
    VANTO::MlKernelRecord& record = NewRecord();
    try {
        VANTO::CompileAndCacheMlKernel(TheDevice(), 0, 0, "x", 1, 5, "", nullptr, 0, record);
        // Without this line a build that returned normally would let the test pass.
        ADD_FAILURE() << "built";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::DXGI_ERROR_UNSUPPORTED);
    }
    // The request is recorded even though the build failed, which shows that the front end was
    // reached. The length went from 1 to 0 because a Kelp text is sent one byte short.
    EXPECT_EQ(fe::State().LastOclCompile().request.sourceSize, 0u);
    // A work-size value that is no number.
    try {
        // The word "eight" must end the build with an exception and not be read as zero or
        // ignored. The result code differs from the one above, so a caller can tell a bad option
        // from a build that gave nothing.
        Build(kKernelText, sizeof kKernelText, "-DCL_BIN=1 -DLWS_SIZE_X=eight");
        ADD_FAILURE() << "built";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::E_INVALIDARG);
    }
}

TEST_F(KernelBuilds, AKelpBuildIsFoundUnderItsWholeOptionString)
{
    const std::string text = "the same Kelp text";
    const auto length = std::uint32_t(text.size());
    // The two strings have the same length and differ in one character, so a key made from the
    // length or from only the start of the options would mix them up.
    Build(text.data(), length, "-DA=1");
    Build(text.data(), length, "-DA=2");
    EXPECT_EQ(fe::State().Calls(fe::Instance::Ocl, 1).count, 2u);
    const auto stores = Calls(C::ShaderCacheStoreValue);
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_NE(stores[0].key, stores[1].key) << "options that differ in their last character";

    g_printed.clear();
    // This repeats the first build exactly. The search happens inside CompileAndCacheMlKernel, as
    // Build makes no lookup of its own.
    const VANTO::MlKernelRecord& found = Build(text.data(), length, "-DA=1");
    EXPECT_EQ(fe::State().Calls(fe::Instance::Ocl, 1).count, 2u) << "found, not compiled";
    EXPECT_TRUE(Printed("Using KELP Shader from cache, Build Option String= %s"));
    // A build from options keeps its cache entry in the build state, apart from the record's own
    // cacheEntry that the first test reads.
    EXPECT_EQ(found.buildState.kelpCacheEntry.request.requestFlags, 8u);
    EXPECT_EQ(found.kernelId, 0u);
    EXPECT_GT(Copy(found.compiledKernel.info.constantDataSize), 0u);
    // The key: the text's word hash and length, the product family and the options as sent (the key
    // data of the build's block was the build's own string).
    const VANTO::KernelCacheKeyBlock& block = found.buildState.kelpCacheEntry.keyBlock;
    const std::string sent = "-DA=1 -kelpc -I . -I .\\include\\kelp ";
    // The length is that of the string as sent, with the added Kelp options and without a
    // terminating zero.
    EXPECT_EQ(block.keyDataLength, sent.size());
    // make_unique zeroes the record's plain fields, so the key is computed from the block below
    // and not from leftover memory.
    auto expected = std::make_unique<VANTO::CompiledProgramRecord>();
    // The hash runs over whole dwords: the text has 18 bytes, 18 / 4 is 4, so 16 bytes are hashed.
    // Its low half comes first, then the high half. The family 1272 is what the fixture starts
    // with, as this test sets none.
    expected->keyBlock = {std::uint32_t(HashDwords64(text.data(), length / 4)),
                          std::uint32_t(HashDwords64(text.data(), length / 4) >> 32), length, 1272, sent.data(),
                          std::uint32_t(sent.size())};
    VANTO::ComputeKernelCacheKey(*expected);
    EXPECT_EQ(found.buildState.kelpCacheEntry.request.primaryKey, expected->request.primaryKey);
}

TEST_F(KernelBuilds, ManyThreadsCreateAndCompileTheSameMvnKernel)
{
    // The adapter is shared by all threads, so it is set up before the first of them starts.
    GetAdapter().SetHardwareInfo({24, 168, 3, 65536});
    const VANTO::MvnDesc desc = Mvn({1, 16, 8, 8});
    constexpr unsigned kThreads = 8;
    std::vector<VANTO::MlKernelRecord*> records;
    for (unsigned i = 0; i < kThreads; ++i) {
        // The records are made here on one thread, so NewRecord() is not called concurrently and
        // each thread writes only to its own record.
        records.push_back(&NewRecord());
    }
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] {
            VANTO::MlKernelRecord& record = *records[i];
            VANTO::MvnCreatorOutput output;
            VANTO::CreateMvnKernel(desc, record, output, GetAdapter());
            // Looking up and compiling are two separate steps, so several threads may miss before
            // the first kernel is stored, and each of those compiles its own. The source fields
            // used here were filled in by CreateMvnKernel, which therefore has to run first.
            if (VANTO::LookupMlKernelInCache(TheDevice(), record.SourceHashLow(), record.SourceHashHigh(),
                                             record.sourceLength, &desc, sizeof desc, record) == 0) {
                std::string options;
                VANTO::BuildMvnKernelOptions(output, options);
                VANTO::CompileAndCacheMlKernel(TheDevice(), record.SourceHashLow(), record.SourceHashHigh(),
                                               record.source, record.sourceLength, 0, options, &desc, sizeof desc,
                                               record);
            }
        });
    }
    for (std::thread& t : threads) {
        // The checks below read the records without a lock, which is only possible once every
        // thread has ended.
        t.join();
    }
    std::set<std::uint64_t> ids;
    for (const VANTO::MlKernelRecord* record : records) {
        ids.insert(record->kernelId);
        // The text's first kernel has four parameters as written: input, output, bias, scale.
        EXPECT_EQ(Copy(record->argumentLayout.offsetBytes), 16u);
        // Four arguments of four bytes fill 16 bytes and fit one 32-byte register; the 32
        // per-thread bytes make it 64.
        EXPECT_EQ(Copy(record->compiledKernel.info.constantDataSize), 64u);
    }
    EXPECT_EQ(ids.size(), kThreads);
    // Eight different ids with 8 as the largest mean that no two threads share one and that the
    // counter did not run past the number of records.
    EXPECT_EQ(*ids.rbegin(), kThreads);
    const std::size_t compiles = fe::State().Calls(fe::Instance::Ocl, 1).count;
    // The number of compiles depends on timing and lies between 1 and 8, so the checks that follow
    // are written in terms of it.
    EXPECT_GE(compiles, 1u);
    EXPECT_EQ(Calls(C::ShaderCacheStoreValue).size(), compiles);
    // A miss asks once; a hit twice, its value being larger than the first buffer.
    EXPECT_EQ(Calls(C::ShaderCacheFindValue).size(), compiles + 2 * (kThreads - compiles));
}

}  // namespace
