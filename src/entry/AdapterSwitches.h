// The adapter's switches and hardware values that command recording and the descriptor code read. The
// settings code sets the switches at adapter open; until it does, every switch is off and every value
// is that of a plain part.
#pragma once

#include "platform/ddi/DdiTypes.h"
#include "resources/views/ViewSettings.h"

#include <array>
#include <cstdint>

namespace VANTO {

struct AdapterSwitches {
    // The hardware-description record: EncodeStateBaseAddress takes its cache-policy words 30-32 and
    // 34-37, the blit encoders its first word.
    static constexpr unsigned kHardwareDescriptionWords = 40;
    std::array<std::uint32_t, kHardwareDescriptionWords> hardwareDescription{};

    bool workaround = false;          // the register 0x7000 sequence around 3D work
    bool closeFlush = false;          // a full flush into the 3D buffer at close
    bool presentCompressed = false;   // Present resolves a compressed source's auxiliary surface first
    // With capability bit 31, whole-view render-target clears stay away from auxiliary mode 5.
    bool wholeClearAvoidsMode5 = false;
    std::uint32_t capabilityWord = 0;
    // Tile mappings: the GPU updates page tables (the mapping work goes through the queue's internal
    // batch), and the capability bit under which the library stamps no page-table fence values.
    bool gpuPageTables = false;
    bool pageTableCapability = false;

    // First-stage entry counts, and the value of register 0x7008 at bind (platform scaling).
    std::uint8_t limitBits = 0;       // three bits; any of them halves the count's base
    bool halving = false;
    bool scaling = false;
    bool platformScaling = false;
    std::uint32_t platformValue = 0;
    // Submissions of mode-1 work leave flag bit 2 of their private data clear on platform 19 up to
    // revision 24.
    std::uint32_t revisionValue = 0;
    // Submission tracking: chained lists are patched and report submission tags, and a new queue's
    // sequence number starts at 1.
    bool submissionTracking = false;

    // Command recording. The marker switch makes the flushes that name the device's scratch buffer
    // store to it; root remapping records graphics descriptor tables for the pipelines bound later.
    bool markerWrites = false;
    bool rootRemap = false;
    bool emptyFlushBeforeVertexInvalidate = false;
    bool pushConstantReservation = false;       // the first stage's push-constant space starts 4 units in
    bool pixelPushConstantReemission = false;   // every 50th constant flush with a pixel stage
    bool pixelEmptyPacketBuffer = false;        // an empty pixel constant packet reads one unit of scratch
    bool bindingTableRefresh = false;           // every constant flush points the stages at their tables
    std::uint32_t constantControl = 0;          // bits 14:8 of every stage constant packet (7 bits)
    // The memory-object control values of the GPU description (7 bits each).
    std::uint32_t vertexBufferControl = 0;
    std::uint32_t indexBufferControl = 0;
    std::uint32_t streamOutputControl = 0;

    // The protected-session interface: entry 7, when present, answers the application id of a session.
    static constexpr unsigned kSessionApplicationIdEntry = 7;
    const platform::ddi::DdiFunction* protectedSessions = nullptr;

    // The switches of descriptor heaps, views and samplers.
    ViewSwitches views;

    // Pipeline states. The stage usage records are not built while usageTrackingOff is set. Compute
    // pipelines: the workaround for three known shaders, the replacement's second kernel, the thread
    // count of the dispatch templates, the slice count and the two counts whose product sizes scratch
    // space, and the feature (bit 14) and workaround (bit 12) words that choose the scratch cache.
    bool usageTrackingOff = false;
    bool computeWorkaround = false;
    bool secondKernel = false;
    std::uint16_t computeThreadCount = 0;
    std::uint32_t sliceCount = 0;
    std::array<std::uint32_t, 2> scratchCounts{};
    std::uint32_t featureWord = 0;
    std::uint32_t workaroundWord = 0;
};

}  // namespace VANTO
