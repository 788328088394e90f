// A registry key the profile readers opened, closed when it goes out of scope (or earlier, by Close).
#pragma once

#include "platform/registry/Registry.h"

namespace VANTO {

class RegistryKeyGuard {
public:
    RegistryKeyGuard() = default;
    ~RegistryKeyGuard() { Close(); }
    RegistryKeyGuard(const RegistryKeyGuard&) = delete;
    RegistryKeyGuard& operator=(const RegistryKeyGuard&) = delete;

    // True when the key opened.
    bool Open(platform::RegistryKey parent, std::string_view path, std::uint32_t access)
    {
        Close();
        platform::RegistryKey key = 0;
        if (platform::OpenRegistryKey(parent, path, access, key) != platform::ERROR_SUCCESS) {
            return false;
        }
        key_ = key;
        open_ = true;
        return true;
    }
    void Close()
    {
        if (open_) {
            platform::CloseRegistryKey(key_);
            open_ = false;
        }
    }
    platform::RegistryKey Get() const { return key_; }

private:
    platform::RegistryKey key_ = 0;
    bool open_ = false;
};

}  // namespace VANTO
