// The driver's root signature: the binding layout that pipeline states compile against and command
// lists bind root arguments through. Built once from the runtime's description (version 1.1, or 1.0
// converted to 1.1) and immutable afterwards: a copy of the parameters and ranges, the static samplers
// encoded into the device's sampler-state heap, the two hashes, and the compiler's binding layout,
// which gives each root parameter its byte offset in the root-argument block.
#pragma once

#include "core/AdapterTraits.h"
#include "core/Core.h"
#include "pipeline/CompilerInterface.h"
#include "platform/ddi/RootSignatureArgs.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VANTO {

class Device;
template <typename Traits>
class ShaderCompiler;

class alignas(16) RootSignature {
public:
    using Parameter = platform::ddi::D3D12DDI_ROOT_PARAMETER_1_1;
    using Range = platform::ddi::D3D12DDI_DESCRIPTOR_RANGE_1_1;
    using StaticSampler = platform::ddi::D3D12DDI_STATIC_SAMPLER_DESC;
    static constexpr std::uint32_t kLayoutBytes = compiler_record::kRootLayoutBytes;
    static constexpr unsigned kLayoutStageValues = 5;

    // A non-zero count whose array is null is E_INVALIDARG; a fault in the compiler E_FAIL; a full
    // sampler-state heap that cannot grow E_OUTOFMEMORY. Nothing is left held when one is thrown.
    RootSignature(Device& device, const platform::ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1& description,
                  void* handleMemory);
    RootSignature(Device& device, const platform::ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_0& description,
                  void* handleMemory);
    // Releases the binding layout unless ReleaseLayout did; the static samplers' heap slots and border
    // colours stay with the device.
    ~RootSignature();
    RootSignature(const RootSignature&) = delete;
    RootSignature& operator=(const RootSignature&) = delete;

    // ---- What command lists read ----
    // The byte offset of each root parameter's argument in the root-argument block (one more entry
    // when the compiler asks for it).
    const std::vector<std::uint32_t>& ParameterOffsets() const { return parameterOffsets_; }
    // The root-argument block's size in bytes.
    std::uint32_t ArgumentBlockSize() const { return argumentBlockSize_; }
    // The parameters in the 1.1 form; a table's ranges point into the root signature's own copy.
    const std::vector<Parameter>& Parameters() const { return parameters_; }
    // The records entry 43 converts descriptor-table handles with: one for CBV/SRV/UAV ranges, one for
    // sampler ranges (the one the static samplers were converted with).
    void* CbvSrvUavConversionRecord() { return &conversionRecords_[0]; }
    void* SamplerConversionRecord() { return &conversionRecords_[1]; }
    // The 64-bit hash: the layout hash.
    std::uint64_t Hash() const { return layoutHash_; }
    // One binding value per static sampler.
    const std::vector<std::uint32_t>& StaticSamplerValues() const { return samplerValues_; }

    // ---- What pipelines read ----
    // The compiler's 85-byte binding layout, passed to every create-shader and compile entry.
    const void* Layout() const { return layout_.data(); }
    // The per-stage values of the layout (bytes 28, 36, 44, 52 and 60) that enter the stage keys.
    std::uint64_t LayoutStageValue(unsigned index) const;
    std::uint64_t DescriptionHash() const { return descriptionHash_; }
    std::uint64_t LayoutHash() const { return layoutHash_; }
    const std::vector<StaticSampler>& StaticSamplers() const { return staticSamplers_; }
    std::uint32_t Flags() const { return flags_; }

    // Kernels compiled through the front ends lay their root arguments out themselves: a parameter's
    // offset (the offsets grow to hold it) and the block size.
    void SetParameterOffset(std::size_t parameter, std::uint32_t offset);
    void SetArgumentBlockSize(std::uint32_t bytes) { argumentBlockSize_ = bytes; }

    Device& GetDevice() const { return *device_; }
    void* HandleMemory() const { return handleMemory_; }

    // The teardown's compiler step: entry 40 releases the binding layout, which is then cleared. Done
    // once; E_FAIL when the compiler faults (the layout counts as released all the same).
    HRESULT ReleaseLayout() noexcept;

private:
    RootSignature(Device& device, std::uint32_t flags, void* handleMemory);
    // The construction of either version: checks, the description hash, the parameters in the 1.1
    // form, the static samplers, then the layout hash and the binding layout of the 1.1 form.
    template <typename Description>
    void Construct(Device& device, const Description& description);
    // Copies the samplers, encodes them into the device's sampler-state heap and keeps their binding values.
    void BuildStaticSamplers(Device& device, const StaticSampler* samplers);
    // Entry 39 over the description (when it has parameters), then the offsets and block size it gave.
    void BuildLayout(const platform::ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1& description);
    // This object's copy of the description in the 1.1 form: what a 1.0 description becomes.
    platform::ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 OwnDescription() const;

    Device* device_;
    std::vector<std::uint32_t> parameterOffsets_;
    std::vector<std::uint32_t> samplerValues_;
    std::uint32_t argumentBlockSize_ = 0;
    std::vector<Parameter> parameters_;
    std::vector<Range> ranges_;
    std::vector<StaticSampler> staticSamplers_;
    std::uint32_t flags_;
    ShaderCompiler<AdapterTraits_Ryl9>* compiler_;
    std::array<std::uint8_t, kLayoutBytes> layout_{};
    alignas(8) std::array<std::uint64_t, 3> conversionRecords_{0, 1, 1};
    std::array<std::uint32_t, 2> zero_{};
    alignas(8) std::uint64_t descriptionHash_ = 0;
    alignas(8) std::uint64_t layoutHash_ = 0;
    void* handleMemory_;
    bool layoutHeld_ = false;
};

}  // namespace VANTO
