/*
 * Sets up and tears down what kernel selection runs on: a context of options, the kernel registry
 * and the selector lists. Options have to be in the context before BuildMlssSelectorRegistries,
 * which reads them to decide which rows of the static tables become selectors. The registry and
 * the lists come from accessors that take no context, so they are not tied to one.
 * ReleaseMlssKernelLists ends the cycle by emptying the lists and deleting the context, while the
 * registry stays filled for a later build.
 */
#include "mlss/BufferLayout.h"
#include "mlss/ConvolutionSelectors.h"
#include "mlss/GemmSelectors.h"
#include "mlss/GemmbasedConvolutionSelectors.h"
#include "mlss/KernelRegistry.h"
#include "mlss/Mlss.h"
#include "mlss/SelectorLists.h"

#include <iterator>

namespace MLSS {

namespace {

// The options SetMlssOption knows, in the order it compares them.
struct OptionRow {
    const char* name;
    // A row fills one of these two member pointers and leaves the other null; SetMlssOption tests
    // the unsigned one first to learn which type to write.
    std::uint32_t MlssContext::*unsignedField;
    std::int32_t MlssContext::*signedField;
};
constexpr OptionRow kOptions[] = {
    {"EnableMask", &MlssContext::EnableMask, nullptr},
    {"EnableGemmbasedConvolutionHashTable", &MlssContext::EnableGemmbasedConvolutionHashTable, nullptr},
    {"EnableGemmbased1x1Convolution", &MlssContext::EnableGemmbased1x1Convolution, nullptr},
    {"EnableGemmbasedConvolution", &MlssContext::EnableGemmbasedConvolution, nullptr},
    {"EnableWinogradConvolution", &MlssContext::EnableWinogradConvolution, nullptr},
    {"EnableWinogradFP16Weight", &MlssContext::EnableWinogradFP16Weight, nullptr},
    {"DisableKernelSelectionHeuristics", &MlssContext::DisableKernelSelectionHeuristics, nullptr},
    {"ForceConvolutionMetaCommandShader", nullptr, &MlssContext::ForceConvolutionMetaCommandShader},
    {"EnableParallelGEMM", &MlssContext::EnableParallelGEMM, nullptr},
};

// When a registration row applies beyond its kernel being registered.
enum class Condition { Always, Winograd, Gemmbased1x1 };

template <class Base>
struct Registration {
    // Key into the kernel registry; Register passes over a row whose id is not there.
    std::uint32_t kernelId;
    bool forcible;   // ForceConvolutionMetaCommandShader may name it
    Condition condition;
    // A plain function pointer, so the tables can be constexpr while the selectors are created at
    // build time. The mask it receives lies inside the registry entry.
    Base* (*make)(const MlssCapabilityMask* mask);
};

// One instance per selector type gives the different constructors a single signature that a table
// can store.
template <class Base, class Selector>
Base* Make(const MlssCapabilityMask* mask)
{
    return new Selector(mask);
}

// In registration order.
constexpr Registration<ConvolutionShaderSelector> kConvolutionRows[] = {
    {5, true, Condition::Winograd, Make<ConvolutionShaderSelector, ConvolutionWinogradShaderSelector>},
    {2, true, Condition::Always, Make<ConvolutionShaderSelector, ConvolutionShaderSelectorGemmLikeFromHash>},
    {3, false, Condition::Always, Make<ConvolutionShaderSelector, ConvolutionShaderSelectorGemmLikeFromHash>},
    {1, true, Condition::Always, Make<ConvolutionShaderSelector, ConvolutionShaderSelectorBFYX_OS_OYX_OSV16>},
};
// Ids 7 and 8 stand in kGemmRows too, so a selector of each family is built from the same
// capability record.
constexpr Registration<GemmbasedConvolutionSelector> kGemmbasedRows[] = {
    {15, true, Condition::Gemmbased1x1,
     Make<GemmbasedConvolutionSelector, GemmbasedConvolutionGemmGenricNN_2x16x4_ff_Selector>},
    {14, true, Condition::Gemmbased1x1,
     Make<GemmbasedConvolutionSelector, GemmbasedConvolutionGemmGenricNN_2x16_ff_Selector>},
    {13, true, Condition::Gemmbased1x1,
     Make<GemmbasedConvolutionSelector, GemmbasedConvolutionGemmGenricNN_1x16_ffx_Selector>},
    {8, true, Condition::Always, Make<GemmbasedConvolutionSelector, GemmbasedConvolutionGenericNNspSelector>},
    {7, true, Condition::Always, Make<GemmbasedConvolutionSelector, GemmbasedConvolutionGenericNNSelector>},
};
// The order is a priority: SelectGemmShader takes the first selector that accepts, so moving a row
// can change which kernel runs.
constexpr Registration<GemmShaderSelector> kGemmRows[] = {
    {16, false, Condition::Always, Make<GemmShaderSelector, GemvGenericTSubgroup16x2FFShaderSelector>},
    {17, false, Condition::Always, Make<GemmShaderSelector, GemvGenericNSubgroup1x64FFShaderSelector>},
    {18, false, Condition::Always, Make<GemmShaderSelector, GemvGenericNSubgroup1x64HHShaderSelector>},
    {8, false, Condition::Always, Make<GemmShaderSelector, GemmGenericNNspShaderSelector>},
    {7, false, Condition::Always, Make<GemmShaderSelector, GemmGenericNNShaderSelector>},
    {12, false, Condition::Always, Make<GemmShaderSelector, GemmGenericNN_4x4x8_ShaderSelector>},
    {10, false, Condition::Always, Make<GemmShaderSelector, GemmGenericTNShaderSelector>},
    {11, false, Condition::Always, Make<GemmShaderSelector, GemmGenericTTShaderSelector>},
};
constexpr std::uint32_t kMaskKernel = 21;

// An option counts as on for any nonzero value here.
bool Holds(Condition c, const MlssContext& context)
{
    switch (c) {
    case Condition::Winograd: return context.EnableWinogradConvolution != 0;
    case Condition::Gemmbased1x1: return context.EnableGemmbased1x1Convolution != 0;
    case Condition::Always: break;
    }
    return true;
}

// Appends the rows that apply; with a forced kernel only its forcible row.
template <class Base, std::size_t N>
void Register(std::vector<Base*>& list, const Registration<Base> (&rows)[N], const MlssContext& context,
              bool forced, KernelRegistry& registry)
{
    const std::int32_t force = context.ForceConvolutionMetaCommandShader;
    for (const Registration<Base>& row : rows) {
        // With a force value of 8, only row 8 of the GEMM-based table gets past this line and the
        // convolution list stays empty. A value of 3 matches a row that is not forcible, so it
        // registers nothing in either list.
        if (forced && !(row.forcible && std::int32_t(row.kernelId) == force)) continue;
        // A forced kernel still has to meet its condition: forcing 5 while
        // EnableWinogradConvolution is 0 registers nothing.
        if (!Holds(row.condition, context)) continue;
        const auto entry = registry.find(row.kernelId);
        if (entry == registry.end()) continue;
        list.push_back(row.make(&entry->second.capabilities));
    }
}

// Selectors without a virtual destructor are released through their bases.
template <class Base>
void DeletePlain(std::vector<Base*>& list)
{
    // Deleting through a base without a virtual destructor is undefined, so the base destructor
    // and the deallocation are separate calls. The derived destructor does not run, so a selector
    // kept in such a list must own nothing, and its base must sit at the start of the object for
    // the address to match the one from new.
    for (Base* selector : list) {
        selector->~Base();
        ::operator delete(selector);
    }
    list.clear();
}

void AppendNames(std::uint32_t first, std::uint32_t last, std::vector<std::string>& names)
{
    KernelRegistry& registry = GetKernelRegistry();
    for (std::uint32_t id = first; id <= last; ++id) names.push_back(registry[id].name);
}

}  // namespace

// The adapter is borrowed: ReleaseMlssKernelLists deletes the context and leaves the adapter
// alone.
MlssContext* CreateMlssContext(const VANTO::Adapter* adapter)
{
    MlssContext* context = new MlssContext;
    context->Adapter = adapter;
    return context;
}

// Returns the value it stored, or 0 for an unknown name, so storing 0 and finding no such option
// look the same to the caller.
std::uint32_t SetMlssOption(MlssContext& context, const std::string& name, std::uint32_t value)
{
    for (const OptionRow& option : kOptions) {
        if (name != option.name) continue;
        if (option.unsignedField) {
            context.*option.unsignedField = value;
        } else {
            // The cast lets an unsigned caller reach negative values: 4294967295 becomes -1, which
            // BuildMlssSelectorRegistries reads as no forced kernel.
            context.*option.signedField = std::int32_t(value);
        }
        return value;
    }
    return 0;
}

// QueryMlssConvolutionSupport compares this option with exactly 1, so another nonzero value does
// not turn the GEMM-based path on there.
void SetMlssGemmbasedConvolution(MlssContext& context, std::uint32_t value) { context.EnableGemmbasedConvolution = value; }

// Stores the name and, when a registered kernel bears it, that kernel's id. A name with no match
// changes the name alone, and an operation other than the two known ones changes nothing.
void SelectMlssKernelByName(MlssContext& context, const std::string& operation, const std::string& name)
{
    std::string* kernelName = nullptr;
    std::int32_t* kernelId = nullptr;
    if (operation == "convolution") {
        kernelName = &context.ConvolutionKernelName;
        kernelId = &context.ForcedKernelId;
    } else if (operation == "gemm") {
        kernelName = &context.GemmKernelName;
        kernelId = &context.ForcedGemmKernelId;
    } else {
        return;
    }
    *kernelName = name;
    // Before the first build the names are those the build will register.
    KernelRegistry builtIn;
    const KernelRegistry* registry = &GetKernelRegistry();
    if (registry->empty()) {
        // Built into a local registry with default options, so the shared one stays empty and the
        // real build can still fill it under the caller's options.
        BuildKernelRegistry(builtIn, context.Adapter, MlssContext{});
        registry = &builtIn;
    }
    for (const auto& [id, record] : *registry) {
        if (record.name == name) *kernelId = std::int32_t(id);
    }
}

// Appends to the lists without clearing them, so a second call without ReleaseMlssKernelLists in
// between would register the selectors twice.
void BuildMlssSelectorRegistries(MlssContext& context)
{
    KernelRegistry& registry = GetKernelRegistry();
    // Filled once: a later build finds the registry populated and its options affect the selector
    // lists alone.
    if (registry.empty()) BuildKernelRegistry(registry, context.Adapter, context);
    MlssSelectorLists& lists = GetMlssSelectorLists();
    const bool forced = context.ForceConvolutionMetaCommandShader != -1;
    Register(lists.ConvolutionSelectors, kConvolutionRows, context, forced, registry);
    Register(lists.GemmbasedConvolutionSelectors, kGemmbasedRows, context, forced, registry);
    // Passing false keeps a forced convolution kernel from thinning out the GEMM selectors.
    Register(lists.GemmSelectors, kGemmRows, context, false, registry);
    if (registry.count(kMaskKernel) != 0) lists.MaskSelectors.push_back(new MaskShaderSelector);
}

// Goes by fixed id ranges, 0 to 5 and 6 to 18, both ends included. An unknown operation yields an
// empty list, since the names are cleared first.
void ListMlssKernelNames(const std::string& operation, std::vector<std::string>& names)
{
    names.clear();
    if (operation == "convolution") {
        AppendNames(0, 5, names);
    } else if (operation == "gemm") {
        AppendNames(6, 18, names);
    }
}

void GetMlssShaderBufferSizes(MlssShaderHandle& handle, const VANTO::ConvolutionDesc& desc,
                              std::uint64_t& persistentSize, std::uint64_t& temporarySize)
{
    ComputeBufferLayout(handle, desc, persistentSize, temporarySize);
}

void GetMlssShaderBufferSizes(MlssShaderHandle& handle, const VANTO::GemmDesc& desc, std::uint64_t& persistentSize,
                              std::uint64_t& temporarySize)
{
    ComputeBufferLayout(handle, desc, persistentSize, temporarySize);
}

void FreeMlssShaderHandle(const MlssContext*, MlssShaderHandle* handle)
{
    if (!handle) return;
    handle->shader = nullptr;   // the shader stays the caller's
    delete handle;
}

void ReleaseMlssKernelLists(MlssContext* context)
{
    MlssSelectorLists& lists = GetMlssSelectorLists();
    DeletePlain(lists.ConvolutionSelectors);
    DeletePlain(lists.GemmbasedConvolutionSelectors);
    // An ordinary delete, unlike the lists around it, which go through DeletePlain.
    for (GemmShaderSelector* selector : lists.GemmSelectors) delete selector;
    lists.GemmSelectors.clear();
    DeletePlain(lists.MaskSelectors);
    delete context;
}

}  // namespace MLSS
