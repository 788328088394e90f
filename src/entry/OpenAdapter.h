// The driver's one export, the open-adapter entry (stdcall, one argument block).
#pragma once

#include "core/Core.h"
#include "platform/ddi/AdapterInterface.h"

VANTO_EXPORT VANTO::HRESULT VANTO_STDCALL OpenAdapter_Ryl9(platform::ddi::D3D12DDIARG_OPENADAPTER* args);
