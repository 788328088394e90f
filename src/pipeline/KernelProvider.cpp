/*
 * Fills a callback block with two release functions, one taking a program apart and one returning
 * a kernel's memory to its pools. Both take over an untyped pointer and do nothing on null.
 */
#include "pipeline/KernelProvider.h"

#include "pipeline/CompilerFrontEnd.h"
#include "resources/memory/ChunkPool.h"

namespace VANTO {

namespace {

void ReleaseProgram(CompilerFrontEnd& sprv, void* program)
{
    auto* built = static_cast<KernelProviderProgram*>(program);
    if (built == nullptr) {
        return;
    }
    // The kind decides who frees: the deletes below fit driver-built programs only, so any other
    // program has to leave here.
    if (built->kind != KernelProviderProgram::kDriverBuilt) {
        sprv.ReleaseSprv(program, sprv.HandleAddress());
        return;
    }
    for (std::uint8_t* buffer : built->buffers) {
        delete[] buffer;
    }
    // The entries hold the buffer pointers, so the buffers go before the array; a null array skips
    // the loop whatever the count.
    for (std::uint32_t i = 0; i < built->kernelCount && built->kernels != nullptr; ++i) {
        for (std::uint8_t* buffer : built->kernels[i].buffers) {
            delete[] buffer;
        }
    }
    delete[] built->kernels;
    delete built;
}

void ReleaseKernel(void* kernel)
{
    auto* record = static_cast<KernelProviderKernel*>(kernel);
    if (record == nullptr) {
        return;
    }
    for (BufferChunk& chunk : record->kernelChunks) {
        if (!chunk.Empty() && record->kernelPool != nullptr) {
            record->kernelPool->Retire(chunk);
        }
    }
    if (!record->secondChunk.Empty() && record->secondPool != nullptr) {
        record->secondPool->Retire(record->secondChunk);
    }
    delete record;
}

}  // namespace

KernelProviderCallbacks MakeKernelProviderCallbacks()
{
    KernelProviderCallbacks callbacks;
    callbacks.releaseProgram = &ReleaseProgram;
    callbacks.releaseKernel = &ReleaseKernel;
    return callbacks;
}

}  // namespace VANTO
