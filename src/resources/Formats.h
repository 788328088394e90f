// What other subsystems use of the format tables and hardware-record encoders: DXGI format facts,
// hardware format codes, the surface-state record and the small state-packet writers.
#pragma once

#include "resources/DxgiFormat.h"
#include "resources/FormatInfoTable.h"
#include "resources/views/HardwareFormatTraits.h"
#include "resources/views/StatePackets.h"
#include "resources/views/SurfaceFormatTable.h"
#include "resources/views/SurfaceState.h"
