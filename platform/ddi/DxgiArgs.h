// The argument records of the DXGI function table (table type 3) that the driver fills: each entry
// takes one record whose first field is the driver's device handle.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

inline constexpr std::uint32_t kGammaControlPoints = 1025;

struct DXGI_GAMMA_CONTROL_CAPABILITIES {
    std::uint32_t ScaleAndOffsetSupported;
    float MaxConvertedValue;
    float MinConvertedValue;
    std::uint32_t NumGammaControlPoints;
    float ControlPointPositions[kGammaControlPoints];
};
static_assert(sizeof(DXGI_GAMMA_CONTROL_CAPABILITIES) == 16 + 4 * kGammaControlPoints);

struct DXGI_DDI_ARG_GET_GAMMA_CONTROL_CAPS {
    D3D12DDI_HDEVICE hDevice;
    DXGI_GAMMA_CONTROL_CAPABILITIES* pGammaCapabilities;
};

struct DXGI_DDI_ARG_SETDISPLAYMODE {
    D3D12DDI_HDEVICE hDevice;
    D3D12DDI_HRESOURCE hResource;
    std::uint32_t SubResourceIndex;
};

struct DXGI_DDI_ARG_CHECKPRESENTDURATIONSUPPORT {
    D3D12DDI_HDEVICE hDevice;
    std::uint32_t VidPnTargetId;
    std::uint32_t DesiredPresentDuration;
    std::uint32_t ClosestSmallerDuration;   // out
    std::uint32_t ClosestLargerDuration;    // out
};
static_assert(sizeof(DXGI_DDI_ARG_CHECKPRESENTDURATIONSUPPORT) == 20);

// The private data of the kernel-mode driver's present-duration escape.
inline constexpr std::uint32_t kPresentDurationEscape = 102;

struct PresentDurationEscape {
    std::uint32_t size = 16;
    std::uint32_t reserved4 = 0;
    std::uint32_t code = kPresentDurationEscape;
    std::uint32_t reserved12 = 0;
    std::uint32_t vidPnTargetId = 0;
    std::uint32_t desiredDuration = 0;
    std::uint32_t closestSmaller = 0;   // out
    std::uint32_t closestLarger = 0;    // out
};
static_assert(sizeof(PresentDurationEscape) == 32);
static_assert(offsetof(PresentDurationEscape, vidPnTargetId) == 16 && offsetof(PresentDurationEscape, closestLarger) == 28);

}  // namespace platform::ddi
