// Writing the command library's GPU commands into a command list: the library sizes a request, the
// driver reserves that room in the list's 3D (kind 0) or compute (kind 3) command buffer, and the
// library writes its commands there.
#pragma once

#include "commands/CommandListFwd.h"
#include "diagnostics/MetricsInterface.h"

#include <cstdint>

namespace VANTO {

struct MetricsBridge;

// A zeroed request of the type, with the bridge's context handle.
metrics::MetricsCommandRequest MakeMetricsRequest(const MetricsBridge& bridge, std::uint32_t type);

// Sizes, reserves and writes the request's commands (kind, data and size are stored in it). Throws
// VANTO::Exception: E_FAIL when the size entry is missing, refuses or answers a size of 4 GB or more
// (nothing reserved); E_OUTOFMEMORY for a kind other than 0 and 3 or a reservation without CPU address;
// E_FAIL when the write entry is missing or refuses, the reserved room then zeroed (no-ops).
void WriteMetricsCommands(MetricsBridge& bridge, CommandListRyl9& list, std::uint32_t kind,
                          metrics::MetricsCommandRequest& request);

}  // namespace VANTO
