// Static samplers: the encoding of a static-sampler description (every field reaching its place), the
// control panel's forced anisotropy and bias clamp, and the device's sampler-state heap: aligned
// reservations and the size of the block it grows to.
#include "RootSignatureFixture.h"

#include "pipeline/StaticSamplers.h"
#include "platform/registry/Registry.h"
#include "profiles/ControlPanel3DSettings.h"

#include <bit>
#include <mutex>

namespace pipelinetest {
namespace {

using VANTO::S_OK;

// Address modes and filters are written as the numbers the Direct3D 12 API gives them, not as the
// codes the sampler state stores; the address mode case below shows the two differ.
constexpr std::uint32_t kWrap = 1, kMirror = 2, kClamp = 3, kBorder = 4, kMirrorOnce = 5;
constexpr std::uint32_t kTrilinear = 0x15, kAnisotropic = 0x55, kPointMip = 0x14;

class StaticSamplers : public RootSignatureFixture {
protected:
    void SetUp() override { MakeDevice(); }

    // Encodes straight into a local state with no root signature or heap involved, so a wrong bit
    // in a test that uses this comes from the encoder itself.
    VANTO::SamplerState Encode(const pd::D3D12DDI_STATIC_SAMPLER_DESC& description)
    {
        VANTO::SamplerState state;
        VANTO::EncodeStaticSampler(TheDevice(), description, state);
        return state;
    }
};

TEST_F(StaticSamplers, EveryFieldOfTheDescriptionReachesItsPlace)
{
    // Each case changes a few fields of a common base description and checks one masked part of
    // one word. LODs and the bias are fixed point with 8 fraction bits: 3.25 is 0x340, and 0x300
    // once a point mip filter drops the fraction; 2.5 is 0x280. The bias is 13-bit two's
    // complement, so -16 is -4096, stored as 0x1000.
    struct Case {
        const char* name;
        void (*set)(pd::D3D12DDI_STATIC_SAMPLER_DESC&);
        unsigned word;
        // The mask limits the check to the named field. The address modes show the packing: U sits
        // at bits 6 to 8, V at 3 to 5 and W at 0 to 2, with mirror (2) stored as 1, mirror once
        // (5) as 5 and clamp (3) as 2.
        std::uint32_t mask;
        std::uint32_t value;
    } cases[] = {
        {"anisotropy 3 is ratio code 1", [](auto& s) { s.Filter = kAnisotropic, s.MaxAnisotropy = 3; }, 3, 0x7u << 19, 1u << 19},
        {"anisotropy 0 is ratio code 0", [](auto& s) { s.Filter = kAnisotropic, s.MaxAnisotropy = 0; }, 3, 0x7u << 19, 0},
        {"anisotropic path filters", [](auto& s) { s.Filter = kAnisotropic, s.MaxAnisotropy = 16; }, 0, 0x3FC001, 0x348001},
        {"anisotropy 1: the other path, bit 0 kept", [](auto& s) { s.Filter = kAnisotropic, s.MaxAnisotropy = 1; }, 0,
         0x3FC001, 0x324001},
        {"point mip keeps the whole of a small fraction", [](auto& s) { s.Filter = kPointMip, s.MaxLOD = 3.25f; }, 1,
         0xFFFu << 8, 0x300u << 8},
        {"linear mip keeps the fraction", [](auto& s) { s.Filter = kTrilinear, s.MaxLOD = 3.25f; }, 1, 0xFFFu << 8,
         0x340u << 8},
        {"minimum LOD", [](auto& s) { s.MinLOD = 2.5f; }, 1, 0xFFFu << 20, 0x280u << 20},
        {"bias -20 is -16", [](auto& s) { s.MipLODBias = -20.0f; }, 0, 0x1FFFu << 1, 0x1000u << 1},
        {"comparison code", [](auto& s) { s.Filter = 0x80 | kTrilinear, s.ComparisonFunc = 2; }, 1, 0xF, 4u << 1 | 1},
        {"address modes", [](auto& s) { s.AddressU = kMirror, s.AddressV = kMirrorOnce, s.AddressW = kClamp; }, 3, 0x1FF,
         1u << 6 | 5u << 3 | 2},
        {"word 3 always", [](auto&) {}, 3, 0x7E000, 0x7E000},
        {"word 2 bit 0", [](auto&) {}, 2, 0xFFFFFFFF, 1},
    };
    for (const Case& c : cases) {
        // Built anew in every pass, so that one case's changes cannot leak into the next.
        pd::D3D12DDI_STATIC_SAMPLER_DESC s = Sampler(kTrilinear, kWrap, kWrap, kWrap);
        s.MaxLOD = 0;
        s.ComparisonFunc = 0;
        s.BorderColor = 2;
        s.ShaderRegister = 7;   // registers and visibility are the compiler's, not the state's
        s.ShaderVisibility = 5;
        // Runs after the base values are in place, because several cases overwrite them, MaxLOD
        // and ComparisonFunc among them.
        c.set(s);
        EXPECT_EQ(Encode(s).dw[c.word] & c.mask, c.value) << c.name;
    }
    // A border mode on a single axis is enough for the border colour to count as read; here it is
    // V alone.
    EXPECT_TRUE(VANTO::StaticSamplerReadsBorderColor(Sampler(0, kWrap, kBorder, kWrap)));
    EXPECT_FALSE(VANTO::StaticSamplerReadsBorderColor(Sampler(0, kWrap, kClamp, kWrap)));
}

TEST_F(StaticSamplers, ReservationsStartAt32ByteBoundariesOfTheCurrentBlock)
{
    VANTO::BorderColorCache& heap = TheDevice().SamplerStates();
    {
        // Direct use of the buffer is done under its mutex. The scope ends the lock before
        // ReserveSamplerStateEntries is called, which gets the heap without the test holding it.
        std::lock_guard lock(heap.BufferMutex());
        heap.Buffer().Reserve(40);
    }
    const VANTO::CommandBufferNode* block = heap.Buffer().Current();
    EXPECT_EQ(block->Size(), 4096u) << "the first block";
    const VANTO::ReservedSpace space = VANTO::ReserveSamplerStateEntries(heap, 3);
    // The 40 bytes already taken round up to 64. Three entries of 16 bytes then end at 112, which
    // is no multiple of 32: the start of a reservation is aligned, its end is not padded.
    EXPECT_EQ(space.offset, 64u);
    EXPECT_EQ(heap.Buffer().WriteOffset(*heap.Buffer().Current()), 112u);
    EXPECT_EQ(space.cpuAddress, block->Cpu() + 64);
    EXPECT_EQ(space.gpuAddress, block->GpuAddress() + 64);
    EXPECT_EQ(space.chunkIndex, block->index);

    // 10 entries past 4000 bytes do not fit: the heap grows by the 160 bytes, to 2 x the old size.
    {
        std::lock_guard lock(heap.BufferMutex());
        // Moves the write offset from 112 to 4000, already a multiple of 32. Ten entries need 160
        // bytes and would end at 4160, past the 4096 of the block.
        heap.Buffer().Reserve(4000 - 112);
    }
    const VANTO::ReservedSpace moved = VANTO::ReserveSamplerStateEntries(heap, 10);
    EXPECT_EQ(moved.offset, 0u);
    // The old block is still read here after the heap has moved on, so growing must not free it at
    // once.
    EXPECT_EQ(moved.chunkIndex, block->index + 1);
    EXPECT_EQ(heap.Buffer().Current()->Size(), 8192u);
}

TEST_F(StaticSamplers, GrowingABlockOfAbout100000BytesFor10BytesMakesOneOf131072)
{
    VANTO::BorderColorCache& heap = TheDevice().SamplerStates();
    {
        std::lock_guard lock(heap.BufferMutex());
        // Twice 50000 is 100000, which takes 25 pages of 4096 bytes, hence the 102400 checked
        // below.
        heap.Buffer().Reserve(50000);
    }
    // Twice the request, in whole pages.
    ASSERT_EQ(heap.Buffer().Current()->Size(), 102400u);
    const std::uint32_t index = heap.Buffer().Current()->index;
    VANTO::GrowStateHeap(heap, 10);
    // Doubling, as the 4096-byte block did in the test above, would give 204800; a block of this
    // size grows by less.
    EXPECT_EQ(heap.Buffer().Current()->Size(), 131072u);
    EXPECT_EQ(heap.Buffer().Current()->index, index + 1);
    // Growing only makes room: the 10 bytes are not reserved, so the new block starts empty.
    EXPECT_EQ(heap.Buffer().WriteOffset(*heap.Buffer().Current()), 0u);
}

// The control panel's words 6 and 11, read at adapter open.
class ControlPanelSamplers : public StaticSamplers {
protected:
    // The registry has to be filled before the base SetUp makes the device, since settings written
    // later would miss the adapter's read. A failed ASSERT returns early, and GoogleTest then
    // skips the test body.
    void SetUp() override
    {
        std::array<std::uint32_t, VANTO::ControlPanel3DSettings::kWordCount> words{};
        words[3] = 1;
        words[6] = 8;    // forced anisotropy
        words[10] = 50;
        words[11] = 1;   // no negative bias
        platform::RegistryKey key = 0;
        ASSERT_EQ(platform::CreateRegistryKey(platform::HKEY_LOCAL_MACHINE, VANTO::ControlPanel3DSettings::kKeyPath,
                                              platform::KEY_ALL_ACCESS, key),
                  platform::ERROR_SUCCESS);
        // All words go in as one binary value, so the size passed is that of the whole array,
        // including the words left at 0.
        ASSERT_EQ(platform::SetRegistryValue(key, VANTO::ControlPanel3DSettings::kGlobalValue, platform::REG_BINARY,
                                             words.data(), sizeof words),
                  platform::ERROR_SUCCESS);
        platform::CloseRegistryKey(key);
        StaticSamplers::SetUp();
    }
};

// Goes through root signature creation and reads the states back from the heap, so it covers the
// path from the settings to the stored bytes, where the first test covers the encoder alone.
TEST_F(ControlPanelSamplers, ForcedAnisotropyAndTheBiasClampReachTheStaticSamplersOfARootSignature)
{
    pd::D3D12DDI_STATIC_SAMPLER_DESC trilinear = Sampler(kTrilinear, kWrap, kWrap, kWrap);
    trilinear.MipLODBias = -20.0f;
    pd::D3D12DDI_STATIC_SAMPLER_DESC comparison = Sampler(0x80 | kTrilinear, kWrap, kWrap, kWrap);
    pd::D3D12DDI_STATIC_SAMPLER_DESC point = Sampler(0, kWrap, kWrap, kWrap);
    const std::vector<pd::D3D12DDI_STATIC_SAMPLER_DESC> samplers = {trilinear, comparison, point};
    RootHandle handle;
    ASSERT_EQ(Create(Description<pd::D3D12DDI_ROOT_PARAMETER_1_1>({}, samplers), handle), S_OK);
    std::array<VANTO::SamplerState, 3> states;
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The root signature holds each sampler's place in units of 32 bytes, which is why
        // reservations must start on such boundaries: a value of 2 means byte 64. The 16 bytes
        // read are one state.
        const std::vector<std::uint8_t> slot = HeapBytes(handle.Object()->StaticSamplerValues()[i] << 5, 16);
        // Checked before the copy, which would otherwise read past the end of a short result.
        ASSERT_EQ(slot.size(), 16u);
        std::memcpy(states[i].dw, slot.data(), 16);
    }
    // The same filter bits as the anisotropic case of the first test, without bit 0, which this
    // mask leaves out.
    EXPECT_EQ(states[0].dw[0] & 0x3FC000, 0x348000u) << "trilinear becomes anisotropic";
    EXPECT_EQ((states[0].dw[3] >> 19) & 7, 3u) << "at the ratio of level 8";
    // The mask covers the bias field at bits 1 to 13. Without the clamp, -20 would be limited to
    // -16 and leave 0x2000 here.
    EXPECT_EQ(states[0].dw[0] & 0x3FFE, 0u) << "the negative bias is clamped to 0";
    EXPECT_EQ(states[1].dw[0] & 0x3FC000, 0x324000u) << "a comparison sampler is not forced";
    EXPECT_EQ(states[2].dw[0] & 0x3FC000, 0x100000u) << "nor a point sampler";
    Destroy(handle);
}

}  // namespace
}  // namespace pipelinetest
