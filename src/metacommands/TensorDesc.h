// The tensor descriptions every metacommand reads: the current form the runtime's blocks carry, and
// the shorter form of the first-version blocks. All values are 64-bit and all arithmetic wraps modulo
// 2^64. A DimensionCount above 5 can arrive from the runtime before validation refuses it: every
// operation here reads at most the five entries of each array.
#pragma once

#include "shadercache/HashDwords64.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

inline constexpr unsigned kMaxTensorDimensions = 5;

// The blocks are packed: every field sits where the runtime's parameter list puts it (4-byte steps).
#pragma pack(push, 4)

struct TensorDesc {
    std::uint64_t DataType;
    std::uint64_t Flags;            // 0 none, 1 static, 2 managed (copied into the persistent resource)
    std::uint64_t DimensionCount;   // 4 or 5 in practice
    std::uint64_t Size[kMaxTensorDimensions];     // outermost first: N, C, H, W or N, C, D, H, W
    std::uint64_t Stride[kMaxTensorDimensions];   // in elements; 0 is not given
    std::uint64_t StrideAlignment[kMaxTensorDimensions];
    std::uint64_t BaseAlignmentInBytes;
    std::uint64_t PhysicalSizeInElements;

    std::uint64_t GetNumElements() const;
    std::uint64_t CalcElementCount() const;
    bool IsBroadcasted() const;
    std::uint64_t GetLayout() const;
    // Stored in NCHW order, broadcast dimensions (stride 0) aside.
    bool IsNCHWLayout() const;
    bool CheckStrides() const;
};

// A tensor a description may leave out: IsNull non-zero means absent.
struct OptionalTensorDesc : TensorDesc {
    std::uint64_t IsNull;
};

struct LegacyTensorDesc {
    std::uint64_t DataType;
    std::uint64_t Layout;   // carried, not used
    std::uint64_t Flags;
    std::uint64_t DimensionCount;
    std::uint64_t Size[kMaxTensorDimensions];
    std::uint64_t Stride[kMaxTensorDimensions];
};

struct OptionalLegacyTensorDesc : LegacyTensorDesc {
    std::uint64_t IsNull;
};

#pragma pack(pop)

static_assert(sizeof(TensorDesc) == 160 && offsetof(TensorDesc, Size) == 24 && offsetof(TensorDesc, Stride) == 64 &&
              offsetof(TensorDesc, StrideAlignment) == 104 && offsetof(TensorDesc, PhysicalSizeInElements) == 152);
static_assert(sizeof(OptionalTensorDesc) == 168);
static_assert(sizeof(LegacyTensorDesc) == 112 && offsetof(LegacyTensorDesc, Size) == 32 &&
              offsetof(LegacyTensorDesc, Stride) == 72);
static_assert(sizeof(OptionalLegacyTensorDesc) == 120);

// Layout codes of TensorDesc::GetLayout (the diagnostic texts print "(NCHW=0, NHCW=1, NHWC=2)").
namespace TensorLayout {
inline constexpr std::uint64_t NCHW = 0;
inline constexpr std::uint64_t NHCW = 1;
inline constexpr std::uint64_t NHWC = 2;
inline constexpr std::uint64_t None = 3;   // broadcast, another dimension count, or no order fits
}  // namespace TensorLayout

inline constexpr std::uint64_t kTensorFlagManaged = 2;

void BuildTensorDesc(TensorDesc& out, const LegacyTensorDesc& in);
void BuildOptionalTensorDesc(OptionalTensorDesc& out, const OptionalLegacyTensorDesc& in);

// The largest single-dimension extent Size[i] x Stride[i] (at least 1); 0 for no dimensions.
std::uint64_t GetLegacyTensorPhysicalSize(const LegacyTensorDesc& desc);
std::uint64_t GetTensorPhysicalSize(const TensorDesc& desc);

std::uint64_t ComputeTensorElementCount(const TensorDesc& desc);
// Elements from the first to the last inclusive: 1 + sum (Size[i] - 1) x Stride[i].
std::uint64_t GetTensorElementSpan(const TensorDesc& desc);
bool TensorHasStrides(const TensorDesc& desc);
// 1 for four dimensions, Size[2] for five, 0 otherwise.
std::uint64_t GetTensorDepth(const TensorDesc& desc);

// Fills in the strides of trivial dimensions (size 1, stride 0) along the tensor's layout.
void NormalizeTensorStrides(TensorDesc& desc);

// The stride alignment of the four leading tensors of a convolution or GEMM block (the third only
// when present); both kinds keep them at the same offsets.
bool CheckDescTensors(const void* block);

// Bytes per element of a data type code; 0 for codes the driver does not know.
std::uint64_t GetTensorDataTypeSize(std::uint64_t dataType);

}  // namespace VANTO
