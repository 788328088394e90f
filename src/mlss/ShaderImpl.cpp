/*
 * Supplies the behaviour shaders share: default answers for having no transforms or companion
 * shaders, the work-size division, and the filling of one dispatch's arguments and group counts. A
 * derived shader calls SetWorkSizes and points arguments at its own words; GetDispatchArguments
 * later copies from both. The free functions look up kernels, describe element types and redirect
 * input queries when a shader swaps its operands.
 */
#include "mlss/ShaderImpl.h"

#include "mlss/MlssException.h"

#include <cstring>

namespace MLSS {

MlssShaderHandle::~MlssShaderHandle() { delete shader; }

ShaderImpl::~ShaderImpl() = default;

std::uint32_t ShaderImpl::GetInputTransform(std::uint32_t) const { return InputTransform::None; }
std::uint32_t ShaderImpl::HasOutputTransform() const { return 0; }
MlssShaderHandle* ShaderImpl::GetPreShader() const { return nullptr; }
MlssShaderHandle* ShaderImpl::GetInputTransformShader(std::uint32_t) const { return nullptr; }
MlssShaderHandle* ShaderImpl::GetOutputTransformShader() const { return nullptr; }

void ShaderImpl::GetDispatchArguments(std::uint32_t dispatch, std::uint32_t* argumentsOut, std::uint32_t* groupCountsOut,
                                      std::uint32_t argumentsDone) const
{
    // This version serves a single dispatch; any other index, or a nonzero argumentsDone, leaves
    // both outputs untouched.
    if (dispatch != 0 || argumentsDone != 0) return;
    if (argumentCount != 0) {
        // The checked copy: a null destination or source is an invalid parameter, and a null source
        // leaves the destination zeroed.
        if (!argumentsOut) throw MlssException("MLSS: no argument words to fill");
        if (!arguments) {
            // The destination is zeroed before the throw, and the group counts are then not
            // written.
            std::memset(argumentsOut, 0, argumentCount * sizeof(std::uint32_t));
            throw MlssException("MLSS: shader has no argument words");
        }
        std::memcpy(argumentsOut, arguments, argumentCount * sizeof(std::uint32_t));
    }
    // A shader without argument words (the weight reorder) still needs its group counts.
    if (groupCountsOut) std::memcpy(groupCountsOut, groupCount, sizeof groupCount);
}

void ShaderImpl::SetWorkSizes(const std::uint32_t (&global)[3], const std::uint32_t (&local)[3])
{
    for (int i = 0; i < 3; ++i) {
        globalSize[i] = global[i];
        localSize[i] = local[i];
        // Global 48 over local 16 gives 3 groups.
        groupCount[i] = Divide(global[i], local[i]);
    }
}

const KernelRegistryRecord* LookUpKernel(std::uint32_t id) { return &GetKernelRegistry()[id]; }

std::uint32_t GetMlssTypeSize(std::uint32_t typeBit)
{
    switch (typeBit) {
    case TypeBit::Float32: case TypeBit::Uint32: case TypeBit::Int32: return 4;
    case TypeBit::Float16: return 2;
    case TypeBit::Uint8: case TypeBit::Int8: return 1;
    // An unknown type has size 0, so TensorBytes answers 0 for it as well.
    default: return 0;
    }
}

const char* GetMlssTypeName(std::uint32_t typeBit)
{
    switch (typeBit) {
    case TypeBit::Float32: return "float";
    case TypeBit::Float16: return "half";
    case TypeBit::Uint32: return "uint";
    case TypeBit::Uint8: return "unsigned char";
    case TypeBit::Int32: return "int";
    case TypeBit::Int8: return "char";
    default: return "unknown";
    }
}

std::uint32_t SwappedInputIndex(const ShaderImpl& shader, std::uint32_t index)
{
    if (shader.SwapInputs == 0 || index > 1) return index;
    // Flipping the low bit exchanges 0 and 1; inputs from 2 up were already returned unchanged.
    return index ^ 1u;
}

std::uint32_t HandleGetInputTransform(const MlssShaderHandle& handle, std::uint32_t index)
{
    // The handle must hold a shader here, whereas GetShaderRecord accepts null.
    return handle.shader->GetInputTransform(SwappedInputIndex(*handle.shader, index));
}

MlssShaderHandle* HandleGetInputTransformShader(const MlssShaderHandle& handle, std::uint32_t index)
{
    return handle.shader->GetInputTransformShader(SwappedInputIndex(*handle.shader, index));
}

const KernelRegistryRecord* GetShaderRecord(const ShaderImpl* shader) { return shader ? shader->record : nullptr; }

// The last word is written as 0 so that all 16 header bytes have a defined value.
KeyHeader MakeKeyHeader(const KernelRegistryRecord* record) { return {record->sourceHash, record->sourceLength, 0}; }

std::uint32_t TensorBytes(const MlssTensorInfo& t) { return GetMlssTypeSize(t.TypeBit) * std::uint32_t(t.PhysicalSize); }

}  // namespace MLSS
