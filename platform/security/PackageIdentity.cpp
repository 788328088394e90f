#include "platform/security/PackageIdentity.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

struct PackageState {
    std::mutex mutex;
    std::optional<std::u16string> id;
    Win32Error readFailure = ERROR_SUCCESS;
};

PackageState& State()
{
    static auto* state = new PackageState;
    return *state;
}

}  // namespace

Win32Error GetCurrentApplicationUserModelId(std::uint32_t* length, char16_t* id)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (length == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!s.id) {
        return APPMODEL_ERROR_NO_APPLICATION;
    }
    const auto needed = static_cast<std::uint32_t>(s.id->size() + 1);
    if (id == nullptr || *length < needed) {
        *length = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    if (s.readFailure != ERROR_SUCCESS) {
        return s.readFailure;
    }
    std::copy(s.id->begin(), s.id->end(), id);
    id[s.id->size()] = u'\0';
    *length = needed;
    return ERROR_SUCCESS;
}

void SetApplicationUserModelId(std::optional<std::u16string> id)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.id = std::move(id);
}

void SetApplicationUserModelIdReadFailure(Win32Error error)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.readFailure = error;
}

}  // namespace platform
