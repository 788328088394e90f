// The two kernels of an LSTM time step: lstm_gemm (the gate products) and lstm_elt (the gates, the cell
// and the hidden output). The metacommand keeps two copies of its description, one for the first
// time step and one for the later ones, and builds the kernels of each copy.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "mlss/KernelOptions.h"
#include "mlss/MlKernelRecord.h"

#include <cstdint>
#include <string>

namespace VANTO {

#pragma pack(push, 4)

// The description as the metacommand keeps it: which time step the copy serves and whether the
// kernels of the reverse direction are being built.
struct LstmKernelDesc {
    LstmDesc desc;
    std::uint8_t firstStep;      // 1 in the first-step copy
    std::uint8_t reserved[3];
    std::uint64_t reversePass;   // 1 while the reverse direction's kernels are built
};

#pragma pack(pop)

// LstmDesc holds the optional tensors, which extend TensorDesc: offsetof is the compiler's conditionally
// supported form here, exact for classes without virtual bases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(LstmKernelDesc) == 1976 && offsetof(LstmKernelDesc, firstStep) == 1964 &&
              offsetof(LstmKernelDesc, reversePass) == 1968);
#pragma GCC diagnostic pop

// The values of lstm_gemm's options, in their order (64 words).
struct LstmGemmKernelParams {
    std::uint32_t lwg[3];            // 8, 1, 1
    std::uint32_t fp16;
    TensorOptionWords input;
    TensorOptionWords weights;
    TensorOptionWords recurrent;
    TensorOptionWords output;        // the gate buffer
    std::uint64_t biasTerm;
    std::uint64_t hiddenTerm;
    TensorOptionWords hidden;        // with hiddenTerm
    TensorOptionWords bias;          // with biasTerm
    std::uint32_t size;              // the input row's length
    std::uint32_t layout;            // the input's layout code
};
static_assert(sizeof(LstmGemmKernelParams) == 64 * 4);

struct LstmActivationWords {
    std::uint32_t function;
    float alpha;
    float beta;
};

// The values of lstm_elt's options, in their order (62 words).
struct LstmEltKernelParams {
    std::uint32_t lwg[3];
    std::uint32_t fp16;
    LstmActivationWords activations[3];
    TensorOptionWords input;         // the gate buffer
    std::uint32_t gemmOffset[4];     // I, F, Z, O
    TensorOptionWords output;        // the hidden output T
    TensorOptionWords outputCell;
    std::uint32_t sequenceEnabled;
    std::uint32_t singleEnabled;
    std::uint64_t cellTerm;
    std::uint32_t inputForget;
    std::uint32_t useClipThreshold;
    TensorOptionWords cell;          // with cellTerm
    float posClipThreshold;
    float negClipThreshold;
    std::uint32_t layout;
};
static_assert(sizeof(LstmEltKernelParams) == 62 * 4);

namespace lstm_kernel {
inline constexpr std::uint32_t kGemm = 1;
inline constexpr std::uint32_t kElt = 2;
}  // namespace lstm_kernel

// What a creator hands back (264 bytes, one per description copy, shared by its kernels): the kernel
// code, a zero word, then the kernel's parameter block.
struct LstmCreatorOutput {
    std::uint32_t kernelCode = 0;
    std::uint32_t zero = 0;
    union {
        LstmGemmKernelParams gemm;
        LstmEltKernelParams elt;
    } params{};
};
static_assert(sizeof(LstmCreatorOutput) == 264);

// The common work sizes: for an input in layout 0 (NCHW, the only one validation admits) global
// (first, second, 1) and local (8, 1, 1); nothing for other layouts.
struct LstmWorkSizes {
    std::uint32_t global[3] = {};
    std::uint32_t local[3] = {};
};
LstmWorkSizes SetLstmWorkSizes(std::uint64_t first, std::uint64_t second, std::uint64_t layout);

std::uint32_t PrepareLstmGemmKernel(const LstmKernelDesc& copy, MlKernelRecord& record, LstmGemmKernelParams& params);
std::uint32_t PrepareLstmEltKernel(const LstmKernelDesc& copy, MlKernelRecord& record, LstmEltKernelParams& params);
std::uint32_t CreateLstmGemmKernel(const LstmKernelDesc& copy, MlKernelRecord& record, LstmCreatorOutput& output);
std::uint32_t CreateLstmEltKernel(const LstmKernelDesc& copy, MlKernelRecord& record, LstmCreatorOutput& output);

// The options of the output's kernel code; any other code leaves them empty.
void BuildLstmKernelOptions(const LstmCreatorOutput& output, std::string& options);

}  // namespace VANTO
