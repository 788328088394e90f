#include "platform/runtime/RuntimeWorkQueue.h"

namespace platform::runtime {

namespace {

// The callback's arguments: runtime device, run routine, clean-up routine, context.
enum Argument : unsigned { kDevice, kRun, kCleanUp, kContext };

template <typename T>
T ArgumentAs(const CallbackCall& call, unsigned argument)
{
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(call.args.at(argument)));
}

}  // namespace

void RuntimeWorkQueue::Attach(CoreLayerCallbackTable& coreLayer)
{
    coreLayer.SetHandler(ddi::CoreLayerCallback::QueueWork, [this](const CallbackCall& call) { return Submit(call); });
}

void RuntimeWorkQueue::SetAnswer(HRESULT result)
{
    std::lock_guard lock(mutex_);
    answer_ = result;
}

void RuntimeWorkQueue::OnSubmit(std::function<void(const Work&)> hook)
{
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

HRESULT RuntimeWorkQueue::Submit(const CallbackCall& call)
{
    const Work work{call.args.at(kDevice), ArgumentAs<ddi::PFNDDI_WORKROUTINE>(call, kRun),
                    ArgumentAs<ddi::PFNDDI_WORKROUTINE>(call, kCleanUp), ArgumentAs<void*>(call, kContext)};
    std::function<void(const Work&)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
    }
    if (hook) {
        hook(work);
    }
    std::lock_guard lock(mutex_);
    ++submitted_;
    if (answer_ != 0) {
        ++refused_;
        return answer_;
    }
    pending_.push_back(work);
    return 0;
}

std::size_t RuntimeWorkQueue::Pending() const
{
    std::lock_guard lock(mutex_);
    return pending_.size();
}

std::size_t RuntimeWorkQueue::Submitted() const
{
    std::lock_guard lock(mutex_);
    return submitted_;
}

std::size_t RuntimeWorkQueue::Refused() const
{
    std::lock_guard lock(mutex_);
    return refused_;
}

bool RuntimeWorkQueue::Answer(bool cancel)
{
    Work work;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) {
            return false;
        }
        work = pending_.front();
        pending_.pop_front();
    }
    const ddi::PFNDDI_WORKROUTINE routine = cancel ? work.cleanUp : work.run;
    if (routine != nullptr) {
        routine(work.context);
    }
    return true;
}

bool RuntimeWorkQueue::RunOne() { return Answer(false); }

bool RuntimeWorkQueue::CancelOne() { return Answer(true); }

std::size_t RuntimeWorkQueue::RunAll()
{
    std::size_t n = 0;
    while (RunOne()) {
        ++n;
    }
    return n;
}

std::size_t RuntimeWorkQueue::CancelAll()
{
    std::size_t n = 0;
    while (CancelOne()) {
        ++n;
    }
    return n;
}

void RuntimeWorkQueue::Clear()
{
    std::lock_guard lock(mutex_);
    pending_.clear();
}

}  // namespace platform::runtime
