// The blit engine as command lists use it: clears, copies, resolves and tile copies, each a pair of
// a size calculator and an encoder over one operation record.
//
// How a caller runs an operation:
// 1. Zero the operation record and fill its head and fields; zero the space block and set its
//    dispatchWidth (2 for every operation with a kernel).
// 2. Call the size calculator. A block left all zero, or a result of 0, means nothing is recorded:
//    reserve nothing and call nothing more.
// 3. Reserve what the block names, in this order: binding tables, surface states, command pieces 0
//    to 3 one after another in the command buffer, dynamic state, vertex data, kernel code for
//    kernelId. An area of 0 bytes is not reserved and its memory entry stays null.
// 4. Call the encoder with the memory record and the adapter's layout client. It writes only into
//    the areas it was given and never fails; its result of 0 means it wrote nothing.
#pragma once

#include "blit/FormatDescriptor.h"
#include "blit/OperationRecords.h"
#include "blit/Operations.h"
#include "blit/SpaceBlock.h"
