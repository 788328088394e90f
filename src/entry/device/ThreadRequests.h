// The per-thread request slot: the vendor extension parks the address of an application's request
// record (in the memory of an extension heap) here for the next create call of its kind on the same
// thread. One slot per thread, empty by default; the consumers of each kind take (and clear) their own
// records. A record is read at fixed byte offsets, little-endian:
//
//   0-3   kind: 2 or 10000 element layout (or request-built graphics stages), 3 or 20001 compute
//         kernel, 18 or 20000 command queue, 20002 resource
//   4-31  header (magic, size, result) the consumers here do not read
//   36-39 element layouts: offset of the element array from byte 32; command queues: the queue value
//   40-43 element layouts: element count
//   48-49 resources: mip levels, used when the word at 36 is non-zero
#pragma once

#include "platform/ddi/ChildArgs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace VANTO {

class Device;

// The kinds of request record (the first u32 of the record); the two numbers of each pair mean the same.
namespace ThreadRequestKind {
inline constexpr std::uint32_t ElementLayout = 2;
inline constexpr std::uint32_t ElementLayoutAlt = 10000;
inline constexpr std::uint32_t ComputeKernel = 3;        // Direct3D bytecode
inline constexpr std::uint32_t ComputeKernelAlt = 20001; // a kernel with its type and build options
inline constexpr std::uint32_t CommandQueue = 18;
inline constexpr std::uint32_t CommandQueueAlt = 20000;
inline constexpr std::uint32_t Resource = 20002;
}  // namespace ThreadRequestKind

namespace RequestField {
inline constexpr std::uint32_t Kind = 0;
inline constexpr std::uint32_t Data = 32;
inline constexpr std::uint32_t ElementArrayOffset = 36;
inline constexpr std::uint32_t QueueValue = 36;
inline constexpr std::uint32_t ElementCount = 40;
inline constexpr std::uint32_t ResourceOverride = 36;
inline constexpr std::uint32_t ResourceMipLevels = 48;
}  // namespace RequestField

// A parked record and the bytes of its heap's memory from the record's start on: a consumer never
// reads past them.
struct PendingRequest {
    const std::uint8_t* record = nullptr;
    std::size_t bytes = 0;

    explicit operator bool() const { return record != nullptr; }
    std::uint32_t Kind() const { return U32(RequestField::Kind); }
    std::uint32_t U32(std::uint32_t offset) const;
    std::uint16_t U16(std::uint32_t offset) const;
    // Whether [offset, offset + size) lies in the record's memory.
    bool Holds(std::uint64_t offset, std::uint64_t size) const { return offset <= bytes && size <= bytes - offset; }
};

// The calling thread's pending request; empty when none is parked.
PendingRequest PendingThreadRequest() noexcept;
// Parks a record on the calling thread (replacing what was parked); the slot is made on first use.
void ParkThreadRequest(const void* record, std::size_t bytes);
void ClearThreadRequest() noexcept;
// Clears every thread's slot whose record lies in [memory, memory + bytes): an extension heap that goes
// away leaves no thread holding a record inside it.
void ClearThreadRequestsIn(const void* memory, std::size_t bytes) noexcept;

// The 28-byte input element of an application's input layout.
struct ApplicationInputElement {
    std::uint32_t semanticName;   // not read
    std::uint32_t semanticIndex;  // not read
    std::uint32_t format;         // DXGI format number
    std::uint32_t inputSlot;
    std::uint32_t alignedByteOffset;  // kAppendAligned: behind the previous element of the slot
    std::uint32_t inputSlotClass;
    std::uint32_t instanceDataStepRate;
};
static_assert(sizeof(ApplicationInputElement) == 28);

// The DDI's element description, which the element-layout encoder reads.
using DriverInputElement = platform::ddi::D3D12DDIARG_INPUT_ELEMENT_DESC;

inline constexpr std::uint32_t kAppendAligned = 0xFFFFFFFFu;
inline constexpr std::uint32_t kInputSlotCount = 32;

// What an element-layout create encodes instead of its DDI elements.
struct ConvertedElementLayout {
    std::unique_ptr<DriverInputElement[]> elements;
    std::uint32_t count = 0;
};

// The mip-level override of a resource request record: its mip levels when the record is of the
// resource kind and its override switch is on.
std::optional<std::uint16_t> ResourceRequestMipLevels(const PendingRequest& request) noexcept;

// The same for the record pending on the calling thread, which stays pending.
inline std::optional<std::uint16_t> PeekResourceRequestMipLevels() noexcept
{
    return ResourceRequestMipLevels(PendingThreadRequest());
}

// Heap-and-resource creation: the same, and a pending record of the resource kind is consumed whatever
// its switch says. Records of other kinds stay pending.
std::optional<std::uint16_t> TakeResourceRequestMipLevels() noexcept;

// Bytes of an element of a DXGI format, for its alignment and the slot's running offset; 0 when unknown.
std::uint32_t InputElementSize(std::uint32_t format);

// Converts the application's elements: each slot keeps a running offset that an element aligns to
// min(size, 4) and advances by its size; an explicit offset replaces it. Element i reads input register
// i. A slot of 32 or more is E_INVALIDARG.
ConvertedElementLayout ConvertInputElements(const ApplicationInputElement* elements, std::uint32_t count);

// Takes a pending element-layout request of the calling thread: false (result untouched, slot kept)
// without a device, without a request, for another kind or for a count of 0. Otherwise the slot is
// cleared and the record converted; a record whose array lies outside its memory, lacks an offset or
// names a slot of 32 or more is E_INVALIDARG (consumed all the same, so it fails once).
bool TakeElementLayoutRequest(const Device* device, ConvertedElementLayout& result);

// Takes a pending command-queue request of the calling thread: its queue value, and the slot cleared.
// Records of other kinds stay parked.
bool TakeCommandQueueRequest(std::uint32_t& value) noexcept;

}  // namespace VANTO
