// Blend factor, stencil reference, sample positions and the view-instance mask.
#include "commands/CommandList.h"
#include "commands/DynamicState.h"
#include "commands/FixedFunctionState.h"
#include "commands/PacketWriters.h"
#include "pipeline/PipelineState.h"

#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;
namespace pd = platform::ddi;

// Two leading dwords and four floats: 2 x 4 + 4 x 4 = 24 bytes.
constexpr std::uint32_t kBlendConstantBytes = 24;
constexpr std::uint32_t kBlendConstantDword1 = 0x7F;
constexpr std::uint32_t kStencilWrite = 1u << 2;   // depth-stencil state DW1
constexpr std::uint32_t kCentre = 0x88888888;      // every sample at the pixel centre
// Three sample bytes at the centre; the top byte of the dword stays zero.
constexpr std::uint32_t kCentreLast = 0x00888888;

// A signed 1/16-pixel offset as the pattern's 4-bit code.
std::uint32_t Code(std::int8_t coordinate) { return static_cast<std::uint32_t>(coordinate - 8) & 0xF; }

// Samples 0-3 from `first` into one dword: sample k's Y in bits 8k+3..8k, X in 8k+7..8k+4.
std::uint32_t FourSamples(const pd::D3D12DDI_SAMPLE_POSITION* first)
{
    std::uint32_t dword = 0;
    for (unsigned k = 0; k < 4; ++k) {
        // An offset of 0 gives code 8, -8 gives 0 and 7 gives 15. With X = -2 and Y = -6 the codes
        // are 6 and 2, so the byte is 0x62; as sample 1 it adds 0x6200.
        dword |= (Code(first[k].Y) | Code(first[k].X) << 4) << (8 * k);
    }
    return dword;
}

void SetBlendFactor(List& list, const float* factor)
{
    // Each call takes a new record, because the GPU reads it only when the list runs: rewriting an
    // older one would change the draws recorded before.
    const ReservedSpace record = AllocateDynamicStateSpace(list.DynamicStateBuffer(), kBlendConstantBytes);
    std::uint32_t* dw = record.Dwords();
    dw[0] = 0;
    dw[1] = kBlendConstantDword1;
    std::memcpy(dw + 2, factor, 4 * sizeof(float));
    // The packet takes the low 32 address bits with bits 5:1 cleared and bit 0 set: 0x1240 is
    // written as 0x1241.
    EmitPacket(list.ModeBuffer(PipelineMode::ThreeD), Packet::ColorCalcStatePointers)[1] =
        (static_cast<std::uint32_t>(record.gpuAddress) & ~0x3Eu) | 1u;
}

}  // namespace

void DdiOmSetBlendFactor(List& list, const float* factor)
{
    list.RequireRecording();
    // No factor stands for all ones.
    static constexpr float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float* given = factor != nullptr ? factor : kOnes;
    FixedFunctionState& fixed = list.FixedFunction();
    // During a replay the packet is still written, but the factor the list remembers stays as it
    // was.
    if (fixed.replaying == 0) {
        std::memcpy(fixed.blendFactor, given, sizeof fixed.blendFactor);
    }
    SetBlendFactor(list, given);
    fixed.stateRestoreMask &= ~restore_bit::kBlendFactor;
}

void DdiOmSetStencilRef(List& list, std::uint32_t reference)
{
    list.RequireRecording();
    RecordingState& state = list.State();
    const ReservedSpace space = list.ModeBuffer(PipelineMode::ThreeD).Reserve(PacketBytes(Packet::DepthStencilState));
    // The whole previous packet is copied so that its other fields survive a change of the
    // reference; without one, the packet starts as a header and zeros.
    if (state.depthStencilState && state.depthStencilState->cpuAddress != nullptr) {
        std::memmove(space.cpuAddress, state.depthStencilState->cpuAddress, PacketBytes(Packet::DepthStencilState));
    } else {
        WritePacket(space.cpuAddress, Packet::DepthStencilState);
    }
    const std::uint32_t r = reference & 0xFF;
    std::uint32_t* dw = space.Dwords();
    // The reference fills both low bytes and the upper half is kept: 0x80 gives 0x8080 there.
    dw[3] = (dw[3] & ~0xFFFFu) | r << 8 | r;
    // The next call copies from this packet, so the record must point to the newest one.
    state.depthStencilState = space;
    state.stencilReference = static_cast<std::uint8_t>(r);

    const PipelineState* pipeline = list.Binding().graphics;
    if (pipeline == nullptr || !pipeline->IsGraphics()) {
        return;
    }
    // Stencil writes depend on the reference too: a pipeline may flag 0 or 255 as a value at which
    // its stencil stays idle, and the write bit is then dropped.
    bool writes = pipeline->stencilWrite != 0;
    if (writes && ((r == 0 && pipeline->stencilIdleAtReference0 != 0) ||
                   (r == 255 && pipeline->stencilIdleAtReference255 != 0))) {
        writes = false;
    }
    // The bit is cleared as well as set, since the copied DW1 may still carry the choice made for
    // an earlier reference.
    dw[1] = writes ? dw[1] | kStencilWrite : dw[1] & ~kStencilWrite;
}

void DdiSetSamplePositions(List& list, std::uint32_t samplesPerPixel, std::uint32_t, const void* positions)
{
    list.RequireRecording();
    std::uint32_t* dw = EmitPacket(list.ModeBuffer(PipelineMode::ThreeD), Packet::SamplePattern);
    // Every sample count has its own place in the packet, so those not filled below stay at the
    // centre.
    for (unsigned i = 1; i <= 7; ++i) {
        dw[i] = kCentre;
    }
    dw[8] = kCentreLast;
    RecordingState& state = list.State();
    state.samplePatternChanged = 1;
    const auto* p = static_cast<const pd::D3D12DDI_SAMPLE_POSITION*>(positions);
    // Tested before the null check: a count of 0 brings back the standard pattern whatever
    // `positions` is, and takes back the changed mark.
    if (samplesPerPixel == 0) {
        std::memcpy(dw + 1, kStandardSamplePattern, sizeof kStandardSamplePattern);
        state.samplePatternChanged = 0;
        return;
    }
    if (p == nullptr) {
        return;
    }
    switch (samplesPerPixel) {
    case 1:
        // The single sample sits in bits 23:16, next to the 2-sample pair in bits 15:0.
        dw[8] = (dw[8] & ~0x00FF0000u) | (Code(p[0].Y) | Code(p[0].X) << 4) << 16;
        break;
    case 2:
        dw[8] = (dw[8] & ~0xFFFFu) | Code(p[0].Y) | Code(p[0].X) << 4 | Code(p[1].Y) << 8 | Code(p[1].X) << 12;
        break;
    case 4:
        dw[7] = FourSamples(p);
        break;
    case 8:
        // The 8-sample dwords run downwards, samples 0-3 in DW6 and 4-7 in DW5, while the
        // 16-sample ones run upwards from DW1.
        dw[6] = FourSamples(p);
        dw[5] = FourSamples(p + 4);
        break;
    case 16:
        for (unsigned i = 0; i < 4; ++i) {
            dw[1 + i] = FourSamples(p + 4 * i);
        }
        break;
    default:
        break;   // the centre pattern stays
    }
}

void DdiSetViewInstanceMask(List& list, std::uint32_t mask)
{
    list.RequireRecording();
    // The mask is only kept in the recording state; no packet is written here.
    list.State().viewInstanceMask = mask;
}

}  // namespace VANTO
