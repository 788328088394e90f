// The sharpening pass's resource part and its run: the intermediate texture and descriptors of a
// target, the programs by format, the strength as a root constant, and the two-slice case.
#include "PassFixture.h"

#include <optional>

namespace passtest {
namespace {

using Part = VANTO::ResourceInPlaceObjectB;

class Sharpening : public PassFixture {
protected:
    std::optional<ViewCall> ViewAt(const Part& part, std::uint32_t index)
    {
        return ViewWrittenAt(Descriptor(part.DescriptorHeap(), index));
    }
    std::vector<std::string> Binding(const Part& part, const std::string& constant)
    {
        return {"root shRoot", "constant 1 " + constant + " 0", "heaps 1 shHeap", "table 0 " + Hex(part.SliceGpuStart(0))};
    }
};

struct FormatCase {
    std::uint32_t format;
    unsigned program;
    std::uint32_t writableFormat;
};

// A 1920 x 1080 target is filtered and copied back over 60 x 34 groups each; an sRGB target of format
// 93 runs program 2 and keeps 93 in its writable views; strength 50 in mode 1 is the float 0.5.
TEST_F(Sharpening, ATargetIsFilteredIntoTheIntermediateAndCopiedBack)
{
    const FormatCase cases[] = {{93, 2, 93}, {kFormatSrgb, 2, 28}, {87, 0, 87}};
    OpenPasses({.antiAliasing = false});
    NameDeviceParts();
    for (const FormatCase& c : cases) {
        Committed target;
        ASSERT_EQ(MakeTarget(target, 1920, 1080, c.format), S_OK);
        Part* part = PartBOf(target);
        ASSERT_NE(part, nullptr) << c.format;
        EXPECT_EQ(part->Srgb(), c.program == 2);
        const VANTO::Resource& intermediate = ObjectAt<VANTO::Resource>(part->Intermediate());
        EXPECT_EQ(intermediate.Description().width, 1920u);
        EXPECT_EQ(intermediate.Description().height, 1080u);
        EXPECT_EQ(intermediate.Description().format, c.format) << "the target's format";
        EXPECT_EQ(intermediate.ResourceFlags() & 0x4, 0x4u);

        const std::optional<ViewCall> views[4] = {ViewAt(*part, 0), ViewAt(*part, 1), ViewAt(*part, 2),
                                                  ViewAt(*part, 3)};
        for (const auto& view : views) {
            ASSERT_TRUE(view.has_value()) << c.format;
        }
        EXPECT_EQ(views[0]->uav.hDrvResource.pDrvPrivate, target.resource.Address());
        EXPECT_EQ(views[0]->uav.Format, c.writableFormat) << c.format;
        EXPECT_EQ(views[1]->uav.hDrvResource.pDrvPrivate, part->Intermediate());
        EXPECT_EQ(views[1]->uav.Format, c.writableFormat);
        EXPECT_EQ(views[2]->srv.hDrvResource.pDrvPrivate, target.resource.Address());
        EXPECT_EQ(views[2]->srv.Format, c.format) << "read in its own format";
        EXPECT_EQ(views[3]->srv.hDrvResource.pDrvPrivate, part->Intermediate());
        EXPECT_EQ(views[3]->srv.Format, c.writableFormat);

        NameTarget(target);
        std::vector<std::string> expected = Binding(*part, "3f000000");
        for (const std::string& line : SharpeningSlice(0, c.program, 60, 34)) {
            expected.push_back(line);
        }
        EXPECT_EQ(RunOnce(target), expected) << c.format;
        DestroyCommitted(target);
    }
}

// Format 24 is only sharpened with typed unordered access to it; the anti-aliasing pass still runs.
TEST_F(Sharpening, Format24NeedsTypedUnorderedAccess)
{
    OpenPasses();
    for (std::uint32_t support : {0u, 0x200u, 0x20200u}) {
        doubles.formatSupport = support;
        Committed target;
        ASSERT_EQ(MakeTarget(target, 64, 64, kFormat10Bit), S_OK);
        EXPECT_NE(PartAOf(target), nullptr);
        EXPECT_EQ(PartBOf(target) != nullptr, support == 0x20200u) << support;
        DestroyCommitted(target);
    }
}

// Each slice has its own block; the intermediate has one slice, so its barriers name subresource 0.
TEST_F(Sharpening, ATwoSliceTargetSharpensEachSliceThroughTheOneIntermediate)
{
    OpenPasses({.antiAliasing = false, .strength = 100});
    NameDeviceParts();
    Committed target;
    ASSERT_EQ(MakeTarget(target, 100, 50, 87, 2), S_OK);
    Part* part = PartBOf(target);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(ObjectAt<VANTO::Resource>(part->Intermediate()).Description().depthOrArraySize, 1u);
    for (std::uint32_t s = 0; s < 2; ++s) {
        const std::optional<ViewCall> writable = ViewAt(*part, 4 * s);
        const std::optional<ViewCall> intermediate = ViewAt(*part, 4 * s + 1);
        ASSERT_TRUE(writable && intermediate);
        EXPECT_EQ(writable->uav.Tex2D.FirstArraySlice, s);
        EXPECT_EQ(intermediate->uav.hDrvResource.pDrvPrivate, part->Intermediate());
        EXPECT_EQ(intermediate->uav.Tex2D.FirstArraySlice, 0u);
    }
    NameTarget(target);
    std::vector<std::string> expected = Binding(*part, "3f800000");
    for (const std::string& line : SharpeningSlice(0, 0, 4, 2)) {
        expected.push_back(line);
    }
    expected.push_back("table 0 " + Hex(part->SliceGpuStart(1)));
    for (const std::string& line : SharpeningSlice(1, 0, 4, 2)) {
        expected.push_back(line);
    }
    EXPECT_EQ(RunOnce(target), expected);
    DestroyCommitted(target);
}

}  // namespace
}  // namespace passtest
