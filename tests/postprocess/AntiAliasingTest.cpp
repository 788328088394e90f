// The anti-aliasing pass's resource part and its run: eligibility, the working resources and
// descriptors of a target, the output kinds of its format, and what a run records per slice.
#include "PassFixture.h"

#include <optional>

namespace passtest {
namespace {

using Part = VANTO::ResourceInPlaceObjectA;

class AntiAliasing : public PassFixture {
protected:
    // Descriptor i of the part's heap (block 0 holds 0 to 7, block 1 8 to 15).
    std::uint32_t DescriptorOf(const Part& part, std::uint32_t index) { return Descriptor(part.DescriptorHeap(), index); }
    std::optional<ViewCall> ViewAt(std::uint32_t descriptor) { return ViewWrittenAt(descriptor); }
    std::vector<std::string> Binding(const Part& part)
    {
        return {"root aaRoot", "heaps 1 aaHeap", "table 0 " + Hex(part.SliceGpuStart(0))};
    }
};

// A 1920 x 1080 sRGB swap-chain texture: edges 960 x 1080 of format 62, heads 960 x 540, the three
// buffers of W x H / 4, (W x H + 3) / 6 and W x H / 2 elements; its descriptors, and the run: programs
// 1 and 4, the edge stage over 69 x 39 groups.
TEST_F(AntiAliasing, ASwapChainTextureGetsItsWorkingResourcesDescriptorsAndRun)
{
    OpenPasses({.sharpening = false});
    Committed target;
    ASSERT_EQ(MakeTarget(target, 1920, 1080, kFormatSrgb), S_OK);
    Part* part = PartAOf(target);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(static_cast<void*>(part), target.resource.bytes.data() + 12);
    EXPECT_EQ(part->Kind(), Part::Srgb);

    struct Working {
        Part::Working which;
        std::uint32_t type, width, height, format;
        std::uint32_t elements, stride, viewFormat;
    };
    constexpr std::uint32_t kArea = 1920 * 1080;
    const Working working[] = {
        {Part::Edges, ddi::ResourceType::Texture2D, 960, 1080, 62, 0, 0, 62},
        {Part::Candidates, ddi::ResourceType::Buffer, kArea, 1, 0, kArea / 4, 4, 42},
        {Part::Locations, ddi::ResourceType::Buffer, (kArea + 3) / 6 * 4, 1, 0, (kArea + 3) / 6, 4, 42},
        {Part::Items, ddi::ResourceType::Buffer, kArea / 2 * 8, 1, 0, kArea / 2, 8, 17},
        {Part::Heads, ddi::ResourceType::Texture2D, 960, 540, 42, 0, 0, 42},
    };
    for (const Working& w : working) {
        const VANTO::Resource& resource = ObjectAt<VANTO::Resource>(part->WorkingResource(w.which));
        EXPECT_EQ(resource.Description().type, w.type) << w.which;
        EXPECT_EQ(resource.Description().width, w.width) << w.which;
        EXPECT_EQ(resource.Description().height, w.height) << w.which;
        EXPECT_EQ(resource.Description().format, w.format) << w.which;
        EXPECT_EQ(resource.ResourceFlags() & 0x4, 0x4u) << "unordered access allowed";
        const std::optional<ViewCall> view = ViewAt(DescriptorOf(*part, 1 + w.which));
        ASSERT_TRUE(view.has_value()) << w.which;
        EXPECT_TRUE(view->unorderedAccess);
        EXPECT_EQ(view->uav.hDrvResource.pDrvPrivate, part->WorkingResource(w.which));
        EXPECT_EQ(view->uav.Format, w.viewFormat) << w.which;
        if (w.type == ddi::ResourceType::Buffer) {
            EXPECT_EQ(view->uav.Buffer.NumElements, w.elements) << w.which;
            EXPECT_EQ(view->uav.Buffer.StructureByteStride, w.stride) << w.which;
        }
    }
    const std::optional<ViewCall> writable = ViewAt(DescriptorOf(*part, 0));
    const std::optional<ViewCall> readable = ViewAt(DescriptorOf(*part, 7));
    ASSERT_TRUE(writable.has_value());
    ASSERT_TRUE(readable.has_value());
    EXPECT_TRUE(writable->unorderedAccess);
    EXPECT_EQ(writable->uav.hDrvResource.pDrvPrivate, target.resource.Address());
    EXPECT_EQ(writable->uav.Format, 28u) << "sRGB is written through its linear twin";
    EXPECT_FALSE(readable->unorderedAccess);
    EXPECT_EQ(readable->srv.Format, kFormatSrgb);
    const std::vector<CopyCall> copies = doubles.Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].destination, DescriptorOf(*part, 6));
    EXPECT_EQ(copies[0].source, PartA()->ControlView());
    EXPECT_EQ(copies[0].count, 1u);

    NameDeviceParts();
    NameTarget(target);
    std::vector<std::string> expected = Binding(*part);
    for (const std::string& line : AntiAliasingSlice(0, 1, 4, 69, 39)) {
        expected.push_back(line);
    }
    EXPECT_EQ(RunOnce(target), expected);
    DestroyCommitted(target);
}

struct KindCase {
    std::uint32_t format;
    std::uint32_t support;   // CheckFormatSupport's answer
    Part::OutputKind kind;
    unsigned processing, apply;
    std::uint32_t writableFormat;
    bool sharpened;
};

// The target's format chooses the programs and the format of its writable view; 24 without typed
// unordered access runs programs 1 and 6 through a view of format 42, and gets no sharpening part.
TEST_F(AntiAliasing, TheTargetsFormatChoosesTheProgramsAndItsWritableView)
{
    const KindCase cases[] = {
        {kFormatSrgb, 0, Part::Srgb, 1, 4, 28, true},
        {93, 0, Part::Srgb, 1, 4, 93, true},
        {91, 0, Part::Srgb, 1, 4, 87, true},
        {kFormat10Bit, 0, Part::Packed, 1, 6, 42, false},
        {kFormat10Bit, 0x20200, Part::FloatStore, 1, 3, 24, true},
        {kFormat10Bit, 0x20000, Part::Packed, 1, 6, 42, false},
        {10, 0, Part::FloatEncoded, 2, 5, 10, true},
        {2, 0, Part::FloatEncoded, 2, 5, 2, true},
        {87, 0, Part::FloatStore, 1, 3, 87, true},
        {88, 0, Part::FloatStore, 1, 3, 87, true},
    };
    OpenPasses();
    NameDeviceParts();
    for (const KindCase& c : cases) {
        doubles.formatSupport = c.support;
        Committed target;
        ASSERT_EQ(MakeTarget(target, 64, 32, c.format), S_OK);
        Part* part = PartAOf(target);
        ASSERT_NE(part, nullptr) << c.format;
        EXPECT_EQ(part->Kind(), c.kind) << c.format;
        EXPECT_EQ(PartBOf(target) != nullptr, c.sharpened) << c.format;
        const std::optional<ViewCall> writable = ViewAt(DescriptorOf(*part, 0));
        ASSERT_TRUE(writable.has_value());
        EXPECT_EQ(writable->uav.Format, c.writableFormat) << c.format;
        NameTarget(target);
        const std::vector<std::string> trace = RunOnce(target);
        ASSERT_GE(trace.size(), 3u + 18u);
        EXPECT_EQ(trace[3 + 7], "pipeline aa" + std::to_string(c.processing)) << c.format;
        EXPECT_EQ(trace[3 + 14], "pipeline aa" + std::to_string(c.apply)) << c.format;
        DestroyCommitted(target);
    }
}

struct ExtentCase {
    std::uint32_t width, height;
    std::uint16_t arraySize;
    bool partA;
};

// W x H / 4, W x H / 2 and (W x H + 3) / 6 must all be non-zero, and a target has at most two slices;
// the sharpening part lies at byte 212 whenever the anti-aliasing part was attempted.
TEST_F(AntiAliasing, TooSmallOrDeepTargetsGetNoPart)
{
    const ExtentCase cases[] = {
        {1, 1, 1, false}, {1, 3, 1, false}, {2, 2, 1, true}, {64, 64, 2, true}, {64, 64, 3, false},
    };
    OpenPasses();
    for (const ExtentCase& c : cases) {
        Committed target;
        ASSERT_EQ(MakeTarget(target, c.width, c.height, 87, c.arraySize), S_OK);
        EXPECT_EQ(PartAOf(target) != nullptr, c.partA) << c.width << "x" << c.height << "x" << c.arraySize;
        const bool sharpened = c.arraySize <= 2;
        ASSERT_EQ(PartBOf(target) != nullptr, sharpened);
        if (sharpened) {
            EXPECT_EQ(static_cast<void*>(PartBOf(target)), target.resource.bytes.data() + 212);
        }
        DestroyCommitted(target);
    }
    EXPECT_EQ(doubles.LiveFakes(), 27) << "only the device parts' objects";
}

TEST_F(AntiAliasing, WithoutTheAntiAliasingPassTheSharpeningPartComesFirst)
{
    OpenPasses({.antiAliasing = false});
    Committed target;
    ASSERT_EQ(MakeTarget(target, 64, 64, 87), S_OK);
    EXPECT_EQ(PartAOf(target), nullptr);
    EXPECT_EQ(static_cast<void*>(PartBOf(target)), target.resource.bytes.data() + 12);
    DestroyCommitted(target);
}

// A two-slice target gets one block of eight descriptors per slice, its own target views and the
// working views repeated; each round binds its slice's block and transitions its subresource.
TEST_F(AntiAliasing, ATwoSliceTargetRunsEachSliceWithItsOwnDescriptors)
{
    OpenPasses({.sharpening = false});
    Committed target;
    ASSERT_EQ(MakeTarget(target, 1920, 1080, 87, 2), S_OK);
    Part* part = PartAOf(target);
    ASSERT_NE(part, nullptr);
    for (std::uint32_t s = 0; s < 2; ++s) {
        const std::optional<ViewCall> writable = ViewAt(DescriptorOf(*part, 8 * s));
        const std::optional<ViewCall> readable = ViewAt(DescriptorOf(*part, 8 * s + 7));
        ASSERT_TRUE(writable.has_value());
        ASSERT_TRUE(readable.has_value());
        EXPECT_EQ(writable->uav.Tex2D.FirstArraySlice, s);
        EXPECT_EQ(writable->uav.Tex2D.ArraySize, 1u);
        EXPECT_EQ(readable->srv.Tex2D.FirstArraySlice, s);
        const std::optional<ViewCall> edges = ViewAt(DescriptorOf(*part, 8 * s + 1));
        ASSERT_TRUE(edges.has_value());
        EXPECT_EQ(edges->uav.hDrvResource.pDrvPrivate, part->WorkingResource(Part::Edges));
    }
    EXPECT_EQ(doubles.Copies().size(), 2u) << "the control view in each block";
    EXPECT_EQ(part->SliceGpuStart(1) - part->SliceGpuStart(0),
              8u * Call<sh::GetDescriptorSizeInBytes>(45, ddi::DescriptorHeapType::CbvSrvUav));

    NameDeviceParts();
    NameTarget(target);
    std::vector<std::string> expected = Binding(*part);
    for (const std::string& line : AntiAliasingSlice(0, 1, 3, 69, 39)) {
        expected.push_back(line);
    }
    expected.push_back("table 0 " + Hex(part->SliceGpuStart(1)));
    for (const std::string& line : AntiAliasingSlice(1, 1, 3, 69, 39)) {
        expected.push_back(line);
    }
    EXPECT_EQ(RunOnce(target), expected);
    DestroyCommitted(target);
}

}  // namespace
}  // namespace passtest
