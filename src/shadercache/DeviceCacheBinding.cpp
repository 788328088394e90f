/*
 * Passes the binding's handle to its own release overload, on destruction only when it was
 * created.
 */
#include "shadercache/DeviceCacheBinding.h"

namespace VANTO {

DeviceCacheBinding::~DeviceCacheBinding()
{
    if (handle.IsCreated()) {
        ReleaseShaderCache(*this);
    }
}

void ReleaseShaderCache(DeviceCacheBinding& binding)
{
    ReleaseShaderCache(binding.handle);
}

}  // namespace VANTO
