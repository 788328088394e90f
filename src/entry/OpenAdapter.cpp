#include "core/Core.h"

// The driver's single export. The entry layer fills it in; until then the adapter cannot be opened.
VANTO_EXPORT VANTO::HRESULT VANTO_STDCALL OpenAdapter_Ryl9(void* args)
{
    (void)args;
    return VANTO::E_NOTIMPL;
}
