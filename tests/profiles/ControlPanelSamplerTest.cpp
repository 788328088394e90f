// The control panel's sampler overrides, from the registry through adapter open to a sampler that the
// runtime creates.
#include "ProfileTexts.h"

#include "platform/kernel/Module.h"
#include "profiles/ControlPanel3DSettings.h"
#include "views/DescriptorDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace profiletest {
namespace {

using namespace platform;
namespace ddi = platform::ddi;
namespace sh = platform::ddi::shape;

struct Panel {
    std::vector<std::uint32_t> global;
    std::vector<std::uint32_t> application;
};

class ControlPanelSamplers : public viewtest::DescriptorDevice {
protected:
    void Open(const Panel& panel)
    {
        ResetRegistry();
        SetExecutablePath(u"C:\\Games\\Game.exe");
        {
            CreatedKey key(HKEY_LOCAL_MACHINE, VANTO::ControlPanel3DSettings::kKeyPath);
            key.SetWords("global", panel.global);
            key.SetWords("Game.exe", panel.application);
        }
        DescriptorDevice::SetUp();
    }
    void SetUp() override {}
    void TearDown() override
    {
        DescriptorDevice::TearDown();
        ResetProcessIdentityOverrides();
    }

    // The sampler's four dwords.
    std::array<std::uint32_t, 4> Sampler(std::uint32_t filter, float bias)
    {
        ddi::D3D12DDI_SAMPLER_DESC desc{};
        desc.Filter = filter;
        desc.AddressU = desc.AddressV = desc.AddressW = 1;
        desc.MipLODBias = bias;
        desc.MaxAnisotropy = 1;
        desc.MaxLOD = 14.0f;
        const ddi::D3D12DDIARG_CREATE_SAMPLER args{&desc};
        std::array<std::uint32_t, 4> words{};
        Entry<sh::CreateView>(50)(Device(), &args, {reinterpret_cast<std::size_t>(words.data())});
        EXPECT_TRUE(Reported().empty());
        return words;
    }
};

constexpr std::uint32_t kLinear = 0x15;              // minification, magnification and mip linear
constexpr std::uint32_t kComparisonLinear = 0x95;
std::uint32_t AnisotropyCode(const std::array<std::uint32_t, 4>& s) { return (s[3] >> 19) & 0x7; }
std::uint32_t BiasBits(const std::array<std::uint32_t, 4>& s) { return (s[0] >> 1) & 0x1FFF; }

TEST_F(ControlPanelSamplers, TheApplicationsForcedAnisotropyReachesLinearNonComparisonSamplers)
{
    Open({{1}, {16}});
    EXPECT_EQ(Adapter().Switches().views.forcedAnisotropy, 16u);
    EXPECT_EQ(AnisotropyCode(Sampler(kLinear, 0.0f)), 7u);
    EXPECT_EQ(Sampler(kLinear, 0.0f)[0] & 0x3FC000u, 0x348000u) << "anisotropic filters";
    EXPECT_EQ(AnisotropyCode(Sampler(kComparisonLinear, 0.0f)), 0u);
    EXPECT_EQ(Sampler(kComparisonLinear, 0.0f)[0] & 0x3FC000u, 0x324000u) << "linear filters";
}

TEST_F(ControlPanelSamplers, GlobalWordElevenClampsNegativeBiasesToZero)
{
    Open({{1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 50, 1}, {}});
    EXPECT_EQ(Adapter().Switches().views.lodBiasClampMode, 1u);
    EXPECT_EQ(Adapter().Switches().views.forcedAnisotropy, 0u);
    EXPECT_EQ(BiasBits(Sampler(kLinear, -2.0f)), 0u);
    EXPECT_EQ(BiasBits(Sampler(kLinear, 2.0f)), 0x200u);
}

TEST_F(ControlPanelSamplers, WithoutTheKeyBiasesAndFiltersAreTheApplications)
{
    Open({{0}, {16}});
    EXPECT_EQ(BiasBits(Sampler(kLinear, -2.0f)), 0x1E00u);   // -512 in 13 bits
    EXPECT_EQ(AnisotropyCode(Sampler(kLinear, 0.0f)), 0u);
}

}  // namespace
}  // namespace profiletest
