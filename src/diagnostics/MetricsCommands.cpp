#include "diagnostics/MetricsCommands.h"

#include "commands/CommandList.h"
#include "core/Exception.h"
#include "diagnostics/MetricsBridge.h"

#include <cstring>

namespace VANTO {

metrics::MetricsCommandRequest MakeMetricsRequest(const MetricsBridge& bridge, std::uint32_t type)
{
    metrics::MetricsCommandRequest request{};
    request.context = bridge.libraryContext;
    request.type = type;
    return request;
}

void WriteMetricsCommands(MetricsBridge& bridge, CommandListRyl9& list, std::uint32_t kind,
                          metrics::MetricsCommandRequest& request)
{
    request.bufferKind = kind;
    std::uint64_t size = 0;
    if (!metrics::LibraryCallSucceeds(bridge.library.Get<metrics::kCommandSizeEntry>(), &request, &size)) {
        Throw(E_FAIL);
    }
    // Its low word alone would reserve less than the library then writes.
    if ((size >> 32) != 0) {
        Throw(E_FAIL);
    }
    // The library may rewrite the request while it writes: what was reserved is kept apart.
    const auto reserved = static_cast<std::uint32_t>(size);
    request.size = reserved;
    ReservedSpace space;
    if (kind == metrics::kBuffer3D) {
        space = list.ModeBuffer(PipelineMode::ThreeD).Reserve(reserved);
    } else if (kind == metrics::kBufferCompute) {
        space = list.ModeBuffer(PipelineMode::Compute).Reserve(reserved);
    }
    request.data = space.cpuAddress;
    if (request.data == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    if (!metrics::LibraryCallSucceeds(bridge.library.Get<metrics::kWriteCommandsEntry>(), &request)) {
        // The room stays reserved: zero dwords run as no-ops, whatever the chunk held before.
        std::memset(space.cpuAddress, 0, reserved);
        Throw(E_FAIL);
    }
}

}  // namespace VANTO
