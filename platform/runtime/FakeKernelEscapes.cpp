// The kernel-mode driver's escapes and display-mode changes, as far as the driver uses them.
#include "platform/ddi/DxgiArgs.h"
#include "platform/runtime/FakeKernelDriver.h"

#include "core/Core.h"

#include <cstring>

namespace platform::runtime {

ddi::HRESULT FakeKernelDriver::Escape(ddi::HANDLE handle, const ddi::D3DDDICB_ESCAPE& args)
{
    std::lock_guard lock(mutex_);
    // A null pointer is accepted only with size zero, which leaves the range copied below empty.
    if (args.pPrivateDriverData == nullptr && args.PrivateDriverDataSize != 0) {
        return VANTO::E_INVALIDARG;
    }
    EscapeCall call{handle, args.hDevice, {}};
    const auto* bytes = static_cast<const std::uint8_t*>(args.pPrivateDriverData);
    // The copy is taken before any answer is written back, so the record holds the bytes as the
    // caller sent them, even when the escape then fails.
    call.privateData.assign(bytes, bytes + args.PrivateDriverDataSize);
    escapes_.push_back(std::move(call));

    ddi::PresentDurationEscape escape;
    // An escape of another size or code is recorded and succeeds with its data left unchanged.
    if (args.PrivateDriverDataSize != sizeof escape) {
        return VANTO::S_OK;
    }
    std::memcpy(&escape, bytes, sizeof escape);
    if (escape.code != ddi::kPresentDurationEscape) {
        return VANTO::S_OK;
    }
    // Without a step there is no duration to round to, and the division below would divide by
    // zero.
    if (presentDurationStep_ == 0) {
        return VANTO::E_FAIL;
    }
    // Integer division rounds down to a multiple of the step: with step 100, a desired 250 gives
    // 200 and 300, while 300 gives 300 for both.
    const std::uint32_t below = escape.desiredDuration / presentDurationStep_ * presentDurationStep_;
    escape.closestSmaller = below;
    escape.closestLarger = below == escape.desiredDuration ? below : below + presentDurationStep_;
    std::memcpy(args.pPrivateDriverData, &escape, sizeof escape);
    return VANTO::S_OK;
}

ddi::HRESULT FakeKernelDriver::SetDisplayMode(const ddi::D3DDDICB_SETDISPLAYMODE& args)
{
    std::lock_guard lock(mutex_);
    displayModes_.push_back(args);
    return VANTO::S_OK;
}

void FakeKernelDriver::SetPresentDurationStep(std::uint32_t step)
{
    std::lock_guard lock(mutex_);
    presentDurationStep_ = step;
}

std::vector<EscapeCall> FakeKernelDriver::Escapes() const
{
    std::lock_guard lock(mutex_);
    return escapes_;
}

std::vector<ddi::D3DDDICB_SETDISPLAYMODE> FakeKernelDriver::DisplayModes() const
{
    std::lock_guard lock(mutex_);
    return displayModes_;
}

}  // namespace platform::runtime
