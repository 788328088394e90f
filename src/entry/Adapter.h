// The adapter object that OpenAdapter_Ryl9 builds, one per adapter, alive until CloseAdapter. Its
// members are in the order the open constructs them and the close destroys them in reverse.
#pragma once

#include "core/AdapterTraits.h"
#include "diagnostics/InstrumentationBridge.h"
#include "diagnostics/IsaDisassembler.h"
#include "entry/AdapterEntry.h"
#include "entry/AdapterRecord.h"
#include "entry/AdapterSwitches.h"
#include "entry/CacheBypassShaderHashes.h"
#include "entry/PixelShaderMatchList.h"
#include "entry/VideoBridge.h"
#include "mlss/MlKernelLibraryState.h"
#include "pipeline/CompilerFrontEnd.h"
#include "pipeline/ShaderCompiler.h"
#include "platform/ddi/AdapterInterface.h"
#include "profiles/ApplicationProfile.h"
#include "profiles/ControlPanel3DSettings.h"
#include "resources/LayoutLibrary.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace VANTO {

// The two in-place device parts (anti-aliasing and sharpening) and the table fill they build with.
struct InPlaceDeviceParts {
    platform::ddi::DdiFunction savedFillEntry = nullptr;
    bool antiAliasing = false;
    bool sharpening = false;
};

// The adapter's PCI identity, which names its shader caches. Nothing says where the open takes it
// from: it stays 0 until set.
struct AdapterPciIdentity {
    std::uint16_t deviceId = 0;
    std::uint16_t revisionId = 0;
    std::uint8_t bus = 0;
    std::uint8_t device = 0;
    std::uint8_t function = 0;
};

// The hardware counts and the local-memory size the ML kernels size their work-groups by. No record
// field carries them: they stay 0 until set, and the kernels read a count of 0 as 1.
struct AdapterHardwareInfo {
    std::uint32_t euCount = 0;
    std::uint32_t threadCount = 0;
    std::uint32_t subsliceCount = 0;
    std::uint64_t localMemoryBytes = 0;
    // What sizes a metacommand kernel's URB and scratch: the slice count, hardware-record words 24 and
    // 26 (their product with the per-thread scratch and 7 is the scratch size), and the platform
    // feature words F1 and F2.
    std::uint32_t sliceCount = 0;
    std::uint32_t scratchWord24 = 0;
    std::uint32_t scratchWord26 = 0;
    std::uint32_t featureF1 = 0;
    std::uint32_t featureF2 = 0;
};

class alignas(16) Adapter {
public:
    static constexpr std::uint32_t kCompilerInterfaceVersion = 0xC0002;
    static constexpr unsigned kCommandListTableEntries = 68;
    static constexpr unsigned kInternalDeviceCoreEntries = 92;
    static constexpr unsigned kMetricsBlockBytes = 20;

    // Constructs from the open's argument block and the caller's record; the entry already holds the
    // adapter's address. Throws VANTO::Exception: E_FAIL without the layout library or the compiler.
    Adapter(const platform::ddi::D3D12DDIARG_OPENADAPTER& args, const std::uint8_t* record, AdapterEntry* entry);
    ~Adapter() = default;
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    AdapterRecord& Record() { return record_; }
    const AdapterRecord& Record() const { return record_; }
    AdapterEntry* Entry() const { return entry_; }
    const platform::ddi::D3DDDI_ADAPTERCALLBACKS* AdapterCallbacks() const { return adapterCallbacks_; }

    // The negotiated version, (Interface << 32) | Version; 0 until a device is created.
    std::uint64_t InterfaceVersion() const { return interfaceVersion_; }
    void SetInterfaceVersion(std::uint64_t version) { interfaceVersion_ = version; }

    // The runtime's handles of the direct (variant 0) and bundle (variant 1) command-list tables.
    platform::ddi::D3D12DDI_HRTTABLE CommandListTableHandle(unsigned variant) const
    {
        return commandListTables_[variant];
    }
    void SetCommandListTableHandle(unsigned variant, platform::ddi::D3D12DDI_HRTTABLE handle)
    {
        commandListTables_[variant] = handle;
    }

    // Settings word N bit b: bit b of the 32-bit word N of the settings block in the record copy.
    bool Setting(unsigned word, unsigned bit) const
    {
        return word < RecordField::SettingsBlockSize / 4 && record_.Bit(RecordField::SettingsBlock + 4 * word, bit);
    }
    AdapterSwitches& Switches() { return switches_; }
    const AdapterSwitches& Switches() const { return switches_; }

    const ApplicationProfile& AppProfile() const { return appProfile_; }
    ApplicationProfile& AppProfile() { return appProfile_; }
    const ControlPanel3DSettings& ControlPanel() const { return controlPanel_; }
    ControlPanel3DSettings& ControlPanel() { return controlPanel_; }
    const InstrumentationBridge& Instrumentation() const { return instrumentation_; }
    InstrumentationBridge& Instrumentation() { return instrumentation_; }
    IsaDisassembler& Disassembler() { return isaDisassembler_; }
    // The two interfaces to the compiler front-end library, opened on first use.
    CompilerFrontEnd& SprvFrontEnd() { return sprvFrontEnd_; }
    CompilerFrontEnd& OclFrontEnd() { return oclFrontEnd_; }
    const LayoutLibraryBinding& LayoutLibrary() const { return layoutLibrary_; }
    InPlaceDeviceParts& InPlaceParts() { return inPlace_; }
    const MlKernelLibraryBlock& MlBlock() const { return mlBlock_; }
    ShaderCompiler<AdapterTraits_Ryl9>* Compiler() const { return compiler_.get(); }

    // Set by capability query 1071.
    bool MetaCommandCapsQueried() const { return metaCommandCapsQueried_; }
    void SetMetaCommandCapsQueried() { metaCommandCapsQueried_ = true; }
    // The 64-bit tensor value of every metacommand support answer's tensor blocks. No record field
    // carries it: it stays 0 unless set.
    std::uint64_t MetaCommandTensorValue() const { return metaCommandTensorValue_; }
    void SetMetaCommandTensorValue(std::uint64_t value) { metaCommandTensorValue_ = value; }

    // The adapter's own tables: the direct command-list table in the 0xC0046 layout and the device-core
    // table in the 0xC0014 layout, through which the driver calls its own entry functions.
    std::vector<platform::ddi::DdiFunction>& CommandListTable() { return commandListTable_; }
    std::vector<platform::ddi::DdiFunction>& InternalDeviceCoreTable() { return internalDeviceCoreTable_; }
    // The metrics library's five direct command-list callbacks, written by every device that opened it.
    std::vector<platform::ddi::DdiFunction>& MetricsListCallbacks() { return metricsBlock_; }

    AdapterDdiTables& DdiTables() { return ddiTables_; }
    const AdapterDdiTables& DdiTables() const { return ddiTables_; }

    const ShaderHashSet& CacheBypassHashes() const { return cacheBypassShaderHashes_; }
    ShaderHashSet& CacheBypassHashes() { return cacheBypassShaderHashes_; }
    // Where the list is filled is not settled: it starts disabled and empty.
    PixelShaderMatchList& PixelShaderMatches() { return pixelShaderMatches_; }
    std::uint64_t DriverFileTime() const { return driverFileTime_; }
    std::uint64_t CompilerFileTime() const { return compilerFileTime_; }
    const AdapterPciIdentity& PciIdentity() const { return pciIdentity_; }
    void SetPciIdentity(const AdapterPciIdentity& identity) { pciIdentity_ = identity; }
    const AdapterHardwareInfo& HardwareInfo() const { return hardwareInfo_; }
    void SetHardwareInfo(const AdapterHardwareInfo& info) { hardwareInfo_ = info; }
    MlKernelLibraryContext& MlContext() { return mlContext_; }

private:
    AdapterRecord record_;                                         // 1
    std::shared_ptr<ShaderCompiler<AdapterTraits_Ryl9>> compiler_; // 2
    const platform::ddi::D3DDDI_ADAPTERCALLBACKS* adapterCallbacks_;  // 3
    std::uint64_t interfaceVersion_ = 0;                           // 4
    std::array<platform::ddi::D3D12DDI_HRTTABLE, 2> commandListTables_{};  // 5
    std::uint8_t compilerByte_ = 0;                                // 6: the compiler keeps its address
    ApplicationProfile appProfile_;                                // 7
    ControlPanel3DSettings controlPanel_;                          // 8
    InstrumentationBridge instrumentation_;                        // 9
    IsaDisassembler isaDisassembler_;                              // 10
    bool driverFolder_;                                            // 11
    CompilerFrontEnd sprvFrontEnd_;                                // 12
    CompilerFrontEnd oclFrontEnd_;
    LayoutLibraryBinding layoutLibrary_;                           // 13
    InPlaceDeviceParts inPlace_;                                   // 14
    MlKernelLibraryContext mlContext_;                             // 15
    MlKernelLibraryBlock mlBlock_;                                 // 16
    bool metaCommandCapsQueried_ = false;                          // 17
    std::uint64_t metaCommandTensorValue_ = 0;
    std::vector<platform::ddi::DdiFunction> metricsBlock_;         // 18
    std::vector<platform::ddi::DdiFunction> commandListTable_;
    std::vector<platform::ddi::DdiFunction> internalDeviceCoreTable_;
    AdapterDdiTables ddiTables_;                                   // 19
    ShaderHashSet cacheBypassShaderHashes_;                        // 20
    PixelShaderMatchList pixelShaderMatches_;
    std::uint64_t driverFileTime_ = 0;                             // 21
    std::uint64_t compilerFileTime_ = 0;
    AdapterPciIdentity pciIdentity_;
    AdapterHardwareInfo hardwareInfo_;
    AdapterSwitches switches_;
    AdapterEntry* entry_;                                          // 22
};

}  // namespace VANTO
