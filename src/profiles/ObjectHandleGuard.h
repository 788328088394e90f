// A process or snapshot handle closed when the guard goes: the scans close every handle they open on
// every path.
#pragma once

#include "platform/kernel/ProcessModules.h"

namespace VANTO {

class ObjectHandleGuard {
public:
    // Null and the invalid handle value both mean the open failed.
    explicit ObjectHandleGuard(platform::ObjectHandle handle)
        : handle_(handle == platform::kInvalidHandleValue ? nullptr : handle)
    {
    }
    ~ObjectHandleGuard()
    {
        if (handle_ != nullptr) {
            platform::CloseHandle(handle_);
        }
    }
    ObjectHandleGuard(const ObjectHandleGuard&) = delete;
    ObjectHandleGuard& operator=(const ObjectHandleGuard&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    platform::ObjectHandle Get() const { return handle_; }

private:
    platform::ObjectHandle handle_;
};

}  // namespace VANTO
