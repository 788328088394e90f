/*
 * Turns a root signature's static sampler into hardware sampler state and manages space for such
 * states in the heap. Encoding and the border-colour question both go through AsSampler, so they
 * judge the same converted description. Reserving and growing take the same buffer mutex, so
 * neither runs in the middle of the other.
 */
#include "pipeline/StaticSamplers.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "resources/views/BorderColorCache.h"
#include "resources/views/ViewEncoders.h"

#include <mutex>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

// A static sampler is encoded as the sampler it describes; its border colour is a device entry.
pd::D3D12DDI_SAMPLER_DESC AsSampler(const pd::D3D12DDI_STATIC_SAMPLER_DESC& d)
{
    // Value-initialised, so whatever is not copied below stays zero.
    pd::D3D12DDI_SAMPLER_DESC sampler{};
    sampler.Filter = d.Filter;
    sampler.AddressU = d.AddressU;
    sampler.AddressV = d.AddressV;
    sampler.AddressW = d.AddressW;
    sampler.MipLODBias = d.MipLODBias;
    sampler.MaxAnisotropy = d.MaxAnisotropy;
    sampler.ComparisonFunc = d.ComparisonFunc;
    sampler.MinLOD = d.MinLOD;
    sampler.MaxLOD = d.MaxLOD;
    return sampler;
}

}  // namespace

void EncodeStaticSampler(const Device& device, const pd::D3D12DDI_STATIC_SAMPLER_DESC& description,
                         SamplerState& state)
{
    EncodeSamplerState(device.GetAdapter().Switches().views, AsSampler(description), state);
}

bool StaticSamplerReadsBorderColor(const pd::D3D12DDI_STATIC_SAMPLER_DESC& description)
{
    return SamplerReadsBorderColor(AsSampler(description));
}

ReservedSpace ReserveSamplerStateEntries(BorderColorCache& heap, std::uint32_t count)
{
    // Checked by division before the product is formed: 0x10000000 entries of 16 bytes would wrap
    // to 0.
    if (count > 0xFFFFFFFFu / kSamplerStateBytes) {
        Throw(E_OUTOFMEMORY);
    }
    std::lock_guard lock(heap.BufferMutex());
    return heap.Buffer().ReserveAligned(count * kSamplerStateBytes, kSamplerStateAlignment);
}

void GrowStateHeap(BorderColorCache& heap, std::uint32_t bytes)
{
    std::lock_guard lock(heap.BufferMutex());
    heap.Buffer().Grow(bytes);
}

}  // namespace VANTO
