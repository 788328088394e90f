// A convolution metacommand through the runtime's tables from creation to execution: created through
// the device-core table, its resources sized, then initialized and executed on a direct command list
// through the command-list table, and the closed list decoded.
#include "ConvolutionBlocks.h"
#include "RecordingFixture.h"
#include "ml/ConvolutionShapes.h"

#include "metacommands/MetaCommand.h"
#include "metacommands/MetaCommandKinds.h"
#include "metacommands/MetaCommandSupport.h"
#include "ml/ReorderedFilterLayout.h"
#include "mlss/ConvolutionSelection.h"
#include "pipeline/CompilerFixture.h"
#include "platform/ddi/DeviceShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using namespace mctest;
namespace ddi = platform::ddi;
namespace sh = platform::ddi::shape;
using VANTO::ConvolutionMetaCommand;

constexpr std::uint32_t kInitializationStage = 1;
constexpr std::uint32_t kExecutionStage = 2;

class ConvolutionEndToEnd : public RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        ASSERT_EQ(runtime.FillTable(ddi::TableType::DeviceCore, core), VANTO::S_OK);
    }
    void TearDown() override
    {
        if (handle[0] != nullptr) {
            Slot<sh::DestroyMetaCommand>(core, 103)(DeviceHandle(), Meta());
        }
        RecordingFixture::TearDown();
    }

    ddi::D3D12DDI_HMETACOMMAND Meta() { return {handle.data()}; }
    ConvolutionMetaCommand& Object() { return *static_cast<ConvolutionMetaCommand*>(handle[0]); }

    using RecordingFixture::Create;
    VANTO::HRESULT Create(const void* block, std::size_t bytes, unsigned kind = VANTO::MetaCommandKind::Convolution)
    {
        return Slot<sh::CreateMetaCommand>(core, 102)(DeviceHandle(), VANTO::GetMetaCommandGuidTable()[kind], 1u,
                                                      block, bytes, Meta(), ddi::D3D12DDI_HRTMETACOMMAND{this});
    }
    std::uint64_t Required(std::uint32_t stage, std::uint32_t index)
    {
        std::uint64_t bytes = 0;
        Slot<sh::GetMetaCommandRequiredParameterInfo>(core, 104)(Meta(), stage, index, &bytes);
        return bytes;
    }
    void Record(unsigned slot, std::size_t values)
    {
        Slot<sh::MetaCommandCall>(direct, slot)(Handle(0), Meta(), params.data(), values * 8);
    }
    // The flush with stall stands right before the given walker, and only there.
    static void ExpectOneFlushRightBefore(const DecodedStream& s, const DecodedPacket& walker)
    {
        const auto flushes = Flushes(s);
        EXPECT_EQ(std::count(flushes.begin(), flushes.end(), 0x00100420u), 1);
        const DecodedPacket* before = nullptr;
        for (const DecodedPacket& p : s.packets) {
            if (p.address == walker.address) {
                break;
            }
            before = &p;
        }
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(before->Name(), "Flush");
        EXPECT_EQ(before->dwords[1], 0x00100420u);
    }
    // The dispatched kernel's number as the fixture's decoding names it.
    static std::uint32_t KernelOf(const VANTO::MlKernelRecord& r)
    {
        return (r.dispatchTemplate.interfaceDescriptor[0] >> 6) - 0x100;
    }

    pipelinetest::InProcessCompilers compilers;
    std::vector<ddi::DdiFunction> core;
    std::array<void*, 4> handle{};
    const std::array<std::uint64_t, 13> params = Params();
};

TEST_F(ConvolutionEndToEnd, APaddedConvolutionIsSizedInitializedAndExecuted)
{
    // fp32 NCHW, 1 x 16 x 16 x 16 in and out, a managed 16 x 16 x 3 x 3 filter, padding 1, no bias.
    VANTO::ConvolutionDesc d = mltest::Conv(16, 16, 3, 3, 16, 16, 1);
    d.FilterDesc.Flags = VANTO::kTensorFlagManaged;
    d.BiasDesc = Absent<VANTO::OptionalTensorDesc>();
    ASSERT_EQ(Create(&d, VANTO::kConvolutionBlockBytes), VANTO::S_OK);
    ConvolutionMetaCommand& m = Object();
    ASSERT_EQ(m.ConvKernel.algorithmKind, VANTO::ConvolutionAlgorithm::BfyxOsIyxOsv16);
    ASSERT_EQ(m.ConvKernel.inputTransformKind, 2u);
    ASSERT_EQ(m.ConvKernel.reorderKind, VANTO::ReorderKind::OsIyxOsv16);
    ASSERT_EQ(m.Desc.MaskRequired, 0u);

    // The persistent resource holds the reordered filter; the temporary one the padded input.
    EXPECT_EQ(Required(kInitializationStage, 3), m.ReorderedFilterSize);
    EXPECT_EQ(Required(kExecutionStage, 4), m.ReorderedFilterSize);
    EXPECT_EQ(Required(kExecutionStage, 5), 4u * 16 * 18 * 18);

    VANTO::CommandListRyl9& list = Create();
    Record(58, 5);   // initialization: input, filter, bias, persistent, temporary
    Record(59, 6);   // execution: input, filter, bias, output, persistent, temporary
    EXPECT_EQ(list.CommandCounter(), 2u);
    EXPECT_TRUE(ListReports().empty());
    EXPECT_EQ(m.FilterPrepared, 1u);
    const DecodedStream s = Closed(list);
    const auto d2 = Dispatches(list, s, 16);
    ASSERT_EQ(Kernels(d2), (std::vector<std::uint32_t>{KernelOf(m.ReorderKernel), KernelOf(m.PaddingKernel),
                                                        KernelOf(m.ConvKernel)}));
    // The reorder reads the filter (p1) into the persistent resource (p3 at initialization); the
    // padding copies the input (p0) into the temporary resource (p5).
    EXPECT_EQ((Words(d2[0].payload.begin(), d2[0].payload.begin() + 2)), (Words{Bound(1), Bound(3)}));
    EXPECT_EQ((Words(d2[1].payload.begin(), d2[1].payload.begin() + 2)), (Words{Bound(0), Bound(5)}));
    // The convolution reads the padded input, writes the output and reads the prepared filter.
    EXPECT_EQ((Words(d2[2].payload.begin(), d2[2].payload.begin() + 3)), (Words{Bound(5), Bound(3), Bound(4)}));

    ExpectOneFlushRightBefore(s, d2[2].walker);
}

// The first version: the same convolution in the legacy block with the filter given at execution.
// Initialization has nothing to run; the first execution reorders the filter into the temporary
// resource, pads the input there too and runs the convolution on both.
TEST_F(ConvolutionEndToEnd, TheFirstVersionPreparesItsFilterAtExecution)
{
    const VANTO::LegacyConvolutionDesc legacy = LegacyPaddedConvolution(0);
    ASSERT_EQ(Create(&legacy, sizeof legacy, VANTO::MetaCommandKind::ConvolutionV1), VANTO::S_OK);
    ConvolutionMetaCommand& m = Object();
    ASSERT_EQ(m.ConvKernel.inputTransformKind, 2u);
    ASSERT_EQ(m.ConvKernel.reorderKind, VANTO::ReorderKind::OsIyxOsv16);
    EXPECT_EQ(Required(kInitializationStage, 0), 0u) << "nothing persists";
    EXPECT_GT(Required(kExecutionStage, 5), 4u * 16 * 18 * 18) << "the padded input and the reordered filter";
    VANTO::CommandListRyl9& list = Create();
    Record(58, 1);
    Record(59, 6);
    EXPECT_TRUE(ListReports().empty());
    EXPECT_EQ(m.FilterPrepared, 0u) << "a filter given at execution is prepared at every execution";
    const DecodedStream s = Closed(list);
    const auto d = Dispatches(list, s, 16);
    ASSERT_EQ(Kernels(d), (std::vector<std::uint32_t>{KernelOf(m.ReorderKernel), KernelOf(m.PaddingKernel),
                                                       KernelOf(m.ConvKernel)}));
    EXPECT_EQ((Words(d[0].payload.begin(), d[0].payload.begin() + 2)), (Words{Bound(1), Bound(5)}));
    EXPECT_EQ((Words(d[1].payload.begin(), d[1].payload.begin() + 2)), (Words{Bound(0), Bound(5)}));
    EXPECT_EQ((Words(d[2].payload.begin(), d[2].payload.begin() + 3)), (Words{Bound(5), Bound(3), Bound(5)}));
    ExpectOneFlushRightBefore(s, d[2].walker);
}

}  // namespace
