// The parameter blocks the convolution kernel classes fill in ConvolutionKernelSelection::Params and
// the option builders read: the word of each field, per algorithm kind.
#pragma once

#include <cstdint>

namespace VANTO {

// Kind 1: tuning words 0-13, the scalar word 14, geometry from word 15.
namespace BfyxWord {
enum : std::uint32_t {
    SubGroupSize = 0, InBlockWidth, InBlockArraySize, OutputBlockWidth, OutputBlockHeight, Leftovers, Prefetch,
    BiasTerm, BiasPerOutput, MaskTerm, Fp16UnitUsed, Activation, NlM, NlN, Scalar,
};
inline constexpr std::uint32_t kGeometry = 15;
enum : std::uint32_t {
    Input0XPitch = kGeometry + 3, Input0YPitch, Input0FeaturePitch, Input0BatchPitch,
    InputPaddedWidth = kGeometry + 8, InputPaddedHeight, InputOrigXPitch, InputOrigYPitch, InputOrigFeaturePitch,
    InputOrigBatchPitch, DilationSizeX, DilationSizeY, FilterIfmNum, FilterOfmNum, FilterOffset,
    BiasOffset = kGeometry + 23, BiasFeaturePitch = kGeometry + 26,
    StrideSizeX = kGeometry + 29, StrideSizeY, FilterSizeX, FilterSizeY, PaddingSizeX, PaddingSizeY, OutputSizeX,
    OutputSizeY, OutputOffset, OutputXPitch, OutputYPitch, OutputFeaturePitch, OutputBatchPitch, OutputFeatureNum,
    Input0OffsetWithPadding = kGeometry + 44, OutputPaddingX, OutputPaddingY,
};
}  // namespace BfyxWord

// Kind 2: tuning words 0-9, the scalar word 10, geometry from word 11 (57 words in all).
namespace GemmLikeWord {
enum : std::uint32_t {
    SubGroupSize = 0, Leftovers, AlignedOfm, FilterSizeXDiv2, BiasTerm, BiasPerOutput, Fp16UnitUsed, Activation, NlM,
    NlN, Scalar,
};
inline constexpr std::uint32_t kGeometry = 11;
enum : std::uint32_t {
    Input0SizeX = kGeometry, Input0SizeY, Input0Offset, Input0XPitch, Input0YPitch, Input0FeaturePitch,
    Input0BatchPitch, Input0FeatureNum, Input0BatchNum, DilationSizeX, DilationSizeY,
    FilterOffset = kGeometry + 13, BiasOffset = kGeometry + 18, BiasFeaturePitch = kGeometry + 21, BiasBatchPitch,
    BiasPerOfm, StrideSizeX, StrideSizeY, FilterSizeX, FilterSizeY, PaddingSizeX, PaddingSizeY, OutputSizeX,
    OutputSizeY, OutputOffset, OutputXPitch, OutputYPitch, OutputFeaturePitch, OutputBatchPitch, OutputFeatureNum,
    OutputBatchNum, Input0OffsetWithPadding, OutputPadding, OutputPaddingX, OutputPaddingY, OutputPaddingFeature,
    OutputPaddingBatch, GlobalSizeX,
};
}  // namespace GemmLikeWord

// Kinds 4 and 8: words 0-4, the scalar word 5, geometry from word 6.
namespace WinogradWord {
enum : std::uint32_t { SubGroupSize = 0, BiasTerm, BiasPerOutput, Fp16UnitUsed, Fp32Weights, Scalar };
inline constexpr std::uint32_t kGeometry = 6;
enum : std::uint32_t {
    Input0SizeX = kGeometry, Input0SizeY, Input0Offset, Input0XPitch, Input0YPitch, Input0FeaturePitch,
    Input0BatchPitch, Input0FeatureNum, InputPaddedWidth = kGeometry + 9, InputPaddedHeight,
    DilationSizeX = kGeometry + 15, DilationSizeY, Kcolsw, Krowsw, FilterIfmNum, FilterOfmNum, FilterOffset,
    FilterXPitch, FilterYPitch, FilterOfmPitch, FilterIfmPitch, BiasOffset, BiasFeaturePitch = kGeometry + 29,
    BiasBatchPitch, BiasPerOfm, StrideSizeX, StrideSizeY, FilterSizeX, FilterSizeY, PaddingSizeX, PaddingSizeY,
    OutputSizeX, OutputSizeY, OutputOffset, OutputXPitch, OutputYPitch, OutputFeaturePitch, OutputBatchPitch,
    OutputFeatureNum, OutputBatchNum, Input0OffsetWithPadding, InoutWidth, InoutHeight, Input0LayoutByxf,
    OutputLayoutByxf, OutputPadding, OutputPaddingX, OutputPaddingY, OutputPaddingFeature, OutputPaddingBatch,
    WinoParamsOffset,
};
}  // namespace WinogradWord

static_assert(BfyxWord::OutputPaddingY == 61 && GemmLikeWord::GlobalSizeX == 56 &&
              WinogradWord::WinoParamsOffset == 63);

// Words of the block the selection copies per kind.
inline constexpr std::uint32_t kBfyxBlockWords = 64;
inline constexpr std::uint32_t kGemmLikeBlockWords = 57;
inline constexpr std::uint32_t kWinogradBlockWords = 64;
inline constexpr std::uint32_t kGemmBasedBlockWords = 26;

}  // namespace VANTO
