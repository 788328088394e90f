// The mean-variance-normalization kernel (mvn_gpu_bfyx_opt): its work-group size and dispatch, its
// parameter block, its record's source, and the build options made from the block on a cache miss.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "mlss/KernelOptions.h"
#include "mlss/MlKernelRecord.h"

#include <cstdint>
#include <string>

namespace VANTO {

class Adapter;

// 51 words, in the order of the options they feed.
struct MvnKernelParams {
    std::uint32_t fp16;                // FP16_UNIT_USED and the unit type
    std::uint32_t dataSetSize;         // output H x W
    std::uint32_t dataSetsCount;       // output N x C
    std::uint32_t itemsNum;            // elements a work item reads
    std::uint32_t leftovers;           // (H x W) mod LWS
    std::uint32_t lws;                 // the work-group size
    std::uint32_t normalizeVariance;
    float epsilon;
    std::uint32_t biasUsed;
    std::uint32_t scaleUsed;
    std::uint32_t scalePerElem;        // 0 when the scale's W and H are both 1
    std::uint32_t biasPerElem;
    std::uint32_t activation;          // the function code, 18 for none
    float nlM;
    float nlN;
    MvnTensorOptionWords input;
    MvnTensorOptionWords output;
    MvnTensorOptionWords bias;         // only with a bias; its N pitch 0 when its N is 1
    MvnTensorOptionWords scale;        // likewise
};
static_assert(sizeof(MvnKernelParams) == 51 * 4);

// What the creator hands back: a status of 1 once prepared, then the block (208 bytes).
struct MvnCreatorOutput {
    std::uint32_t status = 0;
    MvnKernelParams params{};
};
static_assert(sizeof(MvnCreatorOutput) == 208);

// The plane size the work-group divides: the group doubles (and the items a work item reads halve)
// while a work item reads more than 32 elements or fewer than the group has work items, and the
// doubled group stays within the adapter's limit.
struct MvnWorkGroup {
    std::uint32_t lws = 1;
    std::uint32_t items = 0;
};
MvnWorkGroup ComputeMvnWorkGroup(std::uint32_t planeSize, std::uint64_t limit);

// The limit: the largest power of two within the adapter's threads x 8 per subslice (at most 1024),
// and within its local memory for the element size.
std::uint64_t MvnWorkGroupLimit(const Adapter& adapter, bool fp16);

void FillMvnKernelArguments(MvnKernelParams& params, const MvnDesc& desc, const MvnWorkGroup& group);
std::uint32_t PrepareMvnKernel(const MvnDesc& desc, MlKernelRecord& record, MvnKernelParams& params,
                               const Adapter& adapter);
std::uint32_t CreateMvnKernel(const MvnDesc& desc, MlKernelRecord& record, MvnCreatorOutput& output,
                              const Adapter& adapter);
// Only for a status of 1; the options stay empty otherwise.
void BuildMvnKernelOptions(const MvnCreatorOutput& output, std::string& options);

}  // namespace VANTO
