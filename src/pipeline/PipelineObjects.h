// The pipeline objects a device creates in its children's handle memory: shader objects, root
// signatures (RootSignature.h) and pipeline libraries, and the shader-comment builders. Shader objects
// and pipeline libraries come with the pipeline code; until then their constructors refuse with
// E_NOTIMPL, so a create reports that and leaves nothing behind its handle.
#pragma once

#include "core/Core.h"
#include "pipeline/RootSignature.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;
class PipelineState;

// The stage kinds a shader object records.
enum class ShaderKind : std::uint32_t {
    Pixel = 0,
    Vertex = 1,
    Geometry = 2,
    Hull = 3,
    Domain = 4,
    Compute = 5,
    Slot119 = 13,
    Slot118 = 14,
};

class alignas(16) ShaderObject {
public:
    // args: the create's shader fields; newestFields: interface 0xC0014 on pass four more of them.
    ShaderObject(Device& device, ShaderKind kind, const void* args, bool newestFields, void* handleMemory);
    // The teardown of the stage record by kind.
    ~ShaderObject();

    ShaderKind Kind() const { return kind_; }
    void* HandleMemory() const { return handleMemory_; }

private:
    ShaderKind kind_;
    void* handleMemory_;
};

class alignas(16) PipelineLibrary {
public:
    PipelineLibrary(Device& device, const void* args, void* handleMemory);
    void* HandleMemory() const { return handleMemory_; }

private:
    void* handleMemory_;
};

// The ISA disassembler, loaded once before the first comment is built.
void LoadIsaDisassembler(Device& device);
// The comment builders of graphics (DXBC) and compute (text) pipeline states; each answers the result
// the comment entry returns.
HRESULT BuildShaderCommentDxbc(PipelineState& state, char* buffer, std::size_t* bufferSize);
HRESULT BuildShaderCommentText(PipelineState& state, char* buffer, std::size_t* bufferSize);

}  // namespace VANTO
