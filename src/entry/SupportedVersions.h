// The DDI interface versions the adapter offers: a prefix of one constant list, as long as the
// record's feature and interface-version bits allow.
#pragma once

#include <array>
#include <cstdint>

namespace VANTO {

class AdapterRecord;

// (interface << 32) | (build << 16), oldest first.
extern const std::array<std::uint64_t, 16> kSupportedVersions;

// How many of them the record's word at 732 allows.
std::uint32_t SupportedVersionCount(const AdapterRecord& record);

}  // namespace VANTO
