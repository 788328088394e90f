#include "pipeline/ShaderCompiler.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/DriverModule.h"

namespace VANTO {

template <typename Traits>
ShaderCompiler<Traits>::ShaderCompiler(const AdapterEntry* entry, std::uint32_t interfaceVersion,
                                       std::uint8_t* adapterContext, const AppProfileLoader*,
                                       const InstrumentationBridge*)
    : interfaceVersion_(interfaceVersion), adapterContext_(adapterContext)
{
    if (entry == nullptr || entry->adapter == nullptr) {
        Throw(E_INVALIDARG);
    }
    module_ = LoadSiblingModule(kLibraryName, entry->adapter->Record().SiblingsFromDriverFolder());
    if (module_ == nullptr) {
        Throw(E_FAIL);
    }
    openEntry_ = platform::GetProcAddress(module_, kOpenEntryName);
    if (openEntry_ == nullptr) {
        platform::FreeModule(module_);
        module_ = nullptr;
        Throw(E_FAIL);
    }
}

template <typename Traits>
ShaderCompiler<Traits>::~ShaderCompiler()
{
    if (module_ != nullptr) {
        platform::FreeModule(module_);
    }
}

template <typename Traits>
HRESULT ShaderCompiler<Traits>::CallSlot41(std::uint32_t, SystemRoutineRecord& record)
{
    record = {};
    return S_OK;
}

template <typename Traits>
HRESULT ShaderCompiler<Traits>::CallSlot42(void** kernel)
{
    if (kernel != nullptr) {
        *kernel = nullptr;
    }
    return S_OK;
}

template <typename Traits>
void ShaderCompiler<Traits>::ReleaseCompiledProgram(void*)
{
}

template class ShaderCompiler<AdapterTraits_Ryl9>;

}  // namespace VANTO
