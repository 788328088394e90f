// The system routine (the GPU's exception handler) of a device: placed once in a kernel heap over the
// device's first-range pool 2 when the adapter and settings ask for it, and the three command
// templates that command-queue set-up writes into every queue's batches.
#pragma once

#include "pipeline/BufferChunkCursor.h"
#include "pipeline/ShaderCompiler.h"

#include <cstdint>

namespace VANTO {

class AdapterRecord;
class Device;

class SystemRoutineBlock {
public:
    static constexpr std::uint32_t kHeapSize = 0x3000;
    static constexpr std::uint32_t kInstalledFlushBits = 0x101000;
    static constexpr std::uint32_t kRoutineRequest = 2;

    // Installs the routine when bit 14 of the record u32 at 616 is set and bit 12 of the settings word
    // at 896 is clear. A compiler that offers none, or fails, leaves the routine out: never an error.
    SystemRoutineBlock(Device& device, ChunkPool& pool, const AdapterRecord& record,
                       ShaderCompiler<AdapterTraits_Ryl9>* compiler);
    ~SystemRoutineBlock();
    SystemRoutineBlock(const SystemRoutineBlock&) = delete;
    SystemRoutineBlock& operator=(const SystemRoutineBlock&) = delete;

    bool Installed() const { return installed_; }
    std::uint64_t RoutineAddress() const { return routineAddress_; }
    const std::uint32_t* FlushTemplate() const { return flush_; }
    const std::uint32_t* RoutineAddressTemplate() const { return routineAddressTemplate_; }
    const std::uint32_t* ScratchAddressTemplate() const { return scratchAddressTemplate_; }

    // Both conditions of the routine, which command-queue set-up also reads.
    static bool Wanted(const AdapterRecord& record);

private:
    void Install();

    Device* device_;
    ShaderCompiler<AdapterTraits_Ryl9>* compiler_;
    SystemRoutineRecord routine_;
    BufferChunkCursor cursor_;
    bool installed_ = false;
    std::uint64_t routineAddress_ = 0;
    std::uint32_t flush_[6] = {};
    std::uint32_t routineAddressTemplate_[3] = {};
    std::uint32_t scratchAddressTemplate_[3] = {};
};

}  // namespace VANTO
