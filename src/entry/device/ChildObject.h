// The one protocol every device-child object follows in the runtime's handle memory: bytes 0-11 are
// cleared, the driver allocates the object 16-byte aligned and stores its address in word 0, and the
// object keeps the handle memory's address as its back pointer (given to its constructor, so a
// constructor may use it). Destruction runs the object's teardown, frees it and clears word 0, all
// before the video DLL hears of it.
#pragma once

#include "core/Exception.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace VANTO {

inline constexpr std::size_t kHandleRecordBytes = 12;
inline constexpr std::size_t kChildAlignment = 16;

template <typename T>
constexpr std::align_val_t ChildAlignment()
{
    return std::align_val_t{std::max(alignof(T), kChildAlignment)};
}

// A null handle memory is E_INVALIDARG; no memory for the object, E_OUTOFMEMORY. A construction that
// throws leaves no object behind the handle: it is freed and word 0 is cleared before the exception
// goes on.
template <typename T, typename... A>
T& CreateInHandle(void* handleMemory, A&&... args)
{
    RequireArgument(handleMemory != nullptr);
    std::memset(handleMemory, 0, kHandleRecordBytes);
    void* memory = nullptr;
    try {
        memory = ::operator new(sizeof(T), ChildAlignment<T>());
    } catch (const std::bad_alloc&) {
        Throw(E_OUTOFMEMORY);
    }
    *static_cast<void**>(handleMemory) = memory;
    try {
        return *new (memory) T(std::forward<A>(args)...);
    } catch (...) {
        *static_cast<void**>(handleMemory) = nullptr;
        ::operator delete(memory, ChildAlignment<T>());
        throw;
    }
}

// The object in word 0 (none: nothing to free) is torn down and freed; word 0 is cleared.
template <typename T>
void DestroyInHandle(void* handleMemory) noexcept
{
    if (handleMemory == nullptr) {
        return;
    }
    T*& object = *static_cast<T**>(handleMemory);
    if (object != nullptr) {
        object->~T();
        ::operator delete(object, ChildAlignment<T>());
    }
    object = nullptr;
}

}  // namespace VANTO
