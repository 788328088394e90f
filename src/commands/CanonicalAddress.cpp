#include "commands/CanonicalAddress.h"

namespace VANTO {

void ApplyCanonicalGpuAddress(const Device&, std::uint32_t*) {}

}  // namespace VANTO
