#include "diagnostics/InstrumentationCallbacks.h"

#include "core/GpuAddress.h"
#include "diagnostics/InstrumentationBridge.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "resources/memory/BufferChunk.h"
#include "resources/memory/ChunkPool.h"

#include <memory>
#include <optional>

namespace VANTO {

namespace {

using vexal::AllocationDescriptor;

constexpr std::uint32_t kBufferGranule = 4096;
constexpr std::uint32_t kCommandBufferSlack = 512;

// What a descriptor's handle holds: the driver's copy of the chunk, and which pool it came from, so
// that only the free of its own kind gives it back.
enum class ToolBufferKind : std::uint32_t { Buffer, CommandBuffer };
struct ToolBuffer {
    BufferChunk chunk;
    ToolBufferKind kind;
};

// How each allocate callback takes its chunk: the size it asks the pool for (none when the size does
// not fit in 32 bits) and the chunk.
struct BufferKind {
    static constexpr ToolBufferKind kKind = ToolBufferKind::Buffer;
    static std::optional<std::uint32_t> Size(std::uint32_t size)
    {
        if (size > ~std::uint32_t{0} - (kBufferGranule - 1)) {
            return std::nullopt;
        }
        return (size + kBufferGranule - 1) & ~(kBufferGranule - 1);
    }
    static BufferChunk Take(Device& device, std::uint32_t bytes)
    {
        return device.AuxiliaryPool().CreateInstrumentationBuffer(bytes);
    }
    static std::uint64_t Address(const BufferChunk& chunk) { return CanonicalGpuAddress(chunk.gpuAddress); }
    static void Release(Device& device, BufferChunk& chunk) { device.AuxiliaryPool().ReleaseBufferChunk(chunk, true); }
};

struct CommandBufferKind {
    static constexpr ToolBufferKind kKind = ToolBufferKind::CommandBuffer;
    static std::optional<std::uint32_t> Size(std::uint32_t size)
    {
        if (size > ~std::uint32_t{0} - kCommandBufferSlack) {
            return std::nullopt;
        }
        return size + kCommandBufferSlack;
    }
    static BufferChunk Take(Device& device, std::uint32_t bytes) { return device.KernelPool().AcquireChunk(bytes); }
    static std::uint64_t Address(const BufferChunk& chunk) { return chunk.gpuAddress; }
    static void Release(Device& device, BufferChunk& chunk) { device.KernelPool().ReleaseChunk(chunk, true); }
};

// The descriptor is written only on success; the copy goes again on every failure.
template <typename Kind>
std::uint32_t Allocate(Device* device, std::uint32_t size, AllocationDescriptor* out)
{
    if (device == nullptr || out == nullptr) {
        return vexal::kBadArgument;
    }
    try {
        const std::optional<std::uint32_t> bytes = Kind::Size(size);
        if (!bytes) {
            return vexal::kNoMemory;
        }
        auto copy = std::make_unique<ToolBuffer>(ToolBuffer{{}, Kind::kKind});
        copy->chunk = Kind::Take(*device, *bytes);
        out->cpuAddress = copy->chunk.cpuAddress;
        out->gpuAddress = Kind::Address(copy->chunk);
        out->size = size;
        out->handle = copy.release();
        return vexal::kOk;
    } catch (...) {
        return vexal::kNoMemory;
    }
}

// A descriptor without a handle was never filled by the allocate callbacks, or was freed already:
// nothing to release. One of the other kind is refused and stays as it is. A freed descriptor loses
// its handle.
template <typename Kind>
std::uint32_t Free(Device* device, AllocationDescriptor* descriptor)
{
    if (device == nullptr || descriptor == nullptr || descriptor->handle == nullptr) {
        return vexal::kBadArgument;
    }
    auto* copy = static_cast<ToolBuffer*>(descriptor->handle);
    if (copy->kind != Kind::kKind) {
        return vexal::kBadArgument;
    }
    try {
        Kind::Release(*device, copy->chunk);
    } catch (...) {
        return vexal::kFailed;
    }
    delete copy;
    descriptor->handle = nullptr;
    return vexal::kOk;
}

std::uint32_t VANTO_FASTCALL ToolAllocateBuffer(Device* device, std::uint32_t size, AllocationDescriptor* out)
{
    return Allocate<BufferKind>(device, size, out);
}

std::uint32_t VANTO_FASTCALL ToolAllocateCommandBuffer(Device* device, std::uint32_t size, AllocationDescriptor* out)
{
    return Allocate<CommandBufferKind>(device, size, out);
}

std::uint32_t VANTO_FASTCALL ToolFreeBuffer(Device* device, AllocationDescriptor* descriptor)
{
    return Free<BufferKind>(device, descriptor);
}

std::uint32_t VANTO_FASTCALL ToolFreeCommandBuffer(Device* device, AllocationDescriptor* descriptor)
{
    return Free<CommandBufferKind>(device, descriptor);
}

std::uint32_t VANTO_FASTCALL ToolWaitForQueueFence(Device* device, std::uint32_t queueKey, std::uint64_t value)
{
    if (device == nullptr) {
        return vexal::kBadArgument;
    }
    try {
        InstrumentationBridge& bridge = device->GetAdapter().Instrumentation();
        return bridge.WaitForQueueFence(*device, InstrumentationBridge::QueueKey(queueKey), value) ? vexal::kOk
                                                                                                   : vexal::kFailed;
    } catch (...) {
        return vexal::kFailed;
    }
}

std::uint32_t VANTO_FASTCALL ToolIsQueueFenceReached(Device* device, std::uint32_t queueKey, std::uint64_t value,
                                                     std::uint8_t* reached)
{
    if (device == nullptr || reached == nullptr) {
        return vexal::kBadArgument;
    }
    try {
        InstrumentationBridge& bridge = device->GetAdapter().Instrumentation();
        bool at = false;
        if (!bridge.IsQueueFenceReached(InstrumentationBridge::QueueKey(queueKey), value, at)) {
            return vexal::kFailed;
        }
        *reached = at ? 1 : 0;
        return vexal::kOk;
    } catch (...) {
        return vexal::kFailed;
    }
}

constexpr vexal::DriverCallbacks kCallbacks{&ToolAllocateBuffer, &ToolAllocateCommandBuffer, &ToolFreeBuffer,
                                            &ToolFreeCommandBuffer, &ToolWaitForQueueFence, &ToolIsQueueFenceReached};

}  // namespace

const vexal::DriverCallbacks& InstrumentationDriverCallbacks() { return kCallbacks; }

}  // namespace VANTO
