// Every benchmark program works below a fresh VANTO_ROOT of its own (drive C:, registry.reg), removed
// when the program ends, so nothing of the developer's own is read or written.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchroot {

inline const std::string kRoot = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "vanto-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) != nullptr) {
        setenv("VANTO_ROOT", dir.c_str(), 1);
    }
    return dir;
}();

inline struct RootRemover {
    ~RootRemover()
    {
        std::error_code ec;
        std::filesystem::remove_all(kRoot, ec);
    }
} rootRemover;

}  // namespace benchroot
