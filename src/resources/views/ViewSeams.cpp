// The placeholder of the seam in ViewSeams.h, replaced by the resource layer.
#include "resources/views/ViewSeams.h"

#include "core/Exception.h"

namespace VANTO {

ViewResource DescribeViewResource(const void*)
{
    Throw(E_NOTIMPL);
}

}  // namespace VANTO
