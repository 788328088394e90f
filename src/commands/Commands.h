// The command-encoding layer as other subsystems use it: packets and their writers, command, batch,
// state and surface-state buffers, segments, command allocators and recorders; the command list with
// its pipeline modes, the pipeline-switch packets, dynamic state and the pipeline-state recorders; the
// command queue with its internal batches, fences, query heaps and command signatures.
#pragma once

#include "commands/CommandAllocator.h"
#include "commands/CommandBuffer.h"
#include "commands/CommandList.h"
#include "commands/CommandListBodies.h"
#include "commands/CommandQueue.h"
#include "commands/CommandRecorder.h"
#include "commands/CommandSegment.h"
#include "commands/CommandSignature.h"
#include "commands/DynamicState.h"
#include "commands/Fence.h"
#include "commands/GraphicsStateReplay.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSelectBlock.h"
#include "commands/PipelineSwitchPackets.h"
#include "commands/QueryHeap.h"
#include "commands/StateBuffer.h"
#include "commands/StateRecorders.h"
#include "commands/SurfaceStateBuffer.h"
