// The command-encoding layer as other subsystems use it: packets and their writers, command, batch,
// state and surface-state buffers, segments, command allocators and recorders; the command list with
// its pipeline modes, the pipeline-switch packets, dynamic state and the pipeline-state recorders.
#pragma once

#include "commands/CommandAllocator.h"
#include "commands/CommandBuffer.h"
#include "commands/CommandList.h"
#include "commands/CommandListBodies.h"
#include "commands/CommandRecorder.h"
#include "commands/CommandSegment.h"
#include "commands/DynamicState.h"
#include "commands/GraphicsStateReplay.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSelectBlock.h"
#include "commands/PipelineSwitchPackets.h"
#include "commands/StateBuffer.h"
#include "commands/StateRecorders.h"
#include "commands/SurfaceStateBuffer.h"
