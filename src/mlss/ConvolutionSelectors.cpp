/*
 * Decides which convolution shader can serve a request and creates it. Each convolution selector
 * has two entrances that begin with a capability mask test: Accepts judges one concrete request,
 * after which CreateShader builds the shader, while EnumerateSupport walks the entries of a
 * support query and appends a record for each that fits. The Winograd selector feeds both
 * entrances into one shape test so that they agree on shapes. The free functions at the end create
 * the mask and copy shaders that accompany a convolution.
 */
#include "mlss/ConvolutionSelectors.h"

#include "entry/Adapter.h"
#include "mlss/AuxiliaryShaders.h"
#include "mlss/ConvolutionShaders.h"
#include "mlss/MaskShaderHook.h"
#include "mlss/MlssRequests.h"
#include "mlss/MlssSupport.h"
#include "mlss/MlssTensorOps.h"
#include "mlss/SelectorLists.h"
#include "mlss/ShaderCreation.h"
#include "mlss/TuningTables.h"

#include <algorithm>
#include <iterator>

namespace MLSS {

namespace {

using VANTO::ConvolutionQueryInput;

// Positions of the input and the output in an entry's four-element Layout array.
constexpr unsigned kInput = 0;
constexpr unsigned kOutput = 3;
constexpr std::uint32_t kWinogradKernel = 5;
constexpr std::uint64_t kWinogradLimit = 16384;

// Functions the Winograd kernels fuse (18 also stands for every code above it).
constexpr std::uint64_t kWinogradActivations[] = {0, 2, 3, 5, 7, 9, 11, 12, 15, 16, 18};

bool HalfNhwcOutput(std::uint8_t outputType, std::uint64_t outputLayoutBit) { return outputType == 2 && outputLayoutBit == 2; }

// Capability bytes 4 and 7 hold the entry's input and output layouts.
bool InputOutputLayoutsFit(const MlssCapabilityMask* capabilities, const VANTO::QueryEntry<4>& entry)
{
    // A selector without a capability mask places no limit on layouts.
    if (!capabilities) return true;
    return (capabilities->bytes[4] & MlssLayoutBit(entry.Layout[kInput])) != 0 &&
           (capabilities->bytes[7] & MlssLayoutBit(entry.Layout[kOutput])) != 0;
}

// Shared walk of the convolution selectors' support queries. The caller's test runs only on
// entries whose input and output layouts already fit, and each record is appended under its
// entry's own index.
template <typename EntryTest>
void EnumerateDirect(const MlssCapabilityMask* capabilities, const ConvolutionQueryInput& q,
                     const MlssCapabilityMask& requirement, MlssQueryAnswer& answer, std::uint32_t* entryUsed,
                     const MlssMarks& marks, const MlssContext& context, EntryTest&& test)
{
    ForEachOpenEntry(
        q.EntryCount, entryUsed,
        [&](std::uint32_t i) { return InputOutputLayoutsFit(capabilities, q.Entries[i]) && test(q.Entries[i]); },
        [&](std::uint32_t i) {
            AppendMlssSupportRecord(answer, i, [&](VANTO::QueryRecord<4>& record) {
                AddMlssConvolutionSupportRecord(i, q, marks, context, record);
            });
        });
}

// For selectors that have no condition per entry beyond the layouts.
bool AnyEntry(const VANTO::QueryEntry<4>&) { return true; }

}  // namespace

// Works in two stages. Filter size, channel multiples and activation are checked unconditionally;
// the limits after them are tuning and can be switched off through the context. A condition the
// kernel cannot do without therefore belongs above the DisableKernelSelectionHeuristics test.
bool WinogradShapeAccepted(const WinogradFacts& f, const MlssContext& context)
{
    if (f.filterHeight != 3 || f.filterWidth != 3) return false;
    const std::uint64_t kout = f.outputChannels;
    const std::uint64_t c = f.inputChannels;
    // Both channel counts must be multiples of 16, so 48 passes and 40 does not.
    if (kout % 16 != 0 || c % 16 != 0) return false;
    if (f.activationPresent) {
        const std::uint64_t function = std::min<std::uint64_t>(f.activationFunction, kNoActivation);
        if (std::find(std::begin(kWinogradActivations), std::end(kWinogradActivations), function) ==
            std::end(kWinogradActivations))
            return false;
    }
    if (context.DisableKernelSelectionHeuristics != 0) return true;
    // Compared without products that could wrap.
    if (!f.padded || c > kWinogradLimit / 8) return false;
    // The first comparison bounds kout, so the product after it cannot wrap. Output channels are
    // rounded up to 8 and multiplied by the filter height of 3: 5456 gives 16368 and passes, while
    // the next multiple of 16, 5472, gives 16416 and fails.
    if (kout > kWinogradLimit || (kout + 7) / 8 * 8 * f.filterHeight > kWinogradLimit) return false;
    // Refuses only when both sides are below 14; 13x20 goes on to the tests below.
    if (f.inputHeight < 14 && f.inputWidth < 14) return false;
    // The zero tests must come first because both counts serve as divisors. Division truncates, so
    // 256 against 64 channels gives 4 and fails, while 240 against 64 gives 3 and passes.
    if (c == 0 || kout == 0 || c / kout >= 4 || kout / c >= 4) return false;
    // An input that is not square needs more than 64 channels on both sides. As counts are
    // multiples of 16, that means at least 80.
    return f.inputHeight == f.inputWidth || (kout > 64 && c > 64);
}

void MakeMlssGemmLikeShapeKey(MlssGemmLikeShapeKey& key, const MlssConvolutionRequest& r)
{
    // The hash is taken over these values in this order, so moving, adding or dropping one, zeros
    // included, changes the hash of practically every shape and its lookup in the table.
    const std::uint64_t values[23] = {r.Input.Size[0],
                                      r.Input.Size[1],
                                      r.Input.Size[2],
                                      r.Input.Size[3],
                                      0,
                                      r.Output.Size[0],
                                      r.Output.Size[1],
                                      r.Output.Size[2],
                                      r.Output.Size[3],
                                      0,
                                      MlssTypeCode(r.Input.TypeBit),
                                      r.BiasAbsent,
                                      r.Filter.Size[0],
                                      r.Filter.Size[1],
                                      r.Filter.Size[2],
                                      r.Filter.Size[3],
                                      0,
                                      r.Stride[0],
                                      r.Stride[1],
                                      0,
                                      std::uint32_t(r.StartPadding[0] + r.EndPadding[0]),
                                      std::uint32_t(r.StartPadding[1] + r.EndPadding[1]),
                                      0};
    std::copy(std::begin(values), std::end(values), key);
}

bool ConvolutionShaderSelectorBFYX_OS_OYX_OSV16::Accepts(const MlssConvolutionRequest&,
                                                         const MlssCapabilityMask& requirement,
                                                         const MlssContext&) const
{
    // Besides the mask, the output's type byte and layout byte must not both be 2.
    return MlssMaskAccepts(capabilities, requirement) && !HalfNhwcOutput(requirement.bytes[11], requirement.bytes[7]);
}

// Repeats none of the tests in Accepts; the request is taken as one that has passed them.
MlssShaderHandle* ConvolutionShaderSelectorBFYX_OS_OYX_OSV16::CreateShader(const MlssConvolutionRequest& r,
                                                                          const MlssContext& context) const
{
    return CreateHandledShader<ConvolutionShaderBFYX_OS_IYX_OSV16>(r, context);
}

void ConvolutionShaderSelectorBFYX_OS_OYX_OSV16::EnumerateSupport(const ConvolutionQueryInput& q,
                                                                  const MlssCapabilityMask& requirement,
                                                                  MlssQueryAnswer& answer, std::uint32_t* entryUsed,
                                                                  const VANTO::Adapter*,
                                                                  const MlssContext& context) const
{
    // A failed mask test ends the query for this selector with no record appended.
    if (!MlssQueryMaskAccepts(capabilities, requirement)) return;
    EnumerateDirect(capabilities, q, requirement, answer, entryUsed, kAllMarked, context,
                    [&](const VANTO::QueryEntry<4>& e) { return !HalfNhwcOutput(requirement.bytes[11], e.Layout[kOutput]); });
}

bool ConvolutionShaderSelectorGemmLikeFromHash::Accepts(const MlssConvolutionRequest& r,
                                                        const MlssCapabilityMask& requirement,
                                                        const MlssContext&) const
{
    if (!MlssMaskAccepts(capabilities, requirement)) return false;
    MlssGemmLikeShapeKey key;
    MakeMlssGemmLikeShapeKey(key, r);
    // Membership is decided by the hash of all 23 values; the shape itself is not compared again.
    return MlssGemmLikeShapeTable().count(HashMlssShapeKey(key, 23)) != 0;
}

MlssShaderHandle* ConvolutionShaderSelectorGemmLikeFromHash::CreateShader(const MlssConvolutionRequest& r,
                                                                         const MlssContext& context) const
{
    return CreateHandledShader<ConvolutionGemmLikeShader>(r, context);
}

// The mask and the entry layouts decide here. The shape table is consulted in Accepts alone, so a
// reported entry does not mean that a given shape will be chosen.
void ConvolutionShaderSelectorGemmLikeFromHash::EnumerateSupport(const ConvolutionQueryInput& q,
                                                                 const MlssCapabilityMask& requirement,
                                                                 MlssQueryAnswer& answer, std::uint32_t* entryUsed,
                                                                 const VANTO::Adapter*,
                                                                 const MlssContext& context) const
{
    if (!MlssQueryMaskAccepts(capabilities, requirement)) return;
    EnumerateDirect(capabilities, q, requirement, answer, entryUsed, kAllMarked, context, AnyEntry);
}

bool ConvolutionWinogradShaderSelector::Accepts(const MlssConvolutionRequest& r, const MlssCapabilityMask& requirement,
                                                const MlssContext& context) const
{
    if (!MlssMaskAccepts(capabilities, requirement)) return false;
    // Padding on a single side is enough to count as padded.
    const bool padded = r.StartPadding[0] != 0 || r.StartPadding[1] != 0 || r.EndPadding[0] != 0 || r.EndPadding[1] != 0;
    // Filled by position: filter height and width, output and input channels, input height and
    // width, then the activation and the padding flag. The order must follow the struct, as
    // swapped sizes would still compile.
    const WinogradFacts facts{r.Filter.Size[2], r.Filter.Size[3], r.Output.Size[1], r.Input.Size[1],
                              r.Input.Size[2],  r.Input.Size[3],  r.Activation.IsNull == 0, r.Activation.Function,
                              padded};
    // Bias and output must also be packed. This is tested for a concrete request only; the support
    // query below does not look at it.
    return WinogradShapeAccepted(facts, context) && IsMlssTensorPacked(r.Bias) && IsMlssTensorPacked(r.Output);
}

MlssShaderHandle* ConvolutionWinogradShaderSelector::CreateShader(const MlssConvolutionRequest& r,
                                                                 const MlssContext& context) const
{
    return CreateHandledShader<ConvolutionWinogradShader>(r, kWinogradKernel, context);
}

void ConvolutionWinogradShaderSelector::EnumerateSupport(const ConvolutionQueryInput& q,
                                                         const MlssCapabilityMask& requirement, MlssQueryAnswer& answer,
                                                         std::uint32_t* entryUsed, const VANTO::Adapter*,
                                                         const MlssContext& context) const
{
    if (!MlssQueryMaskAccepts(capabilities, requirement)) return;
    const VANTO::ConvolutionAttributes& a = q.Attributes;
    const bool padded = a.StartPadding[0] != 0 || a.StartPadding[1] != 0 || a.EndPadding[0] != 0 || a.EndPadding[1] != 0;
    // The same facts as in Accepts, taken from the query's descriptions; keep both lists in step.
    const WinogradFacts facts{q.FilterDesc.Size[2],  q.FilterDesc.Size[3],  q.OutputDesc.Size[1],
                              q.InputDesc.Size[1],   q.InputDesc.Size[2],   q.InputDesc.Size[3],
                              a.Activation.IsNull == 0, a.Activation.Function, padded};
    // Sizes and attributes belong to the whole query, not to an entry, so one test settles all
    // entries before the walk begins.
    if (!WinogradShapeAccepted(facts, context)) return;
    EnumerateDirect(capabilities, q, requirement, answer, entryUsed, MlssMarks{{255, 255, 0, 0}}, context, AnyEntry);
}

// Needs equal input and output height and width, each at least 33: 33x33 passes, 32x64 does not.
bool MaskShaderSelector::Accepts(const MlssConvolutionRequest& r) const
{
    return r.Input.Size[3] == r.Output.Size[3] && r.Input.Size[2] == r.Output.Size[2] && r.Input.Size[2] >= 33 &&
           r.Input.Size[3] >= 33;
}

// The first selector that accepts settles the matter: if its shader cannot be made, the result is
// null and no later selector is tried. A handle that is returned holds a shader.
MlssShaderHandle* CreateMaskShaderForRequest(const MlssConvolutionRequest& request)
{
    for (const MaskShaderSelector* s : GetMlssSelectorLists().MaskSelectors) {
        if (!s->Accepts(request)) continue;
        // A mask that cannot be made is no mask: the shader falls back to a padded copy.
        MlssShaderHandle* handle = CreateHandledShader<MaskShader>(request);
        // A handle can exist without a shader inside. It is deleted here so that callers can take
        // a non-null result as a usable mask.
        if (handle && !handle->shader) {
            delete handle;
            handle = nullptr;
        }
        return handle;
    }
    return nullptr;
}

// Builds the copy from the input tensor alone. The handle is passed on as created, without the
// check for an empty one that the mask gets.
MlssShaderHandle* CreateCopyShaderForRequest(const MlssConvolutionRequest& request)
{
    return CreateHandledShader<CopyShader>(request.Input);
}

}  // namespace MLSS
