// What the view and sampler DDIs need of the resource layer and of the device, each behind one
// function that its owner fills: until then a view of a resource and a border-coloured sampler are
// answered with E_NOTIMPL, and everything else works.
#pragma once

#include "resources/views/ViewResource.h"

#include <cstdint>

namespace VANTO {

class Device;

// The resource object of a resource handle (never null), described in the form the views read.
ViewResource DescribeViewResource(const void* resourceObject);

// The GPU address of the device's stored copy of a border colour (16 bytes: red, green, blue, alpha),
// the same address for every colour of the same bits.
std::uint64_t FindOrAddBorderColor(Device& device, const std::uint32_t (&colour)[4]);

}  // namespace VANTO
