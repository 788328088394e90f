// The seven callbacks through which the memory-layout library records translation-table updates: each
// writes fixed packets into the internal batch of the command queue the library names as its context.
#pragma once

#include "resources/TranslationTableManager.h"

namespace VANTO {

class CommandQueue;
class Device;

// The table handed to the library at device creation (one for every device).
const TranslationTableCallbackTable& TranslationTableCallbacks();

// A new queue's set-up batch gives the device's translation-table manager its turn: when the
// manager's first query answers true, its initialisation entry adds its commands to the batch. No
// Part numbers those two entries of the manager, so this does nothing until the library's interface
// names them.
void RunQueueTranslationTableSetup(Device& device, CommandQueue& queue);

}  // namespace VANTO
