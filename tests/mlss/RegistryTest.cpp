/*
 * Checks which kernels a registry build admits and what its records hold. BuildKernelRegistry
 * fills a map from kernel id to record, given an adapter, which may be null, and an MlssContext.
 * The adapter's render core code and the context's forced id narrow the set, so both have to be in
 * place before the call. The full set has 25 records, ids 1 to 27 without 6 and 19. Further tests
 * look at the text behind each record, at the lookup of an absent id and at moving a record.
 */
#include "MlssFixture.h"

#include "device/DeviceFixture.h"
#include "mlss/AuxiliaryShaders.h"

#include <set>
#include <vector>

namespace mlsstest {
namespace {

namespace F = platform::ddi::AdapterRecordField;

std::set<std::uint32_t> Ids(const KernelRegistry& registry)
{
    std::set<std::uint32_t> ids;
    for (const auto& [id, record] : registry) ids.insert(id);
    return ids;
}

class MlssRegistryOnAdapter : public test::DeviceFixture {};

TEST_F(MlssRegistryOnAdapter, RenderCore12RegistersOnlyTheOlderKernels)
{
    OpenAdapter();
    GetAdapter().Record().SetU32(F::RenderCoreCode, 12);
    KernelRegistry registry;
    BuildKernelRegistry(registry, &GetAdapter(), MlssContext{});
    // Ids 2 to 5, 9 and 25 to 27 are absent at 12; at 15 the full 25 are back.
    EXPECT_EQ(Ids(registry), (std::set<std::uint32_t>{1, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24}));

    KernelRegistry newer;
    GetAdapter().Record().SetU32(F::RenderCoreCode, 15);
    BuildKernelRegistry(newer, &GetAdapter(), MlssContext{});
    EXPECT_EQ(newer.size(), 25u);
}

TEST(MlssRegistry, NullAdapterRegistersAllAndAForcedIdAdmitsOnlyItselfAmongTheMainKernels)
{
    KernelRegistry all;
    BuildKernelRegistry(all, nullptr, MlssContext{});
    EXPECT_EQ(all.size(), 25u);
    EXPECT_EQ(all.count(0) + all.count(6) + all.count(19), 0u);

    MlssContext forced;
    forced.ForcedKernelId = 5;
    KernelRegistry registry;
    BuildKernelRegistry(registry, nullptr, forced);
    // Ids from 20 up come in although 5 is forced; among the lower ones only 5 passes.
    EXPECT_EQ(Ids(registry), (std::set<std::uint32_t>{5, 20, 21, 22, 23, 24, 25, 26, 27}));
}

TEST(MlssRegistry, RecordsCarryTheirConstantsAndTexts)
{
    KernelRegistry registry;
    BuildKernelRegistry(registry, nullptr, MlssContext{});
    const KernelRegistryRecord& r = registry.at(1);
    EXPECT_EQ(r.name, "Convolution_gpu_bfyx_os_iyx_osv16");
    EXPECT_EQ(r.entry, "convolution_gpu_bfyx_os_iyx_osv16");
    EXPECT_EQ(r.sourceLength, 39820u);
    EXPECT_EQ(r.sourceHash, 0xDF5FBDD33C378FEAull);
    EXPECT_EQ(r.minRenderCoreFamily, 12u);
    EXPECT_EQ(r.id, 1u);
    EXPECT_EQ(r.reserved, 0u);
    const std::uint8_t expected[16] = {0x00, 0x1F, 0x1F, 0x00, 0x01, 0xFF, 0xFF, 0x03,
                                       0x03, 0x03, 0x03, 0x03, 0xB6, 0x6D, 0x19, 0x00};
    EXPECT_EQ(std::memcmp(r.capabilities.bytes, expected, 16), 0);
    EXPECT_EQ(registry.at(27).entry, "Reorder_weights_kelp");
    for (std::uint8_t b : registry.at(24).capabilities.bytes) EXPECT_EQ(b, 0xFF);

    for (const auto& [id, record] : registry) {
        SCOPED_TRACE(id);
        ASSERT_NE(record.source, nullptr);
        ASSERT_GT(record.sourceLength, 0u);
        // strnlen stops at the recorded length, so a text without a NUL yields exactly that length
        // and fails the next check instead of being read past its end.
        const std::size_t text = strnlen(record.source, record.sourceLength);
        EXPECT_LT(text, record.sourceLength);   // the NUL lies inside the recorded length
        for (std::size_t i = text; i < record.sourceLength; ++i) ASSERT_EQ(record.source[i], '\0');
    }
}

TEST(MlssRegistry, LookingUpAMissingIdAddsAnEmptyRecord)
{
    KernelRegistry registry;
    BuildKernelRegistry(registry, nullptr, MlssContext{});
    // operator[] inserts where at() would throw: 25 records become 26, and the new one has no
    // source.
    const KernelRegistryRecord& r = registry[19];
    EXPECT_EQ(r.source, nullptr);
    EXPECT_EQ(r.sourceLength, 0u);
    EXPECT_TRUE(r.name.empty());
    EXPECT_EQ(registry.size(), 26u);
}

TEST(MlssRegistry, AssignMovesTheStrings)
{
    const std::uint8_t caps[16] = {1, 2, 3};
    // The length 2 counts the "x" and its NUL.
    KernelRegistryRecord built = MakeKernelRegistryRecord("name", "entry", 9, "x", 2, 0x1234, 0, 15, caps);
    KernelRegistryRecord target;
    AssignKernelRegistryRecord(target, built);
    EXPECT_EQ(target.name, "name");
    EXPECT_EQ(target.entry, "entry");
    EXPECT_EQ(target.sourceHash, 0x1234u);
    EXPECT_EQ(target.capabilities.bytes[2], 3);
    // The strings are moved out, so `built` no longer names a kernel after the call.
    EXPECT_TRUE(built.name.empty());
    EXPECT_TRUE(built.entry.empty());
}

}  // namespace
}  // namespace mlsstest
