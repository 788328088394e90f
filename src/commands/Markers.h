// Markers and protected sessions on a command list. A list created with timing records answers each
// marker with a GPU timestamp and an entry in its newest timing record, which submission hands to the
// kernel as tags; a list without them ignores markers.
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

// Command-list slot 49: the marker's low and high words.
void DdiSetMarker(CommandListRyl9& list, std::uint32_t low, std::uint32_t high);
// Nothing without timing records; otherwise the list goes to mode 0 and, when it has a timing record,
// the newest one takes the marker.
void RecordTimingMarker(CommandListRyl9& list, std::uint32_t low, std::uint32_t high);

// Command-list slot 55: a null session leaves protected content, any other enters it.
void DdiSetProtectedResourceSession(CommandListRyl9& list, platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session);

}  // namespace VANTO
