// The records of the extension are not recognised yet: an unmapped extension heap changes nothing.
#include "entry/VendorExtension.h"

namespace VANTO {

void DispatchExtensionRequest(Device*, void*, std::size_t) {}

}  // namespace VANTO
