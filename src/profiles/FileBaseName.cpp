#include "profiles/FileBaseName.h"

#include "platform/kernel/Module.h"

namespace VANTO {

namespace {
constexpr std::uint32_t kPathBuffer = 260;
constexpr std::size_t kMaxKeptExtension = 4;   // with its dot
}  // namespace

std::string FileBaseName(std::string_view path, BaseNameForm form)
{
    const std::size_t separator = path.find_last_of(form.driveColonSeparates ? "\\/:" : "\\/");
    const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) {
        return std::string(name);
    }
    if (form.extension == BaseNameForm::Extension::Dropped) {
        return std::string(name.substr(0, dot));
    }
    return name.size() - dot > kMaxKeptExtension ? std::string() : std::string(name);
}

std::string ExecutablePathA()
{
    char path[kPathBuffer] = {};
    platform::GetModuleFileNameA(nullptr, path, kPathBuffer);
    return path;
}

}  // namespace VANTO
