#include "profiles/ShaderOverrideTables.h"

#include "shadercache/CityHash.h"

namespace VANTO {

std::size_t ShaderHash128Hasher::operator()(const ShaderHash128& key) const
{
    return Hash32Len13to24(key.bytes.data(), static_cast<std::uint32_t>(key.bytes.size()));
}

}  // namespace VANTO
