// HRESULTs as people read them: "0x80004001 E_NOTIMPL".
#pragma once

#include "platform/ddi/DdiTypes.h"

#include <string>

namespace platform::runtime {

std::string HresultText(ddi::HRESULT result);

}  // namespace platform::runtime
