// Encoder tests: resource doubles (a ViewResource over fake layout objects) and view settings whose
// cache value of slot i has 2i in its low 7 bits, so a record shows which slot its view chose (the
// protected-session bit over the index's low bit stays apart).
#pragma once

#include "resources/FakeLayoutClient.h"
#include "resources/FakeLayoutObject.h"

#include "resources/FormatInfoTable.h"
#include "resources/views/ViewEncoders.h"

#include <gtest/gtest.h>

#include <cstring>

namespace viewtest {

namespace ddi = platform::ddi;
namespace F = VANTO::SurfaceFields;
using RI = VANTO::ResourceInfo;
using VANTO::GetSurfaceField;
using VANTO::SurfaceState;
using VANTO::ViewResource;

constexpr std::uint64_t kResourceAddress = 0x0000123400000000ull;
constexpr std::uint32_t kNullDword0 = 0xE31D4000;
constexpr std::uint32_t kNullDword7 = 0x09770000;

// A mapping that reads every channel from itself (D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING's codes).
constexpr std::uint32_t kIdentityMapping = 0 | 1 << 3 | 2 << 6 | 3 << 9;

// The cache-policy index the fixture's settings answer for a slot.
constexpr std::uint32_t Policy(unsigned slot) { return 2 * slot; }

inline bool IsNullRecord(const SurfaceState& s)
{
    SurfaceState null;
    VANTO::InitNullSurfaceState(null);
    return std::memcmp(&s, &null, sizeof(s)) == 0;
}

inline float AsFloat(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class ViewTest : public testing::Test {
protected:
    ViewTest()
    {
        for (unsigned i = 0; i < cacheValues.size(); ++i) {
            cacheValues[i] = 0x100 + Policy(i);
        }
        settings.cacheValues = &cacheValues;
        settings.layoutClient = layouts.Client();
        Surface(main, 256, 128, 1, 1024);
        resource.object = &resource;
        resource.gpuAddress = kResourceAddress;
        resource.layout = main.InfoPtr();
        resource.format = 28;   // R8G8B8A8_UNORM
        resource.width = 256;
        resource.height = 128;
        resource.depthOrArraySize = 1;
        resource.mipLevels = 1;
    }

    // Width, height, depth-or-array size and row pitch of a layout's main surface.
    static void Surface(test::FakeLayoutObject& layout, std::uint32_t width, std::uint32_t height,
                        std::uint32_t depth, std::uint64_t rowPitch, std::uint32_t samples = 1)
    {
        layout.Set(RI::kOffWidth, width);
        layout.Set(RI::kOffHeight, height);
        layout.Set(RI::kOffDepth, depth);
        layout.Set(RI::kOffRowPitch, rowPitch);
        layout.Set(RI::kOffSampleCount, samples);
    }

    // The planar format the layout client reports for a DXGI format.
    void MakePlanar(VANTO::DxgiFormat format)
    {
        layouts.planarFormats.push_back(
            static_cast<std::uint32_t>(VANTO::GetFormatInfo(format).LibraryFormatCode()));
    }

    test::FakeLayoutClient layouts;
    test::FakeLayoutObject main;
    test::FakeLayoutObject second;   // a stencil, hierarchical-depth, auxiliary or plane surface
    VANTO::UsageCacheValues cacheValues{};
    VANTO::ViewSettings settings;
    ViewResource resource;
};

}  // namespace viewtest
