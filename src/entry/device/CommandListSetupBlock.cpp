/*
 * Sets up the block that command lists start from, and on destruction retires its chunks and
 * buffer before destroying its own pool.
 */
#include "entry/device/CommandListSetupBlock.h"

namespace VANTO {

CommandListSetupBlock::CommandListSetupBlock(Device& device, DeviceMemoryContext& memory, void* client,
                                             ShaderCompiler<AdapterTraits_Ryl9>* compiler,
                                             ChunkPool& firstRangePool2)
    : compiler_(compiler), pool_(&memory, PoolWindow::StateRange, false, client), firstRangePool2_(firstRangePool2)
{
    BuildPipelineSelectBlock(computeTemplate_, HardwarePipeline::Compute, device);
    internalBuffer_ = ChunkBuffer(pool_, ChunkFlavour::DeviceInternalBuffer, kInternalBufferSize);
}

CommandListSetupBlock::~CommandListSetupBlock()
{
    pool_.Retire(chunk_);
    for (PerListBlock& block : listBlocks_) {
        firstRangePool2_.Retire(block.chunk);
        block.parts[0] = 0;
        block.parts[1] = 0;
    }
    internalBuffer_.Release();
    // Comes last because the internal buffer was made from this pool. firstRangePool2_ is only a
    // reference, so its chunks are retired but the pool itself stays.
    pool_.Destroy2();
}

}  // namespace VANTO
