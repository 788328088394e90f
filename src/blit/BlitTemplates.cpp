/*
 * Builds, as compile-time constants, the dword images of the command packets and GPU state that
 * each blit operation starts from. An image is a list of packets with their byte offsets, and Make
 * wraps it with its name, size and kind in a BlitTemplate. An encoder takes an image through
 * CopyTemplate and patches the copy, so the constants here stay unchanged. An operation's images
 * depend on each other: a pipeline image fixes the vertex layout that a later image's vertex
 * buffer must match, and some operations share one image. Offsets are running sums of packet
 * sizes, so resizing or inserting a packet moves every later offset and the total, as well as any
 * dword index an encoder patches.
 */
#include "blit/BlitTemplates.h"

#include "blit/TemplateImages.h"

#include <cstring>

namespace VANTO {

namespace {

using namespace blit_images;

// PIPE_CONTROL flag words.
constexpr std::uint32_t kAddressType = 0x1000000;        // destination address type only
// The flag words from here to kDepthFlushPostSync all include the address-type bit. This one is
// 0x1000000 + 0x4000 (post-sync immediate) + 0x10 (VF invalidate).
constexpr std::uint32_t kPostSyncImmediate = 0x1004010;  // post-sync write of immediate data, VF invalidate
constexpr std::uint32_t kRenderTargetFlush = 0x1101000;  // CS stall, render-target flush
constexpr std::uint32_t kDepthFlush = 0x1002001;         // depth stall, depth-cache flush
// 0x1000000 + 0x100000 (CS stall) + 0x4000 (post-sync immediate) + 0x1 (depth-cache flush). It
// opens the fast clear's pixel stage and the draw-based clear's pipeline.
constexpr std::uint32_t kDepthFlushPostSync = 0x1104001; // CS stall, post-sync immediate, depth-cache flush

// The low bits hold the vertex stride in bytes, 0x20 or 0x10; 0x4000 lets the packet replace the
// buffer address. The stride goes with the pipeline image: those with VertexElements(4) are drawn
// with kPitch32, those with VertexElements(3) with kPitch16. Change one side alone and vertices
// are fetched from the wrong places. A non-zero second argument of VertexBuffers is the size of
// three vertices: 3 x 32 = 0x60, 3 x 16 = 0x30.
constexpr std::uint32_t kPitch32 = 0x4020;
constexpr std::uint32_t kPitch16 = 0x4010;

// ---- State shared by several operations ----

// Blend state, scissor, clip viewport, colour-calc state and colour-calc viewport (256 bytes).
constexpr auto kDynamicState = State<256>({
    {0, Dwords({0, 0x04202100, 0xB, 0x04202100, 0xB, 0x04202100, 0xB, 0x04202100, 0xB, 0x04202100, 0xB, 0x04202100,
                0xB, 0x04202100, 0xB, 0x04202100, 0xB})},
    {96, Dwords({0, 0x3FFF3FFF})},
    // Guard band -1.0 to 1.0; the encoders write the target's width and height into the viewport maxima.
    {128, Dwords({0, 0, 0, 0, 0, 0, 0, 0, 0xBF800000, 0x3F800000, 0xBF800000, 0x3F800000, 0, 0, 0, 0})},
    {192, Dwords({0, 0x7F, 0, 0, 0, 0})},
    {224, Dwords({0, 0x3F800000})},
});

// Two null surface states.
constexpr Image NullSurfaceState() { return Dwords({0xE31D4000, 0, 0, 0, 0, 0, 0, 0x09770000, 0, 0, 0, 0, 0, 0, 0, 0}); }
// Each state is 16 dwords, so the second starts at byte 64 and the two fill the 128 bytes. The
// resolve, the copies and the tile copy all start from this image.
constexpr auto kSurfaceStates = State<128>({{0, NullSurfaceState()}, {64, NullSurfaceState()}});

// ---- UAV clear ----

constexpr auto kUavClearPipeline = Commands<720>({
    {0, PipeControl(kRenderTargetFlush)},
    {24, VfStatistics()},
    {28, VertexElements(4)},
    {64, VfInstancing(0)}, {76, VfInstancing(1)}, {88, VfInstancing(2)}, {100, VfInstancing(3)},
    {112, PipelineBlock()},
    {508, WmDepthStencil()},
    {524, SampleMask()},
    {532, PsBlend()},
    {540, Raster()},
    {560, Clip()},
    {576, StripsFans()},
    {592, SetupBackend(3)},
    {616, SetupBackendSwizzle()},
    {660, Windower()},
    {668, PsExtra()},
    {676, PsConstants()},
});

// The second PixelShader argument holds 1 in the bits from 23 up, where the kernel-based
// render-target clear has 63 (0x1F800002); the low 0x2 is 16-pixel dispatch in both.
constexpr auto kUavClearPixelStage = Commands<96>({
    {0, StatePointers()},
    {40, PixelShader(0x4000000, 0x800002, 0)},
    {88, Multisample()},
});

// The VF invalidate comes before the vertex buffer is bound and drawn, so vertices left in the
// cache from an earlier use of the memory are not fetched. The four draw images that invalidate
// all put the PIPE_CONTROL without flush or stall directly ahead of it; keep the pair together.
constexpr auto kUavClearDraw = Commands<112>({
    {0, PipeControl(kAddressType)},
    {24, PipeControl(kPostSyncImmediate, 1)},
    {48, VertexBuffers(kPitch32, 0)},
    {68, BindingTablePointers()},
    {76, RectListTopology()},
    {84, Primitive(0)},
});

// ---- Render-target auxiliary resolve ----

constexpr auto kAuxResolvePipeline = Commands<700>({
    {0, PipeControl(kRenderTargetFlush)},
    {24, VfStatistics()},
    {28, VertexElements(3)},
    {56, VfInstancing(0)}, {68, VfInstancing(1)}, {80, VfInstancing(2)},
    {92, PipelineBlock()},
    {488, WmDepthStencil()},
    {504, SampleMask()},
    {512, PsBlend()},
    {520, Raster()},
    {540, Clip()},
    {556, StripsFans()},
    {572, SetupBackend(3)},
    {596, SetupBackendSwizzle()},
    {640, Windower()},
    {648, PsExtra()},
    {656, PsConstants()},
});

// StoreDataImm's argument counts the data dwords behind a three-dword header: 2 gives 5 dwords,
// bytes 96 to 116, and 6 gives 9 dwords, bytes 116 to 152. The third PixelShader argument carries
// the payload's first register in bits 22:16, so 0x20000 is register 2.
constexpr auto kAuxResolvePixelStage = Commands<152>({
    {0, PixelShader(0x84000000, 0x1F800042, 0x20000)},
    {48, StatePointers()},
    {88, Multisample()},
    {96, StoreDataImm(2)},
    {116, StoreDataImm(6)},
});

// The five memory copies move one dword each and come before the primitive, so the draw sees their
// results. The closing flush pushes the resolved pixels out of the render-target cache once the
// primitive has been issued; ahead of the primitive it would not cover them.
constexpr auto kAuxResolveDraw = Commands<236>({
    {0, PipeControl(kAddressType)},
    {24, PipeControl(kPostSyncImmediate, 6)},
    {48, VertexBuffers(kPitch16, 0)},
    {68, CopyMemMem()}, {88, CopyMemMem()}, {108, CopyMemMem()}, {128, CopyMemMem()}, {148, CopyMemMem()},
    {168, BindingTablePointers()},
    {176, RectListTopology()},
    {184, Primitive(0)},
    {212, PipeControl(kRenderTargetFlush)},
});

// ---- HiZ operation ----

constexpr auto kHizOp = Commands<28>({{0, Windower()}, {8, HizOp()}});

constexpr auto kHizOpDepth = Commands<40>({{0, ClearParams()}, {12, HierDepthBuffer()}, {32, Multisample()}});

// The second PixelShader argument has no dispatch bit (the copies set 0x2 for 16 pixels), so the
// image by itself enables no kernel width.
constexpr auto kHizOpPixelStage = Commands<56>({{0, Windower()}, {8, PixelShader(0x4000000, 0x800000, 0)}});

// ---- Resolve ----

constexpr auto kResolvePipeline = Commands<700>({
    {0, IdentificationNoop()},
    {4, VfStatistics()},
    {8, PipelineBlock()},
    {404, WmDepthStencil()},
    {420, SampleMask()},
    {428, PsBlend()},
    {436, Raster()},
    {456, Clip()},
    {472, StripsFans()},
    {488, SetupBackend(0)},
    {512, SetupBackendSwizzle()},
    {556, Windower(0xA80)},
    {564, PsExtra(0x80000140)},
    {572, VertexElements(4)},
    {608, VfInstancing(0)}, {620, VfInstancing(1)}, {632, VfInstancing(2)}, {644, VfInstancing(3)},
    {656, PsConstants()},
});

// No dispatch width is preset here, and the payload register is 0. Both depend on the kernel,
// whose BlitKernelRecord gives dispatchWidth and grfStart.
constexpr auto kResolvePixelStage = Commands<96>({
    {0, StatePointers()},
    {40, PixelShader(0x84040000, 0x1F800000, 0)},
    {88, Multisample()},
});

// Primitive(3) and the 0x60-byte buffer belong together: a rectangle list takes three vertices per
// rectangle, here 32 bytes each.
constexpr auto kResolveDraw = Commands<112>({
    {0, BindingTablePointers()},
    {8, PipeControl(kAddressType)},
    {32, PipeControl(kPostSyncImmediate, 0xA)},
    {56, VertexBuffers(kPitch32, 0x60)},
    {76, RectListTopology()},
    {84, Primitive(3)},
});

// ---- Texture and buffer copies ----

constexpr auto kCopyPipeline = Commands<720>({
    {0, IdentificationNoop()},
    {4, VfStatistics()},
    {8, PipelineBlock()},
    {404, StencilBuffer()},
    {424, WmDepthStencil()},
    {440, SampleMask()},
    {448, PsBlend()},
    {456, Raster()},
    {476, Clip()},
    {492, StripsFans()},
    {508, SetupBackend(0)},
    {532, SetupBackendSwizzle()},
    {576, Windower(0xA80)},
    {584, PsExtra(0x80000140)},
    {592, VertexElements(4)},
    {628, VfInstancing(0)}, {640, VfInstancing(1)}, {652, VfInstancing(2)}, {664, VfInstancing(3)},
    {676, PsConstants()},
});

// 16-pixel dispatch with the payload from register 6, which every copy kernel runs with.
constexpr Image CopyPixelShader() { return PixelShader(0x84040000, 0x1F800002, 0x60000); }

// Depth and HiZ buffer packets sit here while the stencil buffer packet is in kCopyPipeline, so
// the depth-stencil setup is complete only when both images are in the command stream.
constexpr auto kCopyPixelStage = Commands<160>({
    {0, StatePointers()},
    {40, CopyPixelShader()},
    {88, Multisample()},
    {96, DepthBuffer()},
    {128, HierDepthBuffer()},
    {148, ClearParams(0)},
});

// Also serves as the tile copy's draw image, so an edit changes both operations. It holds no
// PIPE_CONTROL, unlike kResolveDraw.
constexpr auto kCopyDraw = Commands<64>({
    {0, BindingTablePointers()},
    {8, VertexBuffers(kPitch32, 0x60)},
    {28, RectListTopology()},
    {36, Primitive(3)},
});

// ---- Tile copy ----

constexpr auto kTileCopyPipeline = Commands<768>({
    {0, VfStatistics()},
    {4, PipelineBlock()},
    {400, DepthBuffer()},
    {432, StencilBuffer()},
    {452, HierDepthBuffer()},
    {472, WmDepthStencil()},
    {488, SampleMask()},
    {496, PsBlend()},
    {504, Raster()},
    {524, Clip()},
    {540, StripsFans()},
    {556, SetupBackend(0)},
    {580, SetupBackendSwizzle()},
    {624, Windower(0xA80)},
    {632, PsExtra(0x80000140)},
    {640, VertexElements(4)},
    {676, VfInstancing(0)}, {688, VfInstancing(1)}, {700, VfInstancing(2)}, {712, VfInstancing(3)},
    {724, PsConstants()},
});

// Ends after the multisample packet because kTileCopyPipeline already carries the depth, stencil
// and HiZ buffer packets.
constexpr auto kTileCopyPixelStage = Commands<96>({
    {0, StatePointers()},
    {40, CopyPixelShader()},
    {88, Multisample()},
});

// ---- Render-target clear of whole views ----

constexpr auto kWholeRtClearFlush = Commands<28>({{0, PipeControl(kRenderTargetFlush)}, {24, VfStatistics(true)}});

// The pixel-shader packet is part of this image, not of the pixel stage as in the other draw-based
// operations except the depth-stencil clear. Its 0x100 bit requests the fast clear, and 0x2 is the
// 16-pixel dispatch bit. Each of the three vertex elements has its own VfInstancing packet; the
// other pipeline images keep the same pairing.
constexpr auto kWholeRtClearPipeline = Commands<796>({
    {0, VfStatistics()},
    {4, VertexElements(3)},
    {32, VfInstancing(0)}, {44, VfInstancing(1)}, {56, VfInstancing(2)},
    {68, PipelineBlock()},
    {464, DepthBuffer()},
    {496, StencilBuffer()},
    {516, HierDepthBuffer()},
    {536, WmDepthStencil()},
    {552, SampleMask()},
    {560, PsBlend()},
    {568, Raster()},
    {588, Clip()},
    {604, StripsFans()},
    {620, SetupBackend(3)},
    {644, SetupBackendSwizzle()},
    {688, PixelShader(0x84000000, 0x1F800102, 0x20000)},   // render-target fast clear, no kernel
    {736, Windower()},
    {744, PsExtra()},
    {752, PsConstants()},
});

// Binds the vertex buffer here, three vertices of 16 bytes, instead of in the draw image.
constexpr auto kWholeRtClearPixelStage = Commands<124>({
    {0, StatePointers()},
    {40, Multisample()},
    {48, VertexBuffers(kPitch16, 0x30)},
    {68, StoreDataImm(2)},
    {88, StoreDataImm(6)},
});

// Binds no vertex buffer of its own: kWholeRtClearPixelStage must come first in the command
// stream, or the primitive reads whatever buffer was bound before.
constexpr auto kWholeRtClearDraw = Commands<44>({
    {0, BindingTablePointers()},
    {8, RectListTopology()},
    {16, Primitive(3)},
});

// ---- Render-target clear with a kernel ----

constexpr auto kRtClearKernelPipeline = Commands<792>({
    {0, PipeControl(kRenderTargetFlush)},
    {24, VfStatistics()},
    {28, VertexElements(4)},
    {64, VfInstancing(0)}, {76, VfInstancing(1)}, {88, VfInstancing(2)}, {100, VfInstancing(3)},
    {112, PipelineBlock()},
    {508, DepthBuffer()},
    {540, StencilBuffer()},
    {560, HierDepthBuffer()},
    {580, WmDepthStencil()},
    {596, SampleMask()},
    {604, PsBlend()},
    {612, Raster()},
    {632, Clip()},
    {648, StripsFans()},
    {664, SetupBackend(3)},
    {688, SetupBackendSwizzle()},
    {732, Windower()},
    {740, PsExtra()},
    {748, PsConstants()},
});

// The width is preset to 16 pixels but the payload register is 0, where the copies preset 6
// (0x60000).
constexpr auto kRtClearKernelPixelStage = Commands<96>({
    {0, StatePointers()},
    {40, PixelShader(0x4000000, 0x1F800002, 0)},
    {88, Multisample()},
});

// The four one-dword memory copies run before the buffers are bound and the primitive is issued.
// The render-target flush for this operation is at the start of its pipeline image.
constexpr auto kRtClearKernelDraw = Commands<144>({
    {0, CopyMemMem()}, {20, CopyMemMem()}, {40, CopyMemMem()}, {60, CopyMemMem()},
    {80, VertexBuffers(kPitch32, 0)},
    {100, BindingTablePointers()},
    {108, RectListTopology()},
    {116, Primitive(0)},
});

// ---- Depth-stencil clears ----

constexpr auto kFastDepthClearHzOp = Commands<44>({{0, HizOp()}, {20, PipeControl(kDepthFlush)}});

constexpr auto kFastDepthClearDepth = Commands<60>({
    {0, Multisample()},
    {8, ClearParams()},
    {20, HierDepthBuffer()},
    {40, StencilBuffer()},
});

// None of the fast clear's three images has a primitive; the HizOp packet in kFastDepthClearHzOp
// starts the clear. No dispatch width is enabled here either.
constexpr auto kFastDepthClearPixelStage = Commands<80>({
    {0, PipeControl(kDepthFlushPostSync)},
    {24, Windower()},
    {32, PixelShader(0x4000000, 0x1F800000, 0)},
});

// PsExtra(0) leaves out the top bit, 0x80000000, that marks the pixel shader valid and that the
// copies set. No kernel runs, and the draw changes depth and stencil only through the
// fixed-function tests. The depth-stencil and sample-mask packets are in the pixel-stage image
// instead of here.
constexpr auto kDepthStencilClearPipeline = Commands<688>({
    {0, PipeControl(kDepthFlushPostSync)},
    {24, VfStatistics()},
    {28, VertexElements(3)},
    {56, VfInstancing(0)}, {68, VfInstancing(1)}, {80, VfInstancing(2)},
    {92, PipelineBlock()},
    {488, Raster()},
    {508, Clip()},
    {524, StripsFans()},
    {540, SetupBackend(0, 0)},
    {564, PsBlend()},
    {572, Windower()},
    {580, PixelShader(0x4000000, 0x1F800002, 0)},
    {628, PsExtra(0)},
    {636, PsConstants()},
    {680, RectListTopology()},
});

constexpr auto kDepthStencilClearPixelStage = Commands<124>({
    {0, StatePointers()},
    {40, WmDepthStencil()},
    {56, SampleMask()},
    {64, ClearParams()},
    {76, StencilBuffer()},
    {96, HierDepthBuffer()},
    {116, Multisample()},
});

// The depth buffer is bound here, after the stencil and HiZ buffers of the pixel-stage image, so
// the draw needs both images. The topology repeats the one at the end of the pipeline image.
constexpr auto kDepthStencilClearDraw = Commands<136>({
    {0, PipeControl(kAddressType)},
    {24, PipeControl(kPostSyncImmediate, 0x10)},
    {48, VertexBuffers(kPitch16, 0)},
    {68, DepthBuffer()},
    {100, RectListTopology()},
    {108, Primitive(0)},
});

// ---- Blitter-engine copies: the head, middle and tail of an unaligned run, and the two single forms ----

constexpr auto kBltCopy = Commands<172>({
    {0, FastCopyBlt()},
    {40, FastCopyBlt()},
    {80, BlitterTilingRegister()},
    {92, SrcCopyBlt()},
    {132, FastCopyBlt()},
});

constexpr auto kBltFastCopy = Commands<60>({{0, FastCopyBlt()}, {40, BlitterFlush()}});

// The register write must stay ahead of SrcCopyBlt, which takes its tiling mode from that
// register; kBltCopy keeps the same order at bytes 80 and 92. The two single forms end with their
// own flush, which kBltCopy does not have.
constexpr auto kBltRegister = Commands<72>({{0, BlitterTilingRegister()}, {12, SrcCopyBlt()}, {52, BlitterFlush()}});

// Keeps a pointer to the array, not a copy, so the argument must have static storage, as the
// namespace-scope images here do. The size comes from the array type and cannot drift from the
// data.
template <std::size_t N>
constexpr BlitTemplate Make(std::string_view name, const std::array<std::uint32_t, N>& dwords, bool commands)
{
    // Dwords to bytes: the 7 dwords of kHizOp give 28.
    return {name, dwords.data(), static_cast<std::uint32_t>(4 * N), commands};
}

}  // namespace

// The variable's own name becomes its name string. A constexpr variable is normally local to its
// source file; these are visible to the encoders because the header declares them extern first.
// Dropping a template's declaration there, or the include, makes it local again.
#define VANTO_COMMANDS(name, image) constexpr BlitTemplate name = Make(#name, image, true);
#define VANTO_STATE(name, image) constexpr BlitTemplate name = Make(#name, image, false);

// Different templates may point to the same dwords: kDynamicState backs eight of them,
// kSurfaceStates three and kCopyDraw two. Editing such an image affects every operation that uses
// it, and the dwords pointer does not identify a template.
VANTO_COMMANDS(UavClearPipelineTemplate, kUavClearPipeline)
VANTO_COMMANDS(UavClearPixelStageTemplate, kUavClearPixelStage)
VANTO_COMMANDS(UavClearDrawTemplate, kUavClearDraw)
VANTO_STATE(UavClearDynamicStateTemplate, kDynamicState)
VANTO_COMMANDS(AuxResolvePipelineTemplate, kAuxResolvePipeline)
VANTO_COMMANDS(AuxResolvePixelStageTemplate, kAuxResolvePixelStage)
VANTO_COMMANDS(AuxResolveDrawTemplate, kAuxResolveDraw)
VANTO_STATE(AuxResolveDynamicStateTemplate, kDynamicState)
VANTO_COMMANDS(HizOpTemplate, kHizOp)
VANTO_COMMANDS(HizOpDepthTemplate, kHizOpDepth)
VANTO_COMMANDS(HizOpPixelStageTemplate, kHizOpPixelStage)
VANTO_COMMANDS(ResolvePipelineTemplate, kResolvePipeline)
VANTO_COMMANDS(ResolvePixelStageTemplate, kResolvePixelStage)
VANTO_COMMANDS(ResolveDrawTemplate, kResolveDraw)
VANTO_STATE(ResolveSurfaceStateTemplate, kSurfaceStates)
VANTO_STATE(ResolveDynamicStateTemplate, kDynamicState)
VANTO_COMMANDS(CopyPipelineTemplate, kCopyPipeline)
VANTO_COMMANDS(CopyPixelStageTemplate, kCopyPixelStage)
VANTO_COMMANDS(CopyDrawTemplate, kCopyDraw)
VANTO_STATE(CopySurfaceStateTemplate, kSurfaceStates)
VANTO_STATE(CopyDynamicStateTemplate, kDynamicState)
VANTO_COMMANDS(TileCopyPipelineTemplate, kTileCopyPipeline)
VANTO_COMMANDS(TileCopyPixelStageTemplate, kTileCopyPixelStage)
VANTO_COMMANDS(TileCopyDrawTemplate, kCopyDraw)
VANTO_STATE(TileCopySurfaceStateTemplate, kSurfaceStates)
VANTO_STATE(TileCopyDynamicStateTemplate, kDynamicState)
VANTO_COMMANDS(WholeRtClearFlushTemplate, kWholeRtClearFlush)
VANTO_COMMANDS(WholeRtClearPipelineTemplate, kWholeRtClearPipeline)
VANTO_COMMANDS(WholeRtClearPixelStageTemplate, kWholeRtClearPixelStage)
VANTO_COMMANDS(WholeRtClearDrawTemplate, kWholeRtClearDraw)
VANTO_STATE(WholeRtClearDynamicStateTemplate, kDynamicState)
VANTO_COMMANDS(RtClearKernelPipelineTemplate, kRtClearKernelPipeline)
VANTO_COMMANDS(RtClearKernelPixelStageTemplate, kRtClearKernelPixelStage)
VANTO_COMMANDS(RtClearKernelDrawTemplate, kRtClearKernelDraw)
VANTO_STATE(RtClearKernelDynamicStateTemplate, kDynamicState)
VANTO_COMMANDS(FastDepthClearHzOpTemplate, kFastDepthClearHzOp)
VANTO_COMMANDS(FastDepthClearDepthTemplate, kFastDepthClearDepth)
VANTO_COMMANDS(FastDepthClearPixelStageTemplate, kFastDepthClearPixelStage)
VANTO_COMMANDS(DepthStencilClearPipelineTemplate, kDepthStencilClearPipeline)
VANTO_COMMANDS(DepthStencilClearPixelStageTemplate, kDepthStencilClearPixelStage)
VANTO_COMMANDS(DepthStencilClearDrawTemplate, kDepthStencilClearDraw)
VANTO_STATE(DepthStencilClearDynamicStateTemplate, kDynamicState)
VANTO_COMMANDS(BltCopyTemplate, kBltCopy)
VANTO_COMMANDS(BltFastCopyTemplate, kBltFastCopy)
VANTO_COMMANDS(BltRegisterTemplate, kBltRegister)

#undef VANTO_COMMANDS
#undef VANTO_STATE

namespace {

// Kept by hand: a new template compiles without an entry here, but AllBlitTemplates then leaves it
// out.
constexpr const BlitTemplate* kAll[] = {
    &UavClearPipelineTemplate, &UavClearPixelStageTemplate, &UavClearDrawTemplate, &UavClearDynamicStateTemplate,
    &AuxResolvePipelineTemplate, &AuxResolvePixelStageTemplate, &AuxResolveDrawTemplate,
    &AuxResolveDynamicStateTemplate, &HizOpTemplate, &HizOpDepthTemplate, &HizOpPixelStageTemplate,
    &ResolvePipelineTemplate, &ResolvePixelStageTemplate, &ResolveDrawTemplate, &ResolveSurfaceStateTemplate,
    &ResolveDynamicStateTemplate, &CopyPipelineTemplate, &CopyPixelStageTemplate, &CopyDrawTemplate,
    &CopySurfaceStateTemplate, &CopyDynamicStateTemplate, &TileCopyPipelineTemplate, &TileCopyPixelStageTemplate,
    &TileCopyDrawTemplate, &TileCopySurfaceStateTemplate, &TileCopyDynamicStateTemplate, &WholeRtClearFlushTemplate,
    &WholeRtClearPipelineTemplate, &WholeRtClearPixelStageTemplate, &WholeRtClearDrawTemplate,
    &WholeRtClearDynamicStateTemplate, &RtClearKernelPipelineTemplate, &RtClearKernelPixelStageTemplate,
    &RtClearKernelDrawTemplate, &RtClearKernelDynamicStateTemplate, &FastDepthClearHzOpTemplate,
    &FastDepthClearDepthTemplate, &FastDepthClearPixelStageTemplate, &DepthStencilClearPipelineTemplate,
    &DepthStencilClearPixelStageTemplate, &DepthStencilClearDrawTemplate, &DepthStencilClearDynamicStateTemplate,
    &BltCopyTemplate, &BltFastCopyTemplate, &BltRegisterTemplate,
};

}  // namespace

// The result is indexed in dwords while the image lists use bytes: the primitive at byte 84 of
// kUavClearDraw starts at dword 21. The destination must be aligned for 32-bit access.
std::uint32_t* CopyTemplate(std::byte* destination, const BlitTemplate& image)
{
    // Writes the whole image without checking for room, so the caller reserves at least
    // image.bytes, such as 792 for kRtClearKernelPipeline. Patches must follow the copy, because a
    // second copy to the same place overwrites them.
    std::memcpy(destination, image.dwords, image.bytes);
    return reinterpret_cast<std::uint32_t*>(destination);
}

// The span refers to static data, so it stays valid for the whole run.
std::span<const BlitTemplate* const> AllBlitTemplates() { return kAll; }

}  // namespace VANTO
