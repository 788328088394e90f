// Root signatures through the device-core create and destroy: the copied description, the two hashes,
// the compiler's binding layout, the static samplers in the device's heap, bad descriptions, faults in
// the compiler, many threads, and the state-object hash that reads the root signature's.
#include "RootSignatureFixture.h"

#include "pipeline/RootSignatureHash.h"
#include "pipeline/StaticSamplers.h"
#include "resources/memory/StateObjectHash.h"
#include "resources/views/ViewEncoders.h"
#include "shadercache/CityHash.h"
#include "shadercache/HashDwords64.h"

#include <algorithm>
#include <set>
#include <thread>

namespace pipelinetest {
namespace {

using VANTO::E_FAIL;
using VANTO::E_INVALIDARG;
using VANTO::S_OK;
using P11 = pd::D3D12DDI_ROOT_PARAMETER_1_1;
using P10 = pd::D3D12DDI_ROOT_PARAMETER_1_0;
using R11 = pd::D3D12DDI_DESCRIPTOR_RANGE_1_1;

class RootSignatures : public RootSignatureFixture {
protected:
    // The newest interface takes version 1.1 descriptions, wrapped in arguments that name their
    // version.
    void SetUp() override { MakeDevice(); }
};

constexpr std::uint32_t kClamp = 3, kBorder = 4, kWrap = 1;
// The bits of 1.0f; border colours are looked up by the bit patterns of their four channels.
constexpr std::uint32_t kOne = 0x3F800000;

TEST_F(RootSignatures, AnEmptyDescriptionHasHashZeroAZeroLayoutAndNeverReachesEntry39)
{
    RootHandle handle;
    ASSERT_EQ(Create(Description<P11>({}), handle), S_OK);
    const VANTO::RootSignature* root = handle.Object();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->HandleMemory(), handle.words.data());
    // The handle memory was filled with a pattern, so these zeros prove that the create wrote the
    // words behind the object's address as well.
    EXPECT_EQ(handle.words[1], 0u);
    EXPECT_EQ(handle.words[2], 0u);
    EXPECT_EQ(root->DescriptionHash(), 0u);
    const std::uint32_t flags = 0;
    // The second argument counts 32-bit words and not bytes. With no parameters and no samplers
    // only the flags word is left to hash, so the layout hash is not 0 although the description
    // hash is.
    EXPECT_EQ(root->LayoutHash(), HashDwords64(&flags, 1)) << "the flags alone";
    EXPECT_EQ(root->Hash(), root->LayoutHash());
    const auto* layout = static_cast<const std::uint8_t*>(root->Layout());
    EXPECT_TRUE(std::all_of(layout, layout + VANTO::RootSignature::kLayoutBytes, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(root->ParameterOffsets().empty());
    EXPECT_TRUE(root->Parameters().empty());
    EXPECT_TRUE(root->StaticSamplerValues().empty());
    EXPECT_EQ(root->ArgumentBlockSize(), 0u);
    EXPECT_EQ(Ztc().Calls(39).count, 0u);
    // The heap takes its memory when it is first needed, so a root signature without static
    // samplers must not cause an allocation.
    EXPECT_FALSE(TheDevice().SamplerStates().Buffer().Current()->HasMemory()) << "no sampler slots reserved";

    Destroy(handle);
    EXPECT_EQ(handle.words[0], 0u);
    // Entry 39 never ran for this root signature, yet entry 40 is called. Code that counts the two
    // against each other must allow for this.
    EXPECT_EQ(Ztc().Calls(40).count, 1u) << "the teardown always releases the layout";
    EXPECT_EQ(ErrorReports(), 0u);
}

TEST_F(RootSignatures, TheCompilersLayoutGivesTheOffsetsBlockSizeAndStageValuesAndIsReleasedOnce)
{
    // The fields are type, count, register, space, flags and offset. The first range has 4 views
    // with flags 2, the second a single one at register 3 of space 1, placed at offset 4 of the
    // table.
    const R11 ranges[2] = {{pd::DescriptorRangeType::Srv, 4, 0, 0, 2, 0}, {pd::DescriptorRangeType::Uav, 1, 3, 1, 0, 4}};
    // Three kinds of parameter, each with its own visibility, so both the offsets and the copied
    // fields can be told apart.
    const std::vector<P11> parameters = {Table(ranges, 2, 5), Constants(0, 0, 3, 1), View(pd::RootParameterType::Cbv, 1, 0, 8, 2)};
    const std::vector<pd::D3D12DDI_STATIC_SAMPLER_DESC> samplers = {Sampler(0x15, kWrap, kWrap, kWrap)};
    const auto description = Description(parameters, samplers, 0x40);
    RootHandle handle;
    ASSERT_EQ(Create(description, handle), S_OK);
    VANTO::RootSignature& root = *handle.Object();

    ASSERT_EQ(Ztc().Calls(39).count, 1u);
    EXPECT_EQ(Ztc().Calls(39).lastArguments[0], ztc::kHandle);
    // The compiler writes straight into memory inside the root signature, so the object cannot
    // move once its layout is made.
    EXPECT_EQ(Ztc().Calls(39).lastArguments[2], Address(root.Layout()));
    const ztc::LayoutRequestCopy request = Ztc().LastLayoutRequest();
    EXPECT_EQ(request.flag, 1u);
    ASSERT_TRUE(request.samplerValuesGiven);
    // The compiler gets the converted sampler values, so the samplers must be converted before the
    // layout is asked for.
    EXPECT_EQ(request.samplerValues, root.StaticSamplerValues());

    // The stand-in lays the arguments end to end: a table 4 bytes, 3 constants 12, a root view 8 at an
    // 8-byte boundary.
    EXPECT_EQ(root.ParameterOffsets(), (std::vector<std::uint32_t>{0, 4, 16}));
    // The last argument ends at 16 + 8 = 24, and the block size is rounded up from there to 32.
    EXPECT_EQ(root.ArgumentBlockSize(), 32u);
    for (unsigned k = 0; k < VANTO::RootSignature::kLayoutStageValues; ++k) {
        EXPECT_EQ(root.LayoutStageValue(k), (std::uint64_t{k + 1} << 32) | 3) << k;
    }
    // Index 5 lies past the stage values and gives 0 instead of reading whatever follows them.
    EXPECT_EQ(root.LayoutStageValue(5), 0u);

    // The description as copied: the table's ranges are the root signature's own.
    ASSERT_EQ(root.Parameters().size(), 3u);
    const P11& table = root.Parameters()[0];
    EXPECT_EQ(table.ShaderVisibility, 5u);
    ASSERT_EQ(table.DescriptorTable.NumDescriptorRanges, 2u);
    // A different address with the same bytes: the ranges were copied, so the application may free
    // its own as soon as the create returns.
    EXPECT_NE(table.DescriptorTable.pDescriptorRanges, ranges);
    EXPECT_EQ(std::memcmp(table.DescriptorTable.pDescriptorRanges, ranges, sizeof ranges), 0);
    EXPECT_EQ(root.Parameters()[2].Descriptor.Flags, 8u);
    EXPECT_EQ(root.Flags(), 0x40u);
    EXPECT_EQ(root.DescriptionHash(), VANTO::HashRootSignatureDesc(description));
    // Both hashes come from the application's description, so they can be worked out again without
    // a root signature at hand.
    EXPECT_EQ(root.LayoutHash(), VANTO::HashRootSignatureLayout(description));
    ASSERT_EQ(root.StaticSamplers().size(), 1u);
    EXPECT_EQ(std::memcmp(&root.StaticSamplers()[0], &samplers[0], sizeof samplers[0]), 0);

    // Taken before the destroy, because the object that holds the layout is gone when the release
    // call is checked.
    const std::uintptr_t layout = Address(root.Layout());
    EXPECT_EQ(Ztc().LiveAttachments(), 1u) << "the offset table";
    Destroy(handle);
    EXPECT_EQ(handle.words[0], 0u);
    EXPECT_EQ(Ztc().Calls(40).count, 1u);
    EXPECT_EQ(Ztc().Calls(40).lastArguments[0], layout);
    // The attached offset table is freed by entry 40; a layout that is not released would leave it
    // behind.
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
    EXPECT_EQ(ErrorReports(), 0u);
}

TEST_F(RootSignatures, WithoutStaticSamplersEntry39GetsNoValues)
{
    const std::vector<P11> parameters = {Constants(0, 0, 1)};
    RootHandle handle;
    ASSERT_EQ(Create(Description(parameters), handle), S_OK);
    // The compiler is told that there are no values at all, and not handed an empty list.
    EXPECT_FALSE(Ztc().LastLayoutRequest().samplerValuesGiven);
    EXPECT_EQ(handle.Object()->ParameterOffsets(), (std::vector<std::uint32_t>{0}));
    Destroy(handle);
}

TEST_F(RootSignatures, ReleasingTheLayoutClearsItAndHappensOnce)
{
    const std::vector<P11> parameters = {Constants(0, 0, 1)};
    RootHandle handle;
    ASSERT_EQ(Create(Description(parameters), handle), S_OK);
    VANTO::RootSignature& root = *handle.Object();
    // An early release succeeds and zeroes the layout. The second call here and the destroy below
    // find nothing left to release, so entry 40 still counts one call.
    EXPECT_EQ(root.ReleaseLayout(), S_OK);
    const auto* layout = static_cast<const std::uint8_t*>(root.Layout());
    EXPECT_TRUE(std::all_of(layout, layout + VANTO::RootSignature::kLayoutBytes, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(root.ReleaseLayout(), S_OK);
    Destroy(handle);
    EXPECT_EQ(Ztc().Calls(40).count, 1u);
}

// ---- Hashes ----

TEST(RootSignatureHashes, FlagsEnterOnlyTheLayoutHashAndVisibilityOnlyTheDescriptionHash)
{
    const R11 ranges[1] = {{pd::DescriptorRangeType::Cbv, 2, 0, 0, 0, 0}};
    const std::vector<P11> base = {Table(ranges, 1, 0), Constants(1, 0, 4, 0)};
    // Differs from the base only in the table's visibility, so whichever hash changes does so for
    // that reason alone.
    const std::vector<P11> visible = {Table(ranges, 1, 2), Constants(1, 0, 4, 0)};
    const auto a = Description(base);
    const auto flagged = Description(base, {}, 1);
    const auto other = Description(visible);
    // The flags are left out of the description hash, so two root signatures that differ only in
    // flags share it. Telling them apart needs the layout hash.
    EXPECT_EQ(VANTO::HashRootSignatureDesc(a), VANTO::HashRootSignatureDesc(flagged));
    EXPECT_NE(VANTO::HashRootSignatureLayout(a), VANTO::HashRootSignatureLayout(flagged));
    EXPECT_NE(VANTO::HashRootSignatureDesc(a), VANTO::HashRootSignatureDesc(other));
    // Visibility does not change where an argument lies in the block, so it does not enter the
    // layout hash.
    EXPECT_EQ(VANTO::HashRootSignatureLayout(a), VANTO::HashRootSignatureLayout(other));

    // Range and view flags are part of the description, not of the layout.
    const R11 flaggedRanges[1] = {{pd::DescriptorRangeType::Cbv, 2, 0, 0, 4, 0}};
    // Only the range's flags change, from 0 to 4, with type, count, registers and offset the same
    // as in the base.
    const std::vector<P11> rangeFlags = {Table(flaggedRanges, 1, 0), Constants(1, 0, 4, 0)};
    EXPECT_NE(VANTO::HashRootSignatureDesc(a), VANTO::HashRootSignatureDesc(Description(rangeFlags)));
    EXPECT_EQ(VANTO::HashRootSignatureLayout(a), VANTO::HashRootSignatureLayout(Description(rangeFlags)));

    // A sampler counts in both.
    const std::vector<pd::D3D12DDI_STATIC_SAMPLER_DESC> samplers = {Sampler(0, kWrap, kWrap, kWrap)};
    const auto sampled = Description(base, samplers);
    EXPECT_NE(VANTO::HashRootSignatureDesc(a), VANTO::HashRootSignatureDesc(sampled));
    EXPECT_NE(VANTO::HashRootSignatureLayout(a), VANTO::HashRootSignatureLayout(sampled));
}

TEST(RootSignatureHashes, ATableWithoutRangesAddsOnlyItsTypeAndVisibility)
{
    const std::vector<P11> parameters = {Table(nullptr, 0, 5)};
    // The exact words hashed: type and visibility, 8 bytes in all. The range count of 0 is not
    // among them, so adding it would change the hash of every such table.
    const std::uint32_t stream[2] = {pd::RootParameterType::DescriptorTable, 5};
    EXPECT_EQ(VANTO::HashRootSignatureDesc(Description(parameters)), CityHash64(stream, sizeof stream));
    const std::uint32_t flags = 0;
    // In the layout hash a table without ranges leaves no trace; the result equals that of a
    // description with no parameters.
    EXPECT_EQ(VANTO::HashRootSignatureLayout(Description(parameters)), HashDwords64(&flags, 1));
}

// ---- Version 1.0 ----

class RootSignatures10 : public RootSignatureFixture {
protected:
    // This interface passes the 1.0 description directly, without arguments around it that name a
    // version.
    void SetUp() override { MakeDevice(0xC0002); }
};

TEST_F(RootSignatures10, A10DescriptionIsConvertedWithZeroFlagsAndHashedInItsOwnForm)
{
    // A 1.0 range has no flags, so its fifth field is the offset, here 5. In the 1.1 form the
    // offset moves to sixth place.
    const pd::D3D12DDI_DESCRIPTOR_RANGE_1_0 ranges[2] = {{pd::DescriptorRangeType::Srv, 3, 1, 2, 5}, {pd::DescriptorRangeType::Sampler, 1, 0, 0, 0}};
    std::vector<P10> parameters(3);
    parameters[0].ParameterType = pd::RootParameterType::DescriptorTable;
    parameters[0].DescriptorTable = {2, ranges};
    parameters[0].ShaderVisibility = 5;
    parameters[1].ParameterType = pd::RootParameterType::Srv;
    parameters[1].Descriptor = {7, 1};
    parameters[1].Words[2] = 0xDEAD;   // not part of a 1.0 view
    parameters[2].ParameterType = pd::RootParameterType::Constants;
    parameters[2].Constants = {2, 0, 6};
    const std::vector<pd::D3D12DDI_STATIC_SAMPLER_DESC> samplers = {Sampler(0x15, kWrap, kWrap, kWrap)};
    const auto description = Description(parameters, samplers, 3);
    RootHandle handle;
    ASSERT_EQ(Create(description, handle), S_OK);
    const VANTO::RootSignature& root = *handle.Object();

    // The expected 1.1 form: a flags word of 0 goes in before the offset, so {Srv, 3, 1, 2, 5}
    // becomes {Srv, 3, 1, 2, 0, 5}. Copying the 1.0 bytes as they are would turn the offset into
    // flags.
    const R11 converted[2] = {{pd::DescriptorRangeType::Srv, 3, 1, 2, 0, 5}, {pd::DescriptorRangeType::Sampler, 1, 0, 0, 0, 0}};
    ASSERT_EQ(root.Parameters().size(), 3u);
    EXPECT_EQ(std::memcmp(root.Parameters()[0].DescriptorTable.pDescriptorRanges, converted, sizeof converted), 0);
    EXPECT_EQ(root.Parameters()[1].Descriptor.ShaderRegister, 7u);
    EXPECT_EQ(root.Parameters()[1].Descriptor.RegisterSpace, 1u);
    // The stray word planted above lies where a 1.1 view keeps its flags. The conversion must
    // write 0 there and not copy it.
    EXPECT_EQ(root.Parameters()[1].Descriptor.Flags, 0u);
    EXPECT_EQ(root.Parameters()[2].Constants.Num32BitValues, 6u);

    // The layout hash and the compiler see the converted description; the description hash the 1.0 one.
    const std::vector<P11> equivalent = {Table(converted, 2, 5), View(pd::RootParameterType::Srv, 7, 1), Constants(2, 0, 6)};
    const auto equivalent11 = Description(equivalent, samplers, 3);
    // Layouts can therefore be compared between devices of either version, while the description
    // hashes of equal content differ between them.
    EXPECT_EQ(root.LayoutHash(), VANTO::HashRootSignatureLayout(equivalent11));
    EXPECT_EQ(root.DescriptionHash(), VANTO::HashRootSignatureDesc(description));
    EXPECT_NE(root.DescriptionHash(), VANTO::HashRootSignatureDesc(equivalent11));
    EXPECT_EQ(Ztc().Calls(39).count, 1u);
    // The table takes 4 bytes from 0, the view is moved from 4 up to the 8-byte boundary at 8 and
    // ends at 16, and the constants follow there.
    EXPECT_EQ(root.ParameterOffsets(), (std::vector<std::uint32_t>{0, 8, 16}));
    Destroy(handle);
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
}

// The conversion has to read the ranges, so a count of 1 with a null array must be caught before
// it starts and before the compiler is called.
TEST_F(RootSignatures10, A10TableWithoutItsRangesIsRefused)
{
    std::vector<P10> parameters(1);
    parameters[0].ParameterType = pd::RootParameterType::DescriptorTable;
    parameters[0].DescriptorTable = {1, nullptr};
    RootHandle handle;
    EXPECT_EQ(Create(Description(parameters), handle), E_INVALIDARG);
    EXPECT_EQ(handle.words[0], 0u);
    EXPECT_EQ(Ztc().Calls(39).count, 0u);
}

// ---- Static samplers ----

TEST_F(RootSignatures, StaticSamplersTakeTwoEntryAlignedSlotsTheirBorderColourAndEntry43sValue)
{
    // The last value is the border colour's number. The first three samplers use the border mode
    // on at least one axis and need a colour; the fourth wraps on all three, so its number must be
    // ignored.
    const std::vector<pd::D3D12DDI_STATIC_SAMPLER_DESC> samplers = {
        Sampler(0x15, kClamp, kBorder, kWrap, 2),   // white
        Sampler(0x15, kClamp, kBorder, kWrap, 5),   // no such colour: transparent black
        Sampler(0x00, kWrap, kWrap, kBorder, 1),    // opaque black
        Sampler(0x15, kWrap, kWrap, kWrap, 2),      // reads no border colour
    };
    RootHandle handle;
    ASSERT_EQ(Create(Description<P11>({}, samplers), handle), S_OK);
    VANTO::RootSignature& root = *handle.Object();
    ASSERT_EQ(root.StaticSamplerValues().size(), 4u);
    EXPECT_EQ(Ztc().Calls(43).count, 4u);
    EXPECT_EQ(Ztc().Calls(43).lastArguments[2], Address(root.SamplerConversionRecord()));
    // The two conversion records lie side by side in the root signature, 8 bytes apart; entry 43
    // gets the second one for samplers.
    EXPECT_EQ(Address(root.SamplerConversionRecord()), Address(root.CbvSrvUavConversionRecord()) + 8);
    EXPECT_EQ(Ztc().Calls(39).count, 0u) << "no parameters, no layout";

    VANTO::BorderColorCache& colors = TheDevice().BorderColors();
    // The lookup adds a colour that is missing, so finding the right addresses is not proof
    // enough. The entry count after it must still be 3, or one of the lookups made a new entry.
    const std::uint32_t colorAddress[4] = {
        static_cast<std::uint32_t>(colors.FindOrAdd({kOne, kOne, kOne, kOne})),
        static_cast<std::uint32_t>(colors.FindOrAdd({0, 0, 0, 0})),
        static_cast<std::uint32_t>(colors.FindOrAdd({0, 0, 0, kOne})), 0};
    EXPECT_EQ(colors.EntryCount(), 3u) << "the lookups found the entries the samplers made";

    // The stand-in answers address >> 5: the values give the slots' addresses back.
    const std::uint32_t first = root.StaticSamplerValues()[0] << 5;
    // The recorded arguments are those of the last of the four calls, the one for slot 3: 3 * 32 =
    // 96 bytes behind the first.
    EXPECT_EQ(Ztc().Calls(43).lastArguments[1], first + 3 * 32) << "entry 43 gets the slot's address";
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(root.StaticSamplerValues()[i] << 5, first + 32 * i) << "slot " << i;
        const std::vector<std::uint8_t> slot = HeapBytes(first + 32 * i, 32);
        ASSERT_EQ(slot.size(), 32u) << "slot " << i;
        VANTO::SamplerState expected;
        // The expected state is encoded here without a colour address, which is then set
        // separately.
        VANTO::EncodeStaticSampler(TheDevice(), samplers[i], expected);
        if (i < 3) {
            VANTO::SetSamplerBorderColorAddress(expected, colorAddress[i]);
            // The address sits in bits 6 to 23 of word 2, so a colour entry must be aligned to 64
            // bytes for no low bits to be lost.
            EXPECT_EQ(expected.dw[2] & 0x00FFFFC0u, colorAddress[i] & 0x00FFFFC0u);
        } else {
            // Without a border colour only bit 0 of word 2 is set and the address bits stay 0.
            EXPECT_EQ(expected.dw[2], 1u);
        }
        EXPECT_EQ(std::memcmp(slot.data(), expected.dw, 16), 0) << "slot " << i;
        // A state takes 16 bytes and fills the first half of its slot; the second half is cleared,
        // so nothing from an earlier use of the heap remains there.
        EXPECT_TRUE(std::all_of(slot.begin() + 16, slot.end(), [](std::uint8_t b) { return b == 0; })) << "slot " << i;
    }

    // A second root signature with the same samplers adds no border colour.
    RootHandle again;
    ASSERT_EQ(Create(Description<P11>({}, samplers), again), S_OK);
    EXPECT_EQ(colors.EntryCount(), 3u);
    // Values count in slots of 32 bytes, so plus 1 is the slot after the first signature's last.
    // Equal samplers share border colours but never slots.
    EXPECT_GE(again.Object()->StaticSamplerValues()[0], root.StaticSamplerValues()[3] + 1) << "slots of its own";
    Destroy(again);
    Destroy(handle);
    EXPECT_EQ(Ztc().Calls(40).count, 2u);
}

// ---- Bad descriptions and faults ----

TEST_F(RootSignatures, ArraysMissingBehindTheirCountsAreRefusedAndLeaveNothing)
{
    const pd::D3D12DDI_STATIC_SAMPLER_DESC sampler = Sampler(0x15, kWrap, kWrap, kWrap);
    // The first parameter is valid and the second claims 3 ranges behind a null pointer. The third
    // case below uses only the first, so that its missing samplers are the sole reason to refuse
    // it.
    const std::vector<P11> tableWithoutRanges = {Constants(0, 0, 1), Table(nullptr, 3)};
    struct Case {
        const char* name;
        pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 description;
    } cases[] = {
        {"parameters", {2, nullptr, 1, &sampler, 0}},
        {"ranges", {2, tableWithoutRanges.data(), 1, &sampler, 0}},
        {"static samplers", {1, tableWithoutRanges.data(), 1, nullptr, 0}},
    };
    for (const Case& c : cases) {
        RootHandle handle;
        EXPECT_EQ(Create(c.description, handle), E_INVALIDARG) << c.name;
        EXPECT_EQ(handle.words[0], 0u) << c.name;
    }
    EXPECT_EQ(Ztc().Calls(39).count, 0u);
    EXPECT_EQ(Ztc().Calls(43).count, 0u);
    // The arrays are checked before any slot is taken, so a refused description costs no heap
    // space.
    EXPECT_FALSE(TheDevice().SamplerStates().Buffer().Current()->HasMemory()) << "nothing reserved";

    RootHandle handle;
    // Without a description the create is refused whatever version is given; the call below leaves
    // out the arguments altogether.
    const pd::D3D12DDIARG_CREATE_ROOT_SIGNATURE noDescription{2, nullptr};
    EXPECT_EQ(Slot<sh::CreateRootSignature>(55)(DeviceHandle(), &noDescription, handle.Handle()), E_INVALIDARG);
    EXPECT_EQ(Slot<sh::CreateRootSignature>(55)(DeviceHandle(), nullptr, handle.Handle()), E_INVALIDARG);
}

TEST_F(RootSignatures, AFaultInTheCompilerFailsTheCreateOrIsReportedByTheDestroy)
{
    const std::vector<P11> parameters = {Constants(0, 0, 1)};
    const std::vector<pd::D3D12DDI_STATIC_SAMPLER_DESC> samplers = {Sampler(0x15, kWrap, kWrap, kWrap)};
    const auto description = Description(parameters, samplers);

    // Bit n makes compiler entry n fault, here the sampler conversion.
    Ztc().knobs.faultingEntries = 1ull << 43;
    RootHandle converted;
    EXPECT_EQ(Create(description, converted), E_FAIL);
    EXPECT_EQ(converted.words[0], 0u);
    // The samplers are converted first, so a fault there ends the create before a layout is asked
    // for.
    EXPECT_EQ(Ztc().Calls(39).count, 0u);

    Ztc().knobs.faultingEntries = 1ull << 39;
    RootHandle laidOut;
    EXPECT_EQ(Create(description, laidOut), E_FAIL);
    EXPECT_EQ(laidOut.words[0], 0u);
    // The count covers the whole test: the fault in entry 43 caused no release, as no layout had
    // been started, and this one caused exactly one.
    EXPECT_EQ(Ztc().Calls(40).count, 1u) << "a layout entry 39 may have begun is given back";

    // Without parameters: no layout the faulting release would leave attached.
    Ztc().knobs.faultingEntries = 1ull << 40;
    RootHandle released;
    ASSERT_EQ(Create(Description<P11>({}, samplers), released), S_OK);
    Destroy(released);
    EXPECT_EQ(released.words[0], 0u) << "the object goes all the same";
    // A destroy has no result to fail with, so the fault reaches the runtime through the error
    // callback, once, with E_FAIL.
    EXPECT_EQ(ErrorReports(), 1u);
    EXPECT_EQ(LastError(), E_FAIL);
    EXPECT_EQ(Ztc().Calls(40).count, 2u);
}

TEST_F(RootSignatures, RootSignaturesMadeAndDestroyedOnManyThreadsGetSlotsOfTheirOwn)
{
    constexpr unsigned kThreads = 8;
    constexpr unsigned kEach = 16;
    const std::vector<P11> parameters = {Constants(0, 0, 2)};
    const std::vector<pd::D3D12DDI_STATIC_SAMPLER_DESC> samplers = {Sampler(0x15, kBorder, kWrap, kWrap, 2),
                                                                     Sampler(0x15, kBorder, kWrap, kWrap, 0)};
    const auto description = Description(parameters, samplers);
    // Made at full size before the threads start. Each thread writes only its own 16 elements, t *
    // 16 to t * 16 + 15, and the vector never moves them.
    std::vector<RootHandle> handles(kThreads * kEach);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (unsigned i = 0; i < kEach; ++i) {
                // The creates run without a lock in the test, so slot reservation and the border
                // colours have to cope with concurrent callers by themselves.
                EXPECT_EQ(Create(description, handles[t * kEach + i]), S_OK);
            }
        });
    }
    // The heap is read only after all threads have ended, so the walk over its chunks cannot meet
    // a thread that adds one.
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<std::uint32_t> values;
    for (const RootHandle& handle : handles) {
        ASSERT_NE(handle.Object(), nullptr);
        for (std::uint32_t value : handle.Object()->StaticSamplerValues()) {
            values.insert(value);
            const std::vector<std::uint8_t> slot = HeapBytes(value << 5, 16);
            ASSERT_EQ(slot.size(), 16u);
            // Byte 8 is the lowest byte of word 2, whose bit 0 is set in an encoded state. A slot
            // that was reserved but never written would show 0.
            EXPECT_EQ(slot[8] & 1, 1) << "word 2 bit 0 of an encoded state";
        }
    }
    // 8 * 16 * 2 = 256 values. The set drops duplicates, so a single slot given out twice makes it
    // smaller.
    EXPECT_EQ(values.size(), kThreads * kEach * samplers.size()) << "no slot shared";
    // The samplers use border numbers 2 and 0. Of the many threads that want the same colour at
    // once, only one may add it.
    EXPECT_EQ(TheDevice().BorderColors().EntryCount(), 2u) << "each colour stored once";

    // The threads are joined but still in the vector, and a joined thread cannot be joined again
    // in the second loop.
    threads.clear();
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (unsigned i = 0; i < kEach; ++i) {
                Destroy(handles[t * kEach + i]);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Each of the 128 layouts is released exactly once, even when the destroys overlap.
    EXPECT_EQ(Ztc().Calls(40).count, kThreads * kEach);
    EXPECT_EQ(Ztc().LiveAttachments(), 0u);
    EXPECT_EQ(ErrorReports(), 0u);
}

// ---- The state-object hash reads the layout hash ----

TEST_F(RootSignatures, ARootSignatureSubobjectHashesTheRootSignaturesLayoutHash)
{
    // The two differ only in visibility, 0 and 3, which the layout hash leaves out; the third root
    // signature differs from the first only in its flags, which it takes in.
    const std::vector<P11> hidden = {Constants(0, 0, 1, 0)};
    const std::vector<P11> visible = {Constants(0, 0, 1, 3)};
    RootHandle a, b, c;
    ASSERT_EQ(Create(Description(hidden), a), S_OK);
    ASSERT_EQ(Create(Description(visible), b), S_OK);   // the same layout
    ASSERT_EQ(Create(Description(hidden, {}, 1), c), S_OK);
    // The hash is reached from the handle alone, through the object's address in the handle's
    // first word, so the root signature must still stand when a state object is hashed.
    EXPECT_EQ(VANTO::GetRootSignatureHash(a.Handle()), a.Object()->LayoutHash());

    // Builds a state object with one root-signature subobject. The subobject and the list live
    // only inside the lambda, so just the finished hash may leave it.
    const auto hash = [](RootHandle& root, std::uint32_t type) {
        const pd::D3D12DDI_ROOT_SIGNATURE_SUBOBJECT subobject{root.Handle()};
        const pd::D3D12DDI_STATE_SUBOBJECT list[1] = {{type, &subobject}};
        return VANTO::HashStateObjectDesc({0, 1, list});
    };
    // Two different objects with equal layouts hash the same, so neither the handle nor its
    // address enters the state object's hash.
    EXPECT_EQ(hash(a, pd::kSubobjectGlobalRootSignature), hash(b, pd::kSubobjectGlobalRootSignature));
    EXPECT_NE(hash(a, pd::kSubobjectGlobalRootSignature), hash(c, pd::kSubobjectGlobalRootSignature));
    // The same root signature in another role gives another hash, because the subobject's type is
    // hashed along with it.
    EXPECT_NE(hash(a, pd::kSubobjectGlobalRootSignature), hash(a, pd::kSubobjectLocalRootSignature));
    Destroy(a);
    Destroy(b);
    Destroy(c);
}

}  // namespace
}  // namespace pipelinetest
