// Stand-in for the maker's shader compiler library "ztc32.dll": the entry the driver looks up when the
// adapter opens. It fills nothing yet; the compiler bridge gives it its table of entries.
#include "core/Core.h"

#include <cstdint>

// One argument: the driver's 56-byte open record.
VANTO_EXPORT std::int32_t VANTO_STDCALL OpenCompiler12(void* openArgument)
{
    return openArgument == nullptr ? -1 : 0;
}
