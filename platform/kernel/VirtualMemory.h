// Virtual memory of a 32-bit process (VirtualAlloc / VirtualFree / VirtualProtect): reserve address
// space without access, commit pages inside a reservation (read-write, zero until written),
// decommit them (the pages go back to the system and their contents are gone), release a whole
// reservation by its base, change the access of committed pages. Pages are 4 KB; an address and
// size are widened to whole pages, as Windows does.
#pragma once

#include "platform/windows/ErrorCodes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr std::uint32_t kPageSize = 4096;

enum class PageAccess : std::uint8_t {
    NoAccess = 1,
    ReadOnly,
    ReadWrite,
};

enum class MemoryState {
    Free,       // in no reservation of ours
    Reserved,   // reserved, not committed
    Committed,
};

// MEM_RESERVE: ERROR_NOT_ENOUGH_MEMORY when the address space has no room; ERROR_INVALID_PARAMETER
// for size 0.
Win32Error ReserveMemory(std::uint32_t size, void*& base);
// MEM_RESERVE | MEM_COMMIT.
Win32Error AllocateMemory(std::uint32_t size, void*& base);
// MEM_COMMIT of pages inside one reservation (ERROR_INVALID_ADDRESS otherwise); pages already
// committed keep their contents.
Win32Error CommitMemory(void* address, std::uint32_t size);
// MEM_DECOMMIT of pages inside one reservation; size 0 at the base decommits the whole reservation.
Win32Error DecommitMemory(void* address, std::uint32_t size);
// MEM_RELEASE: address must be a base that reserve returned (ERROR_INVALID_PARAMETER otherwise).
Win32Error ReleaseMemory(void* base);
// Every page of the range must be committed (ERROR_INVALID_ADDRESS otherwise); previous, when
// given, receives the access of the first page.
Win32Error ProtectMemory(void* address, std::uint32_t size, PageAccess access, PageAccess* previous = nullptr);
// VirtualQuery's state of the page at address.
MemoryState QueryMemoryState(const void* address);

// ---- Test hooks ----
enum class MemoryOp { Reserve, Commit, Decommit, Release, Protect };
// Later calls of op fail with error, without touching memory.
void InjectMemoryFailure(MemoryOp op, Win32Error error);
void ClearMemoryFailures();
// "reserve 0x8000000", "commit +0x1000 0x1000" (offset from the reservation's base), "release",
// with " -> <code>" on failure.
std::vector<std::string> MemoryCallLog();
void ClearMemoryCallLog();
int LiveReservations();

}  // namespace platform
