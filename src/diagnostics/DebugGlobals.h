// The debug objects that live exactly as long as the driver is loaded: two copies of the default debug
// folder, the host process's identity, a debug mutex and the log stream. Static initialisers build
// them at load, in the order below, and they die in reverse at unload. Nothing in the driver uses
// them between: no log file is ever opened, and the mutexes are never locked.
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace VANTO {

inline constexpr const char* kDefaultDebugFolder = "C:\\Orvex\\ztfx\\d3d12";

struct ProcessIdentity {
    std::string baseName;    // the executable's file name without its last extension
    std::string extension;   // that extension, from its '.'; empty when the file name has none
    std::string processId;   // unsigned decimal
};

// The identity of a Windows path and a process id (the path cut at its first NUL by the caller).
ProcessIdentity MakeProcessIdentity(std::string_view executablePath, std::uint32_t processId);

class DebugLogStream {
public:
    DebugLogStream() = default;
    ~DebugLogStream() { Close(); }
    DebugLogStream(const DebugLogStream&) = delete;
    DebugLogStream& operator=(const DebugLogStream&) = delete;

    // Closes the file when one is open; a failed close only sets the stream's fail state.
    void Close();
    bool IsOpen() const { return file_.is_open(); }

private:
    std::string tag_ = "-Execute";
    std::int32_t word1_ = 0;
    std::string extension_ = ".log";
    std::fstream file_;
    std::mutex mutex_;
    std::int32_t word2_ = 0;
};

// The objects as the load built them.
const std::string& DebugFolder();        // the first copy
const std::string& ReaderDebugFolder();  // the second, which DebugFileReader uses
const ProcessIdentity& LoadedProcessIdentity();
std::mutex& DebugMutex();
DebugLogStream& LoadedDebugLogStream();

}  // namespace VANTO
