/*
 * Checks how compile requests and stage records are looked up and stored in the two caches behind
 * a device. Kernels and single stages go through the runtime's find and store callbacks, which the
 * fixture's host answers from a value store that also logs the calls; program sets go to a cache
 * file that the device opens on first use. A lookup reports its outcome in the request's flags,
 * and a store acts only on a request whose flags ask for it, so most tests set the flags, make the
 * call and read the flags back. What a lookup loads belongs to the request or record and has to be
 * freed by the test.
 */
#include "RecordFixtures.h"

#include "device/DeviceFixture.h"
#include "pipeline/CompileRequestSerialisation.h"
#include "pipeline/PersistentStageStore.h"
#include "pipeline/ShaderCacheClient.h"
#include "platform/security/ProcessIdentity.h"
#include "platform/windows/Paths.h"
#include "shadercache/CacheFile.h"
#include "shadercache/FileLock.h"
#include "shadercache/ShaderCacheFrontEnd.h"
#include "shadercache/ShaderCacheNaming.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace pipelinetest;
namespace C = platform::ddi::CoreLayerCallback;
namespace rt = platform::runtime;
namespace flag = VANTO::request_flag;
using K = VANTO::StageRecordKind;
using VANTO::ProgramKind;
using VANTO::ShaderCacheHandle;
using VANTO::StageCompileRequest;
using Call = platform::runtime::ShaderCacheValueStore::Call;

// A made-up handle that is only passed through and compared as the number 0x5150 in the logged
// calls. It points to no object.
void* const kPipeline = reinterpret_cast<void*>(0x5150);
// Has to agree with the PCI identity that the file cache fixture gives the adapter, as the cache
// file's name and the handle's identifier are both compared against it.
const ShaderCache::DeviceIdentifier kIdentity(0x1A2B, 4, ShaderCache::PciBusAddress(0, 2, 0));

Bytes KeyBytes(std::uint64_t key)
{
    // Copies the key in the machine's own byte order. On a little-endian machine
    // 0x1122334455667788 becomes 88 77 66 55 44 33 22 11.
    Bytes bytes(8);
    std::memcpy(bytes.data(), &key, 8);
    return bytes;
}

// A compute kernel request (kind 2 unless told) whose kernel code the request owns.
struct KernelRequest {
    explicit KernelRequest(std::uint64_t key, std::uint32_t kernelBytes = 200, ProgramKind kind = ProgramKind::ComputeKernel)
        : code(Pattern(kernelBytes, static_cast<std::uint8_t>(key))), request(std::make_unique<StageCompileRequest>())
    {
        request->programKind = kind;
        request->kernelKey = key;
        request->primaryKey = key;
        request->secondKey = key;
        request->kernel.info.kernelCode = code.data();
        request->kernel.info.kernelSize = kernelBytes;
        request->kernel.info.constantDataSize = 0x40;
        WriteKernelTemplateHeaders(&request->kernel.info);
    }

    Bytes code;
    std::unique_ptr<StageCompileRequest> request;
};

// A request with keys but no kernel, as it stands before a lookup. Any kernel code found in it
// afterwards was put there by the load.
std::unique_ptr<StageCompileRequest> LookupRequest(std::uint64_t key, ProgramKind kind = ProgramKind::ComputeKernel,
                                                   std::uint32_t flags = flag::kCompile)
{
    auto request = std::make_unique<StageCompileRequest>();
    request->programKind = kind;
    request->kernelKey = key;
    request->primaryKey = key;
    request->secondKey = key;
    request->requestFlags = flags;
    return request;
}

Bytes KernelOf(const StageCompileRequest& request)
{
    // An empty result stands for a request without code, so comparing it with a kernel's bytes
    // fails cleanly when nothing was loaded.
    const auto* code = static_cast<const std::uint8_t*>(request.kernel.info.kernelCode);
    return code != nullptr ? Bytes(code, code + request.kernel.info.kernelSize) : Bytes{};
}

class ShaderCacheClient : public test::DeviceFixture {
protected:
    // The fixture keeps the runtime device, since the returned reference is usable only while that
    // lives. A second call in the same test would replace it and leave the first reference
    // dangling.
    VANTO::Device& MakeDevice()
    {
        runtimeDevice_ = CreateDevice();
        return DeviceOf(*runtimeDevice_);
    }

    std::uint32_t RuntimeDeviceWord() const
    {
        // The log holds the handle as a 32-bit word, so it is narrowed the same way before
        // comparing. Needs a device from MakeDevice first.
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(runtimeDevice_->Args().hRTDevice.handle));
    }

    std::vector<Call> Finds() const { return host.valueStore.Calls(C::ShaderCacheFindValue); }
    std::vector<Call> Stores() const { return host.valueStore.Calls(C::ShaderCacheStoreValue); }

    // Stores as if a lookup had just missed: the flags a miss leaves behind are the ones that ask
    // for a store. They are set on a copy, so the caller's request keeps its own flags and can be
    // serialised again for comparison.
    void Store(VANTO::Device& device, const StageCompileRequest& request)
    {
        auto copy = std::make_unique<StageCompileRequest>(request);
        copy->requestFlags = flag::kNotFound;
        VANTO::ShaderCacheStoreKernel(device, *copy, kPipeline);
    }

    std::unique_ptr<rt::RuntimeDevice> runtimeDevice_;
};

TEST_F(ShaderCacheClient, TheDeviceTakesTheRuntimesTwoCallbacksFromPositions14And15)
{
    VANTO::Device& device = MakeDevice();
    const auto* table = host.coreLayer.Table();
    EXPECT_EQ(reinterpret_cast<platform::ddi::DdiFunction>(device.ShaderCacheFindValue()), table->Entries[14]);
    EXPECT_EQ(reinterpret_cast<platform::ddi::DdiFunction>(device.ShaderCacheStoreValue()), table->Entries[15]);
}

TEST_F(ShaderCacheClient, ATableWithoutTheCallbacksLeavesTheDeviceWithoutARuntimeStore)
{
    // The changed table is a local copy, so other users of the host's table still see the
    // callbacks. It is declared before the runtime device, which refers to it by address, and so
    // outlives it.
    platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS table = *host.coreLayer.Table();
    table.Entries[14] = nullptr;
    table.Entries[15] = nullptr;
    OpenAdapter();
    rt::RuntimeDevice runtimeDevice(host, test::kNewestInterface);
    runtimeDevice.Args().p12UMCallbacks = &table;
    ASSERT_EQ(runtimeDevice.Create(), VANTO::S_OK);
    VANTO::Device& device = DeviceOf(runtimeDevice);
    EXPECT_EQ(device.ShaderCacheFindValue(), nullptr);
    EXPECT_EQ(device.ShaderCacheStoreValue(), nullptr);

    KernelRequest kernel(0x77);
    Store(device, *kernel.request);
    auto lookup = LookupRequest(0x77, ProgramKind::ComputeKernel, 5);
    VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
    // 5 is what the request started with. Without a runtime store a lookup must not even report a
    // miss, since that would ask for a store that has nowhere to go.
    EXPECT_EQ(lookup->requestFlags, 5u) << "nothing answered, nothing changed";
    EXPECT_TRUE(host.valueStore.Calls().empty());
}

TEST_F(ShaderCacheClient, OnlyKindsOneTwoThreeAndFiveOnANewEnoughInterfaceWithoutTheToolAreCacheable)
{
    VANTO::Device& device = MakeDevice();
    VANTO::Adapter& adapter = GetAdapter();
    // Indexed by the numeric kind, so kinds 1, 2, 3 and 5 are the cacheable ones and the loop also
    // covers numbers on both sides of them.
    const bool expected[] = {false, true, true, true, false, true, false, false};
    for (std::uint32_t kind = 0; kind < 8; ++kind) {
        auto request = LookupRequest(1, static_cast<ProgramKind>(kind));
        EXPECT_EQ(VANTO::IsShaderCacheableKind(device, *request), expected[kind]) << kind;
    }
    auto request = LookupRequest(1, ProgramKind::GraphicsPipeline);
    // The first part of the version decides before the second: 0xC0012 is refused although its
    // second number is 0x5C, and 0xC0014 is accepted with 0.
    adapter.SetInterfaceVersion(platform::ddi::MakeInterfaceVersion(0xC0012, 0x5C));
    EXPECT_FALSE(VANTO::IsShaderCacheableKind(device, *request));
    adapter.SetInterfaceVersion(platform::ddi::MakeInterfaceVersion(0xC0014, 0));
    EXPECT_TRUE(VANTO::IsShaderCacheableKind(device, *request));
    // Comes last because nothing here detaches the tool again; any check after it would fail
    // whatever the kind or version.
    adapter.Instrumentation().Enable(nullptr, nullptr);
    EXPECT_FALSE(VANTO::IsShaderCacheableKind(device, *request)) << "while the instrumentation tool is attached";
}

TEST_F(ShaderCacheClient, AStoredKernelIsFoundAgainWithTheCallsTheRuntimeExpects)
{
    VANTO::Device& device = MakeDevice();
    KernelRequest kernel(0x1122334455667788ull);
    Store(device, *kernel.request);
    const std::vector<Call> stores = Stores();
    ASSERT_EQ(stores.size(), 1u);
    // The expected value is made by serialising the original request, whose flags differ from
    // those of the stored copy. Equality with the logged value therefore also shows that the flags
    // do not find their way into it.
    const VANTO::SerialisedValue written = VANTO::WriteCompileRequest(*kernel.request);
    EXPECT_EQ(stores[0].runtimeDevice, RuntimeDeviceWord());
    EXPECT_EQ(stores[0].pipeline, 0x5150u);
    EXPECT_EQ(stores[0].third, 0u);
    EXPECT_EQ(stores[0].key, KeyBytes(0x1122334455667788ull));
    EXPECT_EQ(stores[0].value, Bytes(written.bytes.get(), written.bytes.get() + written.size));

    auto lookup = LookupRequest(0x1122334455667788ull);
    VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
    EXPECT_EQ(lookup->requestFlags, flag::kLoaded);
    EXPECT_EQ(KernelOf(*lookup), kernel.code);
    // The loaded code has to lie in a buffer of its own. Sharing the original's memory would leave
    // the request with a dangling pointer once the kernel is gone, and the release below would
    // free memory it does not own.
    EXPECT_NE(static_cast<const void*>(lookup->kernel.info.kernelCode), kernel.code.data());
    const std::vector<Call> finds = Finds();
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].runtimeDevice, RuntimeDeviceWord());
    EXPECT_EQ(finds[0].pipeline, 0x5150u);
    EXPECT_EQ(finds[0].third, 0u);
    EXPECT_EQ(finds[0].key, KeyBytes(0x1122334455667788ull));
    EXPECT_EQ(finds[0].size, VANTO::kFirstValueBufferBytes);
    VANTO::FreeCompileRequestParts(*lookup);
}

TEST_F(ShaderCacheClient, AValueLargerThanTheFirstBufferIsFoundInTwoCalls)
{
    VANTO::Device& device = MakeDevice();
    // 5000 bytes of code alone exceed the 4096 bytes offered in the first call, so the value
    // cannot fit. The first answer then only tells the size needed, and the second call brings the
    // data.
    KernelRequest kernel(9, 5000);
    Store(device, *kernel.request);
    auto lookup = LookupRequest(9);
    VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
    EXPECT_EQ(lookup->requestFlags, flag::kLoaded);
    EXPECT_EQ(KernelOf(*lookup), kernel.code);
    const std::vector<Call> finds = Finds();
    ASSERT_EQ(finds.size(), 2u);
    EXPECT_EQ(finds[0].size, 4096u);
    EXPECT_EQ(finds[0].result, platform::runtime::kValueMoreData);
    EXPECT_EQ(finds[1].size, Stores().at(0).size) << "the second buffer has the size the runtime asked for";
    VANTO::FreeCompileRequestParts(*lookup);
}

TEST_F(ShaderCacheClient, TheRuntimesAnswersSetTheRequestFlags)
{
    VANTO::Device& device = MakeDevice();
    struct Case {
        std::uint32_t answer;
        std::uint32_t flags;
    };
    // Every case starts from flags 5. The first answer turns them into 3, the next five into 1,
    // and the last two leave them as they were. 0x00000001 counts as success by the sign of an
    // HRESULT, yet it is not taken for a found value, so testing the sign alone would not be
    // enough.
    const Case cases[] = {{0x887A0002, 3}, {0x8007000E, 1}, {0x8876086A, 1}, {0x887A0033, 1},
                          {0x887A0034, 1}, {0x887A0035, 1}, {0x80004005, 5}, {0x00000001, 5}};
    for (const Case& c : cases) {
        host.valueStore.AnswerFindOnce(static_cast<VANTO::HRESULT>(c.answer));
        auto lookup = LookupRequest(3, ProgramKind::ComputeKernel, 5);
        VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
        EXPECT_EQ(lookup->requestFlags, c.flags) << std::hex << c.answer;
    }
    // Each prepared answer is used up by one call, so an extra call in one case would also shift
    // the answers of the cases after it.
    EXPECT_EQ(Finds().size(), std::size(cases)) << "one call each";
}

TEST_F(ShaderCacheClient, MoreDataIsAskedForOnceMoreAndAnythingButSuccessThenLeaves32)
{
    VANTO::Device& device = MakeDevice();
    // The first of these asks for a larger buffer again or fails in some other way, but all of
    // them end alike: there is no third call, so a value that keeps growing cannot hold the lookup
    // in a loop.
    for (std::uint32_t second : {0x887A0003u, 0x887A0002u, 0x8007000Eu}) {
        host.valueStore.ClearCalls();
        host.valueStore.AnswerFindOnce(platform::runtime::kValueMoreData, 6000);
        // The 7000 reported here must have no effect: the size of the second buffer comes from the
        // first answer, hence the 6000 checked below.
        host.valueStore.AnswerFindOnce(static_cast<VANTO::HRESULT>(second), 7000);
        auto lookup = LookupRequest(4);
        VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
        EXPECT_EQ(lookup->requestFlags, flag::kLargerValue) << std::hex << second;
        const std::vector<Call> finds = Finds();
        ASSERT_EQ(finds.size(), 2u);
        EXPECT_EQ(finds[1].size, 6000u);
    }
}

TEST_F(ShaderCacheClient, OnlyARequestThatAsksForAStoreIsStoredAndOnlyKindsWithAKeyReachTheRuntime)
{
    VANTO::Device& device = MakeDevice();
    KernelRequest kernel(5);
    // Asking for a compile and an insert is not yet a request for a store; the flags of a miss are
    // needed for that.
    kernel.request->requestFlags = flag::kCompile | flag::kInsert;
    VANTO::ShaderCacheStoreKernel(device, *kernel.request, kPipeline);
    EXPECT_TRUE(Stores().empty());

    // This time the flags do ask for a store, so it is the kind alone that keeps the request away
    // from the runtime. The log is empty for both directions, and the lookup leaves the flags at 5
    // instead of reporting a miss.
    KernelRequest secondKey(6, 200, ProgramKind::SecondKey);
    Store(device, *secondKey.request);
    auto lookup = LookupRequest(6, ProgramKind::SecondKey, 5);
    VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
    EXPECT_EQ(lookup->requestFlags, 5u);
    EXPECT_TRUE(host.valueStore.Calls().empty()) << "a kind without request key is never loaded or stored";
}

TEST_F(ShaderCacheClient, ValuesThatDoNotHoldWhatTheyAnnounceLoadAsNotFound)
{
    VANTO::Device& device = MakeDevice();
    KernelRequest kernel(7, 300);
    const VANTO::SerialisedValue written = VANTO::WriteCompileRequest(*kernel.request);
    const Bytes valid(written.bytes.get(), written.bytes.get() + written.size);
    // The cuts fall at nothing at all, at 3 bytes, inside the value at 200, which is less than the
    // 300 bytes of code alone, and one byte before the end. Each replaces the previous value under
    // the same key.
    for (std::size_t length : {std::size_t{0}, std::size_t{3}, std::size_t{200}, valid.size() - 1}) {
        host.valueStore.Put(KeyBytes(7), Bytes(valid.begin(), valid.begin() + length));
        auto lookup = LookupRequest(7);
        VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
        EXPECT_EQ(lookup->requestFlags, flag::kNotFound) << length;
        // A failed load must not leave a pointer behind, as the request would otherwise seem to
        // have code and a later release would act on it.
        EXPECT_EQ(static_cast<const void*>(lookup->kernel.info.kernelCode), nullptr);
    }
}

// A runtime that answers success with a size larger than the buffer it was given: the value is read
// from the buffer alone, and one that announces more than the buffer holds is not found.
// A value whose packets a pipeline would copy into command buffers, but which do not open their own
// packets, is not found: the program is compiled afresh.
TEST_F(ShaderCacheClient, ValuesWhosePacketsAreNotWholeLoadAsNotFound)
{
    VANTO::Device& device = MakeDevice();
    KernelRequest kernel(9, 300);
    // The constructor has already written matching headers, so this one has to be overwritten
    // afterwards. Everything else stays valid, which leaves this header as the only reason for the
    // miss.
    VANTO::WriteAt<std::uint32_t>(&kernel.request->kernel.info, 165, 0x7104000D);   // no walker
    Store(device, *kernel.request);
    auto lookup = LookupRequest(9);
    VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
    EXPECT_EQ(lookup->requestFlags, flag::kNotFound);
    EXPECT_EQ(static_cast<const void*>(lookup->kernel.info.kernelCode), nullptr);

    auto request = std::make_unique<StageCompileRequest>();
    request->mapEnabled = 1;
    request->linkDescription.vertexSlot.stageKey = 0x301;
    RecordWithParts vertex(VANTO::record_format::kVertex, {16, 8, 1, 1}, 3);
    // Valid headers go in first and one of them is then spoilt, so the miss can come only from
    // that single header and not from the fixture's filler bytes.
    WritePacketHeaders(K::Vertex, vertex.Record());
    VANTO::WriteAt<std::uint32_t>(vertex.Record(), 105, 0x78100008);   // one dword longer than its image
    VANTO::StoreStageViaRuntime(K::Vertex, device, *request, kPipeline, vertex.Record());
    // The pattern makes every pointer field non-zero beforehand, so the null pointers checked
    // below must have been written by the load itself.
    Bytes read(342, 0xEE);
    request->requestFlags = 5;
    VANTO::LoadStageViaRuntime(K::Vertex, device, *request, kPipeline, read.data());
    EXPECT_EQ(request->requestFlags, flag::kNotFound);
    EXPECT_TRUE(AllPartPointersNull(VANTO::record_format::kVertex, read.data())) << "nothing of it kept";
}

TEST_F(ShaderCacheClient, ASuccessReportingMoreThanTheBufferReadsOnlyTheBuffer)
{
    VANTO::Device& device = MakeDevice();
    KernelRequest kernel(8, 5000);
    const VANTO::SerialisedValue written = VANTO::WriteCompileRequest(*kernel.request);
    // Replaces the host's usual answer. Arguments 5 and 6 are the addresses of the buffer and of
    // its size; the size is read as the room available before it is overwritten with a larger
    // number. With 5000 bytes of code the value is longer than the first buffer, so the copy stays
    // inside it and delivers only its beginning.
    host.coreLayer.SetHandler(C::ShaderCacheFindValue, [&](const platform::runtime::CallbackCall& call) {
        auto* buffer = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(call.args.at(5)));
        auto* size = reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(call.args.at(6)));
        std::memcpy(buffer, written.bytes.get(), *size);
        *size = 100000;
        return VANTO::S_OK;
    });
    auto lookup = LookupRequest(8);
    VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
    EXPECT_EQ(lookup->requestFlags, flag::kNotFound);
}

TEST_F(ShaderCacheClient, EachStageIsKeptUnderItsLinkDescriptionKeyAsItsOwnRecord)
{
    VANTO::Device& device = MakeDevice();
    auto request = std::make_unique<StageCompileRequest>();
    request->mapEnabled = 1;
    VANTO::PipelineLinkDescription& link = request->linkDescription;
    // The eight keys differ, so a stage that took its neighbour's slot would be caught. They rise
    // in the same order as the stages listed below, because the loop simply counts the key up from
    // 0x101; a stage added or moved in one place has to follow in the other.
    link.vertexSlot.stageKey = 0x101;
    link.hullSlot.stageKey = 0x102;
    link.domainSlot.stageKey = 0x103;
    link.geometrySlot.stageKey = 0x104;
    link.pixelSlot.stageKey = 0x105;
    link.stageXSlot.stageKey = 0x106;
    link.stageYSlot.stageKey = 0x107;
    link.preGeometryKey = 0x108;
    const std::pair<K, std::vector<std::uint32_t>> stages[] = {
        {K::Vertex, {16, 8, 1, 1}},   {K::Hull, {12, 0, 0, 2}},       {K::Domain, {8, 8, 4, 0, 1}},
        {K::Geometry, {32, 0, 1, 0}}, {K::Pixel, {8, 16, 0, 4, 1, 1}}, {K::StageX, {4, 4, 1}},
        {K::StageY, {12, 0, 2}},      {K::PreGeometry, {}}};
    std::uint64_t key = 0x101;
    for (const auto& [stage, counts] : stages) {
        SCOPED_TRACE(static_cast<int>(stage));
        const VANTO::RecordFormat& format = *VANTO::TraitsOf(stage).format;
        RecordWithParts record(format, counts, static_cast<std::uint8_t>(key));
        WritePacketHeaders(stage, record.Record());
        EXPECT_EQ(VANTO::StageKeyBuffer(stage, *request).value, key);
        VANTO::StoreStageViaRuntime(stage, device, *request, kPipeline, record.Record());
        // The stored value is exactly the serialised record, with nothing added before or after
        // it.
        EXPECT_EQ(host.valueStore.Get(KeyBytes(key)), record.Serialised());

        Bytes read(format.fixedSize);
        request->requestFlags = 5;
        VANTO::LoadStageViaRuntime(stage, device, *request, kPipeline, read.data());
        EXPECT_EQ(request->requestFlags, flag::kLoaded);
        for (std::uint32_t i = 0; i < format.partCount; ++i) {
            EXPECT_EQ(PartBytes(read.data(), format.parts[i]), record.Part(i)) << "part " << i;
        }
        // The record was allocated by the load, not by the fixture, so it has to be released in
        // every round.
        VANTO::FreeRecordParts(format, read.data());
        ++key;
    }
    // With this kind the request's second key replaces the one from the link description, so the
    // pixel stage answers 0x200 instead of 0x105. For a compute kernel the key buffer is empty,
    // although the slot still holds its key.
    request->programKind = ProgramKind::SecondKey;
    request->secondKey = 0x200;
    EXPECT_EQ(VANTO::StageKeyBuffer(K::Pixel, *request).value, 0x200u);
    request->programKind = ProgramKind::ComputeKernel;
    EXPECT_TRUE(VANTO::StageKeyBuffer(K::Pixel, *request).Empty()) << "no per-stage key for other kinds";
}

// ---- The file-backed cache (program sets) ----

std::unique_ptr<StageCompileRequest> ProgramSet(std::uint64_t key, const Bytes& a)
{
    auto request = std::make_unique<StageCompileRequest>();
    request->programKind = ProgramKind::ProgramSet;
    request->secondKey = key;
    // Only the first of the three buffers is filled. Its pointer is borrowed from the caller's
    // bytes, which have to live until the request has been stored. Lookups pass an empty vector,
    // so their request starts with length 0 and gets its own buffer from the load.
    request->programSet = {const_cast<std::uint8_t*>(a.data()), static_cast<std::uint32_t>(a.size()), nullptr, 0,
                           nullptr, 0};
    return request;
}

Bytes BufferAOf(const StageCompileRequest& request)
{
    const auto* a = static_cast<const std::uint8_t*>(request.programSet.bufferA);
    return a != nullptr ? Bytes(a, a + request.programSet.lengthA) : Bytes{};
}

class ShaderCacheFile : public ShaderCacheClient {
protected:
    void SetUp() override
    {
        // Path and identity have to be set before a test first touches the cache, because the
        // cache is set up only once per device. Only the last extension is dropped from the name,
        // so App.Main.exe gives App.Main.
        platform::SetExecutablePath(u"C:\\Games\\App.Main.exe");
        GetAdapterAfterOpen().SetPciIdentity({0x1A2B, 4, 0, 2, 0});
    }

    VANTO::Adapter& GetAdapterAfterOpen()
    {
        OpenAdapter();
        return GetAdapter();
    }

    static std::u16string CachePath()
    {
        std::u16string folder;
        // A non-fatal check, since the fatal kind returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(VANTO::GetShaderCacheFolder(folder));
        return folder + u"\\" + VANTO::MakeShaderCacheFileName(u"App.Main", 3, kIdentity);
    }
};

TEST_F(ShaderCacheFile, AProgramSetIsKeptInTheFileCacheUnderItsKeyBytesAndZeros)
{
    VANTO::Device& device = MakeDevice();
    EXPECT_FALSE(device.ShaderCacheBinding().handle.IsCreated()) << "no cache before the first program set";
    const Bytes a = Pattern(40, 3);
    auto set = ProgramSet(0x0000000100000002ull, a);
    Store(device, *set);
    ShaderCacheHandle& handle = device.ShaderCacheBinding().handle;
    ASSERT_TRUE(handle.IsCreated());
    ASSERT_NE(handle.GetCache(), nullptr);
    EXPECT_TRUE(handle.GetDeviceIdentifier().Equals(kIdentity));
    EXPECT_TRUE(std::filesystem::is_regular_file(*platform::ToLinuxPath(CachePath()))) << "named after App.Main";
    EXPECT_TRUE(host.valueStore.Calls().empty()) << "program sets never go to the runtime";

    // The key's 8 bytes are followed by zeros up to 256 bits. In 0x0000000100000002 the low word
    // puts 2 into byte 0 and the high word puts 1 into byte 4. Looking the entry up directly
    // proves this layout, which a store and lookup through the same client could not.
    ShaderCache::uint256_t bytes{};
    bytes[0] = 2;
    bytes[4] = 1;
    ShaderCache::Buffer found;
    ASSERT_TRUE(VANTO::FindInShaderCache(handle, ShaderCache::Key(bytes), found));
    const VANTO::SerialisedValue written = VANTO::WriteCompileRequest(*set);
    EXPECT_EQ(Bytes(found.GetData(), found.GetData() + found.GetSize()),
              Bytes(written.bytes.get(), written.bytes.get() + written.size));

    auto lookup = ProgramSet(0x0000000100000002ull, {});
    VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
    EXPECT_EQ(lookup->requestFlags, flag::kLoaded);
    EXPECT_EQ(BufferAOf(*lookup), a);
    VANTO::FreeCompileRequestParts(*lookup);

    // Differs from the stored key in bytes 4 and up only, so it would be found by mistake if the
    // high word were dropped.
    auto otherHigh = ProgramSet(0x0000000200000002ull, {});
    otherHigh->requestFlags = 5;
    VANTO::ShaderCacheLookupKernel(device, *otherHigh, kPipeline);
    EXPECT_EQ(otherHigh->requestFlags, flag::kNotFound) << "keys that differ only in the high word";
}

TEST_F(ShaderCacheFile, TheIdentityIsMadeOncePerDeviceAlsoWhenNoCacheCanBe)
{
    // Under this account the handle is still created but holds no cache. Stores are then dropped
    // and lookups report a miss, so callers need no separate case for it.
    platform::SetProcessAccount(platform::ProcessAccount::LocalSystem);
    VANTO::Device& device = MakeDevice();
    const Bytes a = Pattern(40, 3);
    Store(device, *ProgramSet(11, a));
    ShaderCacheHandle& handle = device.ShaderCacheBinding().handle;
    EXPECT_TRUE(handle.IsCreated());
    EXPECT_EQ(handle.GetCache(), nullptr);
    auto lookup = ProgramSet(11, {});
    VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
    EXPECT_EQ(lookup->requestFlags, flag::kNotFound);

    // Account and identity are both changed so that a second attempt would show: it would now be
    // free to make a cache, and would take over the new identity. Neither happens, so a device
    // that began without a cache stays without one.
    platform::SetProcessAccount(platform::ProcessAccount::OrdinaryUser);
    GetAdapter().SetPciIdentity({0x9999, 1, 1, 1, 1});
    VANTO::InitShaderCacheIdentity(device);
    EXPECT_EQ(handle.GetCache(), nullptr) << "made once, not again";
    EXPECT_TRUE(handle.GetDeviceIdentifier().Equals(kIdentity));
}

TEST_F(ShaderCacheFile, AStoreTheCacheCannotMakeIsDroppedWithoutFailingTheCaller)
{
    VANTO::Device& device = MakeDevice();
    // The cache is opened before the lock is taken, so what fails below is the store itself and
    // not the opening of the cache.
    VANTO::InitShaderCacheIdentity(device);
    ASSERT_NE(device.ShaderCacheBinding().handle.GetCache(), nullptr);
    {
        // Another process holds the file's lock: the synchronous store gives up with "Failed locking file.".
        ShaderCache::CacheFile other(CachePath(), ShaderCache::CacheFile::kReadWrite);
        ASSERT_TRUE(other.GetFileLock().LockWholeFile(0, Utils::FileLockMode::Exclusive));
        const Bytes a = Pattern(40, 3);
        EXPECT_NO_THROW(Store(device, *ProgramSet(12, a)));
        // The lock is released and the other file object closed before the lookup. The miss then
        // shows that the entry was never written, not merely that the file could not be read.
        other.GetFileLock().UnlockWholeFile();
    }
    auto lookup = ProgramSet(12, {});
    VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
    EXPECT_EQ(lookup->requestFlags, flag::kNotFound);
}

TEST_F(ShaderCacheFile, ManyThreadsStoreAndFindThroughBothStoresOfOneDevice)
{
    VANTO::Device& device = MakeDevice();
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < kThreads; ++t) {
        // Every thread works with keys of its own, so no thread depends on another's entries,
        // while all share one device. The first program set to arrive also has to set up the cache
        // file, which makes the threads compete for that step.
        threads.emplace_back([&, t] {
            const Bytes a = Pattern(64, static_cast<std::uint8_t>(t));
            Store(device, *ProgramSet(100 + t, a));
            // The sizes run from 3000 to 5800 bytes. From thread 3 on the code alone, 4200 bytes,
            // exceeds the first buffer of 4096, so lookups that need two calls overlap with the
            // others.
            KernelRequest kernel(200 + t, 3000 + 400 * t);
            Store(device, *kernel.request);
            auto set = ProgramSet(100 + t, {});
            VANTO::ShaderCacheLookupKernel(device, *set, kPipeline);
            auto lookup = LookupRequest(200 + t);
            VANTO::ShaderCacheLookupKernel(device, *lookup, kPipeline);
            // A thread counts only if both lookups loaded and both contents match its own pattern,
            // so a value mixed up between threads lowers the total as surely as a missing one.
            if (set->requestFlags == flag::kLoaded && BufferAOf(*set) == a && lookup->requestFlags == flag::kLoaded &&
                KernelOf(*lookup) == kernel.code) {
                ++found;
            }
            VANTO::FreeCompileRequestParts(*set);
            VANTO::FreeCompileRequestParts(*lookup);
        });
    }
    // The threads use the device and the counter by reference, so all have to be finished before
    // the count is read and before the test ends.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(found.load(), kThreads);
}

}  // namespace
