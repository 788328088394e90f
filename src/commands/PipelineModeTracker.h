// The mode tracker of a command list: it prepares the buffer of the mode the list switches to with the
// pipeline select, the bound pipeline states' packets and the state each mode needs, by the mode it
// last prepared and the new one. The first switch after binding writes the state-base-address packet
// and nothing else.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/CommandListFwd.h"

#include <cstdint>

namespace VANTO {

enum class PipelineMode : std::uint32_t {
    ThreeD = 0,
    Compute = 1,
    Blit = 2,           // the blit engine's work
    MetaCommand = 4,    // metacommand compute work
    None = 0xFFFFFFFFu,
};

constexpr unsigned ModeIndex(PipelineMode mode) { return static_cast<unsigned>(mode); }

class PipelineModeTracker {
public:
    explicit PipelineModeTracker(CommandListRyl9& list) : list_(list) {}

    void Enter(PipelineMode mode);
    PipelineMode Prepared() const { return prepared_; }

private:
    void Enter3D(CommandBuffer& buffer, bool withSelect);
    void EnterCompute(CommandBuffer& buffer, bool withSelect, bool metaCommand);
    void EnterBlit(CommandBuffer& buffer, bool withSelect);
    void RefreshCompute(CommandBuffer& buffer);

    CommandListRyl9& list_;
    PipelineMode prepared_ = PipelineMode::None;
};

}  // namespace VANTO
