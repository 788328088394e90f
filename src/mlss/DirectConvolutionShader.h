// What the three direct convolution shaders share: the request copy, the key block with the offset
// words inside it, one argument word, and the auxiliary shaders (a mask or the Winograd parameter
// block before, a padded input and a reordered filter as input transforms).
#pragma once

#include "mlss/AuxiliaryShaders.h"
#include "mlss/MaskShaderHook.h"
#include "mlss/ShaderImpl.h"
#include "mlss/ShaderKeys.h"

#include <cstddef>
#include <cstdint>

namespace MLSS {

// Key words that hold the offsets of input 0, 1, 2 and of the output.
struct OffsetWords {
    std::uint32_t input[3];
    std::uint32_t output;
};

template <std::size_t N>
class DirectConvolutionShader : public ShaderImpl {
public:
    std::uint32_t GetInputTransform(std::uint32_t index) const override
    {
        switch (index) {
        case 0: return inputTransform;
        case 1: return filterTransform;
        case 2: return InputTransform::None;
        default: return InputTransform::OutOfRange;
        }
    }
    void SetInputOffset(std::uint32_t index, std::uint64_t offset) override
    {
        if (index < 3) key.words[offsets.input[index]] = LowWord(offset);
    }
    void SetOutputOffset(std::uint64_t offset) override { key.words[offsets.output] = LowWord(offset); }
    std::uint32_t GetInputOffset(std::uint32_t index) const override
    {
        return index < 3 ? key.words[offsets.input[index]] : 0;
    }
    std::uint32_t GetOutputOffset() const override { return key.words[offsets.output]; }
    std::uint32_t GetInputSize(std::uint32_t index) const override
    {
        switch (index) {
        case 0: return TensorBytes(request.Input);
        case 1: return TensorBytes(request.Filter);
        case 2: return TensorBytes(request.Bias);
        default: return 0;
        }
    }
    std::uint32_t GetOutputSize() const override { return TensorBytes(request.Output); }
    MlssShaderHandle* GetPreShader() const override { return pre.get(); }
    MlssShaderHandle* GetInputTransformShader(std::uint32_t index) const override
    {
        return index == 0 ? padding.get() : index == 1 ? reorder.get() : nullptr;
    }
    void GetKey(const void*& address, std::uint32_t& size) const override { AnswerKey(key, address, size); }

protected:
    DirectConvolutionShader(const MlssConvolutionRequest& r, std::uint32_t kernelId, const OffsetWords& words)
        : request(r), offsets(words)
    {
        record = LookUpKernel(kernelId);
        arguments = &argument;
        argumentCount = 1;
        key.header = MakeKeyHeader(record);
        // The kernels take input, output, filter, bias, the extra buffer, then the scalars.
        ArgumentOrder = {0, 2, 3, 1, 4};
    }

    // A padded input: a mask when allowed and offered, else a padded copy.
    void SetUpInput(bool maskAllowed)
    {
        if (request.NeedsPadding != 1) return;
        if (maskAllowed) pre.reset(CreateMaskShaderForRequest(request));
        if (pre) return;
        inputTransform = InputTransform::Padding;
        padding = MakeShaderHandle<Padding>(request, request.PaddedInput);
    }

    HeadedKey<N> key;
    std::uint32_t argument = 0;   // the kernel's split index
    MlssConvolutionRequest request;
    std::uint32_t inputTransform = InputTransform::None;
    std::uint32_t filterTransform = 0;
    OwnedShaderHandle pre;        // the mask or the Winograd parameter shader
    OwnedShaderHandle padding;
    OwnedShaderHandle reorder;
    OffsetWords offsets;
};

class OptionStream;
// " -D<activation name> -DNL_M=<m> -DNL_N=<n>" unless the function is "none".
void WriteActivationOptions(OptionStream& s, std::uint32_t function, float nlM, float nlN);
struct ConvolutionTerms;
// Two runs of parameter words the output-block and GEMM-like kernels lay out alike. From the filter's
// input-feature count: IFM, OFMg, the offset (left), 1, KW, IC x KH x KW, KH x KW.
void WriteFilterWords(std::uint32_t* words, const ConvolutionTerms& t);
// From the X stride: the strides, filter sizes, paddings and output sizes (x, y each), the output
// offset (left), the output's four pitches, OFMg and N.
void WriteOutputWords(std::uint32_t* words, const ConvolutionTerms& t, const MlssTensorInfo& output);
// The element count of a tensor (product of its sizes), 64-bit.
std::uint64_t ElementCount(const MlssTensorInfo& t);

}  // namespace MLSS
