/*
 * Buffer views are encoded into surface-state records, and single dwords and fields of each record
 * are compared with expected values. A table of cases runs shader-resource, unordered-access and
 * render-target views through one helper, while the single tests cover channel mapping and cache
 * policy, counters, constant buffers and acceleration structures. The settings, the resource and
 * the cache values come from the ViewTest fixture, and a test changes them before it encodes.
 * Several tests encode more than once into the same record, so an encoder must overwrite whatever
 * an earlier call left there.
 */
#include "ViewFixture.h"

#include <string>

namespace viewtest {
namespace {

enum class Kind { ShaderResource, UnorderedAccess, RenderTarget };

// One table row: the view to build, from kind to count, followed by what its record must hold,
// from dword0 to offset.
struct BufferCase {
    std::string name;
    Kind kind;
    bool raw;
    // Bytes per element of a structured view, 0 for a typed one. The raw flag overrides it: ten
    // elements with stride 12 and raw set make 40 bytes, not 120.
    std::uint32_t stride;
    VANTO::DxgiFormat format;
    std::uint64_t first;
    std::uint32_t count;
    std::uint32_t dword0;
    // Raw and structured views count bytes here, typed views count elements: ten elements of
    // stride 12 give 119, 100000 typed ones give 99999. An empty view gives 0, the same as a size
    // of one.
    std::uint32_t sizeMinusOne;
    // Element size minus one for typed views, so 3 for the four-byte elements used here; raw and
    // structured rows expect 0.
    std::uint32_t pitch;
    // Bytes from the resource's address to the first element. Raw views step by four bytes, so
    // element 8 starts at 32; with stride 12, element 2 starts at 24.
    std::uint64_t offset;
};

class BufferViews : public ViewTest, public testing::WithParamInterface<BufferCase> {
protected:
    SurfaceState Encode(const BufferCase& c)
    {
        SurfaceState s;
        // The garbage fill makes a dword that the encoder forgets to write fail the comparisons
        // instead of passing as a lucky zero.
        std::memset(&s, 0xCD, sizeof(s));
        switch (c.kind) {
        case Kind::ShaderResource: {
            ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW args{};
            args.Format = c.format;
            args.ResourceDimension = ddi::ViewDimension::Buffer;
            args.Shader4ComponentMapping = kIdentityMapping;
            args.Buffer = {c.first, c.count, c.stride, c.raw ? ddi::kBufferViewFlagRaw : 0u};
            EXPECT_TRUE(VANTO::EncodeShaderResourceView(settings, args, &resource, s));
            break;
        }
        case Kind::UnorderedAccess: {
            ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW args{};
            args.Format = c.format;
            args.ResourceDimension = ddi::ViewDimension::Buffer;
            args.Buffer.FirstElement = c.first;
            args.Buffer.NumElements = c.count;
            args.Buffer.StructureByteStride = c.stride;
            args.Buffer.Flags = c.raw ? ddi::kBufferViewFlagRaw : 0u;
            // The null argument is the counter resource. Without a counter the auxiliary address
            // in dwords 10 and 11 has to be zero, which the test expects of every row.
            EXPECT_TRUE(VANTO::EncodeUnorderedAccessView(settings, args, &resource, nullptr, s));
            break;
        }
        case Kind::RenderTarget: {
            ddi::D3D12DDIARG_CREATE_RENDER_TARGET_VIEW args{};
            args.hDrvResource = {&resource};
            args.Format = c.format;
            args.ResourceDimension = ddi::ViewDimension::Buffer;
            args.Buffer = {c.first, c.count};
            VANTO::RenderTargetDescriptor record;
            VANTO::EncodeRenderTargetView(settings, args, &resource, record);
            // This encoder fills a descriptor that contains the surface state, so the state is
            // copied out and replaces the garbage-filled record.
            s = record.state;
            break;
        }
        }
        return s;
    }
};

TEST_P(BufferViews, SizeAddressFormatAndPitchFollowTheViewsKind)
{
    const BufferCase& c = GetParam();
    const SurfaceState s = Encode(c);
    EXPECT_EQ(s.dw[0], c.dword0);
    // The size is spread over three fields: 7 bits in Width, 14 in Height and the rest in Depth.
    // For 99999 that is 31, 781 and 0, since 781 x 128 + 31 = 99999; the saturated 0xFFFFFFFF
    // fills them with 0x7F, 0x3FFF and 0x7FF.
    EXPECT_EQ(GetSurfaceField(s, F::Width), c.sizeMinusOne & 0x7F);
    EXPECT_EQ(GetSurfaceField(s, F::Height), (c.sizeMinusOne >> 7) & 0x3FFF);
    EXPECT_EQ(GetSurfaceField(s, F::Depth), c.sizeMinusOne >> 21);
    EXPECT_EQ(GetSurfaceField(s, F::Pitch), c.pitch);
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(s), kResourceAddress + c.offset);
    for (unsigned dw : {10u, 11u, 12u, 13u, 14u, 15u}) {
        EXPECT_EQ(s.dw[dw], 0u) << "dword " << dw;
    }
}

// Dword 0 expected of raw and structured views alike, and also of constant buffers and
// acceleration structures.
constexpr std::uint32_t kRaw = 0x87FD4000;
constexpr std::uint32_t kR32Float = 0x83614000;   // typed buffer, format 0x0D8

// The saturating row asks for 4096 x 0x100001 = 0x100001000 bytes, more than 32 bits hold. A
// wrapped product would give a size of 0x1000 bytes; the row expects the largest size instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, BufferViews,
    testing::Values(
        BufferCase{"RawSixteenAtFour", Kind::ShaderResource, true, 0, 0, 4, 16, kRaw, 63, 0, 16},
        BufferCase{"TypedR32Float100000", Kind::ShaderResource, false, 0, 41, 0, 100000, kR32Float, 99999, 3, 0},
        BufferCase{"TypedR32FloatAtTen", Kind::ShaderResource, false, 0, 41, 10, 5, kR32Float, 4, 3, 40},
        BufferCase{"StructuredIsRawOfStrideBytes", Kind::ShaderResource, false, 12, 0, 2, 10, kRaw, 119, 0, 24},
        BufferCase{"RawTakesPrecedenceOverStride", Kind::ShaderResource, true, 12, 0, 1, 10, kRaw, 39, 0, 4},
        BufferCase{"EmptyRawIsOneByte", Kind::ShaderResource, true, 0, 0, 0, 0, kRaw, 0, 0, 0},
        BufferCase{"BeyondFourGigabytesSaturates", Kind::ShaderResource, false, 4096, 0, 0, 0x100001, kRaw,
                   0xFFFFFFFF, 0, 0},
        BufferCase{"UavTypedEmptyIsOneElement", Kind::UnorderedAccess, false, 0, 41, 0, 0, kR32Float, 0, 3, 0},
        BufferCase{"UavRawAtEight", Kind::UnorderedAccess, true, 0, 0, 8, 64, kRaw, 255, 0, 32},
        BufferCase{"RtvTypedAtThree", Kind::RenderTarget, false, 0, 41, 3, 10, kR32Float, 9, 3, 12}),
    [](const auto& info) { return info.param.name; });

TEST_F(ViewTest, ABufferShaderResourceViewReadsItsMappingAndChoosesItsCachePolicy)
{
    ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW args{};
    args.Format = 41;
    args.ResourceDimension = ddi::ViewDimension::Buffer;
    args.Shader4ComponentMapping = 2 | 4 << 3 | 5 << 6 | 0 << 9;   // blue, forced 0, forced 1, red
    args.Buffer.NumElements = 4;
    // Bit 8 of 0x17E does not reach the field: the plain view reads 0x7E, and the protected one
    // 0x7F.
    cacheValues[VANTO::CacheSlot::kUsage52] = 0x17E;   // an even index, so the protected bit shows
    resource.protectedSession = true;
    SurfaceState s;
    ASSERT_TRUE(VANTO::EncodeShaderResourceView(settings, args, &resource, s));
    EXPECT_EQ(VANTO::GetChannelSelects(s), (VANTO::ChannelSelects{VANTO::ChannelSelect::Blue, VANTO::ChannelSelect::Zero,
                                                                  VANTO::ChannelSelect::One, VANTO::ChannelSelect::Red}));
    EXPECT_EQ(GetSurfaceField(s, F::CachePolicy), 0x7Fu) << "the protected bit over the index's low bit";
    resource.protectedSession = false;
    // The record still holds the protected view's policy, so this also shows that the low bit is
    // cleared again.
    ASSERT_TRUE(VANTO::EncodeShaderResourceView(settings, args, &resource, s));
    EXPECT_EQ(GetSurfaceField(s, F::CachePolicy), 0x7Eu);
}

TEST_F(ViewTest, AnUnorderedAccessBufferAddressesItsCounterThroughTheAuxiliaryAddress)
{
    ViewResource counter = resource;
    counter.gpuAddress = 0x0000800000000000ull;   // sign-extended from bit 47
    ddi::D3D12DDIARG_CREATE_UNORDERED_ACCESS_VIEW args{};
    args.Format = 0;
    args.ResourceDimension = ddi::ViewDimension::Buffer;
    args.Buffer.NumElements = 16;
    args.Buffer.Flags = ddi::kBufferViewFlagRaw;
    // The low half adds 0x1000 to the counter's address, and sign extension makes the sum
    // 0xFFFF800000001000, split over dwords 10 and 11. Had the upper half counted, dword 11 would
    // be 0xFFFF8001.
    args.Buffer.CounterOffsetInBytes = 0x100001000ull;   // only the low 32 bits count
    SurfaceState s;
    ASSERT_TRUE(VANTO::EncodeUnorderedAccessView(settings, args, &resource, &counter, s));
    EXPECT_EQ(GetSurfaceField(s, F::AuxMode), 2u);
    EXPECT_EQ(s.dw[10], 0x00001000u);
    EXPECT_EQ(s.dw[11], 0xFFFF8000u);
    EXPECT_EQ(s.dw[7], kNullDword7) << "no channel selects are written";
    EXPECT_EQ(GetSurfaceField(s, F::CachePolicy), Policy(VANTO::CacheSlot::kUsage78));

    // Encoding into the same record without a counter must take back the auxiliary mode and
    // address written above.
    ASSERT_TRUE(VANTO::EncodeUnorderedAccessView(settings, args, &resource, nullptr, s));
    EXPECT_EQ(GetSurfaceField(s, F::AuxMode), 0u);
    EXPECT_EQ(s.dw[10] | s.dw[11], 0u);
}

TEST_F(ViewTest, ConstantBufferViews)
{
    SurfaceState s;
    VANTO::EncodeConstantBufferView(settings, {0x10000, 256}, s);
    EXPECT_EQ(s.dw[0], kRaw);
    // 256 bytes are stored as 255: the low 7 bits are 0x7F and the remaining 1 goes into the upper
    // half of the dword.
    EXPECT_EQ(s.dw[2], 0x0001007Fu);
    EXPECT_EQ(GetSurfaceField(s, F::Depth), 0u);
    EXPECT_EQ(GetSurfaceField(s, F::CachePolicy), Policy(VANTO::CacheSlot::kUsage49));
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(s), 0x10000u);
    EXPECT_EQ(s.dw[7], kNullDword7);

    // A location of 0 makes the whole record a null one, even though the size is valid.
    VANTO::EncodeConstantBufferView(settings, {0, 256}, s);
    EXPECT_TRUE(IsNullRecord(s));
    VANTO::EncodeConstantBufferView(settings, {0x10000, 0}, s);   // empty: the smallest size
    EXPECT_EQ(s.dw[2], 0u);
}

TEST_F(ViewTest, AnAccelerationStructureViewIsARawBufferAtItsLocationWithoutAResource)
{
    ddi::D3D12DDIARG_CREATE_SHADER_RESOURCE_VIEW args{};
    args.ResourceDimension = ddi::ViewDimension::AccelerationStructure;
    args.RaytracingAccelerationStructure.Location = 0x7000;
    SurfaceState s;
    // The location in the arguments is the full address, so no resource is passed. The arguments
    // carry no size either, and the size dword is expected to be 0.
    ASSERT_TRUE(VANTO::EncodeShaderResourceView(settings, args, nullptr, s));
    EXPECT_EQ(s.dw[0], kRaw);
    EXPECT_EQ(s.dw[7], kNullDword7);
    EXPECT_EQ(VANTO::GetSurfaceBaseAddress(s), 0x7000u);
    for (unsigned dw : {1u, 2u, 3u, 4u, 5u, 6u, 10u, 11u, 12u}) {
        EXPECT_EQ(s.dw[dw], 0u) << dw;
    }
}

}  // namespace
}  // namespace viewtest
