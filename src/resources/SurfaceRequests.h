// The first half of surface planning: from a resource description, the layout requests of its main
// surface, its planes and its auxiliary surfaces, and which auxiliary surfaces it gets. Pure: nothing
// here talks to the layout library.
#pragma once

#include "resources/DxgiFormat.h"
#include "resources/LayoutRequest.h"

#include "platform/ddi/ResourceArgs.h"

#include <array>
#include <cstdint>
#include <span>

namespace VANTO {

using ResourceArgs = platform::ddi::D3D12DDIARG_CREATERESOURCE;

// Resource flags the planning reads.
namespace ResourceFlag {
inline constexpr std::uint32_t RenderTarget = 0x1;
inline constexpr std::uint32_t DepthStencil = 0x2;
inline constexpr std::uint32_t UnorderedAccess = 0x4;
inline constexpr std::uint32_t DenyShaderResource = 0x8;
inline constexpr std::uint32_t CrossAdapter = 0x10;
inline constexpr std::uint32_t DecodeReference = 0x40;    // laid out with the fixed protection value
inline constexpr std::uint32_t EncodeReference = 0x80;
inline constexpr std::uint32_t PadTo64 = 0x1000;          // width and height rounded up to 64
}  // namespace ResourceFlag

// The auxiliary-surface mask kept with a resource.
inline constexpr std::uint32_t kAuxHierarchicalDepth = 0x01;
inline constexpr std::uint32_t kAuxSeparateStencil = 0x02;
inline constexpr std::uint32_t kAuxMultisampleControl = 0x04;
inline constexpr std::uint32_t kAuxRenderTargetCompression = 0x08;
inline constexpr std::uint32_t kAuxSurfaceCompression = 0x10;
inline constexpr std::uint32_t kAuxCompressionInMain = 0x20;
inline constexpr std::uint32_t kAuxClearColour = 0x40;

// The driver's texture layouts beyond the runtime's four.
inline constexpr std::uint32_t kTextureLayoutRowMajor = 1;
inline constexpr std::uint32_t kTextureLayoutUndefinedSwizzle64K = 2;
inline constexpr std::uint32_t kTextureLayoutStandardSwizzle64K = 3;
inline constexpr std::uint32_t kFirstDriverTextureLayout = 0x100;

// Per-application and adapter switches that change what a resource gets.
struct PlanningSwitches {
    bool rtCompressionArrayLimit = false;       // arrays with resource flag 0x80 get no render-target compression
    bool noPlacedSurfaceCompression = false;
    bool noDualCompression = false;             // surface compression drops render-target compression
    bool hizExclusionsOn = false;
    std::span<const DxgiFormat> hizExcludedFormats;   // formats without hierarchical depth while the switch is on
};

// What the caller decided about the resource before planning it.
struct PlanningInputs {
    bool reserved = false;
    bool cpuNotAvailable = false;
    bool primary = false;                       // a resource of a PrimaryHeapFlag heap
    bool sessionGiven = false;                  // created with a protected session
    std::uint32_t sessionProtection = 0;        // the video library's value for that session
    bool placedFlag = false;                    // flag word 3 bit 0x400000 on the main request
    bool padTo64 = false;                       // honour resource flag 0x1000
    std::uint32_t interface = 0;                // the negotiated interface, the upper half of the version
    PlanningSwitches switches;
};

// The auxiliary surfaces with their own slot, in the order their layouts are made and placed.
enum AuxSlot : unsigned {
    kSlotHierarchicalDepth,
    kSlotSeparateStencil,
    kSlotColourCompression,    // multisample control or colour compression
    kSlotClearColour,
    kAuxSlotCount,
};

inline constexpr unsigned kMaxExtraPlanes = 2;

struct SurfaceRequests {
    struct Aux {
        LayoutRequest request{};
        bool present = false;
        bool shared = false;    // laid out inside the main surface: takes the main layout object
    };

    LayoutRequest main{};
    std::array<LayoutRequest, kMaxExtraPlanes> planes{};   // the planes after the first, standard swizzle only
    std::uint32_t planeCount = 0;
    std::array<Aux, kAuxSlotCount> aux{};
    std::uint32_t auxMask = 0;
};

SurfaceRequests BuildSurfaceRequests(const ResourceArgs& description, const PlanningInputs& inputs);

// Hands a request over: the create switch and the copy of flag word 2 bit 24.
void FinishLayoutRequest(LayoutRequest& request);

// The library's resource type of a description: buffers 6, textures 1 to 3, any depth-stencil
// resource 2, and 0 (which the library refuses) for a type the runtime does not define.
std::uint32_t LayoutTypeOf(const ResourceArgs& description);

// Format lists of the decisions.
bool IsCompressionExcludedFormat(DxgiFormat format);
bool IsTypelessFormat(DxgiFormat format);
bool HasStencil(DxgiFormat format);

// The texture layout a main layout object ends up in, from its flag words 0, 2 and 3, the
// description's layout, the library type and the format's bits per element.
std::uint32_t DeriveTextureLayout(std::uint32_t flags0, std::uint32_t flags2, std::uint32_t flags3,
                                  std::uint32_t descriptionLayout, std::uint32_t layoutType,
                                  std::uint32_t bitsPerElement);

}  // namespace VANTO
