// What other subsystems use of descriptor heaps, views and samplers: the heap object (its type,
// storage, start handles and memory block, which command lists bind), the render-target,
// depth-stencil and sampler records the heaps hold, and the device DDIs of slots 42 to 53, 66 and 67.
#pragma once

#include "resources/views/DescriptorDdi.h"
#include "resources/views/DescriptorHeap.h"
#include "resources/views/ViewDescriptors.h"
