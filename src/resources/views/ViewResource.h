// What a view reads of the resource it views: addresses and layout objects of the resource's
// surfaces and planes, its description, flags, auxiliary mask and clear value. A resource is described
// in this form once per view (DescribeViewResource); the encoders read nothing else of it.
#pragma once

#include "resources/DxgiFormat.h"
#include "resources/ResourceRecords.h"
#include "resources/SurfaceRequests.h"

#include <cstdint>

namespace VANTO {

class ResourceInfo;
class Resource;

// A surface of the resource: its GPU address and its layout object.
struct ViewPlane {
    std::uint64_t gpuAddress = 0;
    const ResourceInfo* layout = nullptr;
};

// The optimised clear value as the resource keeps it: a format and four 32-bit values (a colour, or
// a depth float and a stencil byte).
struct ViewClearValue {
    std::uint32_t format = 0;
    std::uint32_t value[4] = {};
};
static_assert(sizeof(ViewClearValue) == 20);

struct ViewResource {
    const void* object = nullptr;          // the resource itself; render-target and depth records keep it
    std::uint64_t gpuAddress = 0;          // of the main surface
    const ResourceInfo* layout = nullptr;  // of the main surface; never null for a resource
    DxgiFormat format = 0;
    std::uint32_t flags = 0;               // ResourceFlag bits as finally used
    std::uint32_t auxMask = 0;             // kAux bits
    bool combinedDepthStencil = false;     // a depth format with stencil (its stencil-format flag)
    bool protectedSession = false;         // created with a protected-session handle
    ViewPlane stencil;                     // the separate-stencil plane
    ViewPlane hierarchicalDepth;
    ViewPlane aux;                         // the compression or multisample-control surface
    // A planar format laid out plane by plane: the planes behind the first (plane slice p is
    // planes[p - 1]); none when the main layout holds every plane.
    std::uint32_t planeCount = 0;
    ViewPlane planes[kMaxExtraPlanes];
    // The description as finally used.
    std::uint64_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depthOrArraySize = 0;
    std::uint32_t mipLevels = 0;
    std::uint64_t clearColorBuffer = 0;    // GPU address of the 32-byte clear-colour buffer, 0 for none
    ViewClearValue clearValue;

    // A stencil format read from a depth resource with stencil.
    bool HoldsStencil() const { return combinedDepthStencil || (flags & ResourceFlag::DepthStencil) != 0; }
};

// The resource in the form the views read: its surfaces as bound, its description as finally used.
ViewResource DescribeViewResource(const Resource& resource);

}  // namespace VANTO
