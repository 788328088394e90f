// The command-encoding layer as other subsystems use it: packets and their writers, command, batch,
// state and surface-state buffers, segments, command allocators and recorders; the command list with
// its pipeline modes, the pipeline-switch packets, dynamic state, the pipeline-state recorders, markers
// and bundles; the command queue with its internal batches and list submission, fences, query heaps and
// command signatures.
#pragma once

#include "commands/Bundles.h"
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
#include "commands/Markers.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineBinding.h"
#include "commands/PipelineSelectBlock.h"
#include "commands/PipelineSwitchPackets.h"
#include "commands/PipelineTransitions.h"
#include "commands/PipelineVariants.h"
#include "commands/QueryHeap.h"
#include "commands/QueueSubmission.h"
#include "commands/ShaderConstantTracking.h"
#include "commands/StateBuffer.h"
#include "commands/StateRecorders.h"
#include "commands/SurfaceStateBuffer.h"
