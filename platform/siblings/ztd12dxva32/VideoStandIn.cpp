// Stand-in for the maker's video DLL "ztd12dxva32.dll". Opening it installs its table fill, which
// serves the video table types with empty tables and gives the device-core table no entries, so
// every device DDI runs on the driver alone; tests can have it fill the metacommand slots with
// recording entries (VideoStandIn.h). It counts its openings for the tests.
#include "platform/siblings/ztd12dxva32/VideoStandIn.h"

#include "core/Core.h"
#include "platform/ddi/DeviceShapes.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

namespace ddi = platform::ddi;
namespace sh = platform::ddi::shape;
using platform::siblings::video::CommandListCall;
using platform::siblings::video::MetaCommandCall;

// Atomic because OpenDxva12 raises it without a lock. Nothing resets it, so a test compares the
// count before and after rather than expecting an absolute value.
std::atomic<int> openings{0};

// Types answered with an all-zero table. The device-core and command-list types are missing
// because FillVideoTable handles them before it searches this list.
constexpr std::uint32_t kVideoTableTypes[] = {4, 11, 12, 13, 14, 15, 16, 17, 21, 22};
// Index in the adapter table where OpenDxva12 puts FillVideoTable, so the caller's table needs at
// least seven entries.
constexpr unsigned kFillEntry = 6;

// The metacommand slots and what they saw; the driver calls them from any thread.
struct MetaCommandSlots {
    std::mutex mutex;
    // Read only when a device-core table is filled. Entries already copied into a table go on
    // recording after this is turned off.
    bool on = false;
    std::size_t privateSize = 0;
    std::vector<MetaCommandCall> calls;

    // Takes the mutex itself, and std::mutex is not recursive, so a caller must not already hold
    // it.
    void Record(const MetaCommandCall& call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
};

MetaCommandSlots& Slots()
{
    static MetaCommandSlots slots;
    return slots;
}

VANTO::HRESULT VANTO_STDCALL EnumerateMetaCommands(sh::Dev device, sh::U32* count, sh::Out descs)
{
    // The leading number, 99 to 103 across these entries, tells a test which one was called. The
    // count and descs pointers are recorded but not written through, so the caller's count keeps
    // its earlier value despite S_OK.
    Slots().Record({99, device.pDrvPrivate, {}, 0, count, descs, 0, nullptr});
    return VANTO::S_OK;
}

VANTO::HRESULT VANTO_STDCALL EnumerateMetaCommandParameters(sh::Dev device, ddi::GUID guid, sh::U32 stage,
                                                            sh::U32* count, sh::Out descs)
{
    Slots().Record({100, device.pDrvPrivate, guid, stage, count, descs, 0, nullptr});
    return VANTO::S_OK;
}

std::size_t VANTO_STDCALL CalcPrivateMetaCommandSize(sh::Dev device, ddi::GUID guid, sh::U32 nodeMask, sh::In params,
                                                     std::size_t size)
{
    MetaCommandSlots& slots = Slots();
    // Record must finish and release the mutex before the lock below is taken; the other way
    // round, this thread would deadlock on itself.
    slots.Record({101, device.pDrvPrivate, guid, nodeMask, nullptr, params, size, nullptr});
    std::lock_guard lock(slots.mutex);
    return slots.privateSize;
}

VANTO::HRESULT VANTO_STDCALL CreateMetaCommand(sh::Dev device, ddi::GUID guid, sh::U32 nodeMask, sh::In params,
                                               std::size_t size, ddi::D3D12DDI_HMETACOMMAND metaCommand,
                                               ddi::D3D12DDI_HRTMETACOMMAND)
{
    // Keeps the private pointer so that a test can pair this create with the destroy that carries
    // the same one. The memory behind it is not touched.
    Slots().Record({102, device.pDrvPrivate, guid, nodeMask, nullptr, params, size, metaCommand.pDrvPrivate});
    return VANTO::S_OK;
}

void VANTO_STDCALL DestroyMetaCommand(sh::Dev device, ddi::D3D12DDI_HMETACOMMAND metaCommand)
{
    Slots().Record({103, device.pDrvPrivate, {}, 0, nullptr, nullptr, 0, metaCommand.pDrvPrivate});
}

// The order is the slot order: FillDeviceCore copies the array as one block, so swapping two
// entries would have the driver call a function through the wrong signature.
const ddi::DdiFunction kMetaCommandEntries[] = {
    reinterpret_cast<ddi::DdiFunction>(&EnumerateMetaCommands),
    reinterpret_cast<ddi::DdiFunction>(&EnumerateMetaCommandParameters),
    reinterpret_cast<ddi::DdiFunction>(&CalcPrivateMetaCommandSize),
    reinterpret_cast<ddi::DdiFunction>(&CreateMetaCommand),
    reinterpret_cast<ddi::DdiFunction>(&DestroyMetaCommand),
};

// Command-list slot 31 and what it saw.
struct CommandListSlot {
    std::mutex mutex;
    bool on = false;
    std::vector<CommandListCall> calls;
};

CommandListSlot& ListSlot()
{
    static CommandListSlot slot;
    return slot;
}

void VANTO_STDCALL CompanionCommandListEntry(ddi::D3D12DDI_HCOMMANDLIST list, void* value)
{
    CommandListSlot& slot = ListSlot();
    std::lock_guard lock(slot.mutex);
    slot.calls.push_back({list.pDrvPrivate, value});
}

void FillCommandList(void* table, std::uint32_t size)
{
    // Clears the whole table first, so every slot but the recording one stays null.
    std::memset(table, 0, size);
    CommandListSlot& slot = ListSlot();
    std::lock_guard lock(slot.mutex);
    constexpr unsigned at = platform::siblings::video::kCompanionCommandListSlot;
    // The size is in bytes and must cover the slot itself: for slot 31 with 8-byte pointers, 32 *
    // 8 = 256 bytes.
    if (slot.on && size >= (at + 1) * sizeof(ddi::DdiFunction)) {
        static_cast<ddi::DdiFunction*>(table)[at] = reinterpret_cast<ddi::DdiFunction>(&CompanionCommandListEntry);
    }
}

// Unlike FillCommandList, leaves the table's contents alone, and writes either all the metacommand
// entries or none. With a first slot of 99, for instance, five entries need 104 pointers, 832
// bytes at 8 bytes each.
void FillDeviceCore(void* table, std::uint32_t size)
{
    MetaCommandSlots& slots = Slots();
    std::lock_guard lock(slots.mutex);
    constexpr unsigned first = platform::siblings::video::kFirstMetaCommandSlot;
    if (!slots.on || size < (first + std::size(kMetaCommandEntries)) * sizeof(ddi::DdiFunction)) {
        return;
    }
    std::memcpy(static_cast<ddi::DdiFunction*>(table) + first, kMetaCommandEntries, sizeof kMetaCommandEntries);
}

VANTO::HRESULT VANTO_STDCALL FillVideoTable(ddi::D3D12DDI_HADAPTER, std::uint32_t type, void* table,
                                            std::uint32_t size, std::uint32_t, ddi::D3D12DDI_HRTTABLE)
{
    if (type == ddi::TableType::DeviceCore) {
        FillDeviceCore(table, size);
        return VANTO::S_OK;
    }
    if (type == ddi::TableType::CommandList) {
        FillCommandList(table, size);
        return VANTO::S_OK;
    }
    for (std::uint32_t video : kVideoTableTypes) {
        if (video == type) {
            std::memset(table, 0, size);
            return VANTO::S_OK;
        }
    }
    // An unlisted type is refused with its table untouched.
    return VANTO::E_INVALIDARG;
}

}  // namespace

// The video adapter table and the negotiated version: "_OpenDxva12@12".
VANTO_EXPORT VANTO::HRESULT VANTO_STDCALL OpenDxva12(ddi::DdiFunction* adapterFunctions, std::uint64_t)
{
    ++openings;
    adapterFunctions[kFillEntry] = reinterpret_cast<ddi::DdiFunction>(&FillVideoTable);
    return VANTO::S_OK;
}

VANTO_EXPORT int VideoStandInOpenings() { return openings.load(); }

// Call before the driver has its device-core table filled, since the switch is read only then.
// Each call also drops the recorded calls, even when it turns the slots off.
VANTO_EXPORT void VideoStandInUseMetaCommandSlots(int on, std::size_t privateSize)
{
    MetaCommandSlots& slots = Slots();
    std::lock_guard lock(slots.mutex);
    slots.on = on != 0;
    slots.privateSize = privateSize;
    slots.calls.clear();
}

// Copies at most capacity calls, oldest first, but returns the full number: with 5 recorded and
// room for 3, it copies 3 and returns 5. A capacity of 0 leaves out unused, which gives the count
// alone. Reading removes nothing.
VANTO_EXPORT std::uint32_t VideoStandInMetaCommandCalls(MetaCommandCall* out, std::uint32_t capacity)
{
    MetaCommandSlots& slots = Slots();
    std::lock_guard lock(slots.mutex);
    const std::uint32_t total = std::uint32_t(slots.calls.size());
    for (std::uint32_t i = 0; i < total && i < capacity; ++i) {
        out[i] = slots.calls[i];
    }
    return total;
}

// Takes effect at the next command-list table fill, and empties the record each time.
VANTO_EXPORT void VideoStandInUseCommandListSlot(int on)
{
    CommandListSlot& slot = ListSlot();
    std::lock_guard lock(slot.mutex);
    slot.on = on != 0;
    slot.calls.clear();
}

// Same contract as VideoStandInMetaCommandCalls: a result above capacity means the copy was cut
// short.
VANTO_EXPORT std::uint32_t VideoStandInCommandListCalls(CommandListCall* out, std::uint32_t capacity)
{
    CommandListSlot& slot = ListSlot();
    std::lock_guard lock(slot.mutex);
    const std::uint32_t total = std::uint32_t(slot.calls.size());
    for (std::uint32_t i = 0; i < total && i < capacity; ++i) {
        out[i] = slot.calls[i];
    }
    return total;
}
