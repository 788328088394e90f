// The device-core bodies of formats, multisampling, mip packing, the node map, allocation handles,
// state objects, the background mode, sampler-feedback views and the constant answers, through the
// table the runtime gets: what each answers, what it refuses, and the video DLL's turn after it.
#include "resources/ResourceFixture.h"

#include "platform/ddi/StateObjectArgs.h"
#include "resources/ResourceInfo.h"
#include "resources/ResourceQueries.h"
#include "resources/memory/StateObjectHash.h"
#include "resources/views/SurfaceState.h"
#include "shadercache/HashDwords64.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

namespace restest {
namespace {

// Bit 18 of the app profile's flags. With it set, formats 24, 25, 85 and 115 in the table below
// gain the bits 0x20200, while the other formats listed keep their mask.
constexpr std::uint32_t kFormatWidening = 1u << 18;
// Primes out parameters, so that a value still equal to it after a call shows that nothing was
// written. It already contains the bit 0x40000000, so the OR in VideoFormatSupport would leave it
// unchanged; the call log, not the value, tells whether the video entry ran.
constexpr std::uint32_t kUntouched = 0xCDCDCDCD;

// The reports expected after n refused calls, one E_INVALIDARG for each.
std::vector<std::uint32_t> Invalid(std::size_t n) { return std::vector<std::uint32_t>(n, std::uint32_t(E_INVALIDARG)); }

// The video DLL's entries of the slots under test: each notes its slot; the answering ones answer 5.
struct VideoLog {
    // Static because the entries are plain function pointers with no context of their own. It
    // outlives a test, so SetUp empties it.
    static inline std::vector<unsigned> calls;
};
// The slot is a template argument since the entry's signature has no room for it. Two slots of one
// shape, such as 105 and 115, thus get separate functions that log different numbers.
template <unsigned Slot, typename R, typename... A>
R VANTO_STDCALL Video(ddi::D3D12DDI_HDEVICE, A...)
{
    VideoLog::calls.push_back(Slot);
    // Pointers are sorted out first, since R(5) would turn the 5 into an address. A void entry
    // matches neither branch and only logs.
    if constexpr (std::is_pointer_v<R>) {
        return nullptr;
    } else if constexpr (!std::is_void_v<R>) {
        return R(5);
    }
}
// The video DLL may change the format mask after the driver.
void VANTO_STDCALL VideoFormatSupport(ddi::D3D12DDI_HDEVICE, std::uint32_t, std::uint32_t* support)
{
    // The logged slot is fixed, so this entry belongs in slot 0. The generic entry ignores its
    // arguments and could not change the mask.
    VideoLog::calls.push_back(0);
    *support |= 0x40000000;
}

class DeviceCoreBodies : public ResourceFixture {
protected:
    void SetUp() override
    {
        // interface_ is read here rather than in the constructor, so a derived fixture can still
        // pick another interface in its own constructor.
        Open(interface_);
        VideoLog::calls.clear();
    }
    template <unsigned Slot, typename Shape>
    void InstallVideo()
    {
        // The null Shape pointer serves type deduction alone and is not dereferenced.
        Install<Shape>(Slot, VideoOf<Slot>(static_cast<Shape*>(nullptr)));
    }
    template <typename Shape>
    void Install(unsigned slot, ddi::Pfn<Shape> entry)
    {
        // The format test calls slot 0 before and after an install on the same device and expects
        // a different mask, so the driver's entry has to look up the video entry at call time.
        Adapter().DdiTables().videoDeviceCore[slot] = reinterpret_cast<ddi::DdiFunction>(entry);
    }
    // Splits a function type into its return and argument types by deduction, which gives Video
    // the exact signature of the slot's shape. The parameter is unnamed because only its type
    // matters.
    template <unsigned Slot, typename R, typename... A>
    static ddi::Pfn<R(ddi::D3D12DDI_HDEVICE, A...)> VideoOf(R (*)(ddi::D3D12DDI_HDEVICE, A...))
    {
        return &Video<Slot, R, A...>;
    }

    // A refused call comes back as kUntouched, because the out value is primed before the call and
    // the entry has no return value to check.
    std::uint32_t FormatSupport(std::uint32_t format)
    {
        std::uint32_t support = kUntouched;
        Call<sh::CheckFormatSupport>(0, format, &support);
        return support;
    }
    // Works like FormatSupport, on slot 1. Here 0 is a written answer and kUntouched means no
    // answer, and the tests tell the two apart.
    std::uint32_t QualityLevels(std::uint32_t format, std::uint32_t count, std::uint32_t flags = 0)
    {
        std::uint32_t levels = kUntouched;
        Call<sh::CheckMultisampleQualityLevels>(1, format, count, flags, &levels);
        return levels;
    }

    // Set it before SetUp runs; a later change has no effect on the device already opened.
    std::uint32_t interface_ = kNewestInterface;
};

// Runs the driver's table alone first and adds the video entry afterwards, so the first masks
// cannot contain bits from the video side.
TEST_F(DeviceCoreBodies, FormatSupportAnswersTheTableWidenedByTheProfileAndThenTheVideoDll)
{
    struct Case {
        std::uint32_t format;
        std::uint32_t plain;
        std::uint32_t widened;
    };
    // The widened column is plain | 0x20200 where the two differ: format 24 goes from 0x1001F to
    // 0x3021F, and format 85 from 0x1041F to 0x3061F.
    const Case cases[] = {
        {1, 0x80000000, 0x80000000}, {87, 0x3021F, 0x3021F},  {24, 0x1001F, 0x3021F}, {25, 0x1001A, 0x3021A},
        {85, 0x1041F, 0x3061F},      {115, 0x1041F, 0x3061F}, {2, 0x3021F, 0x3021F},  {104, 0x4007, 0x4007},
    };
    for (const Case& c : cases) {
        // The flags stay on the adapter between calls, so both states are set explicitly for each
        // format.
        Adapter().AppProfile().SetFlags(0);
        EXPECT_EQ(FormatSupport(c.format), c.plain) << "format " << c.format;
        Adapter().AppProfile().SetFlags(kFormatWidening);
        EXPECT_EQ(FormatSupport(c.format), c.widened) << "format " << c.format << " widened";
    }
    EXPECT_TRUE(Reported().empty());

    Install<sh::CheckFormatSupport>(0, &VideoFormatSupport);
    Adapter().AppProfile().SetFlags(0);
    // The driver writes 0x1001F and the video entry then ORs in 0x40000000, giving 0x4001001F. In
    // the opposite order the driver's write would have to preserve the added bit.
    EXPECT_EQ(FormatSupport(24), 0x4001001Fu) << "the video DLL has the last word";
    // These are the nearest values outside the accepted range: formats 1 and 115 are answered in
    // the cases above, 0 and 116 are refused.
    for (const std::uint32_t format : {0u, 116u}) {
        EXPECT_EQ(FormatSupport(format), kUntouched);
    }
    Call<sh::CheckFormatSupport>(0, 24u, static_cast<std::uint32_t*>(nullptr));
    // Two refused formats and one null out pointer make three reports.
    EXPECT_EQ(Reported(), Invalid(3));
    EXPECT_EQ(VideoLog::calls, std::vector<unsigned>{0}) << "a refused call does not reach the video DLL";
}

// Separates three outcomes: a written level count, no write without a report, and no write with an
// E_INVALIDARG report.
TEST_F(DeviceCoreBodies, QualityLevelsFollowTheFormatCountAndTiledFlag)
{
    constexpr std::uint32_t kTiled = 1;
    EXPECT_EQ(QualityLevels(61, 8), 1u);
    EXPECT_EQ(QualityLevels(61, 1), 1u);
    EXPECT_EQ(QualityLevels(61, 3), 0u) << "no count of three samples";
    // A count of 32 still gets a written 0, whereas 33 further down is refused and reported.
    EXPECT_EQ(QualityLevels(61, 32), 0u);
    EXPECT_EQ(QualityLevels(46, 4), 0u) << "a format without multisampling";
    // With the tiled flag, format 2 gets 0 levels for four samples but keeps its 1 level for a
    // single sample.
    EXPECT_EQ(QualityLevels(2, 4, kTiled), 0u);
    EXPECT_EQ(QualityLevels(2, 1, kTiled), 1u);
    EXPECT_EQ(QualityLevels(28, 4, kTiled), 1u);
    // For format 28 with the tiled flag, counts 8 and 2 leave the out value alone and report
    // nothing, unlike the written 0 for format 2 above. Callers cannot rely on the value being set
    // here.
    EXPECT_EQ(QualityLevels(28, 8, kTiled), kUntouched);
    EXPECT_EQ(QualityLevels(28, 2, kTiled), kUntouched);
    EXPECT_TRUE(Reported().empty());
    // Installed only now, so the log covers just the four calls that follow. The entry does not
    // touch the levels, and the final 1 is therefore the driver's own.
    InstallVideo<1, sh::CheckMultisampleQualityLevels>();
    EXPECT_EQ(QualityLevels(28, 33), kUntouched);
    EXPECT_EQ(QualityLevels(0, 1), kUntouched);
    EXPECT_EQ(QualityLevels(116, 1), kUntouched);
    EXPECT_EQ(Reported(), Invalid(3));
    EXPECT_EQ(QualityLevels(28, 4), 1u);
    // The three refused calls stop before the video DLL; only the valid call for format 28 gets
    // through.
    EXPECT_EQ(VideoLog::calls, std::vector<unsigned>{1});
}

TEST_F(DeviceCoreBodies, TheNodeMapNamesNodeZeroOnly)
{
    InstallVideo<82, sh::QueryNodeMap>();
    std::array<std::uint32_t, 4> map;
    map.fill(kUntouched);
    Call<sh::QueryNodeMap>(82, 3u, map.data());
    // Three entries were asked for: the first becomes 0 and the other two 0xFFFFFFFF. The fourth
    // element is a guard that shows the count is respected.
    EXPECT_EQ(map, (std::array<std::uint32_t, 4>{0, 0xFFFFFFFF, 0xFFFFFFFF, kUntouched}));
    map.fill(kUntouched);
    Call<sh::QueryNodeMap>(82, 1u, map.data());
    EXPECT_EQ(map, (std::array<std::uint32_t, 4>{0, kUntouched, kUntouched, kUntouched}));
    map.fill(kUntouched);
    // A count of 0 is accepted rather than refused, so it writes nothing, reports nothing and
    // still reaches the video entry.
    Call<sh::QueryNodeMap>(82, 0u, map.data());
    EXPECT_EQ(map[0], kUntouched) << "no node, nothing written";
    EXPECT_TRUE(Reported().empty());
    // A null map with a nonzero count is refused, which is why the log ends with three calls and
    // not four.
    Call<sh::QueryNodeMap>(82, 2u, static_cast<std::uint32_t*>(nullptr));
    EXPECT_EQ(Reported(), Invalid(1));
    EXPECT_EQ(VideoLog::calls, (std::vector<unsigned>{82, 82, 82}));
}

TEST_F(DeviceCoreBodies, ConstantAnswersAndPrivateSizesAddTheVideoDllWhereTheirRowsSay)
{
    // Without the video DLL.
    EXPECT_EQ(Call<sh::GetImplicitPhysicalAdapterMask>(80), 0u);
    EXPECT_EQ(Call<sh::GetPresentPrivateDriverDataSize>(81, nullptr), 0u);
    EXPECT_EQ(Call<sh::CheckDriverMatchingIdentifier>(109, 1u, nullptr), 0u);
    EXPECT_EQ(Call<sh::CalcPrivateSize>(105, nullptr), 12u);
    EXPECT_EQ(Call<sh::CalcPrivateSize>(115, nullptr), 32u);
    // The entries installed from here on answer 5, or null for a pointer, so an added or
    // substituted answer shows up in the results below.
    InstallVideo<80, sh::GetImplicitPhysicalAdapterMask>();
    InstallVideo<81, sh::GetPresentPrivateDriverDataSize>();
    InstallVideo<109, sh::CheckDriverMatchingIdentifier>();
    InstallVideo<105, sh::CalcPrivateSize>();
    InstallVideo<115, sh::CalcPrivateSize>();
    // Slots 110 to 112 get entries only to show that they are not called.
    InstallVideo<110, sh::GetShaderIdentifier>();
    InstallVideo<111, sh::GetShaderStackSize>();
    InstallVideo<112, sh::GetPipelineStackSize>();
    InstallVideo<108, sh::GetRaytracingAccelerationStructurePrebuildInfo>();
    InstallVideo<121, sh::DeviceCall121>();
    EXPECT_EQ(Call<sh::GetImplicitPhysicalAdapterMask>(80), 0u) << "the video DLL's answer is not the driver's";
    EXPECT_EQ(Call<sh::GetPresentPrivateDriverDataSize>(81, nullptr), 0u);
    EXPECT_EQ(Call<sh::CheckDriverMatchingIdentifier>(109, 1u, nullptr), 0u);
    // Here the video DLL's 5 is added to the driver's size: 12 + 5 = 17 and, for slot 115, 32 + 5
    // = 37.
    EXPECT_EQ(Call<sh::CalcPrivateSize>(105, nullptr), 17u);
    EXPECT_EQ(Call<sh::CalcPrivateSize>(115, nullptr), 37u);
    // Slots 110 to 112 answer for themselves alone; 108 and 121 are the video DLL's alone.
    const ddi::D3D12DDI_HSTATEOBJECT none{nullptr};
    // The video entry would answer null as well, so for this slot only the log below can show that
    // the driver answered alone.
    EXPECT_EQ(Call<sh::GetShaderIdentifier>(110, none, u"main"), nullptr);
    EXPECT_EQ(Call<sh::GetShaderStackSize>(111, none, u"main"), 0u);
    EXPECT_EQ(Call<sh::GetPipelineStackSize>(112, none), 0u);
    Call<sh::GetRaytracingAccelerationStructurePrebuildInfo>(108, nullptr, nullptr);
    Call<sh::DeviceCall121>(121, nullptr);
    // The log follows the order of the calls above. It includes 80, 81 and 109, whose video
    // answers were dropped, and has no 110, 111 or 112.
    EXPECT_EQ(VideoLog::calls, (std::vector<unsigned>{80, 81, 109, 105, 115, 108, 121}));
    EXPECT_TRUE(Reported().empty());
}

TEST_F(DeviceCoreBodies, TheBackgroundModeIsTheDevicesAndReachesTheVideoDll)
{
    InstallVideo<114, sh::SetBackgroundProcessingMode>();
    // 3 is the mode before any call, so the change to 0 below cannot be mistaken for the initial
    // state.
    EXPECT_EQ(Dev().BackgroundMode(), 3u);
    // The video entry answers 5, but the caller gets the driver's S_OK.
    EXPECT_EQ(Call<sh::SetBackgroundProcessingMode>(114, 0u, 0u, nullptr), S_OK);
    EXPECT_EQ(Dev().BackgroundMode(), 0u);
    EXPECT_EQ(Call<sh::SetBackgroundProcessingMode>(114, 2u, 1u, nullptr), S_OK);
    EXPECT_EQ(Dev().BackgroundMode(), 2u);
    EXPECT_EQ(VideoLog::calls, (std::vector<unsigned>{114, 114}));
}

TEST_F(DeviceCoreBodies, MipPackingOfRowMajorResourcesCountsTheirTilesAndOthersAskTheirLayout)
{
    Committed buffer, texture;
    MakeCommitted(buffer, BufferDesc(0x50000));
    MakeCommitted(texture, TextureDesc(256, 256));
    std::uint32_t mips = kUntouched, tiles = kUntouched;
    InstallVideo<2, sh::GetMipPacking>();
    Call<sh::GetMipPacking>(2, ddi::D3D12DDI_HRESOURCE{buffer.resource.Address()}, &mips, &tiles);
    EXPECT_EQ(mips, 2u);
    // The layout size is counted in units of 0x10000 bytes, so 0x50000 >> 16 = 5. This line ties
    // the answer to the layout and the next one pins the number.
    EXPECT_EQ(tiles, std::uint32_t(buffer.Resource().MainLayout()->GetSize(3) >> 16));
    EXPECT_EQ(tiles, 5u);
    // mips and tiles still hold 2 and 5 from the buffer, so the zeros below must have been written
    // by this call.
    Call<sh::GetMipPacking>(2, ddi::D3D12DDI_HRESOURCE{texture.resource.Address()}, &mips, &tiles);
    EXPECT_EQ(mips, 0u) << "the layout stand-in packs no mips";
    EXPECT_EQ(tiles, 0u);
    EXPECT_TRUE(Reported().empty());

    // Each of the three calls has exactly one null argument, so each check is tested by itself.
    // None of them reaches the video DLL.
    Call<sh::GetMipPacking>(2, ddi::D3D12DDI_HRESOURCE{nullptr}, &mips, &tiles);
    Call<sh::GetMipPacking>(2, ddi::D3D12DDI_HRESOURCE{buffer.resource.Address()}, nullptr, &tiles);
    Call<sh::GetMipPacking>(2, ddi::D3D12DDI_HRESOURCE{buffer.resource.Address()}, &mips, nullptr);
    EXPECT_EQ(Reported(), Invalid(3));
    EXPECT_EQ(VideoLog::calls, (std::vector<unsigned>{2, 2}));
    DestroyCommitted(texture);
    DestroyCommitted(buffer);
}

TEST_F(DeviceCoreBodies, AllocationHandlesAreTheResourcesOwn)
{
    Committed committed;
    MakeCommitted(committed, BufferDesc(0x20000), 0x40000);
    HandleMemory placed;
    ASSERT_EQ(MakePlaced(committed, BufferDesc(0x1000), 0x10000, placed), S_OK);
    InstallVideo<84, sh::CheckResourceAllocationHandle>();
    const std::uint32_t own = Call<sh::CheckResourceAllocationHandle>(84, ddi::D3D12DDI_HRESOURCE{committed.resource.Address()});
    EXPECT_NE(own, 0u);
    // The handle must equal that of the heap's allocation, which also shows that the video entry's
    // 5 is neither returned nor added.
    EXPECT_EQ(own, committed.Heap().Allocation().allocation);
    // For a placed resource 0 is a valid answer and not a failure: it produces no report and the
    // call goes on to the video DLL. Only the null handle below is reported.
    EXPECT_EQ(Call<sh::CheckResourceAllocationHandle>(84, ddi::D3D12DDI_HRESOURCE{placed.Address()}), 0u);
    EXPECT_EQ(Call<sh::CheckResourceAllocationHandle>(84, ddi::D3D12DDI_HRESOURCE{nullptr}), 0u);
    EXPECT_EQ(Reported(), Invalid(1));
    EXPECT_EQ(VideoLog::calls, (std::vector<unsigned>{84, 84}));
    // The placed resource was made from the committed one, so it is destroyed first.
    Destroy(nullptr, &placed);
    DestroyCommitted(committed);
}

TEST_F(DeviceCoreBodies, SamplerFeedbackViewsAreTheFeedbackResourceAsATwoDimensionalSurface)
{
    Committed feedback;
    MakeCommitted(feedback, TextureDesc(64, 64));
    InstallVideo<117, sh::CreateSamplerFeedbackUnorderedAccessView>();
    // The descriptor is written from slot[1] on. The first and last elements are guards, which
    // leaves 16 dwords between them for the surface state.
    std::array<std::uint32_t, 18> slot;
    slot.fill(kUntouched);
    const ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE destination{reinterpret_cast<std::size_t>(&slot[1])};
    Call<sh::CreateSamplerFeedbackUnorderedAccessView>(117, ddi::D3D12DDI_HRESOURCE{nullptr},
                                                       ddi::D3D12DDI_HRESOURCE{feedback.resource.Address()}, destination);
    VANTO::SurfaceState expected;
    // The expected bytes come from the driver's own encoder, so this test checks which encoder and
    // resource the entry uses, not the meaning of the single fields.
    VANTO::EncodeResourceSurfaceState2D(expected, &feedback.Resource());
    EXPECT_EQ(std::memcmp(&slot[1], &expected, sizeof expected), 0);
    EXPECT_EQ(slot[0], kUntouched);
    EXPECT_EQ(slot[17], kUntouched);
    VANTO::SurfaceState null;
    VANTO::EncodeResourceSurfaceState2D(null, nullptr);
    // Makes sure the two surfaces differ; otherwise the comparison with the null surface below
    // would pass even if the second call wrote nothing.
    EXPECT_NE(std::memcmp(&expected, &null, sizeof null), 0);

    Call<sh::CreateSamplerFeedbackUnorderedAccessView>(117, ddi::D3D12DDI_HRESOURCE{nullptr}, ddi::D3D12DDI_HRESOURCE{nullptr},
                                                       destination);
    EXPECT_EQ(std::memcmp(&slot[1], &null, sizeof null), 0) << "no feedback resource: the null surface";
    EXPECT_TRUE(Reported().empty());
    // Only a null destination is an error. A null feedback resource was accepted above, and the
    // null first resource is accepted in both earlier calls.
    Call<sh::CreateSamplerFeedbackUnorderedAccessView>(117, ddi::D3D12DDI_HRESOURCE{nullptr},
                                                       ddi::D3D12DDI_HRESOURCE{feedback.resource.Address()},
                                                       ddi::D3D12DDI_CPU_DESCRIPTOR_HANDLE{0});
    EXPECT_EQ(Reported(), Invalid(1));
    EXPECT_EQ(VideoLog::calls, (std::vector<unsigned>{117, 117}));
    DestroyCommitted(feedback);
}

// ---- State objects ----

class StateObjects : public DeviceCoreBodies {
protected:
    HRESULT Create(HandleMemory& memory, const ddi::D3D12DDI_STATE_OBJECT_DESC* desc)
    {
        return Call<sh::CreateStateObject>(106, desc, ddi::D3D12DDI_HSTATEOBJECT{memory.Address()},
                                           ddi::D3D12DDI_HRTSTATEOBJECT{&memory.runtimeObject});
    }
    HRESULT Add(HandleMemory& memory, const ddi::D3D12DDI_ADD_TO_STATE_OBJECT_DESC* desc)
    {
        return Call<sh::AddToStateObject>(116, desc, ddi::D3D12DDI_HSTATEOBJECT{memory.Address()},
                                          ddi::D3D12DDI_HRTSTATEOBJECT{&memory.runtimeObject});
    }
    void DestroyObject(HandleMemory& memory)
    {
        Call<sh::DestroyStateObject>(107, ddi::D3D12DDI_HSTATEOBJECT{memory.Address()});
    }
    // Call it only after a creation that succeeded: after a refused creation or a destruction the
    // object pointer is null, and this would dereference it.
    static const VANTO::StateObjectRecord& RecordIn(const HandleMemory& memory)
    {
        return *static_cast<const VANTO::StateObjectRecord*>(memory.Object());
    }

    const std::uint32_t mask_ = 1;
    const ddi::D3D12DDI_RAYTRACING_CONFIG config_{{32, 8}};
    // The entries point at the members above, so any description built from them is readable only
    // while the fixture lives. Starting at subobjects_ + 1 gives a list with the shader config
    // alone.
    const ddi::D3D12DDI_STATE_SUBOBJECT subobjects_[2] = {{ddi::kSubobjectNodeMask, &mask_},
                                                          {ddi::kSubobjectShaderConfig, &config_}};
};

TEST_F(StateObjects, ARecordKeepsTheTypeAndHashAndGoesWithItsHandle)
{
    InstallVideo<106, sh::CreateStateObject>();
    InstallVideo<107, sh::DestroyStateObject>();
    const ddi::D3D12DDI_STATE_OBJECT_DESC desc{3, 2, subobjects_};
    HandleMemory memory;
    // Nonzero filling shows that creation itself clears the rest of the handle memory, rather than
    // finding it zero.
    memory.bytes.fill(0xCD);
    ASSERT_EQ(Create(memory, &desc), S_OK);
    // The reference points into the record, so it must not be read once DestroyObject has run
    // below.
    const VANTO::StateObjectRecord& record = RecordIn(memory);
    EXPECT_EQ(record.type, 3u);
    EXPECT_EQ(record.hash, VANTO::HashStateObjectDesc(desc));
    EXPECT_EQ(record.handleMemory, memory.Address());
    // The object pointer takes the first 4 of the 12 bytes; the two words after it must be zero.
    for (std::size_t i = 4; i < 12; ++i) {
        EXPECT_EQ(memory.bytes[i], 0) << "byte " << i;
    }
    EXPECT_EQ(VANTO::GetStateObjectHash(ddi::D3D12DDI_HSTATEOBJECT{memory.Address()}), record.hash);
    DestroyObject(memory);
    EXPECT_EQ(memory.Object(), nullptr);
    EXPECT_EQ(VideoLog::calls, (std::vector<unsigned>{106, 107}));
    EXPECT_TRUE(Reported().empty());
}

TEST_F(StateObjects, AGrownRecordsHashCoversItsParents)
{
    const ddi::D3D12DDI_STATE_OBJECT_DESC parentDescs[2] = {{3, 1, subobjects_}, {3, 1, subobjects_ + 1}};
    HandleMemory parents[2], grown[3];
    ASSERT_EQ(Create(parents[0], &parentDescs[0]), S_OK);
    ASSERT_EQ(Create(parents[1], &parentDescs[1]), S_OK);
    // All three additions are identical, so differences between the grown hashes can only come
    // from the parents.
    const ddi::D3D12DDI_STATE_OBJECT_DESC addition{3, 2, subobjects_};
    const ddi::D3D12DDI_ADD_TO_STATE_OBJECT_DESC adds[3] = {{addition, {parents[0].Address()}},
                                                            {addition, {parents[1].Address()}},
                                                            {addition, {parents[0].Address()}}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Add(grown[i], &adds[i]), S_OK);
    }
    const std::uint64_t parentHash = RecordIn(parents[0]).hash;
    // The parent's 64-bit hash is fed in as 2 dwords, with the hash of the addition as the seed.
    // Swapping the two roles would give a different chain.
    EXPECT_EQ(RecordIn(grown[0]).hash, HashDwords64Seeded(&parentHash, 2, VANTO::HashStateObjectDesc(addition)));
    EXPECT_NE(RecordIn(grown[0]).hash, RecordIn(grown[1]).hash) << "equal additions to different parents";
    // Equal parent and addition give an equal hash even though the handle memory differs, so the
    // hash must not depend on addresses.
    EXPECT_EQ(RecordIn(grown[0]).hash, RecordIn(grown[2]).hash);
    EXPECT_NE(RecordIn(grown[0]).hash, VANTO::HashStateObjectDesc(addition));
    EXPECT_EQ(RecordIn(grown[0]).type, 3u);
    // Both arrays decay to pointers, so the length has to be recovered by comparing with grown.
    // The grown objects go before the parents they were made from.
    for (auto* set : {grown, parents}) {
        for (int i = 0; i < (set == grown ? 3 : 2); ++i) {
            DestroyObject(set[i]);
        }
    }
    EXPECT_TRUE(Reported().empty());
}

TEST_F(StateObjects, DescriptionsThatCannotBeReadLeaveNothingBehindTheHandle)
{
    InstallVideo<106, sh::CreateStateObject>();
    InstallVideo<116, sh::AddToStateObject>();
    HandleMemory parent, memory;
    const ddi::D3D12DDI_STATE_OBJECT_DESC good{3, 1, subobjects_};
    ASSERT_EQ(Create(parent, &good), S_OK);
    const ddi::D3D12DDI_STATE_OBJECT_DESC noList{3, 2, nullptr};
    const ddi::D3D12DDI_ADD_TO_STATE_OBJECT_DESC noParent{good, {nullptr}};
    const ddi::D3D12DDI_ADD_TO_STATE_OBJECT_DESC badAddition{noList, {parent.Address()}};
    // With a nonzero first word, the null object further down proves that a refused creation
    // clears the handle instead of leaving it as it was.
    memory.bytes.fill(0xCD);
    EXPECT_EQ(Create(memory, nullptr), E_INVALIDARG);
    // A count of 2 with a null list is refused before any subobject is read.
    EXPECT_EQ(Create(memory, &noList), E_INVALIDARG);
    EXPECT_EQ(memory.Object(), nullptr);
    EXPECT_EQ(Add(memory, nullptr), E_INVALIDARG);
    EXPECT_EQ(Add(memory, &noParent), E_INVALIDARG);
    // The parent is valid here, so the refusal must come from checking the addition itself.
    EXPECT_EQ(Add(memory, &badAddition), E_INVALIDARG);
    EXPECT_EQ(memory.Object(), nullptr);
    EXPECT_EQ(Call<sh::CreateStateObject>(106, &good, ddi::D3D12DDI_HSTATEOBJECT{nullptr},
                                          ddi::D3D12DDI_HRTSTATEOBJECT{nullptr}),
              E_INVALIDARG);
    EXPECT_EQ(VideoLog::calls, std::vector<unsigned>{106}) << "only the good creation reached the video DLL";
    EXPECT_TRUE(Reported().empty()) << "HRESULT entries return their failures";
    DestroyObject(parent);
}

// ---- The 89-entry layout of 0xC0002 holds the same bodies four slots later ----

class OldestLayout : public DeviceCoreBodies {
protected:
    // Runs before SetUp, which opens the device with this value instead of the newest interface.
    OldestLayout() { interface_ = 0xC0002; }
};

TEST_F(OldestLayout, TheBodiesFromSlot82OnServeTheirSlotsAndItsVideoEntries)
{
    // Each body sits four slots higher than in the tests above: 80 becomes 84, 81 becomes 85, 82
    // becomes 86 and 84 becomes 88.
    InstallVideo<84, sh::GetImplicitPhysicalAdapterMask>();
    InstallVideo<85, sh::GetPresentPrivateDriverDataSize>();
    InstallVideo<86, sh::QueryNodeMap>();
    InstallVideo<88, sh::CheckResourceAllocationHandle>();
    std::array<std::uint32_t, 2> map{kUntouched, kUntouched};
    EXPECT_EQ(Call<sh::GetImplicitPhysicalAdapterMask>(84), 0u);
    EXPECT_EQ(Call<sh::GetPresentPrivateDriverDataSize>(85, nullptr), 0u);
    Call<sh::QueryNodeMap>(86, 2u, map.data());
    EXPECT_EQ(map, (std::array<std::uint32_t, 2>{0, 0xFFFFFFFF}));
    // In this layout slots 82 and 83 hold the offer and reclaim entries. Their failures come back
    // as an HRESULT, so this one adds nothing to the reports.
    EXPECT_EQ(Call<sh::OfferResources>(82, nullptr), E_INVALIDARG);
    ddi::D3D12DDIARG_RECLAIMRESOURCES reclaim{};
    EXPECT_EQ(Call<sh::ReclaimResources>(83, &reclaim), S_OK) << "no object, nothing to reclaim";
    EXPECT_EQ(Call<sh::CheckResourceAllocationHandle>(88, ddi::D3D12DDI_HRESOURCE{nullptr}), 0u);
    // The single report belongs to the null resource handle on slot 88. That refusal also keeps 88
    // out of the log below, although its video entry is installed.
    EXPECT_EQ(Reported(), Invalid(1));
    EXPECT_EQ(VideoLog::calls, (std::vector<unsigned>{84, 85, 86}));
}

}  // namespace
}  // namespace restest
