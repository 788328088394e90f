/*
 * Writes tensor words, element types and layout flags as -D macros into a kernel's option stream,
 * the two tensor overloads producing the same nine macro names through one helper and differing
 * just in where the offset comes.
 */
#include "mlss/KernelOptions.h"

#include <string>

namespace VANTO {

namespace {

// Joins the two parts into one macro name: INPUT0 and _SIZE_X with value 7 define INPUT0_SIZE_X as
// 7.
void Word(MLSS::OptionStream& s, std::string_view prefix, std::string_view suffix, std::uint32_t value)
{
    s.Define(std::string(prefix).append(suffix), value);
}

}  // namespace

void DefineTensor(MLSS::OptionStream& s, std::string_view prefix, const TensorOptionWords& w)
{
    Word(s, prefix, "_SIZE_X", w.sizeX);
    Word(s, prefix, "_SIZE_Y", w.sizeY);
    Word(s, prefix, "_FEATURE_NUM", w.featureNum);
    Word(s, prefix, "_BATCH_NUM", w.batchNum);
    Word(s, prefix, "_X_PITCH", w.xPitch);
    Word(s, prefix, "_Y_PITCH", w.yPitch);
    Word(s, prefix, "_FEATURE_PITCH", w.featurePitch);
    Word(s, prefix, "_BATCH_PITCH", w.batchPitch);
    Word(s, prefix, "_OFFSET", w.offset);
}

void DefineTensor(MLSS::OptionStream& s, std::string_view prefix, const MvnTensorOptionWords& w)
{
    Word(s, prefix, "_SIZE_X", w.sizeX);
    Word(s, prefix, "_SIZE_Y", w.sizeY);
    Word(s, prefix, "_FEATURE_NUM", w.featureNum);
    Word(s, prefix, "_BATCH_NUM", w.batchNum);
    Word(s, prefix, "_OFFSET", w.offset);
    Word(s, prefix, "_X_PITCH", w.xPitch);
    Word(s, prefix, "_Y_PITCH", w.yPitch);
    Word(s, prefix, "_FEATURE_PITCH", w.featurePitch);
    Word(s, prefix, "_BATCH_PITCH", w.batchPitch);
}

void DefineType(MLSS::OptionStream& s, std::string_view name, bool half) { s.Define(name, half ? "half" : "float"); }

void DefineUnitType(MLSS::OptionStream& s, std::uint32_t fp16Flag)
{
    // The flag's own number is written, not a fixed 1, and for 0 the macro is left undefined
    // rather than set to 0.
    if (fp16Flag != 0) {
        s.Define("FP16_UNIT_USED", fp16Flag);
    }
    DefineType(s, "UNIT_TYPE", fp16Flag != 0);
}

void DefineOutputLayout(MLSS::OptionStream& s, std::uint32_t layout)
{
    switch (layout) {
    // Here the three layout macros stay undefined, whereas the other cases set each of them to 0
    // or 1.
    case 1:
        return;
    case 2:
        s.Text(" -DOUTPUT_LAYOUT_BFYX=0 -DOUTPUT_LAYOUT_BYXF=1 -DOUTPUT_LAYOUT_YXFB=0");
        return;
    default:
        s.Text(" -DOUTPUT_LAYOUT_BFYX=1 -DOUTPUT_LAYOUT_BYXF=0 -DOUTPUT_LAYOUT_YXFB=0");
        return;
    }
}

}  // namespace VANTO
