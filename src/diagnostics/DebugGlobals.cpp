// Every load-time object of the driver lives in this one translation unit, so the initialisers run in
// this order and the destructions in the reverse one.
#include "diagnostics/DebugGlobals.h"

#include "mlss/MlKernelTables.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Process.h"

#include <sstream>

namespace VANTO {

namespace {

constexpr std::uint32_t kPathBuffer = 260;

ProcessIdentity FillProcessIdentity()
{
    char path[kPathBuffer] = {};
    platform::GetModuleFileNameA(nullptr, path, kPathBuffer - 1);
    return MakeProcessIdentity(path, platform::CurrentProcessId());
}

// 1: the ML kernel library's global state block (its destruction runs last).
[[maybe_unused]] const MlGlobalStateBlock& g_mlGlobalState = InitGlobalStateBlock();
// 2 to 6.
const std::string g_debugFolder = kDefaultDebugFolder;
const ProcessIdentity g_processIdentity = FillProcessIdentity();
const std::string g_readerDebugFolder = kDefaultDebugFolder;
std::mutex g_debugMutex;
DebugLogStream g_debugLogStream;

}  // namespace

ProcessIdentity MakeProcessIdentity(std::string_view executablePath, std::uint32_t processId)
{
    ProcessIdentity identity;
    const std::size_t slash = executablePath.find_last_of('\\');
    const std::string_view name = slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    // A '.' only in a folder name is no extension.
    const std::size_t dot = name.find_last_of('.');
    identity.baseName = std::string(name.substr(0, dot));
    if (dot != std::string_view::npos) {
        identity.extension = std::string(name.substr(dot));
    }
    std::ostringstream id;
    id << processId;
    identity.processId = id.str();
    return identity;
}

void DebugLogStream::Close()
{
    if (file_.is_open()) {
        file_.close();   // a failure sets the fail state
    }
}

const std::string& DebugFolder() { return g_debugFolder; }
const std::string& ReaderDebugFolder() { return g_readerDebugFolder; }
const ProcessIdentity& LoadedProcessIdentity() { return g_processIdentity; }
std::mutex& DebugMutex() { return g_debugMutex; }
DebugLogStream& LoadedDebugLogStream() { return g_debugLogStream; }

}  // namespace VANTO
