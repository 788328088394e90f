// Calls into objects of the memory-layout library. Its objects begin with a pointer to a table of
// operations numbered by slot; each operation is a plain function taking the object first.
#pragma once

#include <cstdint>

namespace VANTO {

using OperationTable = void* const*;

template <typename Fn>
Fn SlotOf(const void* object, unsigned slot)
{
    OperationTable table = *static_cast<const OperationTable*>(object);
    return reinterpret_cast<Fn>(table[slot]);
}

}  // namespace VANTO
