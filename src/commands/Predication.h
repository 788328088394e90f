// Predication of recorded work: the GPU runs predicated work only while its predicate registers say so.
// A copy list starts with predication off in each of its buffers; SetPredication sets it on or off.
#pragma once

#include "commands/CommandBuffer.h"

namespace VANTO {

// Both predicate result registers := 1, so everything runs.
void EmitPredicationOff(CommandBuffer& buffer);

}  // namespace VANTO
