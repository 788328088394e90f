#include "platform/kernel/VirtualMemory.h"

#include "platform/kernel/CallRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <map>

#include <sys/mman.h>

namespace platform {

namespace {

struct Reservation {
    std::uintptr_t base = 0;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> pages;  // 0: not committed, else the PageAccess
};

struct MemoryTable {
    std::mutex mutex;
    std::map<std::uintptr_t, Reservation> reservations;
    CallRecorder<MemoryOp> recorder;
};

MemoryTable& Memory()
{
    static auto* table = new MemoryTable;
    return *table;
}

constexpr const char* kOpNames[] = {"reserve", "commit", "decommit", "release", "protect"};

std::string Hex(std::uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

int Protection(PageAccess access)
{
    switch (access) {
    case PageAccess::ReadOnly:
        return PROT_READ;
    case PageAccess::ReadWrite:
        return PROT_READ | PROT_WRITE;
    default:
        return PROT_NONE;
    }
}

// With the table's mutex held: the reservation holding address, or null.
Reservation* Holding(MemoryTable& t, std::uintptr_t address)
{
    auto it = t.reservations.upper_bound(address);
    if (it == t.reservations.begin()) {
        return nullptr;
    }
    --it;
    return address - it->second.base < it->second.size ? &it->second : nullptr;
}

struct PageRange {
    Reservation* reservation = nullptr;
    std::uint32_t first = 0;  // page index in the reservation
    std::uint32_t count = 0;
    std::uintptr_t Start() const { return reservation->base + std::uintptr_t(first) * kPageSize; }
    std::uint32_t Bytes() const { return count * kPageSize; }
};

// The whole pages of [address, address + size), when they lie inside one reservation.
Win32Error PagesOf(MemoryTable& t, const void* address, std::uint32_t size, PageRange& range)
{
    auto a = reinterpret_cast<std::uintptr_t>(address);
    std::uint64_t start = a & ~std::uintptr_t(kPageSize - 1);
    std::uint64_t end = (std::uint64_t(a) + size + kPageSize - 1) & ~std::uint64_t(kPageSize - 1);
    if (size == 0) {
        return ERROR_INVALID_PARAMETER;
    }
    Reservation* r = Holding(t, static_cast<std::uintptr_t>(start));
    if (r == nullptr || end > std::uint64_t(r->base) + r->size) {
        return ERROR_INVALID_ADDRESS;
    }
    range = {r, static_cast<std::uint32_t>((start - r->base) / kPageSize),
             static_cast<std::uint32_t>((end - start) / kPageSize)};
    return ERROR_SUCCESS;
}

// Runs one call: an injected failure stands in for the body; the call is logged as
// "<op>[ <subject>]" with its result.
template <typename Body>
Win32Error RunMemoryCall(MemoryOp op, Body&& body)
{
    auto& t = Memory();
    std::string subject;
    Win32Error result = 0;
    if (auto injected = t.recorder.Injected(op, {})) {
        result = *injected;
    } else {
        std::lock_guard lock(t.mutex);
        result = body(t, subject);
    }
    std::string line = kOpNames[static_cast<int>(op)];
    t.recorder.Record(subject.empty() ? line : line + " " + subject, result);
    return result;
}

std::string RangeSubject(const PageRange& range)
{
    return "+" + Hex(std::uint64_t(range.first) * kPageSize) + " " + Hex(range.Bytes());
}

Win32Error Reserve(std::uint32_t size, bool commit, void*& base)
{
    return RunMemoryCall(MemoryOp::Reserve, [&](MemoryTable& t, std::string& subject) -> Win32Error {
        subject = Hex(size);
        std::uint64_t bytes = (std::uint64_t(size) + kPageSize - 1) & ~std::uint64_t(kPageSize - 1);
        if (size == 0 || bytes > 0xFFFFFFFFu) {
            return ERROR_INVALID_PARAMETER;
        }
        int protection = commit ? PROT_READ | PROT_WRITE : PROT_NONE;
        void* p = ::mmap(nullptr, bytes, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        Reservation r;
        r.base = reinterpret_cast<std::uintptr_t>(p);
        r.size = static_cast<std::uint32_t>(bytes);
        r.pages.assign(r.size / kPageSize, commit ? static_cast<std::uint8_t>(PageAccess::ReadWrite) : 0);
        t.reservations.emplace(r.base, std::move(r));
        base = p;
        return ERROR_SUCCESS;
    });
}

}  // namespace

Win32Error ReserveMemory(std::uint32_t size, void*& base) { return Reserve(size, false, base); }

Win32Error AllocateMemory(std::uint32_t size, void*& base) { return Reserve(size, true, base); }

Win32Error CommitMemory(void* address, std::uint32_t size)
{
    return RunMemoryCall(MemoryOp::Commit, [&](MemoryTable& t, std::string& subject) -> Win32Error {
        PageRange range;
        if (Win32Error e = PagesOf(t, address, size, range)) {
            return e;
        }
        subject = RangeSubject(range);
        if (::mprotect(reinterpret_cast<void*>(range.Start()), range.Bytes(), PROT_READ | PROT_WRITE) != 0) {
            return Win32ErrorFromErrno(errno);
        }
        auto& pages = range.reservation->pages;
        std::fill_n(pages.begin() + range.first, range.count, static_cast<std::uint8_t>(PageAccess::ReadWrite));
        return ERROR_SUCCESS;
    });
}

Win32Error DecommitMemory(void* address, std::uint32_t size)
{
    return RunMemoryCall(MemoryOp::Decommit, [&](MemoryTable& t, std::string& subject) -> Win32Error {
        PageRange range;
        auto a = reinterpret_cast<std::uintptr_t>(address);
        if (size == 0 && t.reservations.count(a) != 0) {
            size = t.reservations[a].size;
        }
        if (Win32Error e = PagesOf(t, address, size, range)) {
            return e;
        }
        subject = RangeSubject(range);
        // Fresh anonymous pages over the range: the old ones go back to the system.
        void* p = ::mmap(reinterpret_cast<void*>(range.Start()), range.Bytes(), PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        if (p == MAP_FAILED) {
            return Win32ErrorFromErrno(errno);
        }
        std::fill_n(range.reservation->pages.begin() + range.first, range.count, std::uint8_t(0));
        return ERROR_SUCCESS;
    });
}

Win32Error ReleaseMemory(void* base)
{
    return RunMemoryCall(MemoryOp::Release, [&](MemoryTable& t, std::string&) -> Win32Error {
        auto it = t.reservations.find(reinterpret_cast<std::uintptr_t>(base));
        if (it == t.reservations.end()) {
            return ERROR_INVALID_PARAMETER;
        }
        if (::munmap(base, it->second.size) != 0) {
            return Win32ErrorFromErrno(errno);
        }
        t.reservations.erase(it);
        return ERROR_SUCCESS;
    });
}

Win32Error ProtectMemory(void* address, std::uint32_t size, PageAccess access, PageAccess* previous)
{
    return RunMemoryCall(MemoryOp::Protect, [&](MemoryTable& t, std::string& subject) -> Win32Error {
        if (access != PageAccess::NoAccess && access != PageAccess::ReadOnly && access != PageAccess::ReadWrite) {
            return ERROR_INVALID_PARAMETER;
        }
        PageRange range;
        if (Win32Error e = PagesOf(t, address, size, range)) {
            return e;
        }
        subject = RangeSubject(range);
        auto& pages = range.reservation->pages;
        auto first = pages.begin() + range.first;
        if (std::find(first, first + range.count, std::uint8_t(0)) != first + range.count) {
            return ERROR_INVALID_ADDRESS;
        }
        if (::mprotect(reinterpret_cast<void*>(range.Start()), range.Bytes(), Protection(access)) != 0) {
            return Win32ErrorFromErrno(errno);
        }
        if (previous != nullptr) {
            *previous = static_cast<PageAccess>(*first);
        }
        std::fill_n(first, range.count, static_cast<std::uint8_t>(access));
        return ERROR_SUCCESS;
    });
}

MemoryState QueryMemoryState(const void* address)
{
    auto& t = Memory();
    std::lock_guard lock(t.mutex);
    auto a = reinterpret_cast<std::uintptr_t>(address);
    Reservation* r = Holding(t, a);
    if (r == nullptr) {
        return MemoryState::Free;
    }
    return r->pages[(a - r->base) / kPageSize] != 0 ? MemoryState::Committed : MemoryState::Reserved;
}

void InjectMemoryFailure(MemoryOp op, Win32Error error) { Memory().recorder.Inject(op, error, {}); }

void ClearMemoryFailures() { Memory().recorder.ClearFaults(); }

std::vector<std::string> MemoryCallLog() { return Memory().recorder.Log(); }

void ClearMemoryCallLog() { Memory().recorder.ClearLog(); }

int LiveReservations()
{
    auto& t = Memory();
    std::lock_guard lock(t.mutex);
    return static_cast<int>(t.reservations.size());
}

}  // namespace platform
