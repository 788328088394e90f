/*
 * Checks how the kernel registry and the selector lists are filled, steered, listed and released,
 * and how tensors, activations and capability masks are converted and compared. Build reads the
 * context's options and appends selectors to process-wide lists; each selector points at its
 * kernel's mask in the registry, and a choice goes through the lists, not the registry. Forced
 * kernels and options must therefore be set before Build, and the lists released before another
 * one unless copies are wanted. The tensor and mask tests work on values alone and need no
 * registration.
 */
#include "MlssSelectionFixture.h"

#include "device/DeviceFixture.h"
#include "mlss/MlssTensorOps.h"

#include <set>
#include <string>
#include <vector>

namespace mlsstest {
namespace {

std::set<std::uint32_t> RegisteredIds()
{
    std::set<std::uint32_t> ids;
    for (const auto& [id, record] : GetKernelRegistry()) ids.insert(id);
    return ids;
}

TEST_F(MlssSelection, AForcedConvolutionShaderOutsideTheSelectorsRegistersNoConvolutionSelector)
{
    struct Case {
        std::int32_t force;
        std::uint32_t winograd;
    };
    // Kernel 5 is the Winograd one, so forcing it while Winograd is switched off also leaves no
    // selector to register.
    const Case cases[] = {{3, 1}, {4, 1}, {0, 1}, {16, 1}, {5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.force);
        context->ForceConvolutionMetaCommandShader = c.force;
        context->EnableWinogradConvolution = c.winograd;
        Build();
        const MlssSelectorLists& lists = GetMlssSelectorLists();
        EXPECT_TRUE(lists.ConvolutionSelectors.empty());
        EXPECT_TRUE(lists.GemmbasedConvolutionSelectors.empty());
        EXPECT_EQ(Convolve(mctest::Convolution()), kNoShader);
        // Forcing a convolution kernel leaves the GEMM selectors in place, so a matrix product
        // still gets kernel 8.
        EXPECT_EQ(Multiply(mltest::Gemm(64, 64, 32)), 8u);
        // Build appends, so without this the next case would start with this one's selectors.
        ReleaseMlssKernelLists(nullptr);
    }
    // Unforced, the direct selectors take the same convolution.
    context->ForceConvolutionMetaCommandShader = -1;
    // -1 means that nothing is forced. It is set before this Build because the choice is made at
    // registration.
    Build();
    EXPECT_EQ(Convolve(mctest::Convolution()), 1u);
}

TEST_F(MlssSelection, RegistrationFollowsTheOptionsInItsOrder)
{
    Build();
    const MlssSelectorLists& lists = GetMlssSelectorLists();
    EXPECT_EQ(lists.ConvolutionSelectors.size(), 4u);
    EXPECT_EQ(lists.GemmbasedConvolutionSelectors.size(), 5u);
    EXPECT_EQ(lists.GemmSelectors.size(), 8u);
    EXPECT_EQ(lists.MaskSelectors.size(), 1u);
    // Each selector points at its kernel's mask in the registry: the first GEMM selector at id 16's.
    EXPECT_EQ(lists.GemmSelectors[0]->capabilities, &GetKernelRegistry().at(16).capabilities);
    EXPECT_EQ(lists.ConvolutionSelectors[0]->capabilities, &GetKernelRegistry().at(5).capabilities);
    ReleaseMlssKernelLists(nullptr);

    // Turning Winograd off removes one direct selector, 4 to 3. Turning the 1x1 variants off
    // removes three GEMM-based ones, 5 to 2, and brings kernel 8 to the front.
    context->EnableWinogradConvolution = 0;
    context->EnableGemmbased1x1Convolution = 0;
    Build();
    EXPECT_EQ(lists.ConvolutionSelectors.size(), 3u);
    EXPECT_EQ(lists.GemmbasedConvolutionSelectors.size(), 2u);
    EXPECT_EQ(lists.GemmbasedConvolutionSelectors[0]->capabilities, &GetKernelRegistry().at(8).capabilities);
    ReleaseMlssKernelLists(nullptr);

    context->ForceConvolutionMetaCommandShader = 14;
    Build();
    ASSERT_EQ(lists.GemmbasedConvolutionSelectors.size(), 0u);   // 1x1 selectors are off
    // Both conditions must hold for kernel 14: it is the forced one and the 1x1 selectors are on.
    // No release comes before this Build, so the eight GEMM selectors are there twice.
    context->EnableGemmbased1x1Convolution = 1;
    Build();
    ASSERT_EQ(lists.GemmbasedConvolutionSelectors.size(), 1u);
    EXPECT_EQ(lists.GemmbasedConvolutionSelectors[0]->capabilities, &GetKernelRegistry().at(14).capabilities);
    EXPECT_EQ(lists.GemmSelectors.size(), 16u);   // a second build appends copies
}

TEST_F(MlssSelection, KernelNamesForceTheirIdsBeforeTheFirstBuild)
{
    SelectMlssKernelByName(*context, "gemm", "GemmGenericNN");
    EXPECT_EQ(context->GemmKernelName, "GemmGenericNN");
    // Each operation has its own forced id, so a GEMM name leaves the convolution id at -1.
    EXPECT_EQ(context->ForcedGemmKernelId, 7);
    EXPECT_EQ(context->ForcedKernelId, -1);
    SelectMlssKernelByName(*context, "Convolution", "Convolution_gpu_bfyx_os_iyx_osv16");   // not an operation
    EXPECT_EQ(context->ForcedKernelId, -1);
    EXPECT_TRUE(context->ConvolutionKernelName.empty());
    SelectMlssKernelByName(*context, "convolution", "convolution_gpu_bfyx_os_iyx_osv16");   // names are exact
    EXPECT_EQ(context->ForcedKernelId, -1);
    SelectMlssKernelByName(*context, "convolution", "Convolution_gpu_bfyx_os_iyx_osv16");
    EXPECT_EQ(context->ForcedKernelId, 1);

    Build();
    const std::set<std::uint32_t> ids = RegisteredIds();
    EXPECT_EQ(ids.count(1), 1u);
    // A forced convolution name narrows the registry itself: the other convolution kernels are not
    // registered at all. That is why the name has to be chosen before the first build.
    for (std::uint32_t id : {2u, 3u, 4u, 5u}) EXPECT_EQ(ids.count(id), 0u) << id;
}

TEST_F(MlssSelection, AForcedGemmNameLeavesEveryKernelRegistered)
{
    SelectMlssKernelByName(*context, "gemm", "GemmGenericNN");
    Build();
    // Unlike a convolution name, a GEMM name leaves the registry whole, at its full 25 kernels.
    EXPECT_EQ(GetKernelRegistry().size(), 25u);
}

TEST_F(MlssSelection, ListingNamesLeavesEmptyEntriesForTheMissingIds)
{
    Build();
    // The old content shows that the list is replaced, not extended.
    std::vector<std::string> names = {"stale"};
    ListMlssKernelNames("convolution", names);
    // The position is the kernel id for convolutions: ids 0 to 5 give six entries, and 0 is blank
    // because no kernel has it.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "");
    EXPECT_EQ(names[1], "Convolution_gpu_bfyx_os_iyx_osv16");
    EXPECT_EQ(names[5], "Convolution_gpu_fused_winograd_6x3_simd8");
    // Listing changes the registry: asking for the missing id leaves a record under it. A check of
    // the registry's size has to come before a listing.
    EXPECT_EQ(GetKernelRegistry().count(0), 1u);

    ListMlssKernelNames("gemm", names);
    // For GEMM the list starts at id 6, so position 1 is kernel 7 and position 12 is kernel 18.
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names[0], "");
    EXPECT_EQ(names[1], "GemmGenericNN");
    EXPECT_EQ(names[12], "gemv_N_subgroup1x64Odd_hh_SIMD16_Cterm");
    EXPECT_EQ(GetKernelRegistry().count(6), 1u);

    ListMlssKernelNames("lstm", names);
    EXPECT_TRUE(names.empty());
}

TEST_F(MlssSelection, OptionsAreMatchedByTheirExactNames)
{
    struct Case {
        const char* name;
        std::uint32_t value;
        std::uint32_t answer;
    };
    const Case cases[] = {
        {"EnableMask", 0, 0},          {"enableMask", 7, 0},         {"EnableParallelGEMM", 1, 1},
        {"DisableKernelSelectionHeuristics", 1, 1}, {"EnableWinogradFP16Weight", 9, 9},
        {"ForceConvolutionMetaCommandShader", 5, 5}, {"EnableGemmbasedConvolutionHashTable ", 3, 0},
    };
    MlssContext fresh;
    // A match returns the value that was set and an unknown name returns 0. Setting an option to 0
    // looks the same to the caller, so the fields are checked as well.
    for (const Case& c : cases) EXPECT_EQ(SetMlssOption(fresh, c.name, c.value), c.answer) << c.name;
    EXPECT_EQ(fresh.EnableMask, 0u);
    EXPECT_EQ(fresh.EnableParallelGEMM, 1u);
    EXPECT_EQ(fresh.DisableKernelSelectionHeuristics, 1u);
    EXPECT_EQ(fresh.EnableWinogradFP16Weight, 9u);
    EXPECT_EQ(fresh.ForceConvolutionMetaCommandShader, 5);
    // The name with a trailing space was not matched, so the default of 1 is still there.
    EXPECT_EQ(fresh.EnableGemmbasedConvolutionHashTable, 1u);

    MlssContext lower;
    EXPECT_EQ(SetMlssOption(lower, "enablemask", 0), 0u);
    EXPECT_EQ(lower.EnableMask, 1u);
    SetMlssGemmbasedConvolution(lower, 0);
    EXPECT_EQ(lower.EnableGemmbasedConvolution, 0u);
}

TEST_F(MlssSelection, ReleasingWithoutAContextEmptiesTheListsAndKeepsTheRegistry)
{
    Build();
    // The sum of the four lists after an unforced build: 4 + 5 + 8 + 1 = 18.
    EXPECT_EQ(SelectorCount(), 18u);
    ReleaseMlssKernelLists(nullptr);
    EXPECT_EQ(SelectorCount(), 0u);
    EXPECT_EQ(GetKernelRegistry().size(), 25u);
    // The kernels are still registered, but with empty lists there is nobody to ask.
    EXPECT_EQ(Multiply(mltest::Gemm(64, 64, 32)), kNoShader);
}

TEST_F(MlssSelection, FreeingAHandleLeavesItsShader)
{
    Build();
    MlssShaderHandle* handle = SelectGemmShader(*context, mltest::Gemm(64, 64, 24));
    ASSERT_NE(handle, nullptr);
    // Handle and shader are released separately. The shader pointer has to be taken out while the
    // handle still exists; freeing the handle then leaves the shader to its new owner.
    std::unique_ptr<ShaderImpl> shader(handle->shader);
    FreeMlssShaderHandle(context, handle);
    EXPECT_EQ(shader->record->id, 7u);
    // A null handle is accepted and does nothing that the test could trip over.
    FreeMlssShaderHandle(context, nullptr);
}

class MlssOnAdapter : public test::DeviceFixture {};

TEST_F(MlssOnAdapter, ClosingTheAdapterEmptiesTheSelectorLists)
{
    OpenAdapter();
    MlssContext context;
    // The lists are filled from a context the adapter knows nothing about. Closing it empties them
    // all the same, because they belong to the process and not to a context.
    BuildMlssSelectorRegistries(context);
    EXPECT_GT(SelectorCount(), 0u);
    EXPECT_EQ(runtime.Close(), VANTO::S_OK);
    EXPECT_EQ(SelectorCount(), 0u);
}

// Each row holds the input, what classification finds, what normalisation makes of it, and the
// packing answer afterwards.
struct ClassCase {
    const char* name;
    std::uint32_t sizes[4];
    std::uint32_t strides[4];
    std::uint8_t layoutClass;
    std::uint8_t broadcast;
    std::uint32_t normalised[4];
    std::uint8_t normalisedClass;
    bool packed;
};

TEST(MlssTensorInfo, ClassificationNormalisationAndPacking)
{
    // In the first row only the three channels count as broadcast, giving bit 1, value 2; a zero
    // stride on a size of 1 does not. In the fifth, the outermost stride is rebuilt as 2 * 16 =
    // 32. The fourth spans 217 elements for 120 values and still answers true, so for class 64
    // that answer does not prove dense storage.
    const ClassCase cases[] = {
        {"broadcast channels", {1, 3, 1, 1}, {0, 0, 0, 0}, 3, 2, {0, 0, 1, 1}, 1, false},
        {"packed NHWC", {1, 3, 4, 4}, {48, 1, 12, 3}, 2, 0, {48, 1, 12, 3}, 2, true},
        {"packed NCHW", {2, 3, 4, 5}, {60, 20, 5, 1}, 1, 0, {60, 20, 5, 1}, 1, true},
        {"neither order", {2, 3, 4, 5}, {1, 60, 5, 20}, 64, 0, {1, 60, 5, 20}, 64, true},
        {"trivial leading NHWC", {1, 8, 2, 2}, {0, 1, 16, 8}, 2, 0, {32, 1, 16, 8}, 2, true},
        {"all trivial", {1, 1, 1, 1}, {0, 0, 0, 0}, 255, 0, {1, 1, 1, 1}, 1, true},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        MlssTensorInfo t{};
        t.DimensionCount = 4;
        std::copy(std::begin(c.sizes), std::end(c.sizes), t.Size);
        std::copy(std::begin(c.strides), std::end(c.strides), t.Stride);
        ClassifyMlssTensor(t);
        EXPECT_EQ(t.LayoutClass, c.layoutClass);
        EXPECT_EQ(t.BroadcastBits, c.broadcast);
        // Normalisation comes after classification and may change the class: the all-trivial
        // tensor goes from 255 to 1 once its strides are 1.
        NormalizeMlssTensorStrides(t);
        EXPECT_EQ(std::vector<std::uint32_t>(t.Stride, t.Stride + 4), std::vector<std::uint32_t>(c.normalised, c.normalised + 4));
        EXPECT_EQ(t.LayoutClass, c.normalisedClass);
        EXPECT_EQ(IsMlssTensorPacked(t), c.packed);
    }
    MlssTensorInfo none{};
    ClassifyMlssTensor(none);
    EXPECT_EQ(none.LayoutClass, 255);
}

TEST(MlssTensorInfo, CopyAndActivationFollowTheirCodeTables)
{
    VANTO::TensorDesc t = mltest::Nchw({1, 2, 3, 4}, 6);
    t.Flags = 1;
    t.PhysicalSizeInElements = 0x100000002ull;
    t.BaseAlignmentInBytes = 16;
    const MlssTensorInfo info = CopyMlssTensorInfo(t);
    EXPECT_EQ(info.TypeBit, TypeBit::Uint8);
    EXPECT_EQ(info.FlagsClass, 2u);
    EXPECT_EQ(info.PhysicalSize, 0x100000002ull);
    EXPECT_EQ(info.BaseAlignment, 16u);
    EXPECT_EQ(info.Stride[0], 24u);
    // The low 32 bits are 0, the code of a float type, so a narrowed read would accept this value.
    // An unknown code gives no type bit, as 4 does below.
    t.DataType = 0x100000000ull;
    EXPECT_EQ(CopyMlssTensorInfo(t).TypeBit, 0u);
    t.DataType = 4;
    EXPECT_EQ(CopyMlssTensorInfo(t).TypeBit, 0u);

    VANTO::ActivationDesc a{};
    a.Function = 40;
    a.Params = {0.5f, 2.0f};
    MlssActivation m = ConvertMlssActivation(a);
    EXPECT_EQ(m.Function, 18u);
    EXPECT_EQ(m.Param1, 2.0f);
    EXPECT_EQ(m.IsNull, 0u);
    // Only an IsNull of exactly 1 is passed on. With 2 the function and its parameters are
    // cleared, yet the result is not marked as null.
    a.IsNull = 2;
    m = ConvertMlssActivation(a);
    EXPECT_EQ(m.Function, 0u);
    EXPECT_EQ(m.Param0, 0.0f);
    EXPECT_EQ(m.IsNull, 0u);
    a.IsNull = 1;
    EXPECT_EQ(ConvertMlssActivation(a).IsNull, 1u);
}

TEST(MlssTensorInfo, AKernelMaskAcceptsOnlyItsOwnBits)
{
    // A kernel accepts when each bit needed is also in its own mask: 0x114 lies within 0x1F4. A
    // selector without a mask accepts whatever is asked.
    const MlssCapabilityMask kernel{{0x00100000, 0x01010101, 0x01010101, 0x000001F4}};
    MlssCapabilityMask need{{0, 0x01010101, 0x01010101, 0x00000114}};
    EXPECT_TRUE(MlssMaskAccepts(&kernel, need));
    EXPECT_TRUE(MlssMaskAccepts(nullptr, need));
    // Byte 2 is bits 16 to 23 of the first word, where the kernel has 0x10. The needed 0x20 is
    // outside it, while the 0x10 set next is inside, so the second refusal comes from the layout
    // byte alone.
    need.bytes[2] = 0x20;   // a broadcast C in the fifth dimension
    EXPECT_FALSE(MlssMaskAccepts(&kernel, need));
    need.bytes[2] = 0x10;
    need.bytes[4] = 2;   // A in NHWC order
    EXPECT_FALSE(MlssMaskAccepts(&kernel, need));
    EXPECT_TRUE(MlssQueryMaskAccepts(&kernel, need));   // the query tests layouts per entry
}

}  // namespace
}  // namespace mlsstest
