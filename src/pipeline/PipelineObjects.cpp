/*
 * Loads no disassembler, and both shader-comment builders return E_NOTIMPL without touching their
 * buffer or size.
 */
#include "pipeline/PipelineObjects.h"

namespace VANTO {

void LoadIsaDisassembler(Device&) {}

HRESULT BuildShaderCommentDxbc(PipelineState&, char*, std::size_t*) { return E_NOTIMPL; }
HRESULT BuildShaderCommentText(PipelineState&, char*, std::size_t*) { return E_NOTIMPL; }

}  // namespace VANTO
