// The command list's name for code that only passes it on.
#pragma once

#include "core/AdapterTraits.h"

namespace VANTO {

template <typename Traits>
class CommandList;
template <>
class CommandList<AdapterTraits_Ryl9>;
using CommandListRyl9 = CommandList<AdapterTraits_Ryl9>;

}  // namespace VANTO
