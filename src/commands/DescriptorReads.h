// The reads command-list entries make of descriptor records through CPU descriptor handles. A handle is
// an address the caller hands in: it is read only when it names a descriptor of a live heap of the
// type the entry reads (inside the heap's range, on a descriptor boundary), and a depth-stencil record
// only when a view was written into it; anything else is E_INVALIDARG, before the entry records. The
// reads are made while the device's table of live heaps is held (DescriptorHeapRanges::Reading), so a
// heap destroyed on another thread cannot take its memory away under them.
#pragma once

#include "entry/device/DescriptorHeapRanges.h"
#include "resources/views/ViewDescriptors.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace VANTO {

class Device;

class DescriptorReads {
public:
    // Unchecked, the handles are the list's own: the copies its state replay binds again.
    explicit DescriptorReads(const Device& device, bool checked = true);

    RenderTargetDescriptor RenderTarget(std::size_t handle) const;
    // Also E_INVALIDARG when no view was ever written into the record.
    DepthStencilDescriptor DepthStencil(std::size_t handle) const;
    SurfaceState UnorderedAccess(std::size_t handle) const;

private:
    // E_INVALIDARG unless the handle names a descriptor of a live heap of `heapType`.
    void Read(std::size_t handle, std::uint32_t heapType, void* record, std::size_t bytes) const;

    std::optional<DescriptorHeapRanges::Reading> reading_;
};

// Benchmark only: turns the handle checks off, to time what they cost. Never off otherwise.
void SetDescriptorHandleChecksForBenchmark(bool on);

}  // namespace VANTO
