/*
 * Turns a root signature description of either version into the object's own copies, its hashes,
 * its sampler slots and the compiler's binding layout. Both public constructors delegate first and
 * then run Construct, which checks the input, copies it, encodes the static samplers and ends with
 * the layout. The order matters: the samplers' binding values go into the layout request, and a
 * 1.0 description takes its layout hash and layout from the finished copies. ReleaseLayout gives
 * the layout back once, on an explicit call or from the destructor.
 */
#include "pipeline/RootSignature.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/RootSignatureHash.h"
#include "pipeline/ShaderCompiler.h"
#include "pipeline/StaticSamplers.h"
#include "resources/views/BorderColorCache.h"
#include "resources/views/ViewEncoders.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

// Where the driver reads the compiler's binding layout.
constexpr std::uint32_t kLayoutParameterWords = 4;   // pointer to the per-parameter offsets
constexpr std::uint32_t kLayoutArgumentBytes = 8;    // the root-argument block's size
// The 64-bit values start at byte 28, which is no multiple of 8, so they are read through ReadAt
// and not through a typed pointer.
constexpr std::uint32_t kLayoutStageValuesAt = 28;
constexpr std::uint32_t kLayoutExtraWord = RootSignature::kLayoutBytes - 1;   // 1: one more offset

// A static sampler's slot: its state, then 16 zero bytes.
constexpr std::uint32_t kSlotBytes = 2 * kSamplerStateBytes;

// Static border colours 0 transparent black, 1 opaque black, 2 opaque white; any other value is
// transparent black.
constexpr std::uint32_t kOne = 0x3F800000;   // 1.0f
constexpr std::array<BorderColor, 3> kStaticBorderColors = {
    BorderColor{0, 0, 0, 0}, BorderColor{0, 0, 0, kOne}, BorderColor{kOne, kOne, kOne, kOne}};

const BorderColor& StaticBorderColor(std::uint32_t value)
{
    return value < kStaticBorderColors.size() ? kStaticBorderColors[value] : kStaticBorderColors[0];
}

// Every array a count names must be there: the description is read in full.
template <typename Description>
void RequireReadable(const Description& d)
{
    RequireArgument(d.NumParameters == 0 || d.pParameters != nullptr);
    RequireArgument(d.NumStaticSamplers == 0 || d.pStaticSamplers != nullptr);
    // The range pointer is tested for tables alone, since the other parameter types keep different
    // data in the same storage.
    for (std::uint32_t i = 0; i < d.NumParameters; ++i) {
        const auto& p = d.pParameters[i];
        RequireArgument(p.ParameterType != pd::RootParameterType::DescriptorTable || p.DescriptorTable.NumDescriptorRanges == 0 ||
                        p.DescriptorTable.pDescriptorRanges != nullptr);
    }
}

RootSignature::Range ToRange(const pd::D3D12DDI_DESCRIPTOR_RANGE_1_1& range) { return range; }
// A 1.0 range has no flags word; the converted one gets 0 there.
RootSignature::Range ToRange(const pd::D3D12DDI_DESCRIPTOR_RANGE_1_0& r)
{
    return {r.RangeType, r.NumDescriptors, r.BaseShaderRegister, r.RegisterSpace, 0, r.OffsetInDescriptorsFromTableStart};
}
std::uint32_t FlagsOf(const pd::D3D12DDI_ROOT_DESCRIPTOR_1_1& descriptor) { return descriptor.Flags; }
std::uint32_t FlagsOf(const pd::D3D12DDI_ROOT_DESCRIPTOR_1_0&) { return 0; }

// The parameters in the 1.1 form, their ranges copied table by table into one array of
// max(total ranges, parameters) zeroed entries.
template <typename Description>
void CopyParameters(const Description& d, std::vector<RootSignature::Parameter>& parameters,
                    std::vector<RootSignature::Range>& ranges)
{
    // Summed in 64 bits because the counts are 32-bit: two tables of 0x80000000 ranges each would
    // wrap to 0 and leave the array too small for the copy below.
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < d.NumParameters; ++i) {
        if (d.pParameters[i].ParameterType == pd::RootParameterType::DescriptorTable) {
            total += d.pParameters[i].DescriptorTable.NumDescriptorRanges;
        }
    }
    total = std::max<std::uint64_t>(total, d.NumParameters);
    if (total > ranges.max_size()) {
        Throw(E_OUTOFMEMORY);
    }
    // Sized once, before any address in it is taken. Growing it later would move the entries and
    // leave the tables' range pointers dangling.
    ranges.assign(static_cast<std::size_t>(total), RootSignature::Range{});
    std::size_t next = 0;
    for (std::uint32_t i = 0; i < d.NumParameters; ++i) {
        const auto& p = d.pParameters[i];
        RootSignature::Parameter& out = parameters[i];
        out = {};
        out.ParameterType = p.ParameterType;
        out.ShaderVisibility = p.ShaderVisibility;
        switch (p.ParameterType) {
        case pd::RootParameterType::DescriptorTable: {
            const std::uint32_t count = p.DescriptorTable.NumDescriptorRanges;
            // Each table points at its own run in the shared array. Tables of 2, 0 and 3 ranges
            // start at entries 0, 2 and 2, and next ends at 5.
            out.DescriptorTable = {count, ranges.data() + next};
            for (std::uint32_t r = 0; r < count; ++r) {
                ranges[next + r] = ToRange(p.DescriptorTable.pDescriptorRanges[r]);
            }
            next += count;
            break;
        }
        case pd::RootParameterType::Constants:
            out.Constants = p.Constants;
            break;
        case pd::RootParameterType::Cbv:
        case pd::RootParameterType::Srv:
        case pd::RootParameterType::Uav:
            out.Descriptor = {p.Descriptor.ShaderRegister, p.Descriptor.RegisterSpace, FlagsOf(p.Descriptor)};
            break;
        default:
            std::copy(std::begin(p.Words), std::end(p.Words), out.Words);
            break;
        }
    }
}

}  // namespace

// Leaves a complete object that holds no layout yet, so a throw before BuildLayout makes the
// destructor's release a no-op.
RootSignature::RootSignature(Device& device, std::uint32_t flags, void* handleMemory)
    : device_(&device), flags_(flags), compiler_(device.GetAdapter().Compiler()), handleMemory_(handleMemory)
{
}

// The delegated constructor has finished: a throw from the bodies runs the destructor, which gives back
// a layout entry 39 may have begun.
RootSignature::RootSignature(Device& device, const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1& description,
                             void* handleMemory)
    : RootSignature(device, description.Flags, handleMemory)
{
    Construct(device, description);
}

RootSignature::RootSignature(Device& device, const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_0& description,
                             void* handleMemory)
    : RootSignature(device, description.Flags, handleMemory)
{
    Construct(device, description);
}

// RequireReadable has to come first, as the hashing and copying below follow the pointers
// unchecked. The three vectors are sized here because CopyParameters and BuildStaticSamplers
// assign by index.
template <typename Description>
void RootSignature::Construct(Device& device, const Description& description)
{
    RequireReadable(description);
    samplerValues_.resize(description.NumStaticSamplers);
    parameters_.resize(description.NumParameters);
    staticSamplers_.resize(description.NumStaticSamplers);
    // Taken from the description as passed in, before any conversion, so it covers the words of
    // that version.
    descriptionHash_ = HashRootSignatureDesc(description);
    CopyParameters(description, parameters_, ranges_);
    BuildStaticSamplers(device, description.pStaticSamplers);
    if constexpr (std::is_same_v<Description, pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1>) {
        layoutHash_ = HashRootSignatureLayout(description);
        BuildLayout(description);
    } else {
        // From here on the converted description stands in for the application's.
        const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 converted = OwnDescription();
        layoutHash_ = HashRootSignatureLayout(converted);
        BuildLayout(converted);
    }
}

RootSignature::~RootSignature() { ReleaseLayout(); }

// Grows the offsets but never shrinks them; skipped entries become 0. Setting parameter 3 on an
// empty list gives four entries, the first three 0.
void RootSignature::SetParameterOffset(std::size_t parameter, std::uint32_t offset)
{
    if (parameterOffsets_.size() <= parameter) {
        parameterOffsets_.resize(parameter + 1);
    }
    parameterOffsets_[parameter] = offset;
}

// The result borrows this object's arrays and owns nothing, so it must not outlive them or be used
// after they are resized.
pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 RootSignature::OwnDescription() const
{
    return {static_cast<std::uint32_t>(parameters_.size()), parameters_.data(),
            static_cast<std::uint32_t>(staticSamplers_.size()), staticSamplers_.data(), flags_};
}

void RootSignature::BuildStaticSamplers(Device& device, const StaticSampler* samplers)
{
    const std::size_t count = staticSamplers_.size();
    if (count == 0) {
        return;
    }
    // Two entries per sampler: a 32-byte slot each, cleared.
    const ReservedSpace space =
        ReserveSamplerStateEntries(device.SamplerStates(), static_cast<std::uint32_t>(2 * count));
    // Without a CPU address the writes are skipped, but each sampler is still converted by its GPU
    // address.
    if (space.cpuAddress != nullptr) {
        std::memset(space.cpuAddress, 0, count * kSlotBytes);
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Copies the sampler into the object first, then works from that copy.
        const StaticSampler& sampler = staticSamplers_[i] = samplers[i];
        SamplerState state;
        EncodeStaticSampler(device, sampler, state);
        // The address is patched into the local state after encoding and before the copy to the
        // heap. Samplers that read no border colour add nothing to the device's border colour
        // cache.
        if (StaticSamplerReadsBorderColor(sampler)) {
            SetSamplerBorderColorAddress(state, device.BorderColors().FindOrAdd(StaticBorderColor(sampler.BorderColor)));
        }
        if (space.cpuAddress != nullptr) {
            std::memcpy(space.cpuAddress + i * kSlotBytes, &state, sizeof state);
        }
        // The compiler converts the slot as command lists pass descriptor handles: by its address.
        const auto address = static_cast<std::uint32_t>(space.gpuAddress + i * kSlotBytes);
        samplerValues_[i] = compiler_->CallSlot43(&address, SamplerConversionRecord());
    }
}

void RootSignature::BuildLayout(const pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1& description)
{
    // With no parameters the compiler isn't asked, and these zeros are what is read below: a null
    // offsets pointer, so no offsets, and a block size of 0.
    layout_.fill(0);
    // Set before the compiler call, so that a throw halfway through still has the destructor
    // release what was begun.
    layoutHeld_ = true;
    if (description.NumParameters != 0 && description.pParameters != nullptr) {
        const RootLayoutRequest request{&description, samplerValues_.empty() ? nullptr : samplerValues_.data(), 1};
        compiler_->CreateRootSignatureLayout(compiler_->Handle(), &request, layout_.data());
    }
    // The pointer sits at byte 4 and is read unaligned. The offsets are copied out, so they stay
    // usable after the layout is released. Three parameters with the extra byte set give four
    // offsets.
    if (const auto* words = ReadAt<const std::uint32_t*>(layout_.data(), kLayoutParameterWords); words != nullptr) {
        const std::size_t count = description.NumParameters + (layout_[kLayoutExtraWord] != 0 ? 1 : 0);
        parameterOffsets_.assign(words, words + count);
    }
    argumentBlockSize_ = ReadAt<std::uint32_t>(layout_.data(), kLayoutArgumentBytes);
}

// Index 1 reads the eight bytes from 36; an index of 5 or more gives 0 and doesn't read past the
// values.
std::uint64_t RootSignature::LayoutStageValue(unsigned index) const
{
    return index < kLayoutStageValues ? ReadAt<std::uint64_t>(layout_.data(), kLayoutStageValuesAt + 8 * index) : 0;
}

HRESULT RootSignature::ReleaseLayout() noexcept
{
    if (!layoutHeld_) {
        return S_OK;
    }
    // Cleared before the call, so a release that throws is not tried again by the destructor.
    layoutHeld_ = false;
    HRESULT result = S_OK;
    // Nothing may escape, because the destructor runs this too. An Exception keeps its own result
    // code; anything else becomes E_FAIL.
    try {
        compiler_->CallSlot40(layout_.data());
    } catch (const Exception& e) {
        result = e.Result();
    } catch (...) {
        result = E_FAIL;
    }
    layout_.fill(0);
    return result;
}

}  // namespace VANTO
