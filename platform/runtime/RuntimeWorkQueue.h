// The runtime's worker-thread queue behind core-layer callback 17: each submission (runtime device,
// run routine, clean-up routine, context) is accepted and kept, or refused with the answer a test set.
// Nothing runs on its own: a test runs or cancels accepted work, oldest first, on its own threads, as
// the runtime's worker threads would, each accepted submission answered by exactly one of the two.
#pragma once

#include "platform/runtime/CallbackTable.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::runtime {

class RuntimeWorkQueue {
public:
    struct Work {
        std::uint32_t runtimeDevice = 0;
        ddi::PFNDDI_WORKROUTINE run = nullptr;
        ddi::PFNDDI_WORKROUTINE cleanUp = nullptr;
        void* context = nullptr;
    };

    // Serves position 17 of the table.
    void Attach(CoreLayerCallbackTable& coreLayer);

    // What submissions are answered with from now on: 0 accepts, anything else refuses.
    void SetAnswer(HRESULT result);
    // Called during every submission before it is answered, as another worker thread might act then.
    void OnSubmit(std::function<void(const Work&)> hook);

    std::size_t Pending() const;
    std::size_t Submitted() const;
    std::size_t Refused() const;
    // The oldest accepted submission's run (or clean-up) routine on this thread; false when none waits.
    bool RunOne();
    bool CancelOne();
    // Until none waits, also work submitted meanwhile; the number answered.
    std::size_t RunAll();
    std::size_t CancelAll();
    // Forgets accepted work without answering it, as the runtime does with a device it destroyed.
    void Clear();

private:
    HRESULT Submit(const CallbackCall& call);
    bool Answer(bool cancel);

    mutable std::mutex mutex_;
    std::deque<Work> pending_;
    HRESULT answer_ = 0;
    std::function<void(const Work&)> hook_;
    std::size_t submitted_ = 0;
    std::size_t refused_ = 0;
};

}  // namespace platform::runtime
