// The six callbacks the driver lends the instrumentation tool in its open record: GPU buffers from the
// device's pools, and waits on and tests of the queues' fences. Nothing they meet reaches the tool as
// an exception: every failure is a status.
#pragma once

#include "diagnostics/InstrumentationToolInterface.h"

namespace VANTO {

// The table handed to "OpenVexal", in its order.
const vexal::DriverCallbacks& InstrumentationDriverCallbacks();

}  // namespace VANTO
