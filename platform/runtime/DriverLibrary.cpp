/*
 * Loads the driver with dlopen, resolves its entry point once in the constructor and closes the
 * module in the destructor, so pointers taken from it must not be used after the object goes.
 */
#include "platform/runtime/DriverLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace platform::runtime {

std::string DriverLibrary::DefaultPath()
{
    return VANTO_LIB_DIR "/libvanto_ryl9.so";
}

DriverLibrary::DriverLibrary(const std::string& path) : path_(path)
{
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load the driver " + path + ": " + (why ? why : "unknown error"));
    }
    openAdapter_ = reinterpret_cast<ddi::PFND3D12DDI_OPENADAPTER>(Symbol(ddi::kOpenAdapterEntryName));
    if (openAdapter_ == nullptr) {
        // No destructor runs for a constructor that throws, so the module is closed here.
        dlclose(module_);
        throw std::runtime_error("the driver " + path + " has no export " + ddi::kOpenAdapterEntryName);
    }
}

DriverLibrary::~DriverLibrary()
{
    dlclose(module_);
}

void* DriverLibrary::Symbol(const char* name) const
{
    return dlsym(module_, name);
}

}  // namespace platform::runtime
