// Metacommands created through the runtime's device-core table on an adapter of render-core family 15
// (so every convolution algorithm is open to them), initialized and executed on direct command lists
// through the command-list table, and the dispatches of each closed list decoded: the kernel's text,
// the option string the driver compiled it with (as the compiler front end received it), its argument
// words as the payload carries them (the bound resources, then the scalar words) and its thread groups.
//
// With VANTO_ML_DISPATCH_DIR set, every case writes what it recorded there as one JSON file, which
// tests/kernels/pocl/run_ml_texts.py runs on an OpenCL implementation and checks against references.
#pragma once

#include "MlDispatchJson.h"

#include "metacommands/RecordingFixture.h"
#include "metacommands/ValidationFixture.h"

#include "kernels/MlTexts.h"
#include "metacommands/MetaCommand.h"
#include "metacommands/MetaCommandKernels.h"
#include "metacommands/MetaCommandSupport.h"
#include "metacommands/MetaCommandValidation.h"
#include "ml/ConvolutionChoice.h"
#include "ml/ConvolutionKernelClasses.h"
#include "ml/KelpConvolution.h"
#include "ml/ReorderedFilterLayout.h"
#include "mlss/ConvolutionSelection.h"
#include "mlss/GemmKernel.h"
#include "mlss/MlPlatformWords.h"
#include "mlss/Mlss.h"
#include "mlss/ShaderImpl.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/MetaCommandArgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace mlrun {

namespace ddi = platform::ddi;
namespace sh = platform::ddi::shape;
namespace fe = platform::siblings::front_end;
using mctest::DecodedPacket;
using mctest::DecodedStream;

inline constexpr std::uint32_t kInitializationStage = 1;
inline constexpr std::uint32_t kExecutionStage = 2;

// The activations the options name, with parameters that make each one's shape show.
struct NamedActivation {
    std::uint64_t function;
    float first = 0, second = 0;
};
inline constexpr NamedActivation kActivations[] = {
    {0, 0.7f},  {2, 0.2f, 0.5f}, {3},           {4, 0.1f},          {5, 1.5f, -0.25f}, {7, 0.3f}, {8, 1.2f, 0.8f},
    {9},        {10, 1.67f, 1.05f}, {11, 1.7f, 0.66f}, {12}, {14, 2.0f}, {15}, {16}, {17, 0.4f},
};

inline void Activate(VANTO::ActivationDesc& a, const NamedActivation& n)
{
    a.Function = n.function;
    a.Params = {n.first, n.second};
    a.IsNull = 0;
}

// The resources of the scratch kind, whose sizes the driver gives.
inline bool IsScratch(const std::string& name) { return name == "PersistentResource" || name == "TemporaryResource"; }

class MlDispatchFixture : public mctest::RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        ASSERT_EQ(runtime.FillTable(ddi::TableType::DeviceCore, core), VANTO::S_OK);
        // Render-core family 15 on product family 1270: the GEMM-like kernel's and the GEMM-based
        // listed shapes are chosen; the MVN work groups come from a 24-EU part.
        Adapter().Record().SetU32(platform::ddi::AdapterRecordField::RenderCoreCode, 15);
        VANTO::WriteMlPlatformWords(const_cast<VANTO::MlKernelLibraryBlock&>(Adapter().MlBlock()),
                                    {1270, 0, 15, 0});
        Adapter().SetHardwareInfo({24, 168, 3, 65536});
    }

    void TearDown() override
    {
        DestroyAll();
        WriteCases();
        RecordingFixture::TearDown();
    }

    // A metacommand through slot 102; S_OK or the HRESULT, nothing kept on failure.
    VANTO::HRESULT Create(unsigned kind, const void* block, std::size_t bytes)
    {
        Made& m = made_.emplace_back();
        m.kind = kind;
        const VANTO::HRESULT result = Slot<sh::CreateMetaCommand>(core, 102)(
            DeviceHandle(), VANTO::GetMetaCommandGuidTable()[kind], 1u, block, bytes, Meta(m),
            ddi::D3D12DDI_HRTMETACOMMAND{this});
        if (result != VANTO::S_OK) {
            made_.pop_back();
        }
        return result;
    }

    // A convolution whose kernel class the test names (algorithm kind 1, 2, 3, 4 or 8), set up as the
    // creation sets up the class the selection chose; false when the class refuses. Without validate, a
    // description validation refuses is taken as it is (normalised all the same).
    bool CreateConvolutionOfClass(const VANTO::ConvolutionDesc& block, std::uint32_t algorithm, bool validate = true)
    {
        VANTO::ConvolutionMetaCommand& m = NewConvolution(block, validate);
        VANTO::ConvolutionKernelSelection selection;
        if (!SelectClass(m, selection, algorithm)) {
            return false;
        }
        VANTO::BuildConvolutionKernelsOfSelection(m, selection);
        VANTO::AnnounceConvolutionKernels(m);
        return true;
    }

    // A convolution of the Kelp algorithm with the parameters fill gives, its filter in the Kelp 1x1
    // layout; its convolution kernel a stand-in Kelp source.
    template <typename Fill>
    void CreateKelpConvolution(const VANTO::ConvolutionDesc& block, Fill&& fill)
    {
        VANTO::ConvolutionMetaCommand& m = NewConvolution(block, true);
        VANTO::ConvolutionKernelSelection selection;
        selection.Kind = VANTO::ConvolutionAlgorithm::Kelp;
        auto* params = new VANTO::KelpConvolutionParams;
        fill(*params);
        VANTO::SetKelpParams(selection, params);
        VANTO::ConvolutionKernelRecord& conv = m.ConvKernel;
        conv.source = kKelpSource;
        conv.sourceLength = sizeof kKelpSource;
        conv.sourceKind = 2;
        conv.algorithmKind = VANTO::ConvolutionAlgorithm::Kelp;
        conv.reorderKind = VANTO::ReorderKind::Kelp1x1;
        conv.inputTransformKind = 0;
        VANTO::BuildConvolutionKernelsOfSelection(m, selection);
        VANTO::AnnounceConvolutionKernels(m);
    }

    // A GEMM whose kernels are built from the description as given, without the creation's copy that
    // normalises transposed vectors (the one way to the kernel of a transposed vector operand).
    void CreateGemmAsGiven(const VANTO::GemmDesc& desc)
    {
        Made& made = made_.emplace_back();
        made.kind = VANTO::MetaCommandKind::Gemm;
        VANTO::GemmMetaCommand& m =
            VANTO::CreateGemmMetaCommandObject(Device(), VANTO::MetaCommandKind::Gemm, made.handle.data());
        m.Desc = desc;
        VANTO::CreateGemmMetaCommandKernels(m);
        VANTO::AnnounceGemmKernels(m);
    }

    // An LSTM whose kernels are built from the description as given, without validation (which refuses
    // half precision).
    void CreateLstmAsGiven(const VANTO::LstmDesc& desc)
    {
        Made& made = made_.emplace_back();
        made.kind = VANTO::MetaCommandKind::Lstm;
        VANTO::LstmMetaCommand& m = VANTO::CreateLstmMetaCommandObject(Device(), made.handle.data());
        for (auto* copy : {&m.LstmFirstStepDesc, &m.LstmLaterStepDesc}) {
            VANTO::CopyLstmDesc(copy->desc, &desc);
            copy->reversePass = 0;
        }
        m.LstmFirstStepDesc.firstStep = 1;
        m.LstmLaterStepDesc.firstStep = 0;
        VANTO::LstmCreatorOutput first;
        VANTO::LstmCreatorOutput later;
        VANTO::BuildLstmGemmKernel(m, m.LstmFirstStepDesc, m.LstmFirstGemmKernel, first);
        VANTO::BuildLstmGemmKernel(m, m.LstmLaterStepDesc, m.LstmLaterGemmKernel, later);
        const std::uint64_t direction = desc.Attributes.Direction;
        if (direction != 1) {
            VANTO::BuildLstmEltKernel(m, m.LstmFirstStepDesc, m.LstmFirstEltForwardKernel, first);
            VANTO::BuildLstmEltKernel(m, m.LstmLaterStepDesc, m.LstmLaterEltForwardKernel, later);
        }
        if (direction != 0) {
            m.LstmFirstStepDesc.reversePass = m.LstmLaterStepDesc.reversePass = 1;
            VANTO::BuildLstmEltKernel(m, m.LstmFirstStepDesc, m.LstmFirstEltBackwardKernel, first);
            VANTO::BuildLstmEltKernel(m, m.LstmLaterStepDesc, m.LstmLaterEltBackwardKernel, later);
        }
        VANTO::PrepareAndAnnounceKernels(m, {&m.LstmFirstGemmKernel, &m.LstmLaterGemmKernel,
                                             &m.LstmFirstEltForwardKernel, &m.LstmLaterEltForwardKernel,
                                             &m.LstmFirstEltBackwardKernel, &m.LstmLaterEltBackwardKernel});
    }

    // The last metacommand made, as its kind's object.
    template <typename T>
    T& Last()
    {
        return *static_cast<T*>(made_.back().handle[0]);
    }

    // Initializes (when the kind has the stage) and executes the last metacommand made the given number
    // of times, each on a list of its own, and keeps the case under the given name with its description.
    void Run(const std::string& name, const Json& desc, unsigned executions = 1)
    {
        Made& m = made_.back();
        Json c;
        c.Add("name", name).Add("kind", std::uint32_t(m.kind)).Add("desc", desc);
        std::map<std::string, std::uint64_t> values;
        std::vector<Json> stages;
        std::vector<Json> resources;
        std::map<std::string, std::uint64_t> sizes;
        for (std::uint32_t stage : {kInitializationStage, kExecutionStage}) {
            std::vector<std::uint64_t> params;
            const std::vector<std::string> names = ParameterNames(m.kind, stage);
            for (std::uint32_t i = 0; i < names.size(); ++i) {
                const std::string& n = names[i];
                if (!values.count(n)) {
                    values[n] = 0x1000ull * (values.size() + 1);
                }
                params.push_back(values[n]);
                if (IsScratch(n)) {
                    std::uint64_t bytes = 0;
                    Slot<sh::GetMetaCommandRequiredParameterInfo>(core, 104)(Meta(m), stage, i, &bytes);
                    sizes[n] = std::max(sizes[n], bytes);
                }
            }
            if (params.empty()) {
                continue;
            }
            for (unsigned run = 0; run < (stage == kExecutionStage ? executions : 1); ++run) {
                const std::size_t reported = ListReports().size();
                VANTO::CommandListRyl9& list = RecordingFixture::Create();
                const unsigned slot = stage == kInitializationStage ? 58 : 59;
                Slot<sh::MetaCommandCall>(direct, slot)(Handle(listMemory.size() - 1), Meta(m), params.data(),
                                                       params.size() * 8);
                const auto reports = ListReports();
                for (std::size_t i = reported; i < reports.size(); ++i) {
                    ADD_FAILURE() << name << ": stage " << stage << " reported 0x" << std::hex << reports[i].second;
                }
                Json s;
                s.Add("stage", stage == kInitializationStage ? "initialize" : "execute");
                s.Objects("dispatches", Dispatched(list, m, name));
                stages.push_back(s);
            }
        }
        for (const auto& [n, value] : values) {
            Json r;
            r.Add("name", n).Add("word", value << kSurfaceShift);
            if (IsScratch(n)) {
                r.Add("bytes", sizes[n]);
            }
            resources.push_back(r);
        }
        c.Objects("resources", resources).Objects("stages", stages);
        cases_.push_back(c);
    }

    // The kernel selection library's shader for a description (kind 3 or 4, normalised): its buffers laid
    // out by the library and its dispatches as a host of the library runs them: the pre shader into the
    // persistent resource, the shaders that prepare inputs 0 and 1 from the application's tensors into
    // the persistent resource (a static tensor) or the temporary one, then the shader's own dispatches.
    template <typename Desc>
    void RunMlss(const std::string& name, unsigned kind, const Desc& desc, MLSS::MlssShaderHandle& handle)
    {
        static const char* const kConvolution[] = {"InputResource", "FilterResource", "BiasResource", "OutputResource"};
        static const char* const kGemm[] = {"AResource", "BResource", "CResource", "OutputResource"};
        const char* const* api = kind == VANTO::MetaCommandKind::Convolution ? kConvolution : kGemm;
        const VANTO::TensorDesc* tensors[4];
        std::uint64_t biasAbsent = 0;
        if constexpr (std::is_same_v<Desc, VANTO::ConvolutionDesc>) {
            tensors[0] = &desc.InputDesc, tensors[1] = &desc.FilterDesc, tensors[2] = &desc.BiasDesc;
            tensors[3] = &desc.OutputDesc;
            biasAbsent = desc.BiasDesc.IsNull;
        } else {
            tensors[0] = &desc.ADesc, tensors[1] = &desc.BDesc, tensors[2] = &desc.CDesc, tensors[3] = &desc.OutputDesc;
            biasAbsent = desc.CDesc.IsNull;
        }
        std::uint64_t persistent = 0, temporary = 0;
        MLSS::GetMlssShaderBufferSizes(handle, desc, persistent, temporary);
        std::map<std::string, std::uint32_t> words;
        for (const char* n : {api[0], api[1], api[2], api[3], "PersistentResource", "TemporaryResource"}) {
            words[n] = static_cast<std::uint32_t>(0x1000u * (words.size() + 1)) << kSurfaceShift;
        }
        const auto destination = [&](unsigned i) {
            return words[tensors[i]->Flags != 0 ? "PersistentResource" : "TemporaryResource"];
        };
        // What the shader reads as the application's input i.
        const auto source = [&](unsigned i) {
            if (MLSS::HandleGetInputTransform(handle, i) != MLSS::InputTransform::None) {
                return destination(i);
            }
            return tensors[i]->Flags != 0 ? words["PersistentResource"] : words[api[i]];
        };
        MLSS::ShaderImpl& shader = *handle.shader;
        std::vector<Json> dispatches;
        if (MLSS::MlssShaderHandle* pre = shader.GetPreShader()) {
            MlssDispatch(dispatches, *pre->shader, {words["PersistentResource"]}, name);
        }
        for (unsigned i : {0u, 1u}) {
            if (MLSS::MlssShaderHandle* aux = MLSS::HandleGetInputTransformShader(handle, i)) {
                MlssDispatch(dispatches, *aux->shader, {words[api[i]], destination(i)}, name);
            }
        }
        // The shader's inputs are the application's with 0 and 1 exchanged when it swaps them.
        const unsigned first = shader.SwapInputs != 0 ? 1 : 0;
        std::vector<std::uint32_t> buffers;
        if (!shader.ArgumentOrder.empty()) {
            // Input, filter, bias, output and the pre shader's block, at the places the order gives;
            // an absent bias leaves no place.
            const std::uint32_t all[5] = {source(first), source(1 - first), biasAbsent ? 0u : source(2), words[api[3]],
                                          shader.GetPreShader() != nullptr ? words["PersistentResource"] : 0u};
            std::vector<std::pair<std::uint32_t, std::uint32_t>> placed;
            for (unsigned b = 0; b < 5 && b < shader.ArgumentOrder.size(); ++b) {
                if (all[b] != 0) {
                    placed.emplace_back(shader.ArgumentOrder[b], all[b]);
                }
            }
            std::sort(placed.begin(), placed.end());
            for (const auto& [place, word] : placed) {
                buffers.push_back(word);
            }
        } else {
            buffers = {source(first), source(1 - first)};
            if (!biasAbsent) {
                buffers.push_back(source(2));
            }
            buffers.push_back(words[api[3]]);
        }
        MlssDispatch(dispatches, shader, buffers, name);

        Json c;
        c.Add("name", name).Add("kind", std::uint32_t(kind)).Add("desc", DescJson(desc));
        std::vector<Json> resources;
        for (const auto& [n, word] : words) {
            Json r;
            r.Add("name", n).Add("word", word);
            if (IsScratch(n)) {
                r.Add("bytes", n == "PersistentResource" ? persistent : temporary);
            }
            resources.push_back(r);
        }
        Json stage;
        stage.Add("stage", "execute").Objects("dispatches", dispatches);
        c.Objects("resources", resources).Objects("stages", {stage});
        cases_.push_back(c);
    }

    std::vector<ddi::DdiFunction> core;

private:
    // Each dispatch of a library shader: its text, options, the buffers then its argument words, and
    // its thread groups.
    static void MlssDispatch(std::vector<Json>& out, const MLSS::ShaderImpl& shader,
                             const std::vector<std::uint32_t>& buffers, const std::string& name)
    {
        const VANTO::kernels::MlTextRow* text = nullptr;
        for (const auto& row : VANTO::kernels::kMlTexts) {
            if (shader.record != nullptr && row.text.data == shader.record->source) {
                text = &row;
            }
        }
        EXPECT_NE(text, nullptr) << name << ": a library shader of no carried text";
        if (text == nullptr) {
            return;
        }
        for (std::uint32_t i = 0; i < shader.DispatchCount; ++i) {
            std::vector<std::uint32_t> words = buffers;
            std::vector<std::uint32_t> scalars(shader.argumentCount);
            std::uint32_t groups[3] = {};
            shader.GetDispatchArguments(i, scalars.data(), groups, 0);
            words.insert(words.end(), scalars.begin(), scalars.end());
            Json d;
            d.Add("text", text->file).Add("options", shader.BuildOptions()).Numbers("arguments", words);
            d.Numbers("groups", groups, 3);
            out.push_back(d);
        }
    }

    static constexpr std::uint32_t kSurfaceShift = 6;

    struct Made {
        unsigned kind = 0;
        std::array<void*, 4> handle{};
    };

    static constexpr char kKelpSource[] = "a Kelp convolution";

    static ddi::D3D12DDI_HMETACOMMAND Meta(Made& m) { return {m.handle.data()}; }

    VANTO::ConvolutionMetaCommand& NewConvolution(const VANTO::ConvolutionDesc& block, bool validate)
    {
        Made& made = made_.emplace_back();
        made.kind = VANTO::MetaCommandKind::Convolution;
        VANTO::ConvolutionMetaCommand& m = VANTO::CreateConvolutionMetaCommandObject(
            Device(), VANTO::MetaCommandKind::Convolution, made.handle.data());
        std::memcpy(&m.Desc, &block, VANTO::kConvolutionBlockBytes);
        if (validate) {
            VANTO::ValidateConvolutionDesc(m.Desc, Adapter());
        }
        VANTO::NormalizeConvolutionDesc(m.Desc);
        return m;
    }

    std::vector<std::string> ParameterNames(unsigned kind, std::uint32_t stage)
    {
        const ddi::GUID& guid = VANTO::GetMetaCommandGuidTable()[kind];
        std::uint32_t count = 0;
        auto enumerate = reinterpret_cast<ddi::Pfn<sh::EnumerateMetaCommandParameters>>(core.at(100));
        EXPECT_EQ(enumerate(DeviceHandle(), guid, stage, &count, nullptr), VANTO::S_OK);
        std::vector<ddi::D3D12DDI_META_COMMAND_PARAMETER_DESC> descs(count);
        EXPECT_EQ(enumerate(DeviceHandle(), guid, stage, &count, descs.data()), VANTO::S_OK);
        std::vector<std::string> names;
        for (const auto& d : descs) {
            std::string name;
            for (const char16_t* c = d.Name; *c != 0; ++c) {
                name += static_cast<char>(*c);
            }
            names.push_back(name);
        }
        return names;
    }

    static std::vector<const VANTO::MlKernelRecord*> Records(Made& made)
    {
        namespace K = VANTO::MetaCommandKind;
        void* object = made.handle[0];
        switch (made.kind) {
        case K::ConvolutionV1:
        case K::Convolution: {
            auto& m = *static_cast<VANTO::ConvolutionMetaCommand*>(object);
            return {&m.ConvKernel,   &m.ReorderKernel, &m.PaddingKernel,       &m.CopyKernel,
                    &m.Expand2ColKernel, &m.MaskKernel, &m.WinogradParamsKernel};
        }
        case K::GemmV1:
        case K::Gemm: {
            auto& m = *static_cast<VANTO::GemmMetaCommand*>(object);
            return {&m.GemmKernel, &m.GemmCopyKernel};
        }
        case K::PoolingV1:
        case K::Pooling:
            return {&static_cast<VANTO::PoolingMetaCommand*>(object)->PoolingKernel};
        case K::MeanVarianceNormalization:
            return {&static_cast<VANTO::MvnMetaCommand*>(object)->MvnKernel};
        default: {
            auto& m = *static_cast<VANTO::LstmMetaCommand*>(object);
            return {&m.LstmFirstGemmKernel, &m.LstmFirstEltForwardKernel, &m.LstmFirstEltBackwardKernel,
                    &m.LstmLaterGemmKernel, &m.LstmLaterEltForwardKernel, &m.LstmLaterEltBackwardKernel};
        }
        }
    }

    // The carried text a record compiles, or null for a source that is none of them.
    static const VANTO::kernels::MlTextRow* TextOf(const VANTO::MlKernelRecord& r)
    {
        for (const auto& row : VANTO::kernels::kMlTexts) {
            if (row.text.data == r.source) {
                return &row;
            }
        }
        return nullptr;
    }

    // The options of the last compile that made the record's kernel.
    static std::string OptionsOf(const VANTO::MlKernelRecord& r, bool& found)
    {
        const std::vector<fe::OclCompile> compiles = fe::State().OclCompiles();
        for (auto c = compiles.rbegin(); c != compiles.rend(); ++c) {
            if (c->kernel != nullptr && c->kernel == r.compiledKernel.info.kernelCode) {
                found = true;
                return c->options;
            }
        }
        found = false;
        return {};
    }

    std::vector<Json> Dispatched(VANTO::CommandListRyl9& list, Made& made, const std::string& name)
    {
        list.Close();
        std::vector<Json> out;
        if (list.ModeOrder().empty()) {
            return out;   // the stage recorded nothing
        }
        const DecodedStream s = CommandListFixture::Decode(list);
        const std::vector<const VANTO::MlKernelRecord*> records = Records(made);
        const DecodedPacket* load = nullptr;
        for (const DecodedPacket& p : s.packets) {
            if (p.Name() == "InterfaceDescriptorLoad") {
                load = &p;
                continue;
            }
            if (p.Name() != "ComputeWalker" || load == nullptr) {
                continue;
            }
            const std::uint32_t descriptor = Descriptor(list, *load, p.dwords[1] & 0x3F)[0];
            const VANTO::MlKernelRecord* record = nullptr;
            for (const VANTO::MlKernelRecord* r : records) {
                if (r->dispatchTemplate.interfaceDescriptor[0] == descriptor) {
                    record = r;
                }
            }
            EXPECT_NE(record, nullptr) << name << ": a walker of no record of the metacommand";
            if (record == nullptr) {
                continue;
            }
            const std::uint32_t argumentBytes = 32 * record->dispatchTemplate.crossThreadRegisters;
            Json d;
            const VANTO::kernels::MlTextRow* text = TextOf(*record);
            if (text != nullptr) {
                bool found = false;
                const std::string options = OptionsOf(*record, found);
                EXPECT_TRUE(found) << name << ": no compile made the kernel of " << text->file;
                d.Add("text", text->file).Add("options", options);
            } else {
                d.Raw("text", "null");
            }
            d.Numbers("arguments", Payload(list, p, argumentBytes));
            const std::uint32_t groups[3] = {p.dwords[7], p.dwords[10], p.dwords[12]};
            d.Numbers("groups", groups, 3);
            out.push_back(d);
        }
        return out;
    }

    bool SelectClass(VANTO::ConvolutionMetaCommand& m, VANTO::ConvolutionKernelSelection& selection,
                     std::uint32_t algorithm)
    {
        namespace A = VANTO::ConvolutionAlgorithm;
        if (algorithm == A::GemmBased) {
            VANTO::CreateGemmBasedConvolutionKernel(m.Desc, m.ConvKernel, selection);
            if (selection.Kind != A::GemmBased) {
                return false;
            }
            // The class leaves the choice its 15 GEMM argument words to set.
            VANTO::GemmParamBlock gemm;
            std::memcpy(&gemm, selection.Params, sizeof gemm);
            m.ConvKernel.extraWords.assign(gemm.args, gemm.args + VANTO::kGemmArgWords);
            m.ConvKernel.algorithmKind = algorithm;
            return true;
        }
        using Class = std::uint32_t (*)(VANTO::ConvolutionDesc&, VANTO::ConvolutionKernelRecord&,
                                        VANTO::ConvolutionParamBlock&, float&, float);
        const Class select = algorithm == A::BfyxOsIyxOsv16 ? VANTO::SelectBfyxOsIyxOsv16Kernel
                             : algorithm == A::GemmLike     ? VANTO::SelectGemmLikeConvKernel
                                                            : VANTO::SelectWinogradConvKernel;
        VANTO::ConvolutionDesc& d = m.Desc;
        if (algorithm == A::BfyxOsIyxOsv16 || algorithm == A::GemmLike) {
            d.MaskRequired = VANTO::UseMaskPadding(d);
        }
        d.TrialAlgorithmKind = algorithm;
        VANTO::ConvolutionKernelRecord work;
        VANTO::InitMlKernelRecord(work);
        float priority = 0.0f;
        if (select(d, work, selection.Params, priority, 0.0f) == 0) {
            return false;
        }
        selection.Kind = algorithm;
        m.ConvKernel = work;
        m.ConvKernel.algorithmKind = algorithm;
        // Each of these classes passes one scalar word, 0.
        m.ConvKernel.extraWords.assign(1, 0);
        return true;
    }

    void DestroyAll()
    {
        for (Made& m : made_) {
            if (m.handle[0] != nullptr) {
                Slot<sh::DestroyMetaCommand>(core, 103)(DeviceHandle(), Meta(m));
            }
        }
        made_.clear();
    }

    void WriteCases()
    {
        const char* folder = std::getenv("VANTO_ML_DISPATCH_DIR");
        if (folder == nullptr || cases_.empty()) {
            return;
        }
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path file =
            std::filesystem::path(folder) / (std::string(info->test_suite_name()) + "." + info->name() + ".json");
        std::ofstream out(file);
        Json all;
        all.Objects("cases", cases_);
        out << all.Text() << "\n";
        EXPECT_TRUE(out.good()) << "could not write " << file;
    }

    std::vector<Made> made_;
    std::vector<Json> cases_;
};

}  // namespace mlrun
