// The heap of the vendor extension: a block of zeroed CPU memory in which an application writes its
// extension records; unmapping the heap hands the record at its start to the extension. Shared by the
// heap and its backing resource (object and count in one allocation); the last reference gives the
// memory back and clears the calling thread's pending request, so no parked record outlives it.
#pragma once

#include <cstdint>
#include <memory>

namespace VANTO {

class Device;

class ExtensionHeap {
public:
    explicit ExtensionHeap(Device* device) : device_(device) {}
    ~ExtensionHeap() { Release(); }
    ExtensionHeap(const ExtensionHeap&) = delete;
    ExtensionHeap& operator=(const ExtensionHeap&) = delete;

    // Object and count together; E_OUTOFMEMORY when there is no room.
    static std::shared_ptr<ExtensionHeap> Make(Device* device);

    // Committed, zeroed memory of size bytes; E_OUTOFMEMORY when it cannot be had.
    void Allocate(std::uint32_t size);

    std::uint8_t* Memory() const { return memory_; }
    std::uint32_t Size() const { return size_; }
    Device* GetDevice() const { return device_; }

private:
    void Release() noexcept;

    std::uint8_t* memory_ = nullptr;
    std::uint32_t size_ = 0;
    Device* device_;
};

}  // namespace VANTO
