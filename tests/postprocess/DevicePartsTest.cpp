// The device parts of the passes: how device creation builds them through their own tables, what they
// create, and that a part whose construction fails anywhere is torn down and stays absent.
#include "PassFixture.h"

#include "kernels/PlaceholderRows.h"
#include "resources/postprocess/PassPrograms.h"

#include <bit>
#include <cstring>

namespace passtest {
namespace {

namespace pp = VANTO::postprocess;

class DeviceParts : public PassFixture {};

struct BuildCase {
    const char* name;
    int throwOnFill;   // the fill (from 0) that throws: 0 and 1 are the anti-aliasing part's, 2 and 3 sharpening's
    bool partA;
    bool partB;
};

class DevicePartBuild : public PassFixture, public testing::WithParamInterface<BuildCase> {};

// The fills are (type 0, 456 bytes) and (type 1, 260 bytes, the runtime's command-list table); during
// them the runtime's command-list table callback reaches no one and the adapter negotiates 0xC0032;
// both come back afterwards, also when a part's construction throws.
TEST_P(DevicePartBuild, FillsTheTablesWithTheCallbackAndVersionSwappedAndRestoresBoth)
{
    doubles.throwOnFill = GetParam().throwOnFill;
    OpenPasses();
    const std::vector<FillCall> fills = doubles.Fills();
    ASSERT_EQ(fills.size(), GetParam().throwOnFill < 0 ? 4u : 3u) << "a part stops at its first failing fill";
    for (const FillCall& fill : fills) {
        const bool list = fill.type == ddi::TableType::CommandList;
        EXPECT_EQ(fill.size, list ? 260u : 456u);
        EXPECT_EQ(fill.variant, 0u);
        EXPECT_EQ(fill.runtimeTable, list ? &runtimeListTable : nullptr);
        EXPECT_TRUE(fill.commandListCallbackReplaced);
        EXPECT_EQ(fill.adapterVersion, kPartVersion);
    }
    EXPECT_EQ(commandListCallbacksDuringCreation, 0u) << "the wrapper's calls of entry 2 reached the runtime";
    EXPECT_EQ(core.Table()->Entries[C::pfnSetCommandListDDITableCb], doubles.runtimeEntry2);
    EXPECT_EQ(Adapter().InterfaceVersion(), kNewestVersion);
    EXPECT_EQ(PartA() != nullptr, GetParam().partA);
    EXPECT_EQ(PartB() != nullptr, GetParam().partB);
    if (PartB() != nullptr) {
        // Behind the anti-aliasing part's 976 bytes, whether that part was built or not.
        EXPECT_EQ(reinterpret_cast<std::uint8_t*>(PartB()), runtimeDevice->Memory().data() + 12 + 976);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DevicePartBuild,
                         testing::Values(BuildCase{"BothBuilt", -1, true, true},
                                         BuildCase{"AntiAliasingFillThrows", 0, false, true},
                                         BuildCase{"SharpeningFillThrows", 2, true, false}),
                         [](const testing::TestParamInfo<BuildCase>& info) { return info.param.name; });

TEST_F(DeviceParts, WithoutTheAdaptersFillNoPartIsBuilt)
{
    OpenAdapter();
    Adapter().InPlaceParts() = {nullptr, true, true};
    CreatePassDevice();
    EXPECT_EQ(PartA(), nullptr);
    EXPECT_EQ(PartB(), nullptr);
}

// On the driver's own tables both parts are made, the anti-aliasing part's command signature among its
// objects, and nothing is reported to the runtime.
TEST_F(DeviceParts, TheDriversOwnTablesBuildBothParts)
{
    OpenAdapter();
    Adapter().InPlaceParts() = {reinterpret_cast<ddi::DdiFunction>(runtime.Functions().pfnFillDdiTable), true, true};
    CreatePassDevice();
    EXPECT_NE(PartA(), nullptr);
    EXPECT_NE(PartB(), nullptr);
    EXPECT_TRUE(Reported().empty());
}

void ExpectPassSampler(const ddi::D3D12DDI_STATIC_SAMPLER_DESC& s)
{
    EXPECT_EQ(s.Filter, 0u);
    EXPECT_EQ(s.AddressU, 3u);
    EXPECT_EQ(s.AddressV, 3u);
    EXPECT_EQ(s.AddressW, 3u);
    EXPECT_EQ(s.MipLODBias, 0.0f);
    EXPECT_EQ(s.MaxAnisotropy, 1u);
    EXPECT_EQ(s.ComparisonFunc, 1u);
    EXPECT_EQ(s.BorderColor, 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.MinLOD), 0xFF7FFFFFu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.MaxLOD), 0x7F7FFFFFu);
    EXPECT_EQ(s.ShaderRegister, 0u);
    EXPECT_EQ(s.RegisterSpace, 0u);
    EXPECT_EQ(s.ShaderVisibility, 0u);
}

void ExpectRange(const ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1& r, std::uint32_t type, std::uint32_t count)
{
    EXPECT_EQ(r.RangeType, type);
    EXPECT_EQ(r.NumDescriptors, count);
    EXPECT_EQ(r.BaseShaderRegister, 0u);
    EXPECT_EQ(r.RegisterSpace, 0u);
    EXPECT_EQ(r.Flags, 0u);
    EXPECT_EQ(r.OffsetInDescriptorsFromTableStart, 0xFFFFFFFFu);
}

// Each program is a shader of its token stream, and a pipeline state of that shader and the pass's
// root signature; the sizing pass asked the pipeline sizes with the placeholder shader.
template <std::size_t N>
void ExpectPipelines(PartDoubles& doubles, const std::array<VANTO::kernels::PlaceholderBlob, N>& programs,
                     void* rootSignature)
{
    const std::vector<ShaderCall> shaders = doubles.Shaders();
    const std::vector<PipelineCall> pipelines = doubles.Pipelines();
    const std::vector<void*> sized = doubles.PipelineSizeShaders();
    ASSERT_EQ(shaders.size(), N);
    ASSERT_EQ(pipelines.size(), N);
    ASSERT_EQ(sized.size(), 2 * N);
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(static_cast<const void*>(shaders[i].tokens), programs[i].data) << i;
        EXPECT_EQ(shaders[i].tokens[0], VANTO::kernels::kComputeProgramVersion5_0) << i;
        EXPECT_EQ(shaders[i].tokens[1], programs[i].size / 4) << i;
        EXPECT_EQ(pipelines[i].shader, shaders[i].handle) << i;
        EXPECT_EQ(pipelines[i].rootSignature, rootSignature) << i;
        EXPECT_EQ(shaders[i].rootSignature, rootSignature) << "the shader's first field " << i;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sized[i]), pp::kSizingShaderHandle) << i;
        EXPECT_EQ(sized[N + i], shaders[i].handle) << i;
    }
}

// One table of 7 UAVs from u0 and 1 SRV from t0 with the pass's static sampler, 8 pipelines, a
// stride-12 command signature of one dispatch, and a 64-byte zeroed control buffer viewed as 16 raw
// elements of format 42.
TEST_F(DeviceParts, TheAntiAliasingPartCreatesItsObjectsThroughItsTables)
{
    OpenPasses({.sharpening = false});
    VANTO::DeviceInPlaceObjectA* part = PartA();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(static_cast<void*>(part), runtimeDevice->Memory().data() + 12);

    const std::vector<RootSignatureCall> roots = doubles.RootSignatures();
    ASSERT_EQ(roots.size(), 1u);
    const RootSignatureCall& root = roots[0];
    EXPECT_EQ(root.handle, part->RootSignature());
    EXPECT_EQ(root.version, ddi::kRootSignatureVersion1_1);
    ASSERT_EQ(root.parameters.size(), 1u);
    EXPECT_EQ(root.parameters[0].ParameterType, ddi::RootParameterType::DescriptorTable);
    EXPECT_EQ(root.parameters[0].ShaderVisibility, 0u);
    ASSERT_EQ(root.ranges[0].size(), 2u);
    ExpectRange(root.ranges[0][0], ddi::DescriptorRangeType::Uav, 7);
    ExpectRange(root.ranges[0][1], ddi::DescriptorRangeType::Srv, 1);
    ASSERT_EQ(root.samplers.size(), 1u);
    ExpectPassSampler(root.samplers[0]);

    ExpectPipelines(doubles, pp::kAntiAliasingProgramTable, part->RootSignature());

    const std::vector<CommandSignatureCall> signatures = doubles.CommandSignatures();
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_EQ(signatures[0].handle, part->CommandSignature());
    EXPECT_EQ(signatures[0].stride, 12u);
    ASSERT_EQ(signatures[0].arguments.size(), 1u);
    EXPECT_EQ(signatures[0].arguments[0].Type, ddi::IndirectArgumentType::Dispatch);
    EXPECT_EQ(signatures[0].rootSignature, nullptr);

    const VANTO::Resource& control = ObjectAt<VANTO::Resource>(part->ControlBuffer());
    EXPECT_EQ(control.Description().type, ddi::ResourceType::Buffer);
    EXPECT_EQ(control.Description().width, 64u);
    const std::vector<ViewCall> views = doubles.Views();
    ASSERT_EQ(views.size(), 1u);
    const auto& uav = views[0].uav;
    EXPECT_TRUE(views[0].unorderedAccess);
    EXPECT_EQ(views[0].descriptor, part->ControlView());
    EXPECT_EQ(uav.hDrvResource.pDrvPrivate, part->ControlBuffer());
    EXPECT_EQ(uav.Format, 42u);
    EXPECT_EQ(uav.ResourceDimension, ddi::ViewDimension::Buffer);
    EXPECT_EQ(uav.Buffer.NumElements, 16u);
    EXPECT_EQ(uav.Buffer.StructureByteStride, 0u);
    EXPECT_EQ(uav.Buffer.Flags, ddi::kBufferViewFlagRaw);

    // The doubles' map filled the buffer with a pattern: only the part's own copy cleared it.
    void* data = nullptr;
    ASSERT_EQ(Call<sh::MapHeap>(57, ddi::D3D12DDI_HHEAP{part->ControlBufferHeap()}, &data), S_OK);
    std::uint8_t bytes[64];
    std::memcpy(bytes, data, sizeof bytes);
    Call<sh::UnmapHeap>(58, ddi::D3D12DDI_HHEAP{part->ControlBufferHeap()});
    EXPECT_TRUE(std::all_of(std::begin(bytes), std::end(bytes), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(Reported().empty());
}

// Parameter 0 a table of 2 UAVs from u0 and 2 SRVs from t0, parameter 1 one root constant at b0; the
// pass's sampler; 4 pipelines.
TEST_F(DeviceParts, TheSharpeningPartCreatesItsObjectsThroughItsTables)
{
    OpenPasses({.antiAliasing = false});
    VANTO::DeviceInPlaceObjectB* part = PartB();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(static_cast<void*>(part), runtimeDevice->Memory().data() + 12) << "alone, it comes first";
    const std::vector<RootSignatureCall> roots = doubles.RootSignatures();
    ASSERT_EQ(roots.size(), 1u);
    const RootSignatureCall& root = roots[0];
    ASSERT_EQ(root.parameters.size(), 2u);
    ASSERT_EQ(root.ranges[0].size(), 2u);
    ExpectRange(root.ranges[0][0], ddi::DescriptorRangeType::Uav, 2);
    ExpectRange(root.ranges[0][1], ddi::DescriptorRangeType::Srv, 2);
    EXPECT_EQ(root.parameters[1].ParameterType, ddi::RootParameterType::Constants);
    EXPECT_EQ(root.parameters[1].Constants.ShaderRegister, 0u);
    EXPECT_EQ(root.parameters[1].Constants.RegisterSpace, 0u);
    EXPECT_EQ(root.parameters[1].Constants.Num32BitValues, 1u);
    ASSERT_EQ(root.samplers.size(), 1u);
    ExpectPassSampler(root.samplers[0]);
    ExpectPipelines(doubles, pp::kSharpeningProgramTable, part->RootSignature());
    EXPECT_TRUE(doubles.CommandSignatures().empty());
    EXPECT_EQ(part->Strength(), 0.5f) << "strength 50 in sharpening mode 1";
}

// Compared as the floats they are: on x87 a returned quotient may still carry its extended precision.
TEST(SharpeningStrength, APercentageUpTo100IsAFractionAndAnyMoreIsOne)
{
    const std::pair<std::uint32_t, float> cases[] = {{0, 0.0f}, {1, 0.01f}, {50, 0.5f}, {100, 1.0f},
                                                     {101, 1.0f}, {0xFFFFFFFF, 1.0f}};
    for (const auto& [percent, strength] : cases) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(VANTO::DeviceInPlaceObjectB::StrengthOf(percent)),
                  std::bit_cast<std::uint32_t>(strength))
            << percent;
    }
}

TEST_F(DeviceParts, OutsideSharpeningMode1TheStrengthIsZero)
{
    OpenPasses({.antiAliasing = false, .sharpenMode = 2, .strength = 80});
    ASSERT_NE(PartB(), nullptr);
    EXPECT_EQ(PartB()->Strength(), 0.0f);
}

// Destruction goes in the parts' order: each pipeline's state before its shader, then the root signature
// (the anti-aliasing part's descriptor heap, control buffer and command signature follow).
TEST_F(DeviceParts, DestructionTakesEveryChildApartInOrder)
{
    OpenPasses();
    ASSERT_NE(PartA(), nullptr);
    ASSERT_NE(PartB(), nullptr);
    EXPECT_EQ(doubles.LiveFakes(), 8 * 2 + 1 + 1 + 4 * 2 + 1);
    runtimeDevice->Destroy();
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        expected.insert(expected.end(), {"pipeline", "shader"});
    }
    expected.insert(expected.end(), {"root signature", "command signature"});
    for (int i = 0; i < 4; ++i) {
        expected.insert(expected.end(), {"pipeline", "shader"});
    }
    expected.push_back("root signature");
    EXPECT_EQ(doubles.DestroyOrder(), expected);
    EXPECT_EQ(doubles.LiveFakes(), 0);
    EXPECT_EQ(kmd.Live().allocations, 0u) << "the control buffer went with its part";
    runtimeDevice.reset();
}

struct FailureCase {
    const char* name;
    int failPipelineAt;
    int failRootSignatureAt;
    bool failMap;
    bool zeroRootSignatureSize;
    bool noCpuStart;
};

class DevicePartFailure : public PassFixture, public testing::WithParamInterface<FailureCase> {};

// A step that fails, or a create that leaves its handle memory without an object, leaves the part torn
// down and absent; the device is created all the same, and later closes record nothing for the part.
TEST_P(DevicePartFailure, LeavesThePartTornDownAndAbsent)
{
    const FailureCase& c = GetParam();
    doubles.failPipelineAt = c.failPipelineAt;
    doubles.failRootSignatureAt = c.failRootSignatureAt;
    doubles.failMap = c.failMap;
    doubles.zeroRootSignatureSize = c.zeroRootSignatureSize;
    doubles.noCpuStart = c.noCpuStart;
    OpenPasses({.sharpening = false});
    EXPECT_EQ(PartA(), nullptr);
    EXPECT_EQ(doubles.LiveFakes(), 0) << "what the part made before the failure went again";

    Committed target;
    ASSERT_EQ(MakeTarget(target, 64, 64, 87), S_OK);
    EXPECT_EQ(PartAOf(target), nullptr);
    ListObjects list;
    MakeList(list);
    VANTO::CollectForPostProcessing(list.Object(), ddi::D3D12DDI_HRESOURCE{target.resource.Address()});
    Close(list);
    EXPECT_TRUE(Trace(list).empty());
    DestroyList(list);
    DestroyCommitted(target);
}

INSTANTIATE_TEST_SUITE_P(Cases, DevicePartFailure,
                         testing::Values(FailureCase{"PipelineStateFails", 3, -1, false, false, false},
                                         FailureCase{"FirstPipelineStateFails", 0, -1, false, false, false},
                                         FailureCase{"RootSignatureLeavesNoObject", -1, 0, false, false, false},
                                         FailureCase{"ControlBufferCannotBeMapped", -1, -1, true, false, false},
                                         FailureCase{"RootSignatureSizeIsZero", -1, -1, false, true, false},
                                         FailureCase{"DescriptorHeapWithoutCpuStart", -1, -1, false, false, true}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace passtest
