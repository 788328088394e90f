/*
 * Fills three command templates and, when the record and compiler allow it, places the compiler's
 * routine in a kernel heap. The constructor writes the templates before Install runs, because
 * Install patches the routine's address and the extra flush bits into them. If Install gives up at
 * any step, the templates keep their default packet words and Installed stays false.
 */
#include "entry/device/SystemRoutineBlock.h"

#include "commands/Packet.h"
#include "core/Exception.h"
#include "entry/AdapterRecord.h"

#include <cstring>
#include <new>

namespace VANTO {

namespace {

constexpr std::uint32_t kEngineWord = RecordField::EngineWord;
constexpr std::uint32_t kSettingsWord896 = 896;

template <std::size_t N>
void Template(std::uint32_t (&words)[N], Packet packet)
{
    static_assert(N >= 1);
    WritePacket(reinterpret_cast<std::byte*>(words), packet);
}

}  // namespace

bool SystemRoutineBlock::Wanted(const AdapterRecord& record)
{
    return record.Bit(kEngineWord, 14) && !record.Bit(kSettingsWord896, 12);
}

SystemRoutineBlock::SystemRoutineBlock(Device& device, ChunkPool& pool, const AdapterRecord& record,
                                       ShaderCompiler<AdapterTraits_Ryl9>* compiler)
    : device_(&device), compiler_(compiler)
{
    InitKernelHeapCursor(cursor_, pool, kHeapSize);
    Template(flush_, Packet::Flush);
    Template(routineAddressTemplate_, Packet::SystemRoutineAddress);
    Template(scratchAddressTemplate_, Packet::ScratchAddress);
    if (Wanted(record) && compiler_ != nullptr) {
        Install();
    }
}

void SystemRoutineBlock::Install()
{
    SystemRoutineRecord routine;
    try {
        if (Failed(compiler_->CallSlot41(kRoutineRequest, routine))) {
            return;
        }
    } catch (...) {
        return;
    }
    // Stored before the checks below, so the destructor can still release the kernel when the
    // binary is empty or does not fit the heap.
    routine_ = routine;
    if (routine.binary == nullptr || routine.size == 0) {
        return;
    }
    CursorReservation space;
    try {
        space = cursor_.ReserveAligned(routine.binary, routine.size);
    } catch (const Exception&) {
        return;  // a routine larger than its heap is left out too
    }
    installed_ = true;
    routineAddress_ = space.gpuAddress;
    flush_[1] |= kInstalledFlushBits;
    // DW1 keeps its bits 3:0 and takes address bits 31:4; DW2 takes bits 63:32.
    routineAddressTemplate_[1] = (routineAddressTemplate_[1] & 0xF) | (static_cast<std::uint32_t>(space.gpuAddress) & ~0xFu);
    // For address 0x123456780, DW1 gets 0x23456780 above its kept low four bits and DW2 becomes 1.
    routineAddressTemplate_[2] = static_cast<std::uint32_t>(space.gpuAddress >> 32);
}

SystemRoutineBlock::~SystemRoutineBlock()
{
    if (routine_.kernel != nullptr && compiler_ != nullptr) {
        try {
            compiler_->CallSlot42(&routine_.kernel);
        } catch (...) {
            // A fault in the compiler's release leaves the kernel to the compiler.
        }
    }
    // Runs even when no routine was installed, since the constructor sets up the cursor in either
    // case.
    cursor_.Release();
}

}  // namespace VANTO
