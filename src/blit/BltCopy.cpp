// Blitter-engine copies.
// Not built yet: nothing is written and the write position stays where it was.
#include "blit/Operations.h"

namespace VANTO {

std::uint32_t SelectBltCopyRoutine(const BltCopyParams&, std::byte*&) { return 0; }

void EncodeBltRegionCopy(const BltCopyParams&, std::byte*&) {}

void EncodeBltBufferCopy(const BltCopyParams&, std::byte*&) {}

void EncodeBltResourceCopy(const BltCopyParams&, std::byte*&) {}

}  // namespace VANTO
