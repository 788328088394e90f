// The command-encoding layer as other subsystems use it: packets and their writers, command, batch,
// state and surface-state buffers, segments, command allocators and recorders.
#pragma once

#include "commands/CommandAllocator.h"
#include "commands/CommandBuffer.h"
#include "commands/CommandRecorder.h"
#include "commands/CommandSegment.h"
#include "commands/PacketWriters.h"
#include "commands/StateBuffer.h"
#include "commands/SurfaceStateBuffer.h"
