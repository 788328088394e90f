/*
 * Copies descriptor records out of CPU descriptor memory for the entries of a command list. The
 * constructor settles once whether a reading of the live-heap table is held; the typed reads then
 * hand their heap type and record size to Read, which tests the handle against that reading before
 * it copies.
 */
#include "commands/DescriptorReads.h"

#include "core/Exception.h"
#include "entry/device/Device.h"
#include "platform/ddi/ViewArgs.h"
#include "resources/views/ViewEncoders.h"

#include <atomic>
#include <cstring>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

std::atomic<bool> handleChecks{true};

}  // namespace

void SetDescriptorHandleChecksForBenchmark(bool on) { handleChecks.store(on, std::memory_order_relaxed); }

DescriptorReads::DescriptorReads(const Device& device, bool checked)
{
    // With either condition false, reading_ stays empty and Read copies from the handle without a
    // test.
    if (checked && handleChecks.load(std::memory_order_relaxed)) {
        reading_.emplace(device.LiveDescriptorHeaps());
    }
}

void DescriptorReads::Read(std::size_t handle, std::uint32_t heapType, void* record, std::size_t bytes) const
{
    if (reading_ && !reading_->Holds(handle, heapType)) {
        Throw(E_INVALIDARG);
    }
    std::memcpy(record, reinterpret_cast<const void*>(handle), bytes);
}

RenderTargetDescriptor DescriptorReads::RenderTarget(std::size_t handle) const
{
    RenderTargetDescriptor record{};
    // The length is a constant of its own, not sizeof record; bytes beyond it keep their initial
    // values.
    Read(handle, pd::DescriptorHeapType::Rtv, &record, kRenderTargetRecordBytes);
    return record;
}

DepthStencilDescriptor DescriptorReads::DepthStencil(std::size_t handle) const
{
    DepthStencilDescriptor record{};
    Read(handle, pd::DescriptorHeapType::Dsv, &record, sizeof record);
    // A record no view was written into would put its bytes into the list as packets.
    if (!DepthStencilPacketsWritten(record)) {
        Throw(E_INVALIDARG);
    }
    return record;
}

SurfaceState DescriptorReads::UnorderedAccess(std::size_t handle) const
{
    SurfaceState record{};
    Read(handle, pd::DescriptorHeapType::CbvSrvUav, &record, sizeof record);
    return record;
}

}  // namespace VANTO
