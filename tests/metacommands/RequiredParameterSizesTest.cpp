// GetMetaCommandRequiredParameterInfo through the device-core table, on test-built objects: the sizes
// each kind gives its parameters, rounded up to 4, and the refusals that leave the result alone and
// report nothing.
#include "MetaCommandFixture.h"
#include "mlss/MlDescriptions.h"

#include "metacommands/MetaCommandRecording.h"

#include <gtest/gtest.h>

#include <array>
#include <list>
#include <memory>

namespace {

using namespace mctest;
using VANTO::ConvolutionMetaCommand;
using VANTO::GemmMetaCommand;

constexpr std::uint64_t kFloat16 = 1;
// The starting value of each asked result. It differs from 0 because 0 is a real answer here (an
// absent tensor), so a test can tell "answered with 0" from "did not answer".
constexpr std::uint64_t kUntouched = 0xDEADBEEF;

// Builds objects directly and asks for their sizes through the device table. A handle is the
// address of a slot's words, and word 0 of those points at the object, which is how the entry
// point gets from handle to object.
class RequiredParameterSizes : public MetaCommandDevice {
protected:
    void SetUp() override { Open(); }
    void TearDown() override
    {
        // The objects were constructed on this device, so they are released before the base
        // fixture is torn down.
        objects.clear();
        MetaCommandDevice::TearDown();
    }

    template <typename T>
    T& Object(std::uint32_t kind)
    {
        auto& slot = objects.emplace_back();
        auto object = std::make_unique<T>(kind, DeviceOf(*device));
        // Taken before the move on the next line, which leaves the unique_ptr null.
        slot.words[0] = object.get();
        slot.object = std::shared_ptr<VANTO::MetaCommand>(std::move(object));
        // The downcast holds because the slot was filled with a T just above. The reference stays
        // good until TearDown clears the list.
        return static_cast<T&>(*slot.object);
    }

    // The answer for (stage, index), the result starting as kUntouched.
    std::uint64_t Size(const VANTO::MetaCommand& m, std::uint32_t stage, std::uint32_t index)
    {
        // The object is looked up by address to find the words that form its handle. An object not
        // made by Object() fails the test instead of being asked with a made-up handle.
        for (auto& slot : objects) {
            if (slot.object.get() == &m) {
                return Ask({slot.words.data()}, stage, index);
            }
        }
        ADD_FAILURE() << "not a test object";
        return 0;
    }
    std::uint64_t Ask(ddi::D3D12DDI_HMETACOMMAND handle, std::uint32_t stage, std::uint32_t index)
    {
        // Preset on each call, so a refusal shows as kUntouched and never as the previous answer.
        std::uint64_t result = kUntouched;
        Entry()(handle, stage, index, &result);
        return result;
    }
    ddi::Pfn<sh::GetMetaCommandRequiredParameterInfo> Entry()
    {
        // The table holds untyped pointers, so the position and the type in the cast must name the
        // same function; a mismatch would compile and then call with the wrong signature.
        return reinterpret_cast<ddi::Pfn<sh::GetMetaCommandRequiredParameterInfo>>(table.at(104));
    }

    struct Slot {
        std::array<void*, 4> words{};
        std::shared_ptr<VANTO::MetaCommand> object;
    };
    // A list does not move its elements as it grows, so the address of a slot's words stays a
    // valid handle while later objects are added.
    std::list<Slot> objects;
};

TEST_F(RequiredParameterSizes, GemmSizesAreRoundedUpToFourAndAnAbsentCIsZero)
{
    GemmMetaCommand& m = Object<GemmMetaCommand>(4);
    m.Desc = mltest::Gemm(1, 4, 3, kFloat16);   // A of three FLOAT16 elements
    // The flag does not alter A's own size: three elements of 2 bytes are 6, rounded up to 8. It
    // adds an area in which those bytes take 64, seen at stage 2, index 4.
    m.Desc.ADesc.Flags = VANTO::kTensorFlagManaged;
    EXPECT_EQ(Size(m, 1, 0), 8u) << "6 bytes";
    EXPECT_EQ(Size(m, 1, 2), 0u);
    EXPECT_EQ(Size(m, 1, 4), 0u) << "0 stays 0";
    EXPECT_EQ(Size(m, 2, 2), 0u) << "no C";
    EXPECT_EQ(Size(m, 2, 3), 8u);
    EXPECT_EQ(Size(m, 2, 4), 64u) << "the managed A's area";
    EXPECT_EQ(Size(m, 2, 5), 0u);
    EXPECT_EQ(Size(m, 2, 6), kUntouched) << "past the list";
    EXPECT_EQ(Size(m, 0, 0), kUntouched);
    EXPECT_EQ(Size(m, 3, 0), kUntouched);

    // Same description, other kind: here stage 1 has a single parameter, the persistent size, and
    // index 1 is already past the list.
    GemmMetaCommand& first = Object<GemmMetaCommand>(1);
    first.Desc = m.Desc;
    EXPECT_EQ(Size(first, 1, 0), 64u) << "the persistent resource";
    EXPECT_EQ(Size(first, 1, 1), kUntouched);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(RequiredParameterSizes, ConvolutionResourcesFollowWhatInitializationAndExecutionUse)
{
    ConvolutionMetaCommand& m = Object<ConvolutionMetaCommand>(3);
    m.Desc.InputDesc = mltest::Nchw({1, 2, 8, 8});
    m.Desc.FilterDesc = mltest::Nchw({4, 2, 3, 3});
    m.Desc.FilterDesc.Flags = 1;
    m.Desc.BiasDesc = mltest::Present({1, 1, 1, 10});
    m.Desc.BiasDesc.Flags = VANTO::kTensorFlagManaged;
    m.Desc.OutputDesc = mltest::Nchw({1, 4, 6, 6});
    m.Desc.WinogradParamsRequired = 1;
    // Each part takes whole 64-byte steps: 4*2*3*3 elements of 4 bytes are 288, giving 320, and 10
    // elements are 40, giving 64. With 64 for Winograd the sum is 448.
    const std::uint64_t persistent = 320 + 64 + 64;   // the filter's 288 bytes, the bias's 40, the Winograd block
    EXPECT_EQ(Size(m, 0, 0), kUntouched) << "nothing for creation, and no error";
    // 1*2*8*8 elements of 4 bytes.
    EXPECT_EQ(Size(m, 1, 0), 512u);
    EXPECT_EQ(Size(m, 1, 1), 288u);
    EXPECT_EQ(Size(m, 1, 2), 40u);
    EXPECT_EQ(Size(m, 1, 3), persistent);
    EXPECT_EQ(Size(m, 1, 4), 0u);
    // The output, 1*4*6*6 elements of 4 bytes.
    EXPECT_EQ(Size(m, 2, 3), 576u);
    EXPECT_EQ(Size(m, 2, 4), persistent);
    EXPECT_EQ(Size(m, 2, 5), 0u);
    EXPECT_EQ(Size(m, 2, 6), kUntouched);

    // With the filter's flag cleared and the bias absent, the 320 and 64 bytes of the first object
    // drop out of the persistent size and 64 remain.
    ConvolutionMetaCommand& first = Object<ConvolutionMetaCommand>(0);
    first.Desc = m.Desc;
    first.Desc.BiasDesc.IsNull = 1;
    first.ConvKernel.inputTransformKind = 1;
    first.ConvKernel.reorderKind = 1;
    first.Desc.FilterDesc.Flags = 0;
    first.Expand2ColBufferSize = 1000;
    first.ReorderedFilterSize = 302;
    EXPECT_EQ(Size(first, 1, 0), 64u) << "only the Winograd block";
    EXPECT_EQ(Size(first, 1, 1), kUntouched);
    EXPECT_EQ(Size(first, 2, 2), 0u) << "no bias";
    // 1000 + 302 is 1302, which rounds up to the next multiple of 4.
    EXPECT_EQ(Size(first, 2, 5), 1304u) << "the expanded input and the reordered filter";
    EXPECT_TRUE(Reported().empty());
}

TEST_F(RequiredParameterSizes, TheOtherKindsRefuseTheCreationStageAndAnswerTheirLists)
{
    auto& pool = Object<VANTO::PoolingMetaCommand>(6);
    pool.Desc = mltest::Pooling({1, 2, 8, 8});
    auto& mvn = Object<VANTO::MvnMetaCommand>(5);
    mvn.Desc = mltest::Mvn({1, 2, 8, 8});
    mvn.Desc.ScaleDesc = mltest::Present({1, 2, 1, 1});
    mvn.Desc.ScaleDesc.Flags = VANTO::kTensorFlagManaged;
    auto& lstm = Object<VANTO::LstmMetaCommand>(7);
    lstm.LstmFirstStepDesc = mltest::Lstm();
    // The casts give the list one element type; three different pointer types could not be
    // deduced.
    for (const VANTO::MetaCommand* m : {static_cast<VANTO::MetaCommand*>(&pool), static_cast<VANTO::MetaCommand*>(&mvn),
                                        static_cast<VANTO::MetaCommand*>(&lstm)}) {
        EXPECT_EQ(Size(*m, 0, 0), kUntouched) << m->Kind;
    }
    EXPECT_EQ(Size(pool, 1, 0), 512u);
    EXPECT_EQ(Size(pool, 2, 1), 128u);
    EXPECT_EQ(Size(pool, 2, 4), kUntouched);
    EXPECT_EQ(Size(mvn, 2, 1), 8u);
    EXPECT_EQ(Size(mvn, 2, 2), 0u) << "an absent bias has no elements";
    // The scale's own size is 2 elements of 4 bytes, 8 in all, but its managed copy occupies a
    // full 64.
    EXPECT_EQ(Size(mvn, 2, 4), 64u) << "the managed scale";
    EXPECT_EQ(Size(lstm, 2, 11), 4u * 4 * 3 * 16) << "the input's dense size";
    EXPECT_EQ(Size(lstm, 2, 12), 4u * 256 * 3) << "the gates of one step";
    lstm.LstmFirstStepDesc.desc.CellSingleOutputDesc.IsNull = 1;
    // 3072 bytes for the gates and 768 more for the output, 3840 in all. The size is worked out at
    // the call, so changing the description between two calls changes the answer.
    EXPECT_EQ(Size(lstm, 2, 12), 4u * 256 * 3 + 4 * 64 * 3) << "and the single output";
    EXPECT_EQ(Size(lstm, 1, 9), 0u);
    EXPECT_EQ(Size(lstm, 1, 10), kUntouched);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(RequiredParameterSizes, TheCustomStorageKindSizesItsStreams)
{
    auto& m = Object<VANTO::DStorageCustomMetaCommand>(8);
    m.MaxStreams = 16;
    EXPECT_EQ(Size(m, 2, 0), 134217728u);
    EXPECT_EQ(Size(m, 2, 1), 268435456u);
    EXPECT_EQ(Size(m, 2, 2), 132u);
    EXPECT_EQ(Size(m, 2, 3), 64u);
    EXPECT_EQ(Size(m, 2, 4), kUntouched);
    // This kind answers at stage 2; stage 1 is refused even for index 0.
    EXPECT_EQ(Size(m, 1, 0), kUntouched);
}

TEST_F(RequiredParameterSizes, NullHandlesUnknownKindsAndNullResultsAreLeftAlone)
{
    EXPECT_EQ(Ask({nullptr}, 2, 0), kUntouched);
    // A valid handle whose first word is null, as opposed to the null handle above: both levels of
    // the lookup are covered.
    std::array<void*, 4> empty{};
    EXPECT_EQ(Ask({empty.data()}, 2, 0), kUntouched);
    auto& unknown = Object<VANTO::MetaCommand>(9);
    EXPECT_EQ(Size(unknown, 2, 0), kUntouched);
    auto& gemm = Object<GemmMetaCommand>(4);
    // Calls the entry directly because Ask() always passes a result. The last slot is the one of
    // the object just built.
    Entry()({objects.back().words.data()}, 2, 0, nullptr);   // nothing to write, no fault
    (void)gemm;
    EXPECT_TRUE(Reported().empty());
}

}  // namespace
