#include "resources/memory/DeviceMemoryContext.h"

#include "resources/memory/VirtualPagePool.h"

namespace VANTO {

DeviceMemoryContext::DeviceMemoryContext() { callbacks.Link(); }

DeviceMemoryContext::~DeviceMemoryContext() = default;

void DeviceMemoryContext::CreatePagePools()
{
    // Both are made before either is installed, so a failure leaves the device as it was.
    std::unique_ptr<VirtualPagePool> oneKind = VirtualPagePool::CreateOneKind();
    std::unique_ptr<VirtualPagePool> twoKinds = VirtualPagePool::CreateTwoKinds();
    oneKindPagePool.swap(oneKind);
    twoKindPagePool.swap(twoKinds);
}

void DeviceMemoryContext::DeletePagePools()
{
    oneKindPagePool.reset();
    twoKindPagePool.reset();
}

}  // namespace VANTO
