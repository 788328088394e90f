/*
 * Appends regions to two growing buffers, so each running size is both the next free position and,
 * at the end, the answer. The two public overloads hand their four tensors to Compute, which
 * places the pre shader's output, then the inputs, then the output through Layout. Static tensors
 * land in the persistent buffer, transformed results of other tensors in the temporary one.
 * Auxiliary shaders must already exist, because their GetOutputSize decides how much room is
 * reserved.
 */
#include "mlss/BufferLayout.h"

#include "metacommands/TensorDesc.h"

namespace MLSS {

namespace {

// Rounds up to a multiple of 64: 65 gives 128, while 64 and 0 stay unchanged.
std::uint64_t Align64(std::uint64_t bytes) { return (bytes + 63) & ~std::uint64_t(63); }

// Regions begin at multiples of 64 bytes; offsets count elements of the tensor placed.
std::uint64_t ElementOffset(std::uint64_t end, std::uint64_t elementSize) { return elementSize ? end / elementSize : 0; }

bool IsStatic(const VANTO::TensorDesc& t) { return t.Flags != 0; }

// Holds references to the caller's two sizes, so placing a region moves the total directly.
struct Layout {
    ShaderImpl& shader;
    std::uint64_t& persistent;
    std::uint64_t& temporary;

    void PlaceInput(const MlssShaderHandle& handle, std::uint32_t index, const VANTO::TensorDesc& t)
    {
        const std::uint32_t kind = HandleGetInputTransform(handle, index);
        const std::uint64_t es = VANTO::GetTensorDataTypeSize(t.DataType);
        // Without a transform only a static input takes room; for any other, no offset is set
        // here.
        if (kind == InputTransform::None) {
            if (IsStatic(t)) Place(index, persistent, VANTO::GetTensorElementSpan(t) * es, es, nullptr);
            return;
        }
        MlssShaderHandle* aux = HandleGetInputTransformShader(handle, index);
        const std::uint64_t bytes = aux ? aux->shader->GetOutputSize() : 0;
        Place(index, IsStatic(t) ? persistent : temporary, bytes, es, aux);
    }

    void Place(std::uint32_t index, std::uint64_t& buffer, std::uint64_t bytes, std::uint64_t es, MlssShaderHandle* aux)
    {
        // Taken before the buffer grows. With 128 bytes used and 2-byte elements the offset is 64;
        // a region of 100 bytes then moves the end to 256.
        const std::uint64_t offset = ElementOffset(buffer, es);
        shader.SetInputOffset(SwappedInputIndex(shader, index), offset);
        if (aux) aux->shader->SetOutputOffset(offset);
        buffer += Align64(bytes);
    }

    void PlaceOutput(const VANTO::TensorDesc& t)
    {
        const std::uint64_t es = VANTO::GetTensorDataTypeSize(t.DataType);
        if (shader.HasOutputTransform() != 0) {
            MlssShaderHandle* post = shader.GetOutputTransformShader();
            const std::uint64_t bytes = post ? post->shader->GetOutputSize() : 0;
            std::uint64_t& buffer = IsStatic(t) ? persistent : temporary;
            const std::uint64_t offset = ElementOffset(buffer, es);
            // The shader and its output transform receive the same offset, in a region sized by
            // the transform's output.
            shader.SetOutputOffset(offset);
            if (post) post->shader->SetOutputOffset(offset);
            buffer += Align64(bytes);
        } else if (IsStatic(t)) {
            shader.SetOutputOffset(ElementOffset(persistent, es));
            persistent += Align64(VANTO::GetTensorElementSpan(t) * es);
        }
    }
};

// Both description kinds begin with the same four tensors.
void Compute(MlssShaderHandle& handle, const VANTO::TensorDesc& in0, const VANTO::TensorDesc& in1,
             const VANTO::OptionalTensorDesc& in2, const VANTO::TensorDesc& out, std::uint64_t& persistentSize,
             std::uint64_t& temporarySize)
{
    // Must precede the first placement, since offsets are derived from these values.
    persistentSize = 0;
    temporarySize = 0;
    Layout layout{*handle.shader, persistentSize, temporarySize};
    // Placed first, so at offset 0, and in the persistent buffer even when in0 is not static.
    if (MlssShaderHandle* pre = handle.shader->GetPreShader()) {
        const std::uint64_t es = VANTO::GetTensorDataTypeSize(in0.DataType);
        pre->shader->SetOutputOffset(ElementOffset(persistentSize, es));
        persistentSize += Align64(pre->shader->GetOutputSize());
    }
    layout.PlaceInput(handle, 0, in0);
    layout.PlaceInput(handle, 1, in1);
    if (in2.IsNull == 0) layout.PlaceInput(handle, 2, in2);
    layout.PlaceOutput(out);
}

}  // namespace

void ComputeBufferLayout(MlssShaderHandle& handle, const VANTO::ConvolutionDesc& desc, std::uint64_t& persistentSize,
                         std::uint64_t& temporarySize)
{
    Compute(handle, desc.InputDesc, desc.FilterDesc, desc.BiasDesc, desc.OutputDesc, persistentSize, temporarySize);
}

void ComputeBufferLayout(MlssShaderHandle& handle, const VANTO::GemmDesc& desc, std::uint64_t& persistentSize,
                         std::uint64_t& temporarySize)
{
    Compute(handle, desc.ADesc, desc.BDesc, desc.CDesc, desc.OutputDesc, persistentSize, temporarySize);
}

}  // namespace MLSS
