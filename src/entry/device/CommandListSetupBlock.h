// What every command list of the device starts from: the compute pipeline-switch template, the
// compiler, an untracked pool with a 4 KiB internal buffer, and two per-list blocks that command-list
// construction fills.
#pragma once

#include "commands/PipelineSelectBlock.h"
#include "pipeline/ShaderCompiler.h"
#include "resources/memory/ChunkBuffer.h"

#include <cstdint>

namespace VANTO {

class Device;

struct PerListBlock {
    std::uint32_t parts[2] = {};   // cleared once their chunk is given back
    BufferChunk chunk;             // from first-range pool 2
};

class CommandListSetupBlock {
public:
    static constexpr std::uint32_t kInternalBufferSize = 4096;

    // The template, the compiler, the pool and its buffer (E_OUTOFMEMORY when it cannot be had).
    CommandListSetupBlock(Device& device, DeviceMemoryContext& memory, void* client,
                          ShaderCompiler<AdapterTraits_Ryl9>* compiler, ChunkPool& firstRangePool2);
    ~CommandListSetupBlock();
    CommandListSetupBlock(const CommandListSetupBlock&) = delete;
    CommandListSetupBlock& operator=(const CommandListSetupBlock&) = delete;

    const PipelineSelectBlock& ComputeTemplate() const { return computeTemplate_; }
    ShaderCompiler<AdapterTraits_Ryl9>* Compiler() const { return compiler_; }
    ChunkPool& Pool() { return pool_; }
    ChunkBuffer& InternalBuffer() { return internalBuffer_; }
    PerListBlock& ListBlock(unsigned index) { return listBlocks_[index]; }
    BufferChunk& Chunk() { return chunk_; }

private:
    PipelineSelectBlock computeTemplate_;
    ShaderCompiler<AdapterTraits_Ryl9>* compiler_;
    ChunkPool pool_;
    ChunkPool& firstRangePool2_;
    BufferChunk chunk_;   // a chunk of the pool handed to command lists
    ChunkBuffer internalBuffer_;
    PerListBlock listBlocks_[2];
};

}  // namespace VANTO
