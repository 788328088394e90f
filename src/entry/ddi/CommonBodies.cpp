#include "entry/ddi/CommonBodies.h"

namespace VANTO::ddi {

void* VANTO_STDCALL HandleAccessor(void* handle)
{
    if (handle == nullptr) {
        return nullptr;
    }
    auto* object = *static_cast<unsigned char**>(handle);
    return object == nullptr ? nullptr : object + 16;
}

}  // namespace VANTO::ddi
