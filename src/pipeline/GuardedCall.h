// A call into one of the maker's compiler libraries: under the structured-exception guard, a fault
// inside the library becomes VANTO::Exception E_FAIL; otherwise the entry's result comes back as it is.
#pragma once

#include "core/Exception.h"
#include "platform/kernel/StructuredException.h"

namespace VANTO {

template <typename Fn, typename... Args>
auto GuardedCall(Fn fn, Args... args)
{
    decltype(fn(args...)) result{};
    if (!platform::RunGuarded(platform::FaultMode::Fail, [&] { result = fn(args...); })) {
        Throw(E_FAIL);
    }
    return result;
}

}  // namespace VANTO
