#include "diagnostics/FrameCapture.h"

namespace VANTO {

void RunFrameCaptureStep(FrameCaptureRecord&, Device&) {}

}  // namespace VANTO
