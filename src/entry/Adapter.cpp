#include "entry/Adapter.h"

#include "core/Exception.h"
#include "entry/DriverModule.h"

#include <cstring>

namespace VANTO {

namespace {

constexpr const char* kDriverFileName = "ztd12umd32.dll";

// The adapter is found through its entry, as every later caller finds it.
const Adapter& Through(const AdapterEntry* entry)
{
    if (entry == nullptr || entry->adapter == nullptr) {
        Throw(E_INVALIDARG);
    }
    return *entry->adapter;
}

MlKernelLibraryBlock MakeMlBlock(const AdapterRecord& record, bool driverFolder)
{
    MlKernelLibraryBlock block;
    block.version = "";
    block.driverVersion = "0.0.0.0";
    std::memcpy(block.platformBlock.data(), record.At(RecordField::PlatformBlock), block.platformBlock.size());
    block.unitCount = record.U32(RecordField::UnitCount);
    block.driverFolder = driverFolder;
    return block;
}

}  // namespace

Adapter::Adapter(const platform::ddi::D3D12DDIARG_OPENADAPTER& args, const std::uint8_t* record, AdapterEntry* entry)
    : record_(record),
      adapterCallbacks_(args.pAdapterCallbacks),
      appProfile_(entry),
      instrumentation_(*this),
      isaDisassembler_(record_.SiblingsFromDriverFolder()),
      driverFolder_(Through(entry).record_.SiblingsFromDriverFolder()),
      sprvFrontEnd_(CompilerFrontEnd::Kind::Sprv, record_, &compilerByte_),
      oclFrontEnd_(CompilerFrontEnd::Kind::Ocl, record_, &compilerByte_),
      layoutLibrary_(record_, driverFolder_),
      inPlace_{nullptr, controlPanel_.PostProcessAaMode() != 0, controlPanel_.SharpenValue() != 0},
      mlContext_(sprvFrontEnd_, oclFrontEnd_),
      mlBlock_(MakeMlBlock(record_, driverFolder_)),
      metricsBlock_(kMetricsBlockBytes / sizeof(platform::ddi::DdiFunction)),
      commandListTable_(kCommandListTableEntries),
      internalDeviceCoreTable_(kInternalDeviceCoreEntries),
      cacheBypassShaderHashes_(CacheBypassShaderHashes()),
      entry_(entry)
{
    // The control panel's sampler overrides reach the descriptor code as view switches.
    switches_.views.forcedAnisotropy = controlPanel_.ForcedAnisotropy();
    switches_.views.lodBiasClampMode = controlPanel_.LodBiasClampMode();
    compiler_ = std::make_shared<ShaderCompiler<AdapterTraits_Ryl9>>(entry, kCompilerInterfaceVersion, &compilerByte_,
                                                                       &appProfile_, &instrumentation_);
    driverFileTime_ = GetModuleFileTime(kDriverFileName, driverFolder_);
    compilerFileTime_ = GetModuleFileTime(ShaderCompiler<AdapterTraits_Ryl9>::kLibraryName, driverFolder_);
    record_.SetU32(RecordField::RuntimeAdapterHandle,
                   static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(args.hRTAdapter.handle)));
}

}  // namespace VANTO
