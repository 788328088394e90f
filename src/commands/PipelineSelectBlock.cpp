#include "commands/PipelineSelectBlock.h"

#include "commands/Packet.h"

#include <cstddef>

namespace VANTO {

namespace {

// The select dword: the mask of the fields written (bits 15:8, the pipeline field and its companions)
// and the pipeline in bits 1:0.
constexpr std::uint32_t kSelectMask = 0x13u << 8;
constexpr std::uint32_t kComputeSelect = 2;

std::byte* Bytes(std::uint32_t* dwords) { return reinterpret_cast<std::byte*>(dwords); }

}  // namespace

void BuildPipelineSelectBlock(PipelineSelectBlock& block, HardwarePipeline pipeline, Device& device)
{
    const bool compute = pipeline == HardwarePipeline::Compute;
    block = {};
    block.pipeline = pipeline;
    block.selectDword = PacketOf(Packet::PipelineSelect).header | kSelectMask | (compute ? kComputeSelect : 0);
    block.device = &device;
    block.configValue = compute ? kConfigCompute : kConfig3D;
    std::uint32_t* write = WritePacket(Bytes(block.configWrite), Packet::RegisterWrite);
    write[1] = kPipelineConfigRegister;
    write[2] = block.configValue;
    if (compute) {
        // Every field 0 but bits 15:8 of DW3.
        WritePacket(Bytes(block.frontEnd), Packet::ComputeFrontEndState)[3] = 1u << 8;
        WritePacket(Bytes(block.frontEndFlush), Packet::ComputeStateFlush);
        block.isCompute = 1;
    }
}

}  // namespace VANTO
