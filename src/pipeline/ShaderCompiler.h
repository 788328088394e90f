// The adapter's handle on the maker's compiler library "ztc32.dll" and its entry "OpenCompiler12".
// Loading is all the adapter needs of it now; opening and initialising the library, and the table of
// entries every compile goes through, come with the compiler bridge.
#pragma once

#include "core/AdapterTraits.h"
#include "platform/kernel/Module.h"

#include <cstdint>

namespace VANTO {

struct AdapterEntry;
class AppProfileLoader;
class InstrumentationBridge;

template <typename Traits>
class ShaderCompiler {
public:
    static constexpr const char* kLibraryName = "ztc32.dll";
    static constexpr const char* kOpenEntryName = "OpenCompiler12";

    // A null entry is E_INVALIDARG; a library or entry that cannot be found is E_FAIL (and nothing stays
    // loaded).
    ShaderCompiler(const AdapterEntry* entry, std::uint32_t interfaceVersion, std::uint8_t* adapterContext,
                   const AppProfileLoader* profile, const InstrumentationBridge* instrumentation);
    ~ShaderCompiler();
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    platform::ModuleHandle Module() const { return module_; }
    void* OpenEntry() const { return openEntry_; }

private:
    std::uint32_t interfaceVersion_;
    std::uint8_t* adapterContext_;
    platform::ModuleHandle module_ = nullptr;
    void* openEntry_ = nullptr;
};

extern template class ShaderCompiler<AdapterTraits_Ryl9>;

}  // namespace VANTO
