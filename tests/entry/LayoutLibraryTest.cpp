#include "AdapterFixture.h"

#include "platform/siblings/ztdlmx32/LayoutStandIn.h"
#include "resources/LayoutClient.h"
#include "resources/LayoutLibrary.h"

#include <algorithm>

namespace entrytest {
namespace {

using VANTO::E_FAIL;
using VANTO::LayoutInitArgs;
using VANTO::S_OK;

// An in-process memory-layout library: it keeps what it was initialised with and answers each usage
// code with a value that also counts the question, so a code asked twice gets two answers.
class RecordingClient final : public VANTO::LayoutClient {
public:
    std::uint32_t* GetCachePolicyForUsage(std::uint32_t* result, const void* resource, std::uint32_t usage) override
    {
        EXPECT_EQ(resource, nullptr);
        usages.push_back(usage);
        *result = usage * 1000 + std::uint32_t(usages.size());
        return result;
    }
    const void* GetPlatformRecord() override
    {
        lastCall = 16;
        return nullptr;
    }
    void FillSwizzleCaps(const std::uint32_t*, std::uint32_t, void*) override { lastCall = 89; }
    void FillSwizzleCapsExtended(const std::uint32_t*, std::uint32_t, void*) override { lastCall = 90; }

    std::vector<std::uint32_t> usages;
    unsigned lastCall = 0;
};

struct Library {
    static inline LayoutInitArgs args{};
    static inline std::vector<std::uint8_t> platformAtInit;
    static inline RecordingClient* client = nullptr;
    static inline RecordingClient* destroyed = nullptr;
    static inline bool giveNoClient = false;
    static inline bool fault = false;

    static std::int32_t VANTO_STDCALL Initialize(const LayoutInitArgs* a, VANTO::LayoutClient** out)
    {
        if (fault) {
            platform::RaiseFault();
        }
        args = *a;
        client = giveNoClient ? nullptr : new RecordingClient;
        *out = client;
        return S_OK;
    }
    static std::int32_t VANTO_STDCALL Destroy(VANTO::LayoutClient* const* c)
    {
        destroyed = static_cast<RecordingClient*>(*c);
        delete destroyed;
        return S_OK;
    }
    static void Register(bool withInitialize = true, bool withDestroy = true)
    {
        std::map<std::string, void*> entries;
        if (withInitialize) {
            entries["_InitializeLmx@8"] = reinterpret_cast<void*>(&Initialize);
        }
        if (withDestroy) {
            entries["_LmxAdapterDestroy@4"] = reinterpret_cast<void*>(&Destroy);
        }
        platform::RegisterModuleDouble(u"ztdlmx32.dll", entries);
    }
};

class LayoutLibrary : public AdapterFixture {
protected:
    // The adapter closes while the library it loaded is still registered.
    ~LayoutLibrary() override
    {
        if (runtime.IsOpen()) {
            runtime.Close();
        }
        platform::UnregisterModuleDouble(u"ztdlmx32.dll");
    }
};

std::uint32_t Word(const std::uint8_t* bytes, unsigned index)
{
    std::uint32_t v;
    std::memcpy(&v, bytes + 4 * index, 4);
    return v;
}

TEST(LayoutLibraryCodes, ProductAndRenderCoreCodesTheLibraryKnowsOthersBy)
{
    for (auto [given, seen] : {std::pair{1277u, 1274u}, {0x7FFFFFFEu, 1274u}, {1272u, 1272u}, {1274u, 1274u}}) {
        EXPECT_EQ(VANTO::LibraryProductCode(given), seen) << given;
    }
    for (auto [given, seen] : {std::pair{10240u, 3081u}, {0x7FFFFFFEu, 3081u}, {12u, 12u}, {3081u, 3081u}}) {
        EXPECT_EQ(VANTO::LibraryRenderCoreCode(given), seen) << given;
    }
}

TEST_F(LayoutLibrary, InitialisationSeesMappedCodesAndPointersIntoTheAdaptersRecord)
{
    Library::Register();
    runtime.Record().Set32(F::ProductFamily, 1277);
    runtime.Record().Set32(F::PlatformBlock + 12, 10240);
    runtime.Record().Set32(F::PlatformBlock + 4, 0x12345678);
    runtime.Record().Set32(4892, 0xA5A5A5A5);
    Open();
    const LayoutInitArgs& a = Library::args;
    EXPECT_EQ(Word(a.platformBlock, 0), 1274u);
    EXPECT_EQ(Word(a.platformBlock, 1), 0x12345678u);
    EXPECT_EQ(Word(a.platformBlock, 3), 3081u);
    EXPECT_EQ(Adapter().Record().U32(F::ProductFamily), 1277u);
    EXPECT_EQ(Adapter().Record().U32(F::PlatformBlock + 12), 10240u);
    EXPECT_EQ(a.firstCapsBlock, Adapter().Record().At(F::FirstCapsBlock));
    EXPECT_EQ(a.settingsBlock, Adapter().Record().At(F::SettingsBlock));
    EXPECT_EQ(a.secondCapsBlock, Adapter().Record().At(F::SecondCapsBlock));
    EXPECT_EQ(a.recordFrom8, Adapter().Record().At(8));
    EXPECT_EQ(a.value4892, 0xA5A5A5A5u);
    EXPECT_EQ(a.clientKind, 5u);
    EXPECT_EQ(Adapter().LayoutLibrary().Client(), Library::client);
}

TEST_F(LayoutLibrary, TheUsageCacheValuesAreAskedInTableOrderAndEachKeepsItsOwn)
{
    Library::Register();
    Open();
    RecordingClient* client = Library::client;
    std::vector<std::uint32_t> table(VANTO::kUsageCodeTable.begin(), VANTO::kUsageCodeTable.end());
    EXPECT_EQ(client->usages, table);
    const auto& values = Adapter().LayoutLibrary().CacheValues();
    for (unsigned i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], table[i] * 1000 + i + 1) << i;
    }
    EXPECT_NE(values[6], values[28]);   // usage code 49, asked twice
    EXPECT_NE(values[29], values[36]);  // usage code 35
}

TEST_F(LayoutLibrary, CapabilityBit26TakesAwayBit31OfWord38)
{
    Library::Register();
    runtime.Record().Set32(720, 0x80000001);
    runtime.Record().SetBit32(576, 26, true);
    Open();
    EXPECT_EQ(Adapter().Record().U32(720), 0x00000001u);
}

TEST_F(LayoutLibrary, WithoutBit26Word38IsKept)
{
    Library::Register();
    runtime.Record().Set32(720, 0x80000001);
    Open();
    EXPECT_EQ(Adapter().Record().U32(720), 0x80000001u);
}

TEST_F(LayoutLibrary, MissingInitialisationEntryFailsAndLeavesNoModuleLoaded)
{
    Library::Register(false);
    platform::ClearModuleCallLog();
    EXPECT_EQ(runtime.Open(), E_FAIL);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
    auto log = platform::ModuleCallLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "load ztdlmx32.dll"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "free ztdlmx32.dll"), 1);
}

TEST_F(LayoutLibrary, NoClientOrAFaultInInitialisationFailsTheOpen)
{
    Library::Register();
    Library::giveNoClient = true;
    EXPECT_EQ(runtime.Open(), E_FAIL);
    Library::giveNoClient = false;
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
    Library::fault = true;
    EXPECT_EQ(runtime.Open(), E_FAIL);
    Library::fault = false;
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST_F(LayoutLibrary, CloseHandsTheClientBackAndFreesTheLibrary)
{
    Library::Register();
    Open();
    RecordingClient* client = Library::client;
    EXPECT_EQ(runtime.Close(), S_OK);
    EXPECT_EQ(Library::destroyed, client);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST_F(LayoutLibrary, ALibraryWithoutAdapterDestroyIsStillFreed)
{
    Library::Register(true, false);
    Open();
    std::unique_ptr<RecordingClient> client(Library::client);  // the library would have lost it
    EXPECT_EQ(runtime.Close(), S_OK);
    EXPECT_EQ(platform::LiveModuleReferences(), 0);
}

TEST_F(LayoutLibrary, TheStandInAnswersItsTableOfCacheValues)
{
    Open();
    const auto& values = Adapter().LayoutLibrary().CacheValues();
    for (unsigned i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], platform::siblings::layout::CacheValueFor(VANTO::kUsageCodeTable[i])) << i;
    }
}

// The operations are virtual functions at fixed vtable slots: the library's order.
TEST(LayoutClient, OperationsSitAtTheirSlotNumbers)
{
    RecordingClient client;
    void** vtable = *reinterpret_cast<void***>(&client);
    std::uint32_t value = 0;
    reinterpret_cast<std::uint32_t* (*)(VANTO::LayoutClient*, std::uint32_t*, const void*, std::uint32_t)>(vtable[3])(
        &client, &value, nullptr, 44);
    EXPECT_EQ(client.usages, std::vector<std::uint32_t>{44});
    for (unsigned slot : {16u, 89u, 90u}) {
        if (slot == 16) {
            reinterpret_cast<const void* (*)(VANTO::LayoutClient*)>(vtable[slot])(&client);
        } else {
            reinterpret_cast<void (*)(VANTO::LayoutClient*, const std::uint32_t*, std::uint32_t, void*)>(vtable[slot])(
                &client, nullptr, 0, nullptr);
        }
        EXPECT_EQ(client.lastCall, slot);
    }
}

}  // namespace
}  // namespace entrytest
