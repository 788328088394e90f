// Faults raised inside the maker's sibling libraries. A stand-in reports a fault with RaiseFault,
// and the driver's guard around every call into a sibling either turns it into a failure or
// ignores it. Real hardware faults (SIGSEGV) are not caught.
#pragma once

#include <cstdint>

namespace platform {

class __attribute__((visibility("default"))) StructuredException {
public:
    explicit StructuredException(std::uint32_t code) noexcept : code_(code) {}
    std::uint32_t Code() const noexcept { return code_; }

private:
    std::uint32_t code_;
};

// An access violation, as the stand-ins raise it by default.
constexpr std::uint32_t kFaultAccessViolation = 0xC0000005u;

[[noreturn]] void RaiseFault(std::uint32_t code = kFaultAccessViolation);

enum class FaultMode {
    Fail,    // the call reports failure (the driver turns it into E_FAIL)
    Ignore,  // the fault is swallowed and the call counts as done
};

// Runs fn under the guard. Returns false only when fn raised a fault in FaultMode::Fail.
template <typename Fn>
bool RunGuarded(FaultMode mode, Fn&& fn)
{
    try {
        fn();
        return true;
    } catch (const StructuredException&) {
        return mode == FaultMode::Ignore;
    }
}

}  // namespace platform
