// The two hashes of a root signature. The description hash (CityHash64 of a word stream of what the
// shaders bind, flags left out) tells descriptions apart as the application wrote them; the layout
// hash (the word hash, seed 0) covers what the compiler lays out, flags in, types and visibilities
// out, and is the root signature's hash for pipeline keys, command lists and state objects.
#pragma once

#include "platform/ddi/RootSignatureArgs.h"

#include <cstdint>

namespace VANTO {

// 0 for a description without parameters and static samplers. The arrays the counts name must be
// readable.
std::uint64_t HashRootSignatureDesc(const platform::ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1& description);
// The 1.0 form: ranges of five words, root descriptors of two.
std::uint64_t HashRootSignatureDesc(const platform::ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_0& description);
std::uint64_t HashRootSignatureLayout(const platform::ddi::D3D12DDI_ROOT_SIGNATURE_DESC_1_1& description);

}  // namespace VANTO
