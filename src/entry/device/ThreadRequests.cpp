#include "entry/device/ThreadRequests.h"

#include "core/Exception.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace VANTO {

namespace {

// A thread's slot. Slots are registered process-wide, so that an extension heap's teardown on one
// thread can clear a record that another thread parked.
struct ThreadSlot {
    std::atomic<const std::uint8_t*> record{nullptr};
    std::atomic<std::size_t> bytes{0};

    ThreadSlot();
    ~ThreadSlot();
};

struct SlotRegistry {
    std::mutex mutex;
    std::unordered_set<ThreadSlot*> slots;
};

// Never destroyed: threads may end after the driver's static objects are gone.
SlotRegistry& Registry()
{
    static SlotRegistry* registry = new SlotRegistry;
    return *registry;
}

ThreadSlot::ThreadSlot()
{
    SlotRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.slots.insert(this);
}

ThreadSlot::~ThreadSlot()
{
    SlotRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.slots.erase(this);
}

// A thread gets its registered slot only when it first parks something.
thread_local ThreadSlot* tSlot = nullptr;

ThreadSlot& OwnSlot()
{
    if (tSlot == nullptr) {
        thread_local ThreadSlot slot;
        tSlot = &slot;
    }
    return *tSlot;
}

struct SizeRange {
    std::uint16_t first;
    std::uint16_t last;
    std::uint8_t size;
};

// Element bytes by DXGI format number; formats not listed are 0.
constexpr SizeRange kElementSizes[] = {
    {1, 4, 16},   {5, 8, 12},   {9, 22, 8},   {23, 47, 4},  {48, 59, 2},  {60, 65, 1},  {66, 66, 8},
    {67, 69, 4},  {70, 72, 8},  {73, 78, 16}, {79, 81, 8},  {82, 84, 16}, {85, 86, 2},  {87, 88, 4},
};

}  // namespace

std::uint32_t PendingRequest::U32(std::uint32_t offset) const
{
    std::uint32_t value = 0;
    if (record != nullptr && Holds(offset, sizeof value)) {
        std::memcpy(&value, record + offset, sizeof value);
    }
    return value;
}

std::uint16_t PendingRequest::U16(std::uint32_t offset) const
{
    std::uint16_t value = 0;
    if (record != nullptr && Holds(offset, sizeof value)) {
        std::memcpy(&value, record + offset, sizeof value);
    }
    return value;
}

std::optional<std::uint16_t> ResourceRequestMipLevels(const PendingRequest& request) noexcept
{
    // The extension checked the record's size when it parked it; a field past the heap reads as 0.
    if (!request || request.Kind() != ThreadRequestKind::Resource || request.U32(RequestField::ResourceOverride) == 0) {
        return std::nullopt;
    }
    return request.U16(RequestField::ResourceMipLevels);
}

std::optional<std::uint16_t> TakeResourceRequestMipLevels() noexcept
{
    const PendingRequest request = PendingThreadRequest();
    const std::optional<std::uint16_t> mips = ResourceRequestMipLevels(request);
    if (request && request.Kind() == ThreadRequestKind::Resource) {
        ClearThreadRequest();
    }
    return mips;
}

PendingRequest PendingThreadRequest() noexcept
{
    if (tSlot == nullptr) {
        return {};
    }
    const std::uint8_t* record = tSlot->record.load(std::memory_order_acquire);
    return record == nullptr ? PendingRequest{} : PendingRequest{record, tSlot->bytes.load(std::memory_order_relaxed)};
}

void ParkThreadRequest(const void* record, std::size_t bytes)
{
    ThreadSlot& slot = OwnSlot();
    slot.record.store(nullptr, std::memory_order_release);
    slot.bytes.store(bytes, std::memory_order_relaxed);
    slot.record.store(static_cast<const std::uint8_t*>(record), std::memory_order_release);
}

void ClearThreadRequest() noexcept
{
    if (tSlot != nullptr) {
        tSlot->record.store(nullptr, std::memory_order_release);
    }
}

void ClearThreadRequestsIn(const void* memory, std::size_t bytes) noexcept
{
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    SlotRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    for (ThreadSlot* slot : registry.slots) {
        const std::uint8_t* record = slot->record.load(std::memory_order_acquire);
        const auto at = reinterpret_cast<std::uintptr_t>(record);
        if (record != nullptr && at >= begin && at - begin < bytes) {
            // A thread that parked a new record meanwhile keeps it.
            slot->record.compare_exchange_strong(record, nullptr, std::memory_order_acq_rel);
        }
    }
}

std::uint32_t InputElementSize(std::uint32_t format)
{
    for (const SizeRange& range : kElementSizes) {
        if (format >= range.first && format <= range.last) {
            return range.size;
        }
    }
    return 0;
}

ConvertedElementLayout ConvertInputElements(const ApplicationInputElement* elements, std::uint32_t count)
{
    ConvertedElementLayout result;
    // new[] rejects a count whose 24-byte elements overflow with the same out-of-memory failure.
    result.elements.reset(new DriverInputElement[count]);
    result.count = count;
    std::uint32_t running[kInputSlotCount] = {};
    for (std::uint32_t i = 0; i < count; ++i) {
        const ApplicationInputElement& in = elements[i];
        RequireArgument(in.inputSlot < kInputSlotCount);
        DriverInputElement& out = result.elements[i];
        out.InputSlot = in.inputSlot;
        out.Format = in.format;
        out.InputSlotClass = in.inputSlotClass;
        out.InstanceDataStepRate = in.instanceDataStepRate;
        out.InputRegister = i;
        const std::uint32_t size = InputElementSize(in.format);
        const std::uint32_t alignment = std::min(size, 4u);
        std::uint32_t& offset = running[in.inputSlot];
        offset = alignment == 0 ? 0 : (offset + alignment - 1) / alignment * alignment;
        if (in.alignedByteOffset != kAppendAligned) {
            offset = in.alignedByteOffset;
        }
        out.AlignedByteOffset = offset;
        offset += size;
    }
    return result;
}

bool TakeElementLayoutRequest(const Device* device, ConvertedElementLayout& result)
{
    const PendingRequest request = PendingThreadRequest();
    if (device == nullptr || !request) {
        return false;
    }
    const std::uint32_t kind = request.Kind();
    const std::uint32_t count = request.U32(RequestField::ElementCount);
    if ((kind != ThreadRequestKind::ElementLayout && kind != ThreadRequestKind::ElementLayoutAlt) || count == 0) {
        return false;
    }
    ClearThreadRequest();
    // The array's address is worked out here and not written back over its offset: a record parked
    // again, or one whose conversion failed, still names its array by offset.
    const std::uint32_t arrayOffset = request.U32(RequestField::ElementArrayOffset);
    const std::uint64_t start = std::uint64_t{RequestField::Data} + arrayOffset;
    RequireArgument(arrayOffset != 0 &&
                    request.Holds(start, std::uint64_t{count} * sizeof(ApplicationInputElement)));
    // The application's array need not be aligned.
    auto elements = std::make_unique<ApplicationInputElement[]>(count);
    std::memcpy(elements.get(), request.record + start, std::size_t{count} * sizeof(ApplicationInputElement));
    result = ConvertInputElements(elements.get(), count);
    return true;
}

bool TakeCommandQueueRequest(std::uint32_t& value) noexcept
{
    const PendingRequest request = PendingThreadRequest();
    if (!request) {
        return false;
    }
    const std::uint32_t kind = request.Kind();
    if (kind != ThreadRequestKind::CommandQueue && kind != ThreadRequestKind::CommandQueueAlt) {
        return false;
    }
    value = request.U32(RequestField::QueueValue);
    ClearThreadRequest();
    return true;
}

}  // namespace VANTO
