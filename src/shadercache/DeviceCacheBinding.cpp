#include "shadercache/DeviceCacheBinding.h"

namespace VANTO {

void ReleaseShaderCache(DeviceCacheBinding& binding)
{
    binding.cache.reset();
    binding.created = false;
}

}  // namespace VANTO
