#include "ml/ConvolutionOptions.h"

#include "core/Exception.h"
#include "metacommands/ActivationDesc.h"
#include "ml/ConvolutionParams.h"
#include "ml/KelpConvolution.h"
#include "mlss/GemmKernel.h"
#include "mlss/OptionStream.h"

#include <bit>
#include <cstring>
#include <span>

namespace VANTO {

namespace {

using MLSS::OptionStream;

enum class Form {
    Word,            // " -DNAME=" and the word
    WordIfNonZero,   // the same, only when the word is not 0
    Choice,          // " -DNAME=" and ifSet when the word is not 0, else ifClear
    Literal,         // name as it stands
    Activation,      // the activation group: code at word, NL_M and NL_N after it
};

struct OptionRow {
    const char* name;
    std::uint32_t word;
    Form form = Form::Word;
    const char* ifSet = "half";
    const char* ifClear = "float";
};

void Emit(OptionStream& s, std::span<const OptionRow> rows, const std::uint32_t* block)
{
    for (const OptionRow& r : rows) {
        const std::uint32_t w = r.form == Form::Literal ? 0 : block[r.word];
        switch (r.form) {
        case Form::Word:
            s.Define(r.name, w);
            break;
        case Form::WordIfNonZero:
            if (w != 0) {
                s.Define(r.name, w);
            }
            break;
        case Form::Choice:
            s.Define(r.name, w != 0 ? r.ifSet : r.ifClear);
            break;
        case Form::Literal:
            s.Text(r.name);
            break;
        case Form::Activation:
            if (w != ActivationFunction::NoActivation) {
                s.Text(" -D").Text(GetActivationFunctionName(w));
                s.DefineFloat("NL_M", std::bit_cast<float>(block[r.word + 1]));
                s.DefineFloat("NL_N", std::bit_cast<float>(block[r.word + 2]));
            }
            break;
        }
    }
}

namespace b = BfyxWord;
const OptionRow kBfyxOptions[] = {
    {"OUTPUT_BLOCK_WIDTH", b::OutputBlockWidth}, {"OUTPUT_BLOCK_HEIGHT", b::OutputBlockHeight},
    {"IN_BLOCK_WIDTH", b::InBlockWidth}, {"PREFETCH", b::Prefetch}, {"IN_BLOCK_ARRAY_SIZE", b::InBlockArraySize},
    {"SUB_GROUP_SIZE", b::SubGroupSize}, {"BIAS_PER_OUTPUT", b::BiasPerOutput, Form::WordIfNonZero},
    {"BIAS_TERM", b::BiasTerm}, {"MASK_TERM", b::MaskTerm}, {"LEFTOVERS", b::Leftovers, Form::WordIfNonZero},
    {"FP16_UNIT_USED", b::Fp16UnitUsed, Form::WordIfNonZero}, {"UNIT_TYPE", b::Fp16UnitUsed, Form::Choice},
    {"MASK_TYPE", b::Fp16UnitUsed, Form::Choice, "ushort", "uint"}, {nullptr, b::Activation, Form::Activation},
    {"INPUT0_X_PITCH", b::Input0XPitch}, {"INPUT0_Y_PITCH", b::Input0YPitch},
    {"INPUT0_FEATURE_PITCH", b::Input0FeaturePitch}, {"INPUT0_BATCH_PITCH", b::Input0BatchPitch},
    {"INPUT_ORIG_X_PITCH", b::InputOrigXPitch}, {"INPUT_ORIG_Y_PITCH", b::InputOrigYPitch},
    {"INPUT_ORIG_FEATURE_PITCH", b::InputOrigFeaturePitch}, {"INPUT_ORIG_BATCH_PITCH", b::InputOrigBatchPitch},
    {"INPUT_PADDED_WIDTH", b::InputPaddedWidth}, {"INPUT_PADDED_HEIGHT", b::InputPaddedHeight},
    {"DILATION_SIZE_X", b::DilationSizeX}, {"DILATION_SIZE_Y", b::DilationSizeY},
    {"FILTER_IFM_NUM", b::FilterIfmNum}, {"FILTER_OFM_NUM", b::FilterOfmNum}, {"FILTER_OFFSET", b::FilterOffset},
    {"BIAS_OFFSET", b::BiasOffset}, {"BIAS_FEATURE_PITCH", b::BiasFeaturePitch},
    {"STRIDE_SIZE_X", b::StrideSizeX}, {"STRIDE_SIZE_Y", b::StrideSizeY}, {"FILTER_SIZE_X", b::FilterSizeX},
    {"FILTER_SIZE_Y", b::FilterSizeY}, {"PADDING_SIZE_X", b::PaddingSizeX}, {"PADDING_SIZE_Y", b::PaddingSizeY},
    {"OUTPUT_SIZE_X", b::OutputSizeX}, {"OUTPUT_SIZE_Y", b::OutputSizeY}, {"OUTPUT_OFFSET", b::OutputOffset},
    {"OUTPUT_X_PITCH", b::OutputXPitch}, {"OUTPUT_Y_PITCH", b::OutputYPitch},
    {"OUTPUT_FEATURE_PITCH", b::OutputFeaturePitch}, {"OUTPUT_BATCH_PITCH", b::OutputBatchPitch},
    {"OUTPUT_FEATURE_NUM", b::OutputFeatureNum}, {"INPUT0_OFFSET_WITH_PADDING", b::Input0OffsetWithPadding},
    {"OUTPUT_PADDING_X", b::OutputPaddingX}, {"OUTPUT_PADDING_Y", b::OutputPaddingY},
    {"UNIT_TYPE", b::Fp16UnitUsed, Form::Choice},
};

namespace g = GemmLikeWord;
const OptionRow kGemmLikeOptions[] = {
    {"FILTER_SIZE_X_DIV2", g::FilterSizeXDiv2}, {"ALIGNED_OFM", g::AlignedOfm}, {"SUB_GROUP_SIZE", g::SubGroupSize},
    {"BIAS_PER_OUTPUT", g::BiasPerOutput, Form::WordIfNonZero}, {"BIAS_TERM", g::BiasTerm},
    {"LEFTOVERS", g::Leftovers, Form::WordIfNonZero}, {"FP16_UNIT_USED", g::Fp16UnitUsed, Form::WordIfNonZero},
    {"UNIT_TYPE", g::Fp16UnitUsed, Form::Choice}, {nullptr, g::Activation, Form::Activation},
    {"INPUT0_SIZE_X", g::Input0SizeX}, {"INPUT0_SIZE_Y", g::Input0SizeY}, {"INPUT0_OFFSET", g::Input0Offset},
    {"INPUT0_X_PITCH", g::Input0XPitch}, {"INPUT0_Y_PITCH", g::Input0YPitch},
    {"INPUT0_FEATURE_PITCH", g::Input0FeaturePitch}, {"INPUT0_BATCH_PITCH", g::Input0BatchPitch},
    {"INPUT0_FEATURE_NUM", g::Input0FeatureNum}, {"INPUT0_BATCH_NUM", g::Input0BatchNum},
    {"DILATION_SIZE_X", g::DilationSizeX}, {"DILATION_SIZE_Y", g::DilationSizeY}, {"FILTER_OFFSET", g::FilterOffset},
    {"BIAS_OFFSET", g::BiasOffset}, {"BIAS_FEATURE_PITCH", g::BiasFeaturePitch},
    {"BIAS_BATCH_PITCH", g::BiasBatchPitch}, {"BIAS_PER_OFM", g::BiasPerOfm}, {"STRIDE_SIZE_X", g::StrideSizeX},
    {"STRIDE_SIZE_Y", g::StrideSizeY}, {"FILTER_SIZE_X", g::FilterSizeX}, {"FILTER_SIZE_Y", g::FilterSizeY},
    {"PADDING_SIZE_X", g::PaddingSizeX}, {"PADDING_SIZE_Y", g::PaddingSizeY}, {"OUTPUT_SIZE_X", g::OutputSizeX},
    {"OUTPUT_SIZE_Y", g::OutputSizeY}, {"OUTPUT_OFFSET", g::OutputOffset}, {"OUTPUT_X_PITCH", g::OutputXPitch},
    {"OUTPUT_Y_PITCH", g::OutputYPitch}, {"OUTPUT_FEATURE_PITCH", g::OutputFeaturePitch},
    {"OUTPUT_BATCH_PITCH", g::OutputBatchPitch}, {"OUTPUT_FEATURE_NUM", g::OutputFeatureNum},
    {"OUTPUT_BATCH_NUM", g::OutputBatchNum}, {"INPUT0_OFFSET_WITH_PADDING", g::Input0OffsetWithPadding},
    {"OUTPUT_PADDING_X", g::OutputPaddingX}, {"OUTPUT_PADDING_Y", g::OutputPaddingY},
    {"OUTPUT_PADDING_FEATURE", g::OutputPaddingFeature}, {"OUTPUT_PADDING_BATCH", g::OutputPaddingBatch},
    {"OUTPUT_PADDING", g::OutputPadding}, {"GLOBAL_SIZE_X", g::GlobalSizeX},
    {" -DINPUT_BUFFER_WIDTH_PADDED", 0, Form::Literal}, {" -DINPUT_BUFFER_HEIGHT_PADDED", 0, Form::Literal},
    {"UNIT_TYPE", g::Fp16UnitUsed, Form::Choice}, {"INPUT0_TYPE", g::Fp16UnitUsed, Form::Choice},
    {"OUTPUT_TYPE", g::Fp16UnitUsed, Form::Choice}, {"FILTER_TYPE", g::Fp16UnitUsed, Form::Choice},
    {"BIAS_TYPE", g::Fp16UnitUsed, Form::Choice},
};

namespace w = WinogradWord;
const OptionRow kWinogradOptions[] = {
    {"SUB_GROUP_SIZE", w::SubGroupSize}, {"BIAS_PER_OUTPUT", w::BiasPerOutput, Form::WordIfNonZero},
    {"BIAS_TERM", w::BiasTerm}, {"FP16_UNIT_USED", w::Fp16UnitUsed, Form::WordIfNonZero},
    {"UNIT_TYPE", w::Fp16UnitUsed, Form::Choice},
    {"INPUT0_SIZE_X", w::Input0SizeX}, {"INPUT0_SIZE_Y", w::Input0SizeY}, {"INPUT0_OFFSET", w::Input0Offset},
    {"INPUT0_X_PITCH", w::Input0XPitch}, {"INPUT0_Y_PITCH", w::Input0YPitch},
    {"INPUT0_FEATURE_PITCH", w::Input0FeaturePitch}, {"INPUT0_BATCH_PITCH", w::Input0BatchPitch},
    {"INPUT0_FEATURE_NUM", w::Input0FeatureNum}, {"INPUT_PADDED_WIDTH", w::InputPaddedWidth},
    {"INPUT_PADDED_HEIGHT", w::InputPaddedHeight}, {"DILATION_SIZE_X", w::DilationSizeX},
    {"DILATION_SIZE_Y", w::DilationSizeY}, {"FILTER_IFM_NUM", w::FilterIfmNum}, {"FILTER_OFM_NUM", w::FilterOfmNum},
    {"FILTER_OFFSET", w::FilterOffset}, {"FILTER_X_PITCH", w::FilterXPitch}, {"FILTER_Y_PITCH", w::FilterYPitch},
    {"FILTER_OFM_PITCH", w::FilterOfmPitch}, {"FILTER_IFM_PITCH", w::FilterIfmPitch}, {"BIAS_OFFSET", w::BiasOffset},
    {"BIAS_FEATURE_PITCH", w::BiasFeaturePitch}, {"BIAS_BATCH_PITCH", w::BiasBatchPitch},
    {"BIAS_PER_OFM", w::BiasPerOfm}, {"STRIDE_SIZE_X", w::StrideSizeX}, {"STRIDE_SIZE_Y", w::StrideSizeY},
    {"FILTER_SIZE_X", w::FilterSizeX}, {"FILTER_SIZE_Y", w::FilterSizeY}, {"PADDING_SIZE_X", w::PaddingSizeX},
    {"PADDING_SIZE_Y", w::PaddingSizeY}, {"KROWSW", w::Krowsw}, {"KCOLSW", w::Kcolsw},
    {"INOUT_WIDTH", w::InoutWidth}, {"INOUT_HEIGHT", w::InoutHeight}, {"INPUT0_LAYOUT_BYXF", w::Input0LayoutByxf},
    {"OUTPUT_LAYOUT_BYXF", w::OutputLayoutByxf}, {"OUTPUT_SIZE_X", w::OutputSizeX}, {"OUTPUT_SIZE_Y", w::OutputSizeY},
    {"OUTPUT_OFFSET", w::OutputOffset}, {"OUTPUT_X_PITCH", w::OutputXPitch}, {"OUTPUT_Y_PITCH", w::OutputYPitch},
    {"OUTPUT_FEATURE_PITCH", w::OutputFeaturePitch}, {"OUTPUT_BATCH_PITCH", w::OutputBatchPitch},
    {"OUTPUT_FEATURE_NUM", w::OutputFeatureNum}, {"OUTPUT_BATCH_NUM", w::OutputBatchNum},
    {"INPUT0_OFFSET_WITH_PADDING", w::Input0OffsetWithPadding}, {"OUTPUT_PADDING_X", w::OutputPaddingX},
    {"OUTPUT_PADDING_Y", w::OutputPaddingY}, {"OUTPUT_PADDING_FEATURE", w::OutputPaddingFeature},
    {"OUTPUT_PADDING_BATCH", w::OutputPaddingBatch}, {"OUTPUT_PADDING", w::OutputPadding},
    {"WINO_PARAMS_OFFSET", w::WinoParamsOffset},
};

// Half data: everything half. Float data keeps a half filter unless the weights stay 32-bit.
const OptionRow kWinogradHalfTypes[] = {
    {" -DUNIT_TYPE=half", 0, Form::Literal},   {" -DINPUT0_TYPE=half", 0, Form::Literal},
    {" -DOUTPUT_TYPE=half", 0, Form::Literal}, {" -DFILTER_TYPE=half", 0, Form::Literal},
    {" -DFP32_WEIGHTS=0", 0, Form::Literal},   {" -DBIAS_TYPE=half", 0, Form::Literal},
};
const OptionRow kWinogradFloatTypes[] = {
    {" -DUNIT_TYPE=float", 0, Form::Literal},  {" -DINPUT0_TYPE=float", 0, Form::Literal},
    {" -DOUTPUT_TYPE=float", 0, Form::Literal}, {"FILTER_TYPE", w::Fp32Weights, Form::Choice, "float", "half"},
    {"FP32_WEIGHTS", w::Fp32Weights},           {" -DBIAS_TYPE=float", 0, Form::Literal},
};

// The layout part of the reorder options by kind (1 to 13; 0 and 9 are written apart).
const char* const kReorderLayoutTexts[] = {
    nullptr,
    " -DOUTPUT_LAYOUT_OS_IYX_OSV16",
    " -DOUTPUT_LAYOUT_OS_I_OSV16",
    " -DOUTPUT_LAYOUT_OS_I_OSV8__AI8",
    " -DOUTPUT_LAYOUT_OS_I_OSV16__AI8",
    " -DOUTPUT_LAYOUT_OS_IYX_OSV16_ROTATE_180",
    " -DOUTPUT_LAYOUT_I_YXS_OS_YXSV2_OSV16",
    " -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV8__AO32",
    " -DOUTPUT_LAYOUT_IY_XS_OS_XSV2_OSV16__AO32",
    nullptr,
    " -DSEP_TYPE=4",
    " -DSEP_TYPE=8",
    nullptr,   // no reorder kernel
    " -DCONV_TYPE_KELP",
};

struct LayoutField {
    const char* name;
    std::uint32_t ReorderedFilterLayout::*field;
};
using L = ReorderedFilterLayout;
const LayoutField kReorderInputFields[] = {
    {"INPUT0_SIZE_X", &L::Input0SizeX},           {"INPUT0_SIZE_Y", &L::Input0SizeY},
    {"INPUT0_OFFSET", &L::Input0Offset},          {"INPUT0_X_PITCH", &L::Input0XPitch},
    {"INPUT0_Y_PITCH", &L::Input0YPitch},         {"INPUT0_FEATURE_PITCH", &L::Input0FeaturePitch},
    {"INPUT0_FEATURE_NUM", &L::Input0FeatureNum}, {"INPUT0_IFM_PITCH", &L::Input0IfmPitch},
    {"INPUT0_OFM_PITCH", &L::Input0OfmPitch},     {"INPUT0_DIMS", &L::Input0Dims},
};
const LayoutField kReorderOutputFields[] = {
    {"OUTPUT_SIZE_Y", &L::OutputSizeY},           {"OUTPUT_SIZE_X", &L::OutputSizeX},
    {"OUTPUT_OFFSET", &L::OutputOffset},          {"OUTPUT_X_PITCH", &L::OutputXPitch},
    {"OUTPUT_Y_PITCH", &L::OutputYPitch},         {"OUTPUT_FEATURE_PITCH", &L::OutputFeaturePitch},
    {"OUTPUT_FEATURE_NUM", &L::OutputFeatureNum}, {"OUTPUT_IFM_PITCH", &L::OutputIfmPitch},
    {"OUTPUT_OFM_PITCH", &L::OutputOfmPitch},     {"OUTPUT_DIMS", &L::OutputDims},
    {"SUB_GROUP_SIZE", &L::SubGroupSize},         {"FP16_UNIT_USED", &L::Fp16},
};

void EmitFields(OptionStream& s, std::span<const LayoutField> fields, const ReorderedFilterLayout& layout)
{
    for (const LayoutField& f : fields) {
        s.Define(f.name, layout.*f.field);
    }
}

}  // namespace

void BuildConvolutionKernelOptions(const ConvolutionKernelSelection& selection, std::string& options)
{
    OptionStream s;
    const std::uint32_t* block = selection.Params;
    switch (selection.Kind) {
    case ConvolutionAlgorithm::BfyxOsIyxOsv16:
        Emit(s, kBfyxOptions, block);
        break;
    case ConvolutionAlgorithm::GemmLike:
        Emit(s, kGemmLikeOptions, block);
        break;
    case ConvolutionAlgorithm::Winograd2x3:
    case ConvolutionAlgorithm::Winograd6x3:
        Emit(s, kWinogradOptions, block);
        if (block[w::Fp16UnitUsed] != 0) {
            Emit(s, kWinogradHalfTypes, block);
        } else {
            Emit(s, kWinogradFloatTypes, block);
        }
        break;
    case ConvolutionAlgorithm::GemmBased: {
        GemmParamBlock gemm;
        std::memcpy(&gemm, block, sizeof gemm);
        BuildGemmCommonOptions(gemm, options);
        return;
    }
    case ConvolutionAlgorithm::Kelp:
        if (const KelpConvolutionParams* p = KelpParamsOf(selection)) {
            options = p->Options;
        }
        return;
    default:
        return;   // no options for the other kinds
    }
    options = s.Str();
}

std::string BuildWeightReorderOptions(const ReorderedFilterLayout& layout)
{
    const std::uint32_t kind = layout.Kind;
    if (kind >= std::size(kReorderLayoutTexts) || kind == ReorderKind::NoReorderKernel) {
        throw Exception(DXGI_ERROR_UNSUPPORTED);
    }
    OptionStream s;
    s.Text(" -DINPUT0_SIMPLE=1");
    EmitFields(s, kReorderInputFields, layout);
    s.Text(" -DOUTPUT_SIMPLE=0");
    EmitFields(s, kReorderOutputFields, layout);
    if (kind == ReorderKind::None) {
        s.Text(" -DOUTPUT_SIMPLE=1");
    } else if (kind == ReorderKind::Image2dWeightsC1BFyx) {
        s.Text(" -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=1");
    } else {
        s.Text(" -DOUTPUT_SIMPLE=0").Text(" -DOUTPUT_LAYOUT_IMAGE_2D_WEIGHTS_C1_B_FYX=0");
        s.Text(kReorderLayoutTexts[kind]);
    }
    if (layout.Fp16 != 0) {
        s.Text(" -DINPUT0_TYPE=half").Text(" -DOUTPUT_TYPE=half");
    } else {
        const bool winograd = kind == ReorderKind::Winograd2x3 || kind == ReorderKind::Winograd6x3;
        s.Text(" -DINPUT0_TYPE=float");
        s.Text(winograd && layout.Fp32Weights == 0 ? " -DOUTPUT_TYPE=half" : " -DOUTPUT_TYPE=float");
    }
    return s.Str();
}

std::string GetKernelTypeName(std::uint64_t dataType)
{
    static const char* const kNames[] = {"float", "half", "uint", "int", "ushort", "short", "uchar", "char"};
    return dataType < std::size(kNames) ? kNames[dataType] : "unknown";
}

}  // namespace VANTO
