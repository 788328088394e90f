// Compute-kernel compiles on a device of the compiler and front-end stand-ins: request records parked
// on the test's thread, root signatures of n parameters and a compute shader to compile for.
#pragma once

#include "ShaderFixture.h"

#include "core/Exception.h"
#include "entry/device/ThreadRequests.h"
#include "pipeline/ComputeKernelCompile.h"

namespace pipelinetest {

// What a call throws as VANTO::Exception (S_OK when it returns).
template <typename Fn>
VANTO::HRESULT ResultOf(Fn&& fn)
{
    try {
        fn();
        return VANTO::S_OK;
    } catch (const VANTO::Exception& e) {
        return e.Result();
    }
}

// A request record in the test's memory: the kind at 0, fields at their bytes, data appended behind
// byte 32 (their offsets count from there).
class RequestRecord {
public:
    explicit RequestRecord(std::uint32_t kind, std::uint32_t bytes = 96) : bytes_(bytes) { Set(0, kind); }

    void Set(std::uint32_t at, std::uint32_t value) { WriteAt(bytes_.data(), at, value); }
    std::uint32_t Append(const Bytes& data)
    {
        const auto at = std::uint32_t(bytes_.size());
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return at - 32;
    }
    std::uint32_t Append(std::string_view text)
    {
        Bytes data(text.begin(), text.end());
        data.push_back(0);
        return Append(data);
    }
    // The memory the request may be read in; its heap ends with the record.
    void Park(std::size_t bytes = 0) { VANTO::ParkThreadRequest(bytes_.data(), bytes != 0 ? bytes : bytes_.size()); }
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::size_t Size() const { return bytes_.size(); }

private:
    Bytes bytes_;
};

class KernelCompileFixture : public ShaderFixture {
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        MakeRoot(root, {}, 3);
        fields = Fields(nullptr, root);
        CreateShader(19, &fields, shader);
        ASSERT_NE(shader.Ptr(), nullptr);
    }
    void TearDown() override
    {
        VANTO::ClearThreadRequest();
        if (shader.Ptr() != nullptr) {
            DestroyShader(shader);
        }
        DestroyIfStanding(root);
        ShaderFixture::TearDown();
    }

    VANTO::RootSignature& Root() { return *root.Object(); }
    VANTO::ShaderObject& Compute() { return shader.Obj(); }
    VANTO::KernelProgramInfo& Info() { return Compute().Compute()->program.info; }
    VANTO::CompilerFrontEnd& Ocl() { return TheAdapter().OclFrontEnd(); }
    VANTO::CompilerFrontEnd& Sprv() { return TheAdapter().SprvFrontEnd(); }

    // Gives back what the front ends' stand-in keeps for an output and for the shader's SPIR-V result.
    void ReleaseFrontEndOutputs(VANTO::CompiledKernelInfo& output)
    {
        std::array<std::uint8_t, 85> layout{};
        Ocl().FreeCompileOutput(&output, layout.data());
        if (Info().sprvResult != nullptr) {
            const std::uint32_t zero = 0;
            Sprv().ReleaseSprv(&Info().sprvResult, &zero);
            Info().sprvResult = nullptr;
        }
    }

    RootHandle root;
    pd::D3D12DDIARG_CREATESHADER_FIELDS fields{};
    ShaderHandle shader;
};

// A compute program in a container: a version token, its length, a pattern.
inline Bytes ComputeContainer(std::uint32_t code = kShex, std::uint32_t words = 6, std::uint32_t seed = 1)
{
    return Container({{kRdef, {1, 2}}, {code, TokenStream(words, seed)}});
}

}  // namespace pipelinetest
