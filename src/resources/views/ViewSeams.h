// What the view DDIs need of the resource layer, behind one function that it fills: until then a view
// of a resource is answered with E_NOTIMPL, and null views work.
#pragma once

#include "resources/views/ViewResource.h"

#include <cstdint>

namespace VANTO {

// The resource object of a resource handle (never null), described in the form the views read.
ViewResource DescribeViewResource(const void* resourceObject);

}  // namespace VANTO
