// The interface every shader of the kernel library answers: which registered kernel it runs, its
// option string, the work sizes and argument words of each dispatch, its buffers' sizes and offsets,
// and the auxiliary shaders that run with it.
#pragma once

#include "mlss/KernelRegistry.h"
#include "mlss/MlssTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MLSS {

class ShaderImpl;

// Holds one shader and owns it.
struct MlssShaderHandle {
    ShaderImpl* shader = nullptr;

    MlssShaderHandle() = default;
    explicit MlssShaderHandle(ShaderImpl* s) : shader(s) {}
    MlssShaderHandle(const MlssShaderHandle&) = delete;
    MlssShaderHandle& operator=(const MlssShaderHandle&) = delete;
    ~MlssShaderHandle();
};

using OwnedShaderHandle = std::unique_ptr<MlssShaderHandle>;

// The handle first, then the shader, so a failure leaks neither.
template <class Shader, class... Args>
OwnedShaderHandle MakeShaderHandle(Args&&... args)
{
    auto handle = std::make_unique<MlssShaderHandle>();
    handle->shader = new Shader(std::forward<Args>(args)...);
    return handle;
}

// Input transform kinds.
namespace InputTransform {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Expand2Col = 1;
inline constexpr std::uint32_t Padding = 2;
inline constexpr std::uint32_t OutOfRange = 14;   // reorders answer their target layout (3, 9, 10, 13)
}  // namespace InputTransform

// The members every shader with its own buffers implements, declared once for all of them; and the two
// queries the copy, mask and Winograd-parameter shaders add.
#define MLSS_SHADER_BUFFER_MEMBERS                                               \
    std::string BuildOptions() const override;                                   \
    void SetInputOffset(std::uint32_t index, std::uint64_t offset) override;     \
    void SetOutputOffset(std::uint64_t offset) override;                         \
    std::uint32_t GetInputOffset(std::uint32_t index) const override;            \
    std::uint32_t GetOutputOffset() const override;                              \
    std::uint32_t GetInputSize(std::uint32_t index) const override;              \
    std::uint32_t GetOutputSize() const override;                                \
    void GetKey(const void*& address, std::uint32_t& size) const override
#define MLSS_SHADER_EXTRA_QUERIES              \
    virtual std::uint32_t ExtraQuery1() const; \
    virtual std::uint32_t ExtraQuery2() const

class ShaderImpl {
public:
    ShaderImpl(const ShaderImpl&) = delete;
    ShaderImpl& operator=(const ShaderImpl&) = delete;
    virtual ~ShaderImpl();

    virtual std::string BuildOptions() const = 0;
    virtual std::uint32_t GetInputTransform(std::uint32_t index) const;
    virtual std::uint32_t HasOutputTransform() const;
    virtual void SetInputOffset(std::uint32_t index, std::uint64_t offset) = 0;
    virtual void SetOutputOffset(std::uint64_t offset) = 0;
    virtual std::uint32_t GetInputOffset(std::uint32_t index) const = 0;
    virtual std::uint32_t GetOutputOffset() const = 0;
    virtual std::uint32_t GetInputSize(std::uint32_t index) const = 0;
    virtual std::uint32_t GetOutputSize() const = 0;
    virtual MlssShaderHandle* GetPreShader() const;
    virtual MlssShaderHandle* GetInputTransformShader(std::uint32_t index) const;
    virtual MlssShaderHandle* GetOutputTransformShader() const;
    virtual void GetKey(const void*& address, std::uint32_t& size) const = 0;
    // Fills the argument words (argumentCount of them) and the three group counts of one dispatch.
    virtual void GetDispatchArguments(std::uint32_t dispatch, std::uint32_t* argumentsOut, std::uint32_t* groupCountsOut,
                                      std::uint32_t argumentsDone) const;

    const KernelRegistryRecord* record = nullptr;
    std::uint32_t* arguments = nullptr;
    std::uint32_t argumentCount = 1;
    std::uint32_t bufferCount = 2;
    std::uint32_t DispatchCount = 1;
    std::uint32_t SwapInputs = 0;
    std::uint32_t groupCount[3] = {};
    std::uint32_t globalSize[3] = {};
    std::uint32_t localSize[3] = {};
    std::vector<std::uint32_t> ArgumentOrder;

protected:
    ShaderImpl() = default;
    // groupCount = globalSize / localSize.
    void SetWorkSizes(const std::uint32_t (&global)[3], const std::uint32_t (&local)[3]);
};

// The record of a registered kernel (inserted empty when the registry lacks it).
const KernelRegistryRecord* LookUpKernel(std::uint32_t id);

std::uint32_t GetMlssTypeSize(std::uint32_t typeBit);
const char* GetMlssTypeName(std::uint32_t typeBit);

// The handle answers for input 1 when asked for input 0, and the other way, when SwapInputs is set.
std::uint32_t HandleGetInputTransform(const MlssShaderHandle& handle, std::uint32_t index);
MlssShaderHandle* HandleGetInputTransformShader(const MlssShaderHandle& handle, std::uint32_t index);
std::uint32_t SwappedInputIndex(const ShaderImpl& shader, std::uint32_t index);
const KernelRegistryRecord* GetShaderRecord(const ShaderImpl* shader);

// The 16 bytes that head most key blocks: the text's identity and length.
struct KeyHeader {
    std::uint64_t sourceHash;
    std::uint32_t sourceLength;
    std::uint32_t zero;
};
static_assert(sizeof(KeyHeader) == 16);
KeyHeader MakeKeyHeader(const KernelRegistryRecord* record);

// Bytes of a tensor held in one word: the element size times the low word of its physical size.
std::uint32_t TensorBytes(const MlssTensorInfo& t);

}  // namespace MLSS
