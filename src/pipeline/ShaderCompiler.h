// The adapter's handle on the maker's compiler library "ztc32.dll" and its entry "OpenCompiler12".
// Loading is all the adapter needs of it now; opening and initialising the library, and the table of
// entries every compile goes through, come with the compiler bridge.
#pragma once

#include "core/AdapterTraits.h"
#include "core/Core.h"
#include "platform/kernel/Module.h"

#include <cstdint>

namespace VANTO {

struct AdapterEntry;
class AppProfileLoader;
class InstrumentationBridge;

// What the compiler answers for its request of kind 2: the system routine's binary, and the kernel
// handle through which it is released.
struct SystemRoutineRecord {
    const void* binary = nullptr;
    std::uint32_t size = 0;
    void* kernel = nullptr;
};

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

    // The entries below go through the compiler's function table, which comes with the compiler bridge;
    // until then the compiler offers no system routine and owns no program.
    // Slot 41 (guarded; E_FAIL on a fault): the routine of a request kind; kind 2 is the system routine.
    HRESULT CallSlot41(std::uint32_t requestKind, SystemRoutineRecord& record);
    // Slot 42 (guarded): releases a compiled kernel handle and clears it.
    HRESULT CallSlot42(void** kernel);
    // Releases a compiled program the compiler owns (the device's program maps at teardown).
    void ReleaseCompiledProgram(void* program);
    void* OpenEntry() const { return openEntry_; }

private:
    std::uint32_t interfaceVersion_;
    std::uint8_t* adapterContext_;
    platform::ModuleHandle module_ = nullptr;
    void* openEntry_ = nullptr;
};

extern template class ShaderCompiler<AdapterTraits_Ryl9>;

}  // namespace VANTO
