// The small video part every device of interface 0xC001E or later gets beside its Device: what the
// video side needs of the device (the runtime's kernel callbacks, the device's tables, three codec
// switches from the adapter's registry key). It also serves the video half of the extended-features
// table and the protected-content capabilities, and registers the video trace provider.
#pragma once

#include "core/Core.h"
#include "platform/ddi/AdapterInterface.h"
#include "platform/tracing/EventTrace.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace VANTO {

class Adapter;

inline constexpr std::uint32_t kFirstVideoPartInterface = 0xC001E;
inline constexpr std::uint32_t kVideoPartPrivateSize = 4728;
inline constexpr std::uint32_t kVideoCodecRegistryInterface = 0xC0028;

// The video side's trace provider.
inline constexpr platform::Guid kVideoTraceProvider{0x7C3A9E51, 0x2B64, 0x4F0D,
                                                    {0x9A, 0x1E, 0x5D, 0x8C, 0x0B, 0x7F, 0x3A, 0x26}};

// The thirteen device values device creation hands the video part, in this order.
struct VideoDeviceValues {
    std::uint32_t interface;
    const void* driverDevice;
    std::uint32_t zero2;
    std::uint32_t zero3;
    const void* deviceCoreTablesByVersion;
    std::uint32_t zero5;
    std::uint32_t pagingQueue;
    std::uint32_t pagingFence;
    const void* pagingFenceCpuAddress;
    const void* coreLayerCallbacks;
    const void* layoutClient;
    const platform::ddi::D3DDDI_ADAPTERCALLBACKS* adapterCallbacks;
    std::uint32_t zero12;
};
static_assert(sizeof(VideoDeviceValues) == 13 * 4);

class alignas(16) VideoDevicePart {
public:
    static constexpr std::uint32_t kAllocationSize = 4736;
    static constexpr std::uint32_t kCallbackRoom = 264;

    VideoDevicePart(Adapter* adapter, const platform::ddi::D3D12DDIARG_CREATEDEVICE_0003& args,
                    const VideoDeviceValues& values, void* handleMemory);

    bool HevcDisabled() const { return codecs_[0] != 0; }
    bool Vp9Disabled() const { return codecs_[1] != 0; }
    bool Av1Disabled() const { return codecs_[2] != 0; }
    Adapter* GetAdapter() const { return adapter_; }
    const VideoDeviceValues& Values() const { return values_; }
    // The u32 setting written through entry 3 of the secondary extended-features table; it is the last
    // word of the callback copy's room.
    std::uint32_t Setting() const;
    void SetSetting(std::uint32_t value);
    const std::uint8_t* KernelCallbackCopy() const { return kernelCallbacks_; }
    void* HandleMemory() const { return handleMemory_; }

    // Bytes of the runtime's kernel callback table the part copies for an interface number.
    static std::uint32_t CallbackCopySize(std::uint32_t interface);

private:
    std::uint8_t codecs_[3] = {};   // HEVC, VP9, AV1 disabled
    std::shared_ptr<void> shared_;
    Adapter* adapter_ = nullptr;
    const void* runtimeDevice_ = nullptr;
    std::uint8_t kernelCallbacks_[kCallbackRoom] = {};
    VideoDeviceValues values_{};
    std::uint8_t reserved_[4396] = {};
    void* handleMemory_;
};
static_assert(sizeof(VideoDevicePart) == VideoDevicePart::kAllocationSize);

// Create, at device creation: does nothing unless all four arguments are given; builds the part when
// the arguments carry a driver device handle (its address in word 1 of the handle memory), and fills
// the adapter's secondary extended-features table in every case. E_OUTOFMEMORY (thrown).
void CreateVideoDevicePart(Adapter* adapter, const platform::ddi::D3D12DDIARG_CREATEDEVICE_0003* args,
                           const VideoDeviceValues* values, platform::ddi::DdiFunction* secondaryTable);
// Destroy, first at device destruction: frees the part and clears word 1; ends the trace registration.
void DestroyVideoDevicePart(platform::ddi::D3D12DDI_HDEVICE device) noexcept;

// A 32-bit value of the adapter's registry key through the runtime's adapter-information query:
// E_INVALIDARG without adapter callbacks, E_FAIL when the query is missing, fails or reports a status.
HRESULT ReadAdapterRegistryDword(const Adapter& adapter, const platform::ddi::D3DDDI_ADAPTERCALLBACKS* callbacks,
                                 const char16_t* name, std::uint32_t& value);

// The trace level and keywords the last enable notification asked for (0 when disabled or none).
struct VideoTraceState {
    bool registered;
    std::uint8_t level;
    std::uint64_t keywords;
};
VideoTraceState CurrentVideoTraceState();

}  // namespace VANTO
