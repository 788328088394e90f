// A tool entry as the driver calls it: always under the fault guard, a fault in the tool being that
// entry's failure (the call counts as not made), never the end of the process or of the driver's
// operation. Built from the entry's address, tested and called like it.
#pragma once

#include "core/Core.h"
#include "diagnostics/InstrumentationToolInterface.h"
#include "platform/kernel/StructuredException.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

template <typename Fn>
class GuardedToolEntry;

template <typename... A>
class GuardedToolEntry<void(VANTO_FASTCALL*)(A...)> {
public:
    using Entry = void(VANTO_FASTCALL*)(A...);

    GuardedToolEntry(Entry entry = nullptr) : entry_(entry) {}

    explicit operator bool() const { return entry_ != nullptr; }
    bool operator==(std::nullptr_t) const { return entry_ == nullptr; }
    Entry Get() const { return entry_; }

    // False when there is no entry or it faulted.
    bool operator()(A... args) const
    {
        return entry_ != nullptr && platform::RunGuarded(platform::FaultMode::Fail, [&] { entry_(args...); });
    }

private:
    Entry entry_ = nullptr;
};

// The kernel substitution answers through its second argument: a faulting one keeps the kernel,
// whatever it wrote before it faulted.
class GuardedSubstitution : public GuardedToolEntry<vexal::SubstitutionFn> {
public:
    using GuardedToolEntry::GuardedToolEntry;
    static constexpr std::uint32_t kKeepKernel = 0xFFFFFFFF;

    bool operator()(Device* device, std::uint32_t* answer, std::uint64_t value, std::uint64_t kernelHash,
                    std::uint64_t zero, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) const
    {
        if (GuardedToolEntry::operator()(device, answer, value, kernelHash, zero, a, b, c, d)) {
            return true;
        }
        if (answer != nullptr) {
            *answer = kKeepKernel;
        }
        return false;
    }
};

}  // namespace VANTO
