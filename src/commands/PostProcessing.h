// The presented resources a command list hands to the driver's post-processing passes, and their run.
// A transition to state 0 (common and present) of a resource with a part of an enabled pass puts the
// resource into its list's set, once; the set runs when the list closes (with the 9-on-12 layer
// loaded: at each flush of the list's pending transitions instead), recorded into the list itself.
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <vector>

namespace VANTO {

class Resource;

class PostProcessingSet {
public:
    // The list's post-processing flag: a direct list on a 3D or compute queue of a device with a
    // built pass part.
    void SetFlag(bool on) { flag_ = on; }
    bool Flag() const { return flag_; }
    bool Processing() const { return processing_; }
    // Nothing enters while the set is being processed.
    void Insert(Resource* resource);
    const std::vector<Resource*>& Resources() const { return resources_; }

    // Marks the set as processed until the scope ends, when the set is cleared and the mark removed.
    class Processed {
    public:
        explicit Processed(PostProcessingSet& set) : set_(set) { set_.processing_ = true; }
        ~Processed();
        Processed(const Processed&) = delete;
        Processed& operator=(const Processed&) = delete;

    private:
        PostProcessingSet& set_;
    };

private:
    std::vector<Resource*> resources_;   // in the order they came; each once
    bool flag_ = false;
    bool processing_ = false;
};

// Called where the barrier code translates a transition whose state after is 0.
void CollectForPostProcessing(CommandListRyl9& list, platform::ddi::D3D12DDI_HRESOURCE resource);

// For each resource of the set, the anti-aliasing pass when it has that part, then the sharpening
// pass; then the set is empty. Nothing without the list's flag, or while the set is being processed.
void RunPostProcessing(CommandListRyl9& list);

}  // namespace VANTO
