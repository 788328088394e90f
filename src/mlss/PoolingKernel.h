// The pooling kernel (pooling_gpu): its work-group width and dispatch, whether it checks its windows
// against the input, its parameter block, its record's source, and its build options.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "mlss/MlKernelRecord.h"

#include <cstdint>
#include <string>

namespace VANTO {

class Adapter;

// 33 words, in the order of the options they feed; sizes and pitches of W before H.
struct PoolingKernelParams {
    std::uint32_t lwgWidth;
    std::uint32_t lwgHeight;            // 1
    std::uint32_t lwgDepth;             // 1
    std::uint32_t fp16;
    std::uint32_t activation;           // 18: none, always
    float nlM;
    float nlN;
    std::uint32_t inputSizeX;
    std::uint32_t inputSizeY;
    std::uint32_t inputOffset;
    std::uint32_t inputPitch[4];        // X, Y, feature, batch
    std::uint32_t inputFeatureNum;
    std::uint32_t strideX;
    std::uint32_t strideY;
    std::uint32_t poolSizeX;
    std::uint32_t poolSizeY;
    std::uint32_t paddingX;
    std::uint32_t paddingY;
    std::uint32_t outputSizeX;
    std::uint32_t outputSizeY;
    std::uint32_t outputOffset;
    std::uint32_t outputPitch[4];
    std::uint32_t outputFeatureNum;
    std::uint32_t outputBatchNum;
    std::uint32_t function;             // 0 average, 1 L2, 2 maximum
    std::uint32_t checkBoundary;
    std::uint32_t layout;               // the input's layout code
};
static_assert(sizeof(PoolingKernelParams) == 33 * 4);

struct PoolingCreatorOutput {
    std::uint32_t status = 0;
    PoolingKernelParams params{};
};
static_assert(sizeof(PoolingCreatorOutput) == 136);

// 0 only when no window can leave the input: no padding, a window within the input, and strides
// (where not 0) that step exactly onto its last element.
std::uint32_t PoolingNeedsBoundaryCheck(const PoolingDesc& desc);

std::uint32_t PreparePoolingKernel(const PoolingDesc& desc, MlKernelRecord& record, PoolingKernelParams& params);
std::uint32_t CreatePoolingKernel(const PoolingDesc& desc, MlKernelRecord& record, PoolingCreatorOutput& output,
                                  const Adapter& adapter);
void BuildPoolingKernelOptions(const PoolingCreatorOutput& output, std::string& options);

}  // namespace VANTO
