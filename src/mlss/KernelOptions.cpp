#include "mlss/KernelOptions.h"

namespace VANTO {

KernelOptionWriter& KernelOptionWriter::Tensor(std::string_view prefix, const TensorOptionWords& w)
{
    return Word(prefix, "_SIZE_X=", w.sizeX)
        .Word(prefix, "_SIZE_Y=", w.sizeY)
        .Word(prefix, "_FEATURE_NUM=", w.featureNum)
        .Word(prefix, "_BATCH_NUM=", w.batchNum)
        .Word(prefix, "_X_PITCH=", w.xPitch)
        .Word(prefix, "_Y_PITCH=", w.yPitch)
        .Word(prefix, "_FEATURE_PITCH=", w.featurePitch)
        .Word(prefix, "_BATCH_PITCH=", w.batchPitch)
        .Word(prefix, "_OFFSET=", w.offset);
}

KernelOptionWriter& KernelOptionWriter::Tensor(std::string_view prefix, const MvnTensorOptionWords& w)
{
    return Word(prefix, "_SIZE_X=", w.sizeX)
        .Word(prefix, "_SIZE_Y=", w.sizeY)
        .Word(prefix, "_FEATURE_NUM=", w.featureNum)
        .Word(prefix, "_BATCH_NUM=", w.batchNum)
        .Word(prefix, "_OFFSET=", w.offset)
        .Word(prefix, "_X_PITCH=", w.xPitch)
        .Word(prefix, "_Y_PITCH=", w.yPitch)
        .Word(prefix, "_FEATURE_PITCH=", w.featurePitch)
        .Word(prefix, "_BATCH_PITCH=", w.batchPitch);
}

KernelOptionWriter& KernelOptionWriter::OutputLayout(std::uint32_t layout)
{
    switch (layout) {
    case 1:
        return *this;
    case 2:
        return Text(" -DOUTPUT_LAYOUT_BFYX=0 -DOUTPUT_LAYOUT_BYXF=1 -DOUTPUT_LAYOUT_YXFB=0");
    default:
        return Text(" -DOUTPUT_LAYOUT_BFYX=1 -DOUTPUT_LAYOUT_BYXF=0 -DOUTPUT_LAYOUT_YXFB=0");
    }
}

}  // namespace VANTO
