// The create description of a graphics pipeline as its compile steps and its background rebuild read
// it: the driver objects it names, the fixed-function values, and, in a pipeline variant, the
// extension record the command-list code made the variant with.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace VANTO {

class BlendState;
class DepthStencilState;
class Device;
class ElementLayout;
class PipelineState;
class RasterizerState;
class RootSignature;
class ShaderObject;

// One 20-byte record of an extension array.
struct ExtensionEntry {
    std::uint8_t bytes[20];
};
static_assert(sizeof(ExtensionEntry) == 20);

// The eight arrays of a pipeline variant's extension record. The link description points at five of
// them (array 1 vertex, 2 hull, 3 domain, 4 geometry, 0 pixel); the compute compile reads array 7.
inline constexpr unsigned kExtensionArrays = 8;
using PipelineExtensionRecord = std::array<std::vector<ExtensionEntry>, kExtensionArrays>;

// View instancing renders 1 to 4 views; each has an 8-byte location.
inline constexpr std::uint32_t kMaxViewInstances = 4;
inline constexpr std::uint32_t kViewInstanceLocationBytes = 8;

struct PipelineDescriptionBlock {
    Device* device = nullptr;
    ElementLayout* elementLayout = nullptr;
    ShaderObject* vertex = nullptr;
    ShaderObject* hull = nullptr;
    ShaderObject* domain = nullptr;
    ShaderObject* geometry = nullptr;
    RasterizerState* rasterizer = nullptr;
    ShaderObject* pixel = nullptr;
    ShaderObject* stageX = nullptr;   // the last shader handle of the newest description layout
    ShaderObject* stageY = nullptr;   // the one before it
    BlendState* blend = nullptr;
    DepthStencilState* depthStencil = nullptr;
    RootSignature* rootSignature = nullptr;
    std::uint32_t stripCutValue = 0;
    std::uint32_t topologyType = 0;
    std::uint32_t renderTargetCount = 0;   // the application's: the builders refuse more than 8
    std::array<std::uint32_t, 8> renderTargetFormats{};
    std::uint32_t depthStencilFormat = 0;
    std::uint32_t sampleCount = 0;
    std::uint32_t sampleQuality = 0;
    std::uint32_t sampleMask = 0;
    std::uint32_t viewInstanceCount = 0;           // at most kMaxViewInstances
    const void* viewInstanceLocations = nullptr;   // kViewInstanceLocationBytes each
    std::uint32_t viewInstancingFlags = 0;
    void* runtimePipeline = nullptr;
    std::uint8_t forceSingleSample = 0;
    std::uint8_t compileMode = 0;
    PipelineExtensionRecord* extensions = nullptr;   // null outside pipeline variants
    PipelineState* pipeline = nullptr;
    std::uint8_t ownsViewInstanceLocations = 0;
};

}  // namespace VANTO
