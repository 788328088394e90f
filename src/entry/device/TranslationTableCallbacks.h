// The seven callbacks through which the memory-layout library records translation-table updates: each
// writes fixed packets into the internal batch of the command queue the library names as its context.
#pragma once

#include "resources/TranslationTableManager.h"

namespace VANTO {

// The table handed to the library at device creation (one for every device).
const TranslationTableCallbackTable& TranslationTableCallbacks();

}  // namespace VANTO
