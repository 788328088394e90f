// Creating convolution metacommands: the kernels the chosen algorithm needs, built and announced
// through CreateMetaCommand; what a refused description leaves (nothing); the sharing of cache
// entries; the copy kernel's conditions, the sizes and offsets left for initialization and execution,
// and the release of a Kelp selection's object on every path.
#include "ConvolutionBlocks.h"
#include "MetaCommandFixture.h"
#include "ml/ConvolutionShapes.h"
#include "mlss/MlDescriptions.h"

#include "entry/Adapter.h"
#include "kernels/MlTexts.h"
#include "metacommands/MetaCommand.h"
#include "metacommands/MetaCommandKernels.h"
#include "metacommands/MetaCommandKinds.h"
#include "ml/ConvolutionBuffers.h"
#include "ml/ConvolutionChoice.h"
#include "ml/KelpConvolution.h"
#include "ml/ReorderedFilterLayout.h"
#include "pipeline/CompilerFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using namespace mctest;
namespace K = VANTO::MetaCommandKind;
namespace R = VANTO::ReorderKind;
namespace fe = platform::siblings::front_end;
using VANTO::ConvolutionDesc;
using VANTO::ConvolutionMetaCommand;

// Storage for one driver handle. Creation leaves the object's address in the first word, and a
// zero there means no object: the tests find it zero after a refused creation and again after
// Destroy. Call Object() only once creation has returned S_OK.
struct Handle {
    std::array<std::uint32_t, 8> words{};
    void* Address() { return words.data(); }
    ConvolutionMetaCommand* Object() const
    {
        return reinterpret_cast<ConvolutionMetaCommand*>(static_cast<std::uintptr_t>(words[0]));
    }
};

// An fp32 NCHW convolution of c channels of h x w with a k x c x 3 x 3 filter of the given flags,
// padding p on every side, no bias.
ConvolutionDesc Padded(std::uint64_t c, std::uint64_t k, std::uint64_t h, std::uint64_t w, std::uint64_t filterFlags,
                       std::uint64_t p = 1)
{
    // With p = 1 a 3 x 3 filter keeps the plane's size, 16 + 2 - 3 + 1 = 16. With p = 0 there is
    // nothing to pad, which the tests use to switch off the padded copy of the input.
    ConvolutionDesc d = mltest::Conv(c, k, 3, 3, h, w, p);
    d.FilterDesc.Flags = filterFlags;
    d.BiasDesc = Absent<VANTO::OptionalTensorDesc>();
    return d;
}

// Both fields must agree here and in Empty, so a half-filled record is neither Built nor Empty.
// Negating one check therefore does not replace the other.
bool Built(const VANTO::MlKernelRecord& r) { return r.kernelId != 0 && r.source != nullptr; }
bool Empty(const VANTO::MlKernelRecord& r) { return r.kernelId == 0 && r.source == nullptr; }

// Creates and destroys metacommands through the device's own table, slots 102 and 103, so a test
// sees the whole path from description to announced kernels. Each test calls Open() first. The
// metacommand object is then read directly through the handle to check what the path left in it.
class ConvolutionCreation : public MetaCommandDevice {
protected:
    // The size passed is always that of the current convolution block. The first version's block
    // has another type and size, so its test makes the call itself instead of passing another kind
    // here.
    HRESULT Create(const ConvolutionDesc& d, Handle& handle, unsigned kind = K::Convolution)
    {
        return Call<sh::CreateMetaCommand>(102, GuidOf(kind), 1u, static_cast<const void*>(&d),
                                           VANTO::kConvolutionBlockBytes, ddi::D3D12DDI_HMETACOMMAND{handle.Address()},
                                           ddi::D3D12DDI_HRTMETACOMMAND{this});
    }
    void Destroy(Handle& handle)
    {
        Call<sh::DestroyMetaCommand>(103, ddi::D3D12DDI_HMETACOMMAND{handle.Address()});
    }
    // A running count of compile calls in the Ocl front end. A test that wants to know what one
    // creation compiled has to take the count before it and compare.
    std::uint32_t Compiles() const { return fe::State().Calls(fe::Instance::Ocl, 1).count; }
    VANTO::Device& TheDevice() { return DeviceOf(*device); }

    // No test names this member; it works by existing. As part of the fixture it is constructed
    // before SetUp and outlives TearDown, so it covers every compile in between.
    pipelinetest::InProcessCompilers compilers;
};

TEST_F(ConvolutionCreation, APaddedConvolutionTakesTheDefaultKernelWithItsPaddingAndReorder)
{
    Open();
    Handle handle;
    // The managed flag is what makes the filter available at initialization. The same convolution
    // without it has its filter prepared at execution instead. The assertion stops the test on
    // failure, before the handle is dereferenced.
    ASSERT_EQ(Create(Padded(16, 16, 16, 16, VANTO::kTensorFlagManaged), handle), S_OK);
    const ConvolutionMetaCommand& m = *handle.Object();
    const VANTO::ConvolutionKernelRecord& conv = m.ConvKernel;
    EXPECT_EQ(conv.algorithmKind, VANTO::ConvolutionAlgorithm::BfyxOsIyxOsv16);
    EXPECT_EQ(conv.inputTransformKind, 2u) << "the padded copy";
    EXPECT_EQ(conv.reorderKind, R::OsIyxOsv16);
    EXPECT_EQ(m.Desc.MaskRequired, 0u);
    EXPECT_TRUE(Built(conv));
    EXPECT_TRUE(Built(m.PaddingKernel));
    EXPECT_EQ(m.PaddingKernel.source, VANTO::kernels::ml_text::Padding.data);
    EXPECT_TRUE(Built(m.ReorderKernel));
    EXPECT_EQ(m.ReorderKernel.source, VANTO::kernels::ml_text::ReorderWeights.data);
    // The filter comes at initialization and needs no copy; no bias.
    for (const VANTO::MlKernelRecord* r : {static_cast<const VANTO::MlKernelRecord*>(&m.CopyKernel),
                                          static_cast<const VANTO::MlKernelRecord*>(&m.MaskKernel),
                                          &m.WinogradParamsKernel, &m.Expand2ColKernel}) {
        EXPECT_TRUE(Empty(*r));
    }
    // In bytes: 4 per fp32 value, 16 x 16 channels and 3 x 3 weights, 9216 in all. Both channel
    // counts are already multiples of 16, so this case shows no rounding up.
    EXPECT_EQ(m.ReorderedFilterSize, 4u * 16 * 3 * 3 * 16);
    EXPECT_EQ(conv.preprocessAtExecute, 1u) << "the input is padded at execution";
    // Announced: the three kernels have their code chunks, the others none.
    for (const VANTO::MlKernelRecord* r : {static_cast<const VANTO::MlKernelRecord*>(&conv), &m.PaddingKernel,
                                          &m.ReorderKernel}) {
        EXPECT_NE(r->dispatchTemplate.kernelChunk.gpuAddress, 0u);
    }
    // The copy kernel was found empty above, so it must have no address either: only kernels that
    // were built are announced.
    EXPECT_EQ(m.CopyKernel.dispatchTemplate.kernelChunk.gpuAddress, 0u);
    Destroy(handle);
    EXPECT_EQ(handle.words[0], 0u);
}

// The first version's block: the same convolution in the legacy tensor form.
TEST_F(ConvolutionCreation, TheFirstVersionBuildsTheSameKernels)
{
    Open();
    const VANTO::LegacyConvolutionDesc legacy = LegacyPaddedConvolution(VANTO::kTensorFlagManaged);
    Handle handle;
    // Goes to the same table slot as Create, but with the first version's GUID and the size of the
    // legacy block.
    ASSERT_EQ(Call<sh::CreateMetaCommand>(102, GuidOf(K::ConvolutionV1), 1u, static_cast<const void*>(&legacy),
                                          sizeof legacy, ddi::D3D12DDI_HMETACOMMAND{handle.Address()},
                                          ddi::D3D12DDI_HRTMETACOMMAND{this}),
              S_OK);
    const ConvolutionMetaCommand& m = *handle.Object();
    EXPECT_EQ(m.ConvKernel.algorithmKind, VANTO::ConvolutionAlgorithm::BfyxOsIyxOsv16);
    EXPECT_EQ(m.ConvKernel.inputTransformKind, 2u);
    EXPECT_TRUE(Built(m.PaddingKernel));
    EXPECT_TRUE(Built(m.ReorderKernel));
    EXPECT_NE(m.PaddingKernel.dispatchTemplate.kernelChunk.gpuAddress, 0u);
    Destroy(handle);
}

TEST_F(ConvolutionCreation, ARefusedDescriptionBuildsNoHelper)
{
    Open();
    // Must be set before Create. With validation letting the two groups pass, the refusal has to
    // come from a later step, which is the case where something could be left behind.
    GetAdapter().Record().SetU32(F::ProductFamily, 1274);   // validation lets groups through here
    ConvolutionDesc d = mltest::Conv(16, 16, 3, 3, 16, 16, 1, 1, 0, Order::Nhwc);
    d.Attributes.GroupCount = 2;
    Handle handle;
    EXPECT_EQ(Create(d, handle), DXGI_ERROR_UNSUPPORTED);
    // A refusal must leave no trace: no object in the handle, no compile, and nothing stored in
    // the runtime's shader cache.
    EXPECT_EQ(handle.words[0], 0u);
    EXPECT_EQ(Compiles(), 0u);
    EXPECT_TRUE(host.valueStore.Calls(ddi::CoreLayerCallback::ShaderCacheStoreValue).empty());
}

TEST_F(ConvolutionCreation, IdenticalDescriptionsShareTheirKernelsEntries)
{
    Open();
    const ConvolutionDesc d = Padded(16, 32, 20, 20, 0);
    Handle first, second;
    ASSERT_EQ(Create(d, first), S_OK);
    // Taken after the first creation, so the comparison below counts only what the second one
    // compiles. The first object is still alive at that point.
    const std::uint32_t compiles = Compiles();
    ASSERT_EQ(Create(d, second), S_OK);
    EXPECT_EQ(Compiles(), compiles) << "every kernel of the second came from the cache";
    const ConvolutionMetaCommand& a = *first.Object();
    const ConvolutionMetaCommand& b = *second.Object();
    EXPECT_EQ(b.ConvKernel.cacheEntry.request.primaryKey, a.ConvKernel.cacheEntry.request.primaryKey);
    // Sharing stops at the cache entry. The key is the same, but each object's kernels get numbers
    // of their own, and the later object's convolution kernel has the higher one.
    EXPECT_GT(b.ConvKernel.kernelId, a.ConvKernel.kernelId);
    EXPECT_NE(b.PaddingKernel.kernelId, a.PaddingKernel.kernelId);
    Destroy(first);
    Destroy(second);
}

TEST_F(ConvolutionCreation, TheCopyKernelAndWhatExecutionPreparesFollowTheFilterAndBias)
{
    Open();
    // One row per condition. copy tells whether a managed bias needs the copy kernel, preprocess
    // whether execution has work to do before the convolution, and biasOffset where the bias copy
    // starts, in 32-bit words.
    struct Case {
        const char* what;
        ConvolutionDesc desc;
        bool copy, preprocess;
        std::uint32_t biasOffset;
    };
    ConvolutionDesc managedBias = Padded(16, 16, 16, 16, VANTO::kTensorFlagManaged);
    managedBias.BiasDesc = mltest::Present({1, 16, 1, 1});
    managedBias.BiasDesc.Flags = VANTO::kTensorFlagManaged;
    // 40 x 40 takes the input mask: the padded width 42 plus the height 42, 84 floats in 384 bytes.
    ConvolutionDesc masked = managedBias;
    masked.InputDesc = mltest::Nchw({1, 16, 40, 40});
    masked.OutputDesc = mltest::Nchw({1, 16, 40, 40});
    // Without padding and with a managed filter nothing is left for execution to prepare, the
    // counterpart of the first row, where the filter arrives only then.
    ConvolutionDesc unpadded = Padded(16, 16, 16, 16, VANTO::kTensorFlagManaged, 0);
    // The third row's offset follows from the mask in front of the bias: 42 + 42 = 84 floats take
    // 336 bytes, the space reserved is 384 bytes, and 384 / 4 = 96 words. Without a mask the bias
    // copy starts at 0.
    const Case cases[] = {
        {"no bias, filter at execution", Padded(16, 16, 16, 16, 0), false, true, 0},
        {"managed bias, no mask", managedBias, true, true, 0},
        {"managed bias behind the mask", masked, true, false, 96},   // the mask replaces the padded copy
        {"managed filter, no padding", unpadded, false, false, 0},
    };
    for (const Case& c : cases) {
        Handle handle;
        ASSERT_EQ(Create(c.desc, handle), S_OK) << c.what;
        const ConvolutionMetaCommand& m = *handle.Object();
        EXPECT_EQ(Built(m.CopyKernel), c.copy) << c.what;
        EXPECT_EQ(m.ConvKernel.preprocessAtExecute, c.preprocess ? 1u : 0u) << c.what;
        EXPECT_EQ(m.Desc.BiasCopyOffset, c.biasOffset) << c.what;
        if (c.copy) {
            // The size is asserted before the third word is read. That word must equal
            // Desc.BiasCopyOffset, or the kernel would write the bias somewhere other than where
            // the description places it.
            ASSERT_EQ(m.CopyKernel.extraWords.size(), 3u) << c.what;
            EXPECT_EQ(m.CopyKernel.extraWords[2], c.biasOffset) << c.what;
        }
        if (c.biasOffset != 0) {
            EXPECT_TRUE(Built(m.MaskKernel)) << c.what;
            EXPECT_EQ(m.MaskKernel.options, "-DMASK_TYPE=uint");
            EXPECT_EQ(m.MaskKernel.MaskSize, 84u);
        }
        Destroy(handle);
    }
}

TEST_F(ConvolutionCreation, AWinogradConvolutionWritesItsParameterBlockAndTransformsItsFilter)
{
    Open();
    ConvolutionDesc d = mltest::Conv(64, 64, 3, 3, 16, 16, 1, 1, 0, Order::Nhwc);
    d.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    Handle handle;
    ASSERT_EQ(Create(d, handle), S_OK);
    const ConvolutionMetaCommand& m = *handle.Object();
    // Asserted rather than expected, because everything below holds only for this algorithm. A
    // change in the choice should stop the test here.
    ASSERT_EQ(m.ConvKernel.algorithmKind, VANTO::ConvolutionAlgorithm::Winograd6x3);
    EXPECT_EQ(m.Desc.WinogradParamsRequired, 1u);
    EXPECT_TRUE(Built(m.WinogradParamsKernel));
    ASSERT_EQ(m.WinogradParamsKernel.extraWords.size(), 13u);
    // The offset counts 32-bit words, not bytes, which is why the 64-byte parameter block adds 64
    // / 4 = 16 in the reorder check below.
    EXPECT_EQ(m.WinogradParamsKernel.extraWords[9], m.Desc.WinogradParamsOffset);
    EXPECT_EQ(m.ConvKernel.reorderKind, R::Winograd6x3);
    EXPECT_EQ(m.ReorderKernel.source, VANTO::kernels::ml_text::ReorderWeightsWinograd.data);
    ASSERT_EQ(m.ReorderKernel.extraWords.size(), 10u);
    EXPECT_EQ(m.ReorderKernel.extraWords[0], 8u);
    // The reordered filter starts behind the bias copy and the 64-byte block.
    EXPECT_EQ(m.ReorderKernel.extraWords[6], m.Desc.WinogradParamsOffset + 16);
    EXPECT_NE(m.ReorderedFilterSize, 0u);
    Destroy(handle);
}

// ---- The steps after the choice, on a metacommand object with a selection made by hand ----

class ConvolutionSetUpSteps : public ConvolutionCreation {
protected:
    // Makes an object in handle_ without validation, choice or build, and stores the description
    // as given; the test supplies the selection and runs the build itself. There is only one
    // handle, so an earlier object must be destroyed before the next call.
    ConvolutionMetaCommand& NewObject(const ConvolutionDesc& d)
    {
        ConvolutionMetaCommand& m = VANTO::CreateConvolutionMetaCommandObject(TheDevice(), K::Convolution,
                                                                              handle_.Address());
        m.Desc = d;
        return m;
    }
    void TearDown() override
    {
        // Destroys whatever object the test left, also after a failed assertion, and does so
        // before the base fixture is torn down. A zero first word means there is none.
        if (handle_.words[0] != 0) {
            VANTO::DestroyMetaCommandObject(handle_.Address());
        }
        ConvolutionCreation::TearDown();
    }
    // A kind-11 selection holding its object; the convolution record a Kelp text.
    void Kelp(ConvolutionMetaCommand& m, VANTO::ConvolutionKernelSelection& s)
    {
        s.Kind = VANTO::ConvolutionAlgorithm::Kelp;
        // A plain allocation whose ownership passes to the selection in SetKelpParams. The build
        // releases it, whether it finishes or throws, so the tests never delete it.
        auto* p = new VANTO::KelpConvolutionParams;
        // Matches the descriptions the Kelp tests pass, Padded(16, 16, 10, 20, ...), where the
        // height comes before the width.
        p->InputWidth = p->OutputWidth = 20;
        p->InputHeight = p->OutputHeight = 10;
        p->BlockWidth = 16;
        p->BlockHeight = 8;
        p->OutputChannels = 16;
        p->OcBlock = 16;
        p->Batch = 1;
        p->LocalSizes = {1};
        p->ReorderDispatch = {16, 16, 1};
        p->Options = " -DLWS=1";
        VANTO::SetKelpParams(s, p);
        m.ConvKernel.source = kelpText_;
        // sizeof counts the terminating zero as well: 19 bytes for 18 characters.
        m.ConvKernel.sourceLength = sizeof kelpText_;
        m.ConvKernel.sourceKind = 2;
        m.ConvKernel.algorithmKind = s.Kind;
    }

    Handle handle_;
    static constexpr char kelpText_[] = "a Kelp convolution";
};

TEST_F(ConvolutionSetUpSteps, ReorderKindTwelveBuildsNoReorderAndThirteenSizesThePlainFilter)
{
    Open();
    ConvolutionMetaCommand& m = NewObject(Padded(16, 16, 16, 16, VANTO::kTensorFlagManaged, 0));
    VANTO::ConvolutionKernelSelection s;
    ASSERT_EQ(VANTO::CreateConvolutionKernels(m.Desc, m.ConvKernel, s, GetAdapter()), 1u);
    // Overwritten between the choice and the build, so the build meets a kind the choice need not
    // have picked for this convolution.
    m.ConvKernel.reorderKind = R::NoReorderKernel;
    VANTO::BuildConvolutionKernelsOfSelection(m, s);
    EXPECT_TRUE(Empty(m.ReorderKernel));
    EXPECT_EQ(m.ReorderedFilterSize, 0u);
    // Frees handle_ for the second object. The reference m is dangling from here on.
    VANTO::DestroyMetaCommandObject(handle_.Address());

    ConvolutionMetaCommand& kelp = NewObject(Padded(16, 16, 10, 20, VANTO::kTensorFlagManaged, 0));
    VANTO::ConvolutionKernelSelection k;
    Kelp(kelp, k);
    kelp.ConvKernel.reorderKind = R::Kelp1x1;
    // Set by hand because no choice runs for this object; the mask checks at the end depend on it.
    kelp.Desc.MaskRequired = 1;
    VANTO::BuildConvolutionKernelsOfSelection(kelp, k);
    EXPECT_EQ(VANTO::KelpParamsOf(k), nullptr) << "released at the end";
    EXPECT_GT(static_cast<std::uint32_t>(kelp.ConvKernel.compiledKernel.info.constantDataSize), 0u);
    EXPECT_TRUE(Built(kelp.ReorderKernel));
    EXPECT_EQ(kelp.ReorderKernel.source, VANTO::kernels::ml_text::ReorderWeightsKelp1x1.data);
    // The first entry of the ReorderDispatch that Kelp() filled in, carried over unchanged.
    EXPECT_EQ(kelp.ReorderKernel.threadGroupsX, 16u);
    // The sum 16 x 16 x 3 x 3 x 4 is 9216, already 144 x 64, so rounding up to 64 bytes adds
    // nothing here.
    EXPECT_EQ(kelp.ReorderedFilterSize, (16u * 16 * 3 * 3 * 4 + 63) / 64 * 64);
    // The Kelp mask geometry: 16 + 2 columns, 20 wide; rows behind them.
    EXPECT_EQ(kelp.MaskKernel.MaskSize, 52u);
    // The first word repeats the mask's size, 52. The rows start at 34, which leaves them 52 - 34
    // = 18 entries, and 44 is 34 plus the height of 10, just as 20 is the width counted from 0.
    EXPECT_EQ(kelp.MaskKernel.extraWords, (std::vector<std::uint32_t>{52, 0, 20, 34, 44, 0}));
    EXPECT_EQ(kelp.MaskKernel.threadGroupsX, 4u);
}

TEST_F(ConvolutionSetUpSteps, AFailingStepStillReleasesTheKelpObject)
{
    Open();
    ConvolutionMetaCommand& m = NewObject(Padded(16, 16, 10, 20, VANTO::kTensorFlagManaged, 0));
    VANTO::ConvolutionKernelSelection s;
    Kelp(m, s);
    // Must follow Kelp(), which sets a kind the build accepts. The throw then comes while the
    // selection still owns its object.
    m.ConvKernel.sourceKind = 7;   // no compile path takes it
    EXPECT_THROW(VANTO::BuildConvolutionKernelsOfSelection(m, s), VANTO::Exception);
    // The selection belongs to the test and survives the throw, so it can still be asked: a null
    // pointer shows that the build released the object on its way out.
    EXPECT_EQ(VANTO::KelpParamsOf(s), nullptr);
}

}  // namespace
