// The driver library as the runtime loads it: dlopen of libvanto_ryl9.so and its one export.
#pragma once

#include "platform/ddi/AdapterInterface.h"

#include <string>

namespace platform::runtime {

class DriverLibrary {
public:
    // The library the build produced: VANTO_LIB_DIR "/libvanto_ryl9.so".
    static std::string DefaultPath();

    // Loads the library and finds OpenAdapter_Ryl9; throws std::runtime_error saying which failed.
    explicit DriverLibrary(const std::string& path = DefaultPath());
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    ddi::PFND3D12DDI_OPENADAPTER OpenAdapter() const { return openAdapter_; }
    // Any other symbol by its ELF name; null when absent.
    void* Symbol(const char* name) const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    void* module_ = nullptr;
    ddi::PFND3D12DDI_OPENADAPTER openAdapter_ = nullptr;
};

}  // namespace platform::runtime
