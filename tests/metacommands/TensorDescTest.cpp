#include "metacommands/TensorDesc.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <utility>

namespace mctest {
namespace {

using VANTO::TensorDesc;
namespace Layout = VANTO::TensorLayout;

TensorDesc Tensor(std::initializer_list<std::uint64_t> sizes, std::initializer_list<std::uint64_t> strides)
{
    TensorDesc t{};
    t.DataType = 0;
    t.DimensionCount = sizes.size();
    std::copy(sizes.begin(), sizes.end(), t.Size);
    std::copy(strides.begin(), strides.end(), t.Stride);
    std::fill(std::begin(t.StrideAlignment), std::end(t.StrideAlignment), 1);
    return t;
}

struct LayoutCase {
    const char* name;
    TensorDesc tensor;
    std::uint64_t layout;
    bool broadcast;
};

TEST(TensorDesc, LayoutsByStrideOrder)
{
    const LayoutCase cases[] = {
        {"packed NCHW", Tensor({1, 3, 4, 5}, {60, 20, 5, 1}), Layout::NCHW, false},
        {"NHWC", Tensor({1, 3, 4, 5}, {60, 1, 15, 3}), Layout::NHWC, false},
        {"NHCW", Tensor({1, 3, 4, 5}, {60, 5, 15, 1}), Layout::NHCW, false},
        {"trivial dimensions skipped", Tensor({2, 3, 1, 1}, {3, 1, 0, 0}), Layout::NCHW, false},
        {"equal strides fit", Tensor({1, 3, 4, 5}, {60, 5, 5, 1}), Layout::NCHW, false},
        {"all trivial", Tensor({1, 1, 1, 1}, {0, 0, 0, 0}), Layout::NCHW, false},
        {"broadcast H", Tensor({1, 3, 4, 5}, {15, 5, 0, 1}), Layout::None, true},
        {"no order fits", Tensor({2, 3, 4, 5}, {1, 60, 20, 5}), Layout::None, false},
        {"three dimensions", Tensor({3, 4, 5}, {20, 5, 1}), Layout::None, false},
        {"5D with trivial depth", Tensor({1, 3, 1, 4, 5}, {60, 20, 0, 5, 1}), Layout::NCHW, false},
        {"5D NHWC", Tensor({1, 3, 2, 4, 5}, {120, 1, 60, 15, 3}), Layout::NHWC, false},
        {"5D NHCW", Tensor({1, 3, 2, 4, 5}, {120, 5, 15, 30, 1}), Layout::NHCW, false},
    };
    for (const LayoutCase& c : cases) {
        EXPECT_EQ(c.tensor.GetLayout(), c.layout) << c.name;
        EXPECT_EQ(c.tensor.IsBroadcasted(), c.broadcast) << c.name;
    }
}

// Broadcast dimensions (stride 0) aside, the strides never increase in NCHW order.
TEST(TensorDesc, NchwStorageOrder)
{
    const std::pair<TensorDesc, bool> cases[] = {
        {Tensor({1, 3, 4, 5}, {60, 20, 5, 1}), true},
        {Tensor({1, 3, 4, 5}, {0, 0, 0, 1}), true},     // a row broadcast over C and H
        {Tensor({1, 3, 4, 5}, {0, 1, 0, 0}), true},     // a per-channel value
        {Tensor({1, 3, 4, 5}, {60, 1, 15, 3}), false},  // NHWC
        {Tensor({1, 1, 4, 5}, {20, 20, 1, 4}), false},  // W outside H
        {Tensor({1, 3, 2, 4, 5}, {120, 40, 20, 5, 1}), true},
        {Tensor({3, 4, 5}, {20, 5, 1}), false},
    };
    for (const auto& [tensor, nchw] : cases) {
        EXPECT_EQ(tensor.IsNCHWLayout(), nchw) << tensor.Stride[0] << " " << tensor.Stride[1];
    }
}

TEST(TensorDesc, CountsSpansAndExtentsOfAPackedTensor)
{
    const TensorDesc t = Tensor({1, 3, 4, 5}, {60, 20, 5, 1});
    EXPECT_EQ(t.GetNumElements(), 60u);
    EXPECT_EQ(VANTO::ComputeTensorElementCount(t), 60u);
    EXPECT_EQ(t.CalcElementCount(), 60u);
    EXPECT_EQ(VANTO::GetTensorElementSpan(t), 60u);
    EXPECT_EQ(VANTO::GetTensorPhysicalSize(t), 60u);
    EXPECT_TRUE(VANTO::TensorHasStrides(t));
    EXPECT_EQ(VANTO::GetTensorDepth(t), 1u);

    // A broadcast dimension counts in the product of sizes, not in CalcElementCount or the span.
    const TensorDesc b = Tensor({2, 3, 4, 5}, {15, 5, 0, 1});
    EXPECT_EQ(b.GetNumElements(), 120u);
    EXPECT_EQ(b.CalcElementCount(), 30u);
    EXPECT_EQ(VANTO::GetTensorElementSpan(b), 1u + 15 + 10 + 4);
    EXPECT_EQ(VANTO::GetTensorPhysicalSize(b), 30u);   // the largest single extent, not the span

    const TensorDesc none = Tensor({}, {});
    EXPECT_EQ(none.GetNumElements(), 0u);
    EXPECT_EQ(none.CalcElementCount(), 0u);
    EXPECT_EQ(VANTO::GetTensorElementSpan(none), 0u);
    EXPECT_EQ(VANTO::GetTensorPhysicalSize(none), 0u);
    EXPECT_FALSE(VANTO::TensorHasStrides(none));
    EXPECT_FALSE(none.IsBroadcasted());
    EXPECT_TRUE(none.CheckStrides());
    EXPECT_EQ(Tensor({1, 1}, {0, 0}).CalcElementCount(), 1u);
    EXPECT_EQ(VANTO::GetTensorPhysicalSize(Tensor({1, 1}, {0, 0})), 1u);
    EXPECT_EQ(VANTO::GetTensorDepth(Tensor({1, 3, 7, 4, 5}, {})), 7u);
    EXPECT_EQ(VANTO::GetTensorDepth(Tensor({3, 4, 5}, {})), 0u);
}

TEST(TensorDesc, NormalizationFillsTrivialStridesAlongTheLayout)
{
    TensorDesc t = Tensor({2, 3, 1, 1}, {3, 1, 0, 0});
    VANTO::NormalizeTensorStrides(t);
    EXPECT_EQ(t.Stride[3], 1u);
    EXPECT_EQ(t.Stride[2], 1u);
    EXPECT_EQ(t.Stride[1], 1u);
    EXPECT_EQ(t.Stride[0], 3u);

    // Trivial dimensions are packed from the inside out along the layout's order (NHWC: C innermost).
    TensorDesc nhwc = Tensor({1, 8, 1, 4}, {0, 1, 0, 8});
    ASSERT_EQ(nhwc.GetLayout(), Layout::NHWC);
    VANTO::NormalizeTensorStrides(nhwc);
    EXPECT_EQ(nhwc.Stride[2], 32u);
    EXPECT_EQ(nhwc.Stride[0], 32u);
    EXPECT_EQ(nhwc.Stride[1], 1u);
    EXPECT_EQ(nhwc.Stride[3], 8u);

    // Broadcast and unordered tensors keep their strides.
    for (TensorDesc u : {Tensor({1, 3, 4, 5}, {0, 5, 0, 1}), Tensor({2, 3, 4, 5}, {1, 60, 20, 5})}) {
        const TensorDesc before = u;
        VANTO::NormalizeTensorStrides(u);
        EXPECT_TRUE(std::equal(std::begin(u.Stride), std::end(u.Stride), std::begin(before.Stride)));
    }
}

TEST(TensorDesc, StrideAlignmentChecks)
{
    TensorDesc t = Tensor({1, 3, 4, 8}, {96, 32, 8, 1});
    t.StrideAlignment[2] = 8;
    EXPECT_TRUE(t.CheckStrides());
    t.StrideAlignment[2] = 16;
    EXPECT_FALSE(t.CheckStrides());
    t = Tensor({1, 3, 4, 8}, {96, 32, 0, 1});
    t.StrideAlignment[2] = 0;   // zero fails even for a zero stride
    EXPECT_FALSE(t.CheckStrides());
    t.StrideAlignment[4] = 0;   // beyond the dimension count it is not read
    t.StrideAlignment[2] = 1;
    EXPECT_TRUE(t.CheckStrides());
}

TEST(TensorDesc, CheckDescTensorsSkipsAnAbsentThirdTensor)
{
    struct Block {
        TensorDesc first, second;
        VANTO::OptionalTensorDesc third;
        TensorDesc fourth;
    } block{};
    static_assert(sizeof(Block) == 648);
    block.first = block.second = block.fourth = Tensor({1, 2, 3, 4}, {24, 12, 4, 1});
    static_cast<TensorDesc&>(block.third) = Tensor({1, 2, 3, 4}, {24, 12, 4, 1});
    block.third.StrideAlignment[0] = 0;
    block.third.IsNull = 1;
    EXPECT_TRUE(VANTO::CheckDescTensors(&block));
    block.third.IsNull = 0;
    EXPECT_FALSE(VANTO::CheckDescTensors(&block));
    block.third.StrideAlignment[0] = 1;
    block.fourth.StrideAlignment[3] = 2;
    EXPECT_FALSE(VANTO::CheckDescTensors(&block));
}

TEST(TensorDesc, LegacyTensorsConvertWithUnitAlignments)
{
    VANTO::OptionalLegacyTensorDesc legacy{};
    legacy.DataType = 1;
    legacy.Layout = 9;
    legacy.Flags = 2;
    legacy.DimensionCount = 4;
    const std::uint64_t sizes[] = {1, 3, 4, 5}, strides[] = {60, 20, 5, 1};
    std::copy(std::begin(sizes), std::end(sizes), legacy.Size);
    std::copy(std::begin(strides), std::end(strides), legacy.Stride);
    legacy.Stride[4] = 77;   // carried even beyond the count
    legacy.IsNull = 1;
    VANTO::OptionalTensorDesc t;
    std::fill_n(reinterpret_cast<std::uint8_t*>(&t), sizeof t, 0xCD);
    VANTO::BuildOptionalTensorDesc(t, legacy);
    EXPECT_EQ(t.IsNull, 1u);
    EXPECT_EQ(t.DataType, 1u);
    EXPECT_EQ(t.Flags, 2u);
    EXPECT_EQ(t.DimensionCount, 4u);
    EXPECT_EQ(t.Stride[4], 77u);
    EXPECT_EQ(t.BaseAlignmentInBytes, 4u);
    EXPECT_EQ(t.PhysicalSizeInElements, 60u);
    EXPECT_TRUE(std::all_of(std::begin(t.StrideAlignment), std::end(t.StrideAlignment), [](auto a) { return a == 1; }));
    EXPECT_TRUE(t.CheckStrides());
    EXPECT_EQ(VANTO::GetLegacyTensorPhysicalSize(legacy), 60u);
}

TEST(TensorDesc, DataTypeSizes)
{
    const std::uint64_t sizes[] = {4, 2, 4, 4, 2, 2, 1, 1, 0};
    for (std::uint64_t type = 0; type < std::size(sizes); ++type) {
        EXPECT_EQ(VANTO::GetTensorDataTypeSize(type), sizes[type]) << type;
    }
    EXPECT_EQ(VANTO::GetTensorDataTypeSize(0x100000000ull), 0u);
    EXPECT_EQ(VANTO::GetTensorDataTypeSize(~0ull), 0u);
}

// A count the runtime's block may carry before validation refuses it: nothing reads past the arrays
// (the sanitizer build checks the bounds of each access).
TEST(TensorDesc, DimensionCountsAboveFiveUseTheFiveEntries)
{
    TensorDesc t = Tensor({2, 3, 4, 5, 6}, {360, 120, 30, 6, 1});
    t.DimensionCount = 9;
    EXPECT_EQ(t.GetNumElements(), 720u);
    EXPECT_EQ(t.CalcElementCount(), 720u);
    EXPECT_EQ(VANTO::GetTensorElementSpan(t), 720u);
    EXPECT_EQ(VANTO::GetTensorPhysicalSize(t), 720u);
    EXPECT_EQ(t.GetLayout(), Layout::None);
    EXPECT_FALSE(t.IsBroadcasted());
    EXPECT_TRUE(t.CheckStrides());
    EXPECT_EQ(VANTO::GetTensorDepth(t), 0u);
    t.DimensionCount = ~0ull;
    const TensorDesc before = t;
    VANTO::NormalizeTensorStrides(t);
    EXPECT_TRUE(std::equal(std::begin(t.Stride), std::end(t.Stride), std::begin(before.Stride)));
    EXPECT_EQ(t.GetNumElements(), 720u);
}

}  // namespace
}  // namespace mctest
