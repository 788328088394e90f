#include "MetaCommandFixture.h"

#include "metacommands/MetaCommandParameters.h"

#include <string>

namespace mctest {
namespace {

using Desc = ddi::D3D12DDI_META_COMMAND_PARAMETER_DESC;
using VANTO::MetaCommandKind::DStorageCustom;
using VANTO::MetaCommandKind::Forwarded;

constexpr std::uint32_t kCreation = 0, kInitialization = 1, kExecution = 2;

// A descriptor the driver has not written.
const Desc kUntouched{reinterpret_cast<const char16_t*>(std::uintptr_t(0xCDCDCDCD)), 0xCD, 0xCD, 0xCD};

bool Untouched(const std::vector<Desc>& descs)
{
    for (const Desc& d : descs) {
        if (d.Name != kUntouched.Name || d.Type != 0xCD || d.Flags != 0xCD || d.RequiredResourceState != 0xCD) {
            return false;
        }
    }
    return true;
}

class ParameterLists : public MetaCommandDevice {
protected:
    void SetUp() override { Open({.videoSlots = true}); }

    // The count for a null array, then the list written at exactly that count.
    std::vector<Desc> List(unsigned kind, std::uint32_t stage)
    {
        std::uint32_t count = 0;
        EXPECT_EQ(Parameters(GuidOf(kind), stage, &count, nullptr), S_OK);
        std::vector<Desc> descs(count, kUntouched);
        EXPECT_EQ(Parameters(GuidOf(kind), stage, &count, descs.data()), S_OK);
        return descs;
    }

    static std::vector<std::u16string> Names(const std::vector<Desc>& descs)
    {
        std::vector<std::u16string> names;
        for (const Desc& d : descs) {
            names.emplace_back(d.Name);
        }
        return names;
    }
};

TEST_F(ParameterLists, CreationListsHaveTheirKindsEntryCounts)
{
    const std::size_t counts[] = {84, 67, 44, 108, 91, 91, 56, 252, 1};
    for (unsigned kind = 0; kind <= DStorageCustom; ++kind) {
        EXPECT_EQ(List(kind, kCreation).size(), counts[kind]) << kind;
    }
}

// Names, types and the layout of values and floats of whole creation lists: the block they lay out.
TEST_F(ParameterLists, CreationEntriesAreTheBlocksFieldsInOrder)
{
    const std::vector<Desc> conv = List(3, kCreation);
    ASSERT_EQ(conv.size(), 108u);
    EXPECT_EQ(Names(conv).front(), u"InputDesc.DataType");
    EXPECT_EQ(Names(conv).back(), u"Attributes.BindFlags");
    std::size_t bytes = 0;
    for (const Desc& d : conv) {
        EXPECT_TRUE(d.Type == 0 || d.Type == 1);
        EXPECT_EQ(d.Flags, 1u);
        EXPECT_EQ(d.RequiredResourceState, 0u);
        bytes += d.Type == 0 ? 4 : 8;
    }
    EXPECT_EQ(bytes, 856u);

    struct Named {
        unsigned kind;
        std::size_t index;
        const char16_t* name;
        std::uint32_t type;
    };
    const Named cases[] = {
        {0, 0, u"DescIn.DataType", 1},
        {0, 1, u"DescIn.Layout", 1},
        {0, 4, u"DescIn.Size[0]", 1},
        {0, 13, u"DescIn.Stride[4]", 1},
        {0, 42, u"DescBias.IsNull", 1},
        {0, 80, u"Activation.Params.first", 0},
        {0, 82, u"Activation.IsNull", 1},
        {0, 83, u"BindFlags", 1},
        {1, 59, u"TransB", 1},
        {1, 60, u"Alpha", 0},
        {2, 0, u"Function", 1},
        {2, 1, u"DescIn.DataType", 1},
        {3, 13, u"InputDesc.StrideAlignment[0]", 1},
        {3, 19, u"InputDesc.PhysicalSizeInElements", 1},
        {3, 60, u"BiasDesc.IsNull", 1},
        {3, 89, u"Attributes.Dilation[2]", 1},
        {3, 97, u"Attributes.OutputPadding[0]", 1},
        {5, 40, u"ScaleDesc.IsNull", 1},
        {5, 85, u"Attributes.Epsilon", 0},
        {6, 55, u"Attributes.BindFlags", 1},
        {7, 229, u"Attributes.Activation[0].Function", 1},
        {7, 230, u"Attributes.Activation[0].Params.first", 0},
        {7, 246, u"Attributes.Activation[5].Params.second", 0},
        {7, 248, u"Attributes.ClipThreshold", 0},
        {7, 228, u"Attributes.Precision", 1},
        {7, 227, u"CellSingleOutputDesc.IsNull", 1},
        {7, 226, u"CellSingleOutputDesc.PhysicalSizeInElements", 1},
        {8, 0, u"MaxStreams", 1},
    };
    for (const Named& c : cases) {
        const std::vector<Desc> list = List(c.kind, kCreation);
        ASSERT_LT(c.index, list.size());
        EXPECT_EQ(std::u16string(list[c.index].Name), c.name) << c.kind << " " << c.index;
        EXPECT_EQ(list[c.index].Type, c.type) << c.kind << " " << c.index;
    }
}

TEST_F(ParameterLists, ResourceStagesNameTheirResources)
{
    using N = std::vector<std::u16string>;
    EXPECT_EQ(Names(List(0, kInitialization)), N{u"PersistentResource"});
    EXPECT_EQ(Names(List(6, kInitialization)), (N{u"InputResource", u"PersistentResource", u"TemporaryResource"}));
    EXPECT_EQ(List(7, kInitialization).size(), 10u);
    for (const Desc& d : List(3, kInitialization)) {
        EXPECT_EQ(d.Type, 4u);
        EXPECT_EQ(d.Flags, 3u);
        EXPECT_EQ(d.RequiredResourceState, 8u);
    }
    // The current GEMM executes with the first version's six resources, in the same order.
    const std::vector<Desc> gemm = List(4, kExecution);
    EXPECT_EQ(Names(gemm), (N{u"AResource", u"BResource", u"CResource", u"OutputResource", u"PersistentResource",
                              u"TemporaryResource"}));
    EXPECT_EQ(Names(gemm), Names(List(1, kExecution)));
    const std::uint32_t flags[] = {1, 1, 1, 2, 3, 3};
    for (std::size_t i = 0; i < gemm.size(); ++i) {
        EXPECT_EQ(gemm[i].Flags, flags[i]) << i;
        EXPECT_EQ(gemm[i].Type, 4u);
    }
    EXPECT_EQ(Names(List(3, kExecution)), Names(List(0, kExecution)));
    EXPECT_EQ(Names(List(6, kExecution)), Names(List(2, kExecution)));
    const std::vector<Desc> lstm = List(7, kExecution);
    ASSERT_EQ(lstm.size(), 13u);
    EXPECT_EQ(lstm[8].Flags, 2u);
    EXPECT_EQ(std::u16string(lstm[10].Name), u"CellSingleOutputResource");
    const std::vector<Desc> dstorage = List(DStorageCustom, kExecution);
    ASSERT_EQ(dstorage.size(), 9u);
    EXPECT_EQ(std::u16string(dstorage[1].Name), u"InputBufferSize");
    EXPECT_EQ(dstorage[1].Type, 1u);
    EXPECT_EQ(dstorage[4].Flags, 3u);
    EXPECT_EQ(std::u16string(dstorage[8].Name), u"StreamCount");
}

TEST_F(ParameterLists, TheCountProtocolOfKindsZeroToSeven)
{
    std::vector<Desc> descs(84, kUntouched);
    std::uint32_t count = 83;
    EXPECT_EQ(Parameters(GuidOf(0), kCreation, &count, descs.data()), DXGI_ERROR_UNSUPPORTED);
    count = 85;
    EXPECT_EQ(Parameters(GuidOf(0), kCreation, &count, descs.data()), DXGI_ERROR_UNSUPPORTED);
    EXPECT_TRUE(Untouched(descs));
    EXPECT_EQ(Parameters(GuidOf(0), kCreation, nullptr, nullptr), DXGI_ERROR_UNSUPPORTED);
    for (unsigned kind = 0; kind < DStorageCustom; ++kind) {
        count = 5;
        EXPECT_EQ(Parameters(GuidOf(kind), 3, &count, nullptr), DXGI_ERROR_UNSUPPORTED) << kind;
        EXPECT_EQ(Parameters(GuidOf(kind), 3, &count, descs.data()), DXGI_ERROR_UNSUPPORTED) << kind;
        EXPECT_EQ(count, 5u);
    }
    EXPECT_TRUE(Untouched(descs));
}

TEST_F(ParameterLists, DStorageCustomAnswersLeniently)
{
    std::vector<Desc> descs(9, kUntouched);
    std::uint32_t count = 42;
    EXPECT_EQ(Parameters(GuidOf(DStorageCustom), kInitialization, &count, nullptr), S_OK);
    EXPECT_EQ(count, 42u);
    count = 5;
    EXPECT_EQ(Parameters(GuidOf(DStorageCustom), kExecution, &count, descs.data()), S_OK);
    EXPECT_EQ(Parameters(GuidOf(DStorageCustom), kExecution, nullptr, descs.data()), S_OK);
    EXPECT_TRUE(Untouched(descs));
    EXPECT_EQ(Parameters(GuidOf(DStorageCustom), 3, &count, nullptr), DXGI_ERROR_UNSUPPORTED);
}

TEST_F(ParameterLists, GuidsWithoutAListOfTheDriversAreLeftToTheVideoDll)
{
    std::vector<Desc> descs(4, kUntouched);
    for (const ddi::GUID& guid : {GuidOf(Forwarded), kUnknownGuid}) {
        std::uint32_t count = 4;
        EXPECT_EQ(Parameters(guid, kCreation, &count, nullptr), S_OK);
        EXPECT_EQ(Parameters(guid, kCreation, &count, descs.data()), S_OK);
        EXPECT_EQ(count, 4u);
    }
    EXPECT_TRUE(Untouched(descs));
    // Every call reached slot 100 with the caller's arguments.
    const auto calls = VideoCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].slot, 100u);
    EXPECT_TRUE(VANTO::GuidEquals(calls[1].guid, GuidOf(Forwarded)));
    EXPECT_EQ(calls[1].word, kCreation);
    EXPECT_EQ(calls[1].data, descs.data());
    EXPECT_TRUE(VANTO::GuidEquals(calls[3].guid, kUnknownGuid));
}

TEST_F(ParameterLists, AFailedListStillReachesTheVideoDll)
{
    std::uint32_t count = 1;
    EXPECT_EQ(Parameters(GuidOf(3), 7, &count, nullptr), DXGI_ERROR_UNSUPPORTED);
    ASSERT_EQ(VideoCalls().size(), 1u);
    EXPECT_EQ(VideoCalls()[0].word, 7u);
}

TEST_F(MetaCommandDevice, WithoutTheFeatureBitEveryParameterQueryIsUnsupported)
{
    Open({.metaCommands = false, .videoSlots = true});
    std::uint32_t count = 0;
    for (unsigned kind = 0; kind < 10; ++kind) {
        EXPECT_EQ(Parameters(GuidOf(kind), kCreation, &count, nullptr), DXGI_ERROR_UNSUPPORTED) << kind;
    }
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(VideoCalls().empty());
    EXPECT_EQ(reinterpret_cast<ddi::Pfn<sh::EnumerateMetaCommandParameters>>(table.at(100))(
                  {nullptr}, GuidOf(0), kCreation, &count, nullptr),
              E_INVALIDARG);
}

// The list operations themselves, below the DDI: kinds 3, 4 and 6 execute with their first versions' lists.
TEST(ParameterListOperations, CurrentKindsShareTheirFirstVersionsExecutionList)
{
    struct Pair {
        VANTO::HRESULT (*current)(std::uint32_t, std::uint32_t*, VANTO::MetaCommandParameterDesc*);
        VANTO::HRESULT (*first)(std::uint32_t, std::uint32_t*, VANTO::MetaCommandParameterDesc*);
    };
    for (const Pair& p : {Pair{VANTO::GetConvolutionParameterDescs, VANTO::GetConvolutionV1ParameterDescs},
                          Pair{VANTO::GetGemmParameterDescs, VANTO::GetGemmV1ParameterDescs},
                          Pair{VANTO::GetPoolingParameterDescs, VANTO::GetPoolingV1ParameterDescs}}) {
        std::uint32_t a = 0, b = 0;
        ASSERT_EQ(p.current(kExecution, &a, nullptr), S_OK);
        ASSERT_EQ(p.first(kExecution, &b, nullptr), S_OK);
        ASSERT_EQ(a, b);
        std::vector<Desc> x(a), y(b);
        ASSERT_EQ(p.current(kExecution, &a, x.data()), S_OK);
        ASSERT_EQ(p.first(kExecution, &b, y.data()), S_OK);
        for (std::uint32_t i = 0; i < a; ++i) {
            EXPECT_EQ(x[i].Name, y[i].Name);   // the same constants
        }
    }
}

}  // namespace
}  // namespace mctest
