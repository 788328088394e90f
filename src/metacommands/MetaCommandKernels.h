// The kernels a metacommand runs: their creation per kind (look-up in the runtime's shader cache, and
// on a miss the option string and the compile), their preparation for dispatch (the code and scratch
// chunks and the patched packets) and their announcement to an attached instrumentation tool.
#pragma once

#include "metacommands/MetaCommand.h"
#include "mlss/ConvolutionSelection.h"

#include <cstdint>
#include <initializer_list>

namespace VANTO {

// The cache key data of an LSTM element-wise kernel: what of the description copy its build reads.
#pragma pack(push, 4)
struct LstmEltKeyData {
    TensorDesc InputDesc;
    OptionalTensorDesc HiddenInitDesc;
    OptionalTensorDesc CellMemInitDesc;
    OptionalTensorDesc SingleOutputDesc;
    OptionalTensorDesc SequenceOutputDesc;
    OptionalTensorDesc CellSingleOutputDesc;
    std::uint64_t Precision;
    LstmActivation Activation[3];   // the pass's three
    float ClipThreshold;            // 0 unless used
    std::uint32_t reserved0;
    std::uint64_t UseClipThreshold;
    std::uint64_t CoupleInputForget;
    std::uint64_t BindFlags;
    std::uint64_t reversePass;
    std::uint64_t Direction;
    std::uint8_t firstStep;
    std::uint8_t reserved1[7];
};
#pragma pack(pop)
static_assert(sizeof(LstmEltKeyData) == 1112);

LstmEltKeyData BuildLstmEltKeyData(const LstmKernelDesc& copy);

// Each refusal throws DXGI_ERROR_UNSUPPORTED; compile failures are the cache's.
void CreateGemmMetaCommandKernels(GemmMetaCommand& metaCommand);
void AnnounceGemmKernels(GemmMetaCommand& metaCommand);
// Checks, copies and validates the runtime's block, builds the kernel and announces it.
void CreateMvnMetaCommandKernels(MvnMetaCommand& metaCommand, const void* params);
void CreatePoolingMetaCommandKernels(PoolingMetaCommand& metaCommand);
void AnnouncePoolingKernels(PoolingMetaCommand& metaCommand);
void CreateLstmMetaCommandKernels(LstmMetaCommand& metaCommand, const void* params);
void BuildLstmGemmKernel(LstmMetaCommand& metaCommand, LstmKernelDesc& copy, MlKernelRecord& record,
                         LstmCreatorOutput& output);
void BuildLstmEltKernel(LstmMetaCommand& metaCommand, LstmKernelDesc& copy, MlKernelRecord& record,
                        LstmCreatorOutput& output);
// The convolution's kernel choice and the helper kernels around it; DXGI_ERROR_UNSUPPORTED when no
// algorithm serves the description.
void BuildConvolutionMetaCommandKernels(ConvolutionMetaCommand& metaCommand);
// After the choice: the chosen kernel and its helpers, and where their data lies. Releases the
// selection's Kelp object at its end, also when a step throws.
void BuildConvolutionKernelsOfSelection(ConvolutionMetaCommand& metaCommand, ConvolutionKernelSelection& selection);
// A filter given at initialization with no reorder, or a managed bias, is copied into place.
bool ConvolutionNeedsCopyKernel(const ConvolutionMetaCommand& metaCommand);
void AnnounceConvolutionKernels(ConvolutionMetaCommand& metaCommand);

// Prepares and announces each record in order.
void PrepareAndAnnounceKernels(MetaCommand& metaCommand, std::initializer_list<MlKernelRecord*> records);
// The code chunk (code size + 512 bytes) and the scratch chunk from the device's kernel pool, the
// compiled kernel's packets patched with their addresses.
void PrepareKernelDispatch(KernelDispatchTemplate& dispatch, Device& device, const FrontEndKernelRecord& kernel);
// The URB budget of a kernel from the pipeline-select block's configuration value and the adapter's
// platform feature words.
std::uint32_t KernelUrbBudget(const MetaCommand& metaCommand);

}  // namespace VANTO
