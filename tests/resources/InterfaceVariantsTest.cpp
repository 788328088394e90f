// The heap and resource DDIs in the tables of every interface version: the description layout each
// reads, which of them share the call with the video DLL, and the slots of the oldest table.
#include "ResourceFixture.h"

#include "resources/HeapResourceBodies.h"

namespace restest {
namespace {

using VANTO::Resource;

int g_videoCreates = 0;
HRESULT VANTO_STDCALL VideoCreate(ddi::D3D12DDI_HDEVICE, const void*, ddi::D3D12DDI_HHEAP, ddi::D3D10DDI_HRTRESOURCE,
                                  const void*, const void*, ddi::D3D12DDI_HPROTECTEDRESOURCESESSION,
                                  ddi::D3D12DDI_HRESOURCE)
{
    ++g_videoCreates;
    return S_OK;
}

struct Variant {
    std::uint32_t interface;
    std::uint32_t version;
    unsigned createSlot;
    bool sharesWithVideo;
    bool accelerationFromFlags;   // the newest description; the others read the initial state
};

class InterfaceVariants : public ResourceFixture, public testing::WithParamInterface<Variant> {};

TEST_P(InterfaceVariants, CreationReadsItsLayoutAndSharesAsItsTableSays)
{
    const Variant v = GetParam();
    Open(v.interface, v.version);
    g_videoCreates = 0;
    Adapter().DdiTables().videoDeviceCore[v.createSlot] = reinterpret_cast<ddi::DdiFunction>(&VideoCreate);

    // The 88-byte description: flag 0x2000 and initial-state bit 0x400000 both set; the acceleration
    // structure is the one its layout reads.
    for (const bool byFlag : {true, false}) {
        auto desc = BufferDesc(0x1000);
        (byFlag ? desc.flags : desc.initialState) = byFlag ? 0x2000 : 0x400000;
        const auto heapDesc = HeapDesc(0);
        HandleMemory heap;
        HandleMemory resource;
        HRESULT hr;
        if (v.interface <= 0xC0014) {
            hr = Call<sh::CreateHeapAndResourceLegacy>(v.createSlot, &heapDesc, ddi::D3D12DDI_HHEAP{heap.Address()},
                                                       resource.RuntimeHandle(), &desc, nullptr,
                                                       ddi::D3D12DDI_HRESOURCE{resource.Address()});
        } else {
            hr = Call<sh::CreateHeapAndResource>(v.createSlot, &heapDesc, ddi::D3D12DDI_HHEAP{heap.Address()},
                                                 resource.RuntimeHandle(), &desc, nullptr,
                                                 ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{nullptr},
                                                 ddi::D3D12DDI_HRESOURCE{resource.Address()});
        }
        ASSERT_EQ(hr, S_OK) << std::hex << v.interface;
        const auto& created = *static_cast<Resource*>(resource.Object());
        EXPECT_EQ(created.IsAccelerationStructure(), byFlag == v.accelerationFromFlags) << std::hex << v.interface;
        Call<sh::DestroyHeapAndResource>(v.createSlot + 1, ddi::D3D12DDI_HHEAP{heap.Address()},
                                         ddi::D3D12DDI_HRESOURCE{resource.Address()});
        EXPECT_EQ(resource.Object(), nullptr);
    }
    EXPECT_EQ(g_videoCreates, v.sharesWithVideo ? 2 : 0) << std::hex << v.interface;
    Adapter().DdiTables().videoDeviceCore[v.createSlot] = nullptr;
    EXPECT_TRUE(Reported().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, InterfaceVariants,
    testing::Values(Variant{0xC0050, 0x80000, 60, true, true}, Variant{0xC0050, 0x70000, 60, true, false},
                    Variant{0xC0046, 0x5C0000, 60, true, false}, Variant{0xC003C, 0x5C0000, 60, true, false},
                    Variant{0xC001E, 0x5C0000, 60, true, false}, Variant{0xC0014, 0x80000, 60, false, false},
                    Variant{0xC000A, 0x50000, 60, false, false}, Variant{0xC0002, 0x80000, 64, false, false}));

// The video DLL's size answer and what it was asked.
struct VideoSizeCall {
    const void* heap;
    const void* resource;
    void* session;
};
std::vector<VideoSizeCall> g_videoSizeCalls;
std::uint64_t VANTO_STDCALL VideoSizes(ddi::D3D12DDI_HDEVICE, const void* heap, const void* resource,
                                       ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session)
{
    g_videoSizeCalls.push_back({heap, resource, session.pDrvPrivate});
    return VANTO::PackPrivateSizes(4, 40);
}

// Interfaces 0xC001E to 0xC003C size through the legacy body and then the video DLL, an entry of their
// own beside the newest tables' one.
TEST_F(ResourceFixture, TheMiddleTablesSizeWithTheLegacyBodyAndThenTheVideoDll)
{
    Open(0xC0046, 0x5C0000);
    const ddi::DdiFunction newest = table.at(59);
    Open(0xC001E, 0x5C0000);
    EXPECT_NE(table.at(59), newest);
    Open(0xC003C, 0x5C0000);
    g_videoSizeCalls.clear();
    Adapter().DdiTables().videoDeviceCore[59] = reinterpret_cast<ddi::DdiFunction>(&VideoSizes);
    const auto heapDesc = HeapDesc(0x10000);
    const auto desc = TextureDesc(64, 64);
    int session = 0;
    const std::uint64_t sizes = Call<sh::CalcPrivateHeapAndResourceSizes>(
        59, &heapDesc, &desc, ddi::D3D12DDI_HPROTECTEDRESOURCESESSION{&session});
    Adapter().DdiTables().videoDeviceCore[59] = nullptr;
    EXPECT_EQ(sizes, VANTO::PackPrivateSizes(12 + 4, 12 + 40));
    ASSERT_EQ(g_videoSizeCalls.size(), 1u);
    EXPECT_EQ(g_videoSizeCalls[0].heap, &heapDesc);
    EXPECT_EQ(g_videoSizeCalls[0].resource, &desc);
    EXPECT_EQ(g_videoSizeCalls[0].session, &session);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ResourceFixture, TheOldestTablesAnswerTheOlderAllocationInfoRecordAndTheHandle)
{
    for (const auto& [interface, slot] : {std::pair{0xC000Au, 77u}, std::pair{0xC0002u, 81u}}) {
        Open(interface, interface == 0xC000A ? 0x50000 : 0x80000);
        const unsigned createSlot = interface == 0xC0002 ? 64 : 60;
        Committed t;
        const auto heapDesc = HeapDesc(0);
        auto desc = TextureDesc(64, 64);
        ASSERT_EQ(Call<sh::CreateHeapAndResourceLegacy>(createSlot, &heapDesc, ddi::D3D12DDI_HHEAP{t.heap.Address()},
                                                        t.resource.RuntimeHandle(), &desc, nullptr,
                                                        ddi::D3D12DDI_HRESOURCE{t.resource.Address()}),
                  S_OK);
        VANTO::LegacyAllocationInfoRecord record{};
        std::uint32_t allocation = 0;
        Call<sh::CheckExistingResourceAllocationInfoLegacy>(slot, ddi::D3D12DDI_HRESOURCE{t.resource.Address()}, &record,
                                                            &allocation);
        const VANTO::AllocationInfoRecord& kept = t.Resource().AllocationInfo();
        EXPECT_EQ(record.resourceDataSize, kept.resourceDataSize);
        EXPECT_EQ(record.resourceDataAlignment, kept.resourceDataAlignment);
        EXPECT_EQ(record.textureLayout, kept.textureLayout);
        EXPECT_EQ(allocation, t.Heap().Allocation().allocation);
        Call<sh::DestroyHeapAndResource>(createSlot + 1, ddi::D3D12DDI_HHEAP{t.heap.Address()},
                                         ddi::D3D12DDI_HRESOURCE{t.resource.Address()});
    }
}

}  // namespace
}  // namespace restest
