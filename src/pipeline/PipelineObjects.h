// The pipeline objects a device creates in its children's handle memory: shader objects
// (ShaderObject.h), root signatures (RootSignature.h) and pipeline libraries (PipelineLibrary.h), and
// the shader-comment builders.
#pragma once

#include "core/Core.h"
#include "pipeline/PipelineLibrary.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderObject.h"

#include <cstddef>

namespace VANTO {

class Device;
class PipelineState;

// The ISA disassembler, loaded once before the first comment is built.
void LoadIsaDisassembler(Device& device);
// The comment builders of graphics (DXBC) and compute (text) pipeline states; each answers the result
// the comment entry returns.
HRESULT BuildShaderCommentDxbc(PipelineState& state, char* buffer, std::size_t* bufferSize);
HRESULT BuildShaderCommentText(PipelineState& state, char* buffer, std::size_t* bufferSize);

}  // namespace VANTO
