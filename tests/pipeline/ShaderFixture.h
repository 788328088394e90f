// Shaders and pipeline libraries through the device-core table of a device on the compiler stand-in:
// token streams and bytecode containers built in the test's memory, handle memory for each child, and
// library blobs holding pipeline blobs with serialised stage records.
#pragma once

#include "RecordFixtures.h"
#include "RootSignatureFixture.h"

#include "pipeline/PipelineObjects.h"
#include "pipeline/ShaderCompiler.h"
#include "platform/ddi/ChildArgs.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace pipelinetest {

using Words = std::vector<std::uint32_t>;

// A token stream of n words: the version token, then its length, then a pattern.
inline Words TokenStream(std::uint32_t words, std::uint32_t seed = 1)
{
    Words tokens(words < 2 ? 2 : words);
    tokens[0] = 0x00050050;
    tokens[1] = words;
    for (std::uint32_t i = 2; i < tokens.size(); ++i) {
        tokens[i] = seed * 0x9E3779B9u + i;
    }
    return tokens;
}

// A bytecode container of the given chunks: "DXBC", a checksum, version 1, the size, the count, the
// offsets, then each chunk's code, size and data.
struct Chunk {
    std::uint32_t code;
    Words data;
};

inline Bytes Container(std::initializer_list<Chunk> chunks)
{
    const std::uint32_t header = 32 + 4 * std::uint32_t(chunks.size());
    Bytes bytes(header);
    std::vector<std::uint32_t> offsets;
    for (const Chunk& chunk : chunks) {
        offsets.push_back(std::uint32_t(bytes.size()));
        const std::uint32_t size = 4 * std::uint32_t(chunk.data.size());
        const std::size_t at = bytes.size();
        bytes.resize(at + 8 + size);
        std::memcpy(&bytes[at], &chunk.code, 4);
        std::memcpy(&bytes[at + 4], &size, 4);
        std::memcpy(&bytes[at + 8], chunk.data.data(), size);
    }
    const std::uint32_t words[] = {0x43425844, 0, 0, 0, 0, 1, std::uint32_t(bytes.size()), std::uint32_t(chunks.size())};
    std::memcpy(bytes.data(), words, sizeof words);
    std::memcpy(&bytes[32], offsets.data(), 4 * offsets.size());
    return bytes;
}

inline constexpr std::uint32_t kShex = 0x58454853;   // "SHEX"
inline constexpr std::uint32_t kShdr = 0x52444853;   // "SHDR"
inline constexpr std::uint32_t kDxil = 0x4C495844;   // "DXIL"
inline constexpr std::uint32_t kRdef = 0x46454452;   // "RDEF"

// Handle memory of a child, filled with a pattern as the runtime's would be.
template <typename Handle, typename Object>
struct ChildHandle {
    ChildHandle() { words.fill(0xCDCDCDCD); }
    std::array<std::uint32_t, 4> words;
    Handle Get() { return {words.data()}; }
    Object* Ptr() const { return reinterpret_cast<Object*>(static_cast<std::uintptr_t>(words[0])); }
    Object& Obj() const { return *Ptr(); }
};
using ShaderHandle = ChildHandle<pd::D3D12DDI_HSHADER, VANTO::ShaderObject>;
using LibraryHandle = ChildHandle<pd::D3D12DDI_HPIPELINELIBRARY, VANTO::PipelineLibrary>;

// A pipeline blob: the 248-byte header with the given u32 fields, then the given bytes.
inline Bytes PipelineBlob(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> fields, const Bytes& records)
{
    Bytes blob(248);
    for (const auto& [at, value] : fields) {
        VANTO::WriteAt(blob.data(), at, value);
    }
    blob.insert(blob.end(), records.begin(), records.end());
    return blob;
}

// A library blob of pipeline blobs, each entry named by a handle value of its own.
inline Bytes LibraryBlobOf(const std::vector<Bytes>& pipelines, std::uint32_t firstHandle = 0x1000)
{
    Bytes blob(4 + 8 * pipelines.size());
    VANTO::WriteAt(blob.data(), 0, std::uint32_t(pipelines.size()));
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < pipelines.size(); ++i) {
        VANTO::WriteAt(blob.data(), 4 + 8 * std::uint32_t(i), firstHandle + std::uint32_t(i));
        VANTO::WriteAt(blob.data(), 8 + 8 * std::uint32_t(i), offset);
        offset += std::uint32_t(pipelines[i].size());
    }
    for (const Bytes& pipeline : pipelines) {
        blob.insert(blob.end(), pipeline.begin(), pipeline.end());
    }
    return blob;
}

class ShaderFixture : public RootSignatureFixture {
protected:
    void SetUp() override { MakeDevice(); }

    // A root signature of `parameters` table parameters and the samplers given; the test destroys it.
    void MakeRoot(RootHandle& handle, const std::vector<pd::D3D12DDI_STATIC_SAMPLER_DESC>& samplers = {},
                  unsigned parameters = 1)
    {
        static const pd::D3D12DDI_DESCRIPTOR_RANGE_1_1 range{pd::DescriptorRangeType::Srv, 1, 0, 0, 0, 0};
        parameters_.assign(parameters, Table(&range, 1));
        samplers_ = samplers;
        ASSERT_EQ(Create(Description(parameters_, samplers_), handle), VANTO::S_OK);
    }

    pd::D3D12DDIARG_CREATESHADER_FIELDS Fields(const Words* tokens, RootHandle& root, std::uint32_t stageValue = 0,
                                               std::uint32_t flags = 0)
    {
        pd::D3D12DDIARG_CREATESHADER_FIELDS fields{};
        fields.hRootSignature = root.Handle();
        fields.pTokens = tokens != nullptr ? tokens->data() : nullptr;
        fields.StageValue = stageValue;
        fields.Flags = flags;
        for (std::uint8_t i = 0; i < 16; ++i) {
            fields.ShaderHash[i] = std::uint8_t(0xA0 + i);
        }
        return fields;
    }

    void CreateShader(unsigned slot, const void* args, ShaderHandle& handle)
    {
        Slot<sh::CreateShader>(slot)(DeviceHandle(), args, handle.Get());
    }
    void DestroyShader(ShaderHandle& handle) { Slot<sh::DestroyShader>(25)(DeviceHandle(), handle.Get()); }
    // Roots made and left standing go before the device.
    void DestroyIfStanding(RootHandle& handle)
    {
        if (handle.words[0] != 0 && handle.words[0] != 0xCDCDCDCD) {
            Destroy(handle);
        }
    }

    VANTO::HRESULT CreateLibrary(const Bytes* blob, LibraryHandle& handle)
    {
        const pd::D3D12DDIARG_CREATE_PIPELINE_LIBRARY args{blob != nullptr ? std::uint32_t(blob->size()) : 0,
                                                           blob != nullptr ? blob->data() : nullptr};
        return Slot<sh::CreatePipelineLibrary>(86)(DeviceHandle(), &args, handle.Get());
    }
    void DestroyLibrary(LibraryHandle& handle) { Slot<sh::DestroyPipelineLibrary>(87)(DeviceHandle(), handle.Get()); }

    VANTO::Adapter& TheAdapter() { return TheDevice().GetAdapter(); }

    std::vector<pd::D3D12DDI_ROOT_PARAMETER_1_1> parameters_;
    std::vector<pd::D3D12DDI_STATIC_SAMPLER_DESC> samplers_;
};

}  // namespace pipelinetest
