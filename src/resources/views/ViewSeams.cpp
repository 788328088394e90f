// Placeholders of the seams in ViewSeams.h, replaced by the resource layer and the device.
#include "resources/views/ViewSeams.h"

#include "core/Exception.h"

namespace VANTO {

ViewResource DescribeViewResource(const void*)
{
    Throw(E_NOTIMPL);
}

std::uint64_t FindOrAddBorderColor(Device&, const std::uint32_t (&)[4])
{
    Throw(E_NOTIMPL);
}

}  // namespace VANTO
