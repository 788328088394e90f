// The graphics constructors: the head, the description block, the stage block (the graphics compile),
// the fixed-function blocks, the pre-encoded state chunk, the announcements, the usage records and
// the hash.
#include "core/Exception.h"
#include "entry/device/Device.h"
#include "pipeline/PipelineConstruction.h"

#include <cstring>

namespace VANTO {

namespace {

// Word positions in the newest create description; the oldest has every field after the shader
// handles one word further on.
constexpr unsigned kFirstFieldAfterShaders = 6;
constexpr unsigned kSampleMaskWord = 8;
constexpr unsigned kStripCutWord = 12;
constexpr unsigned kTopologyWord = 13;
constexpr unsigned kRenderTargetCountWord = 14;
constexpr unsigned kRenderTargetFormatsWord = 15;
constexpr unsigned kDepthStencilFormatWord = 23;
constexpr unsigned kSampleCountWord = 24;
constexpr unsigned kSampleQualityWord = 25;

}  // namespace

CompactGraphicsDescription ReadCompactDescription(const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& description,
                                                  bool oldestLayout)
{
    const auto word = [&description, oldestLayout](unsigned index) {
        const unsigned at = oldestLayout && index >= kFirstFieldAfterShaders ? index + 1 : index;
        std::uint32_t value;
        std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(&description) + 4 * at, 4);
        return value;
    };
    CompactGraphicsDescription values;
    values.sampleMask = word(kSampleMaskWord);
    values.stripCutValue = word(kStripCutWord);
    values.topologyType = word(kTopologyWord);
    values.renderTargetCount = word(kRenderTargetCountWord);
    for (unsigned i = 0; i < values.renderTargetFormats.size(); ++i) {
        values.renderTargetFormats[i] = word(kRenderTargetFormatsWord + i);
    }
    values.depthStencilFormat = word(kDepthStencilFormatWord);
    values.sampleCount = word(kSampleCountWord);
    values.sampleQuality = word(kSampleQualityWord);
    return values;
}

}  // namespace VANTO
