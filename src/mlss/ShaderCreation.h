// How every selector creates its shader: the handle first, then the shader. A shader that cannot be
// allocated, or whose sizes the library refuses (a zero divisor), leaves the handle holding null; a
// handle that cannot be allocated gives null.
#pragma once

#include "mlss/MlssException.h"
#include "mlss/ShaderImpl.h"

#include <new>

namespace MLSS {

template <class Shader, class... Args>
MlssShaderHandle* CreateHandledShader(const Args&... args)
{
    MlssShaderHandle* handle = new (std::nothrow) MlssShaderHandle();
    if (!handle) return nullptr;
    try {
        handle->shader = new Shader(args...);
    } catch (const MlssException&) {
    } catch (const std::bad_alloc&) {
    }
    return handle;
}

}  // namespace MLSS
