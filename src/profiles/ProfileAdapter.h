// The adapter under construction, reached from the handle the profile step was given.
#pragma once

#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"

namespace VANTO {

// Throws VANTO::Exception E_INVALIDARG for a null handle or one holding no adapter.
inline Adapter& AdapterOfHandle(const AdapterEntry* adapterHandle)
{
    return GetExistingObject(platform::ddi::D3D12DDI_HADAPTER{const_cast<AdapterEntry*>(adapterHandle)});
}

}  // namespace VANTO
