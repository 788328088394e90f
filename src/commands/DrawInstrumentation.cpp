// The draw's calls into the instrumentation tool and its per-draw shader packets.
#include "commands/DrawInstrumentation.h"

#include "commands/CommandList.h"
#include "commands/PacketWriters.h"
#include "diagnostics/InstrumentationBridge.h"
#include "entry/Adapter.h"
#include "pipeline/PipelineState.h"

namespace VANTO {

namespace {

using List = CommandListRyl9;

constexpr std::uint32_t kNoSubstitute = 0xFFFFFFFF;
constexpr std::uint32_t kKernelAddressKeep = 0x3F;   // the low dword's bits 5:0 are not the address
constexpr std::uint32_t kGeometryFlush = 0x00101021;
constexpr std::uint32_t kFewGeometryVertices = 8;
constexpr std::uint32_t kDomainFlagBit = 1u << 1;     // DW7 of the domain packet
constexpr std::uint32_t kPixelFlagBit = 1u << 11;     // DW6 of the pixel packet
constexpr std::uint32_t kPixelControlOn = 1u << 31;
constexpr std::uint32_t kPixelControlOff = 1u << 8;
constexpr std::uint32_t kSecondDomainKernel = 2;      // bits 4:3 of the domain control word

// Each pixel kernel: its stage code, its enable bit in the dispatch word, its address dword.
struct PixelKernel {
    std::uint32_t code;
    std::uint32_t enableBit;
    unsigned addressDword;
};
// Codes 6 and 7 take bits 2 and 1 in that order, so the bits do not follow the codes. The position
// in this table is also the index into pipeline.pixelKernels, so the rows cannot be reordered
// alone.
constexpr PixelKernel kPixelKernels[] = {{5, 1u << 0, 1}, {6, 1u << 2, 8}, {7, 1u << 1, 10}};

// One draw's questions to the tool: the kernel of a stage code, patched into the copy's address field
// when the tool names a substitute.
class Substitution {
public:
    // The callback is fetched once per draw; when it is null, Patch leaves the copied packets as
    // they are.
    Substitution(const InstrumentationBridge& hooks, Device& device, const List& list, const PipelineState& pipeline,
                 std::uint64_t drawIndex)
        : callback_(hooks.SubstitutionEntry()), device_(device), pipelineId_(pipeline.pipelineId),
          listId_(list.ListIdentifier()), drawIndex_(drawIndex)
    {
    }

    // The packet must be the list's copy, not the pipeline's block, which other draws copy from
    // again.
    void Patch(std::uint32_t code, std::uint32_t* packet, unsigned addressDword) const
    {
        if (callback_ == nullptr) {
            return;
        }
        // Starting from the no-substitute value means a callback that writes nothing changes
        // nothing.
        std::uint32_t answer = kNoSubstitute;
        // The kernel's identifier is the pipeline's times 16 plus the stage code, which is at most
        // 7: pipeline 3 with code 6 gives 54. The list identifier and the draw index go over as
        // low and high halves.
        callback_(&device_, &answer, pipelineId_ * 16 + code, pipelineId_, 0, static_cast<std::uint32_t>(listId_),
                  static_cast<std::uint32_t>(listId_ >> 32), static_cast<std::uint32_t>(drawIndex_),
                  static_cast<std::uint32_t>(drawIndex_ >> 32));
        if (answer < kNoSubstitute) {
            // Keeps the packet's low six bits and takes the rest from the answer: 0x1005 with
            // answer 0x2040 becomes 0x2045. The following dword is cleared, so a substitute is
            // named by 32 bits alone.
            packet[addressDword] = (packet[addressDword] & kKernelAddressKeep) | (answer & ~kKernelAddressKeep);
            packet[addressDword + 1] = 0;
        }
    }

private:
    InstrumentationBridge::SubstitutionCallback callback_;
    Device& device_;
    std::uint64_t pipelineId_;
    std::uint64_t listId_;
    std::uint64_t drawIndex_;
};

// Taking the array by reference keeps its length, so sizeof covers the whole packet. The returned
// pointer is into the command buffer, where later edits change the recorded packet in place.
template <std::size_t N>
std::uint32_t* Copy(CommandBuffer& buffer, const std::uint32_t (&packet)[N])
{
    return buffer.ReserveAndCopy(packet, sizeof packet).Dwords();
}

bool HasStage(const PipelineState& pipeline, ShaderStage stage)
{
    return (pipeline.stageMask & (1u << static_cast<unsigned>(stage))) != 0;
}

// Kernel 0 stands alone unless the dispatch word enables it or both of the others.
bool PixelKernelEnabled(std::uint32_t dispatch, const PixelKernel& kernel)
{
    // Dispatch 2 has neither bit 0 nor both others, so only code 5 counts as enabled. Dispatch 6
    // enables codes 6 and 7 but not 5, and dispatch 3 enables 5 and 7.
    if ((dispatch & 1) == 0 && (dispatch & 6) != 6) {
        return kernel.code == kPixelKernels[0].code;
    }
    return (dispatch & kernel.enableBit) != 0;
}

}  // namespace

void CallDrawHook(const InstrumentationBridge& hooks, Device& device, std::uint64_t pipelineId, std::uint64_t listId,
                  std::uint64_t drawIndex)
{
    const InstrumentationBridge::DrawHook hook = hooks.DrawHookEntry();
    // All three must hold: the enable byte, a callback context and the hook itself.
    if (hooks.HookEnable() != 0 && hooks.CallbackContext() != 0 && hook != nullptr) {
        hook(&device, pipelineId, listId, drawIndex);
    }
}

void EmitInstrumentedShaderPackets(const InstrumentationBridge& hooks, Device& device, List& list,
                                   const PipelineState& pipeline, std::uint64_t drawIndex)
{
    if (hooks.HookEnable() == 0) {
        return;
    }
    const Adapter& adapter = list.GetAdapter();
    const GraphicsStateBlock& block = pipeline.graphicsBlock;
    const Substitution substitution(hooks, device, list, pipeline, drawIndex);
    CommandBuffer& buffer = list.CurrentCommandBuffer();
    if (HasStage(pipeline, ShaderStage::Vertex)) {
        substitution.Patch(0, Copy(buffer, block.a.p36), 1);
    }
    if (HasStage(pipeline, ShaderStage::Geometry)) {
        // The flush has to land in front of the geometry packet, so it is emitted before the copy.
        // A limit of 7 vertices asks for it, 8 does not.
        if (adapter.Setting(26, 17) && pipeline.geometryMaxVertices < kFewGeometryVertices) {
            EmitFlush(buffer, kGeometryFlush);
        }
        substitution.Patch(1, Copy(buffer, block.b.geometry), 1);
    }
    if (HasStage(pipeline, ShaderStage::Hull)) {
        substitution.Patch(2, Copy(buffer, block.p36), 3);
    }
    if (HasStage(pipeline, ShaderStage::Domain)) {
        std::uint32_t* dw = Copy(buffer, block.domain);
        // The bit is set in the list's copy, so the pipeline's stored packet stays unchanged when
        // the setting differs.
        if (adapter.Setting(13, 6)) {
            dw[7] |= kDomainFlagBit;
        }
        substitution.Patch(3, dw, 1);
        // Bits 4:3 equal to 2, as in control word 0x10, mean that the packet has a second kernel
        // address at dword 9; 0x18 gives 3 and is passed over.
        if (((pipeline.domainControl >> 3) & 3) == kSecondDomainKernel) {
            substitution.Patch(4, dw, 9);
        }
    }
    if (HasStage(pipeline, ShaderStage::Pixel)) {
        std::uint32_t* dw = Copy(buffer, block.c.pixel);
        const std::uint32_t control = pipeline.pixelShaderControl;
        // Needs bit 31 set and bit 8 clear; either one failing leaves DW6 as copied.
        if (adapter.Setting(41, 3) && (control & kPixelControlOn) != 0 && (control & kPixelControlOff) == 0) {
            dw[6] |= kPixelFlagBit;
        }
        for (unsigned k = 0; k < std::size(kPixelKernels); ++k) {
            const PixelKernel& kernel = kPixelKernels[k];
            // An enabled kernel that has no code is not offered to the tool.
            if (PixelKernelEnabled(pipeline.pixelDispatchEnable, kernel) && pipeline.pixelKernels[k].code != nullptr) {
                substitution.Patch(kernel.code, dw, kernel.addressDword);
            }
        }
    }
}

}  // namespace VANTO
