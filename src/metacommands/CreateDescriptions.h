// The creation parameter blocks of the metacommand kinds, byte for byte as the runtime lays them out
// from the kinds' creation-stage parameter lists (8 bytes per UINT64, 4 per FLOAT, no padding), and
// the descriptions the metacommand objects keep: the current blocks themselves, the first-version
// blocks converted into them. The copies, conversions and normalisations never fail; validation
// refuses what they leave.
#pragma once

#include "metacommands/ActivationDesc.h"
#include "metacommands/TensorDesc.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

#pragma pack(push, 4)

// Spatial arrays of three: Y, X for two spatial dimensions; depth, Y, X for three.
struct ConvolutionAttributes {
    std::uint64_t Mode;        // 0 convolution, 1 cross-correlation
    std::uint64_t Direction;   // 0 forward, 1 backward
    std::uint64_t Precision;   // 0 FLOAT32, 1 FLOAT16
    std::uint64_t Stride[3];
    std::uint64_t Dilation[3];
    std::uint64_t StartPadding[3];
    std::uint64_t EndPadding[3];
    std::uint64_t DimensionCount;      // spatial dimensions, 2 or 3
    std::uint64_t OutputPadding[5];    // one per tensor dimension
    std::uint64_t GroupCount;
    ActivationDesc Activation;
    std::uint64_t BindFlags;   // 0 none, 1 volatile
};

// Kind 3. The object keeps the block followed by the fields the driver derives (zero until written).
struct ConvolutionDesc {
    TensorDesc InputDesc;
    TensorDesc FilterDesc;
    OptionalTensorDesc BiasDesc;
    TensorDesc OutputDesc;
    ConvolutionAttributes Attributes;

    std::uint32_t MaskRequired;
    std::uint32_t PaddingRequired;
    TensorDesc PaddedInputDesc;
    std::uint64_t FilterSizeX;
    std::uint64_t FilterSizeY;
    std::uint64_t FilterSizeZ;
    std::uint32_t BiasCopyOffset;     // elements into the persistent resource
    std::uint32_t FilterCopyOffset;   // elements into the persistent resource
    std::uint32_t WinogradParamsRequired;
    std::uint32_t WinogradParamsOffset;
    std::uint32_t Fp32Weights;
    std::uint32_t PaddedInputByxf;
    std::uint32_t TrialAlgorithmKind;
};
inline constexpr std::size_t kConvolutionBlockBytes = 856;

// Kind 0.
struct LegacyConvolutionDesc {
    LegacyTensorDesc DescIn;
    LegacyTensorDesc DescFilter;
    OptionalLegacyTensorDesc DescBias;
    LegacyTensorDesc DescOut;
    std::uint64_t Mode;
    std::uint64_t Direction;
    std::uint64_t Precision;
    std::uint64_t Stride[3];
    std::uint64_t Dilation[3];
    std::uint64_t StartPadding[3];
    std::uint64_t EndPadding[3];
    std::uint64_t DimensionCount;
    std::uint64_t OutputPadding[5];
    std::uint64_t GroupCount;
    ActivationDesc Activation;
    std::uint64_t BindFlags;
};

struct GemmAttributes {
    std::uint64_t Precision;
    std::uint64_t ATransform;   // 0 none, 1 transpose
    std::uint64_t BTransform;
    float Alpha;
    float Beta;
    ActivationDesc Activation;
    std::uint64_t BindFlags;
};

// Kind 4.
struct GemmDesc {
    TensorDesc ADesc;
    TensorDesc BDesc;
    OptionalTensorDesc CDesc;
    TensorDesc OutputDesc;
    GemmAttributes Attributes;
};

// Kind 1.
struct LegacyGemmDesc {
    LegacyTensorDesc DescA;
    LegacyTensorDesc DescB;
    OptionalLegacyTensorDesc DescC;
    LegacyTensorDesc DescOut;
    std::uint64_t Precision;
    std::uint64_t TransA;
    std::uint64_t TransB;
    float Alpha;
    float Beta;
    ActivationDesc Activation;
    std::uint64_t BindFlags;
};

struct PoolingAttributes {
    std::uint64_t Function;   // 0 average, 1 L2, 2 maximum
    std::uint64_t Precision;
    std::uint64_t Stride[3];
    std::uint64_t WindowSize[3];
    std::uint64_t StartPadding[3];
    std::uint64_t EndPadding[3];
    std::uint64_t DimensionCount;
    std::uint64_t BindFlags;
};

// Kind 6.
struct PoolingDesc {
    TensorDesc InputDesc;
    TensorDesc OutputDesc;
    PoolingAttributes Attributes;
};

// Kind 2.
struct LegacyPoolingDesc {
    std::uint64_t Function;
    LegacyTensorDesc DescIn;
    LegacyTensorDesc DescOut;
    std::uint64_t Precision;
    std::uint64_t Stride[3];
    std::uint64_t WindowSize[3];
    std::uint64_t StartPadding[3];
    std::uint64_t EndPadding[3];
    std::uint64_t DimensionCount;
    std::uint64_t BindFlags;
};

struct MvnAttributes {
    std::uint64_t Precision;
    std::uint64_t CrossChannel;        // boolean
    std::uint64_t NormalizeVariance;   // boolean
    float Epsilon;
    ActivationDesc Activation;   // its 64-bit fields at block offsets 684 and 700, not 8-byte aligned
    std::uint64_t BindFlags;
};

// Kind 5.
struct MvnDesc {
    TensorDesc InputDesc;
    OptionalTensorDesc ScaleDesc;
    OptionalTensorDesc BiasDesc;
    TensorDesc OutputDesc;
    MvnAttributes Attributes;
};

struct LstmAttributes {
    std::uint64_t Precision;
    LstmActivation Activation[6];
    std::uint64_t Direction;   // 0 forward, 1 backward, 2 both
    float ClipThreshold;
    std::uint64_t UseClipThreshold;
    std::uint64_t CoupleInputForget;
    std::uint64_t BindFlags;
};

// Kind 7.
struct LstmDesc {
    TensorDesc InputDesc;
    TensorDesc WeightDesc;
    TensorDesc RecurrenceDesc;
    OptionalTensorDesc BiasDesc;
    OptionalTensorDesc HiddenInitDesc;
    OptionalTensorDesc CellMemInitDesc;
    OptionalTensorDesc SequenceLengthsDesc;
    OptionalTensorDesc PeepholeDesc;
    OptionalTensorDesc SingleOutputDesc;
    OptionalTensorDesc SequenceOutputDesc;
    OptionalTensorDesc CellSingleOutputDesc;
    LstmAttributes Attributes;
};

#pragma pack(pop)

// The optional tensors extend TensorDesc, which makes the blocks non-standard-layout: offsetof is the
// compiler's conditionally supported form here, exact for classes without virtual bases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ConvolutionDesc, FilterDesc) == 160 && offsetof(ConvolutionDesc, BiasDesc) == 320 &&
              offsetof(ConvolutionDesc, BiasDesc.IsNull) == 480 && offsetof(ConvolutionDesc, OutputDesc) == 488 &&
              offsetof(ConvolutionDesc, Attributes.Mode) == 648 && offsetof(ConvolutionDesc, Attributes.Stride) == 672 &&
              offsetof(ConvolutionDesc, Attributes.EndPadding) == 744 &&
              offsetof(ConvolutionDesc, Attributes.DimensionCount) == 768 &&
              offsetof(ConvolutionDesc, Attributes.OutputPadding) == 776 &&
              offsetof(ConvolutionDesc, Attributes.GroupCount) == 816 &&
              offsetof(ConvolutionDesc, Attributes.Activation) == 824 &&
              offsetof(ConvolutionDesc, Attributes.BindFlags) == 848 &&
              offsetof(ConvolutionDesc, MaskRequired) == kConvolutionBlockBytes);
static_assert(sizeof(LegacyConvolutionDesc) == 664 && offsetof(LegacyConvolutionDesc, DescFilter) == 112 &&
              offsetof(LegacyConvolutionDesc, DescBias.IsNull) == 336 && offsetof(LegacyConvolutionDesc, DescOut) == 344 &&
              offsetof(LegacyConvolutionDesc, Mode) == 456 && offsetof(LegacyConvolutionDesc, Stride) == 480 &&
              offsetof(LegacyConvolutionDesc, DimensionCount) == 576 &&
              offsetof(LegacyConvolutionDesc, OutputPadding) == 584 && offsetof(LegacyConvolutionDesc, GroupCount) == 624 &&
              offsetof(LegacyConvolutionDesc, Activation) == 632 && offsetof(LegacyConvolutionDesc, BindFlags) == 656);
static_assert(sizeof(GemmDesc) == 712 && offsetof(GemmDesc, CDesc.IsNull) == 480 && offsetof(GemmDesc, OutputDesc) == 488 &&
              offsetof(GemmDesc, Attributes.Precision) == 648 && offsetof(GemmDesc, Attributes.ATransform) == 656 &&
              offsetof(GemmDesc, Attributes.Alpha) == 672 && offsetof(GemmDesc, Attributes.Beta) == 676 &&
              offsetof(GemmDesc, Attributes.Activation) == 680 && offsetof(GemmDesc, Attributes.BindFlags) == 704);
static_assert(sizeof(LegacyGemmDesc) == 520 && offsetof(LegacyGemmDesc, DescC.IsNull) == 336 &&
              offsetof(LegacyGemmDesc, DescOut) == 344 && offsetof(LegacyGemmDesc, Precision) == 456 &&
              offsetof(LegacyGemmDesc, TransA) == 464 && offsetof(LegacyGemmDesc, Alpha) == 480 &&
              offsetof(LegacyGemmDesc, Beta) == 484 && offsetof(LegacyGemmDesc, Activation) == 488 &&
              offsetof(LegacyGemmDesc, BindFlags) == 512);
static_assert(sizeof(PoolingDesc) == 448 && offsetof(PoolingDesc, OutputDesc) == 160 &&
              offsetof(PoolingDesc, Attributes.Function) == 320 && offsetof(PoolingDesc, Attributes.Stride) == 336 &&
              offsetof(PoolingDesc, Attributes.WindowSize) == 360 && offsetof(PoolingDesc, Attributes.StartPadding) == 384 &&
              offsetof(PoolingDesc, Attributes.EndPadding) == 408 &&
              offsetof(PoolingDesc, Attributes.DimensionCount) == 432 && offsetof(PoolingDesc, Attributes.BindFlags) == 440);
static_assert(sizeof(LegacyPoolingDesc) == 352 && offsetof(LegacyPoolingDesc, DescIn) == 8 &&
              offsetof(LegacyPoolingDesc, DescOut) == 120 && offsetof(LegacyPoolingDesc, Precision) == 232 &&
              offsetof(LegacyPoolingDesc, Stride) == 240 && offsetof(LegacyPoolingDesc, WindowSize) == 264 &&
              offsetof(LegacyPoolingDesc, StartPadding) == 288 && offsetof(LegacyPoolingDesc, EndPadding) == 312 &&
              offsetof(LegacyPoolingDesc, DimensionCount) == 336 && offsetof(LegacyPoolingDesc, BindFlags) == 344);
static_assert(sizeof(MvnDesc) == 716 && offsetof(MvnDesc, ScaleDesc.IsNull) == 320 && offsetof(MvnDesc, BiasDesc) == 328 &&
              offsetof(MvnDesc, BiasDesc.IsNull) == 488 && offsetof(MvnDesc, OutputDesc) == 496 &&
              offsetof(MvnDesc, Attributes.Precision) == 656 && offsetof(MvnDesc, Attributes.CrossChannel) == 664 &&
              offsetof(MvnDesc, Attributes.NormalizeVariance) == 672 && offsetof(MvnDesc, Attributes.Epsilon) == 680 &&
              offsetof(MvnDesc, Attributes.Activation.Function) == 684 &&
              offsetof(MvnDesc, Attributes.Activation.IsNull) == 700 && offsetof(MvnDesc, Attributes.BindFlags) == 708);
static_assert(sizeof(LstmDesc) == 1964 && offsetof(LstmDesc, BiasDesc) == 480 && offsetof(LstmDesc, BiasDesc.IsNull) == 640 &&
              offsetof(LstmDesc, HiddenInitDesc) == 648 && offsetof(LstmDesc, CellMemInitDesc) == 816 &&
              offsetof(LstmDesc, SequenceLengthsDesc) == 984 && offsetof(LstmDesc, PeepholeDesc) == 1152 &&
              offsetof(LstmDesc, SingleOutputDesc) == 1320 && offsetof(LstmDesc, SequenceOutputDesc) == 1488 &&
              offsetof(LstmDesc, CellSingleOutputDesc.IsNull) == 1816 && offsetof(LstmDesc, Attributes.Precision) == 1824 &&
              offsetof(LstmDesc, Attributes.Activation) == 1832 && offsetof(LstmDesc, Attributes.Activation[5]) == 1912 &&
              offsetof(LstmDesc, Attributes.Direction) == 1928 && offsetof(LstmDesc, Attributes.ClipThreshold) == 1936 &&
              offsetof(LstmDesc, Attributes.UseClipThreshold) == 1940 &&
              offsetof(LstmDesc, Attributes.CoupleInputForget) == 1948 && offsetof(LstmDesc, Attributes.BindFlags) == 1956);
#pragma GCC diagnostic pop

// Conversions from the first-version blocks; each tensor goes through BuildTensorDesc.
void ConvertLegacyConvolutionDesc(ConvolutionDesc& out, const LegacyConvolutionDesc& in);
void ConvertLegacyGemmDesc(GemmDesc& out, const LegacyGemmDesc& in);

// Stride normalisation of the four tensors, then the filter sizes and DeriveConvolutionPadding.
void NormalizeConvolutionDesc(ConvolutionDesc& desc);
// Whether the kernels need a padded copy of the input, and its strides when they do.
void DeriveConvolutionPadding(ConvolutionDesc& desc);

// The copies take the runtime's block; each normalises the strides of its tensors.
void InitGemmDescFromLegacy(GemmDesc& out, const LegacyGemmDesc& in);
void CopyGemmDesc(GemmDesc& out, const void* block);
// A transposed vector operand becomes the equivalent untransposed view.
void NormalizeGemmTransforms(GemmDesc& desc);

void InitPoolingDescFromLegacy(PoolingDesc& out, const LegacyPoolingDesc& in);
void CopyPoolingDesc(PoolingDesc& out, const void* block);
void CopyMvnDesc(MvnDesc& out, const void* block);
void CopyLstmDesc(LstmDesc& out, const void* block);

}  // namespace VANTO
