#include "resources/AdapterFacts.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"

namespace VANTO {

namespace {

constexpr unsigned kDiscardMsaaClearValuesBit = 1;

std::uint32_t CapabilityWord(const Device& device)
{
    return device.GetAdapter().Record().U32(RecordField::FirstCapsWord);
}

}  // namespace

bool CpuReachesAllMemory(const Device& device)
{
    const std::uint32_t word = CapabilityWord(device);
    return (word & 0x1C) != 0 && (word & 0x20) == 0;
}

bool KeepsPlacedCompression(const Device& device) { return (CapabilityWord(device) & 0x100) != 0; }

bool DiscardMsaaClearValues(const Device& device)
{
    return device.GetAdapter().Record().Bit(RecordField::CompressionSettings, kDiscardMsaaClearValuesBit);
}

std::uint32_t ForcedSampleCount(const Device& device) { return device.GetAdapter().ControlPanel().ForcedSampleCount(); }

bool NoPlacedSurfaceCompression(const Device& device)
{
    return device.GetAdapter().AppProfile().workaround8.enabled;
}

std::uint32_t RuntimeAdapterHandle(const Device& device)
{
    return device.GetAdapter().Record().U32(RecordField::RuntimeAdapterHandle);
}

}  // namespace VANTO
