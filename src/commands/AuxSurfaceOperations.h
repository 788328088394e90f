// The hierarchical-depth and auxiliary-surface operations that barriers, discards and presents share
// (CommandList::ApplyHizOp and CommandList::ResolveAuxSurface, carried out by the blit engine), and the
// store into a resource's clear-colour buffer they use.
//
// The auxiliary-surface operation runs under a predicate on the clear-colour buffer's state words: a
// full operation on word 0, a partial one on word 1, both on the two combined into word 12. On a list
// with an application predicate the predicate result register is saved around it.
#pragma once

#include "commands/CommandListFwd.h"

#include <cstdint>

namespace VANTO {

class Resource;

// A memory-write packet storing the value at the address (bits 1:0 clear), into the blit-mode buffer.
void WriteClearColorBufferDword(CommandListRyl9& list, std::uint64_t address, std::uint32_t value);

// The depth-buffer format class of the hierarchical-depth request: 1 for the 32-bit float depth
// formats, 3 for 24-bit depth with stencil, 5 otherwise.
std::uint32_t DepthFormatClass(std::uint32_t dxgiFormat);

}  // namespace VANTO
