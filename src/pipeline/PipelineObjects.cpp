#include "pipeline/PipelineObjects.h"

#include "core/Exception.h"

namespace VANTO {

// The shader objects and pipeline libraries come with the pipeline code.
ShaderObject::ShaderObject(Device&, ShaderKind kind, const void*, bool, void* handleMemory)
    : kind_(kind), handleMemory_(handleMemory)
{
    Throw(E_NOTIMPL);
}

ShaderObject::~ShaderObject() = default;

PipelineLibrary::PipelineLibrary(Device&, const void*, void* handleMemory) : handleMemory_(handleMemory)
{
    Throw(E_NOTIMPL);
}

void LoadIsaDisassembler(Device&) {}

HRESULT BuildShaderCommentDxbc(PipelineState&, char*, std::size_t*) { return E_NOTIMPL; }
HRESULT BuildShaderCommentText(PipelineState&, char*, std::size_t*) { return E_NOTIMPL; }

}  // namespace VANTO
