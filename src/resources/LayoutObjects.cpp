#include "resources/LayoutObjects.h"

#include "resources/LayoutClient.h"

namespace VANTO {

ResourceInfo* CreateLayoutObject(LayoutClient* client, const LayoutRequest& request)
{
    return client != nullptr ? client->CreateLayout(&request) : nullptr;
}

// A fault in the library's destroy loses the object to the library; the driver's release goes on.
void DestroyLayoutObject(LayoutClient* client, ResourceInfo* layout) noexcept
{
    if (client != nullptr && layout != nullptr) {
        platform::RunGuarded(platform::FaultMode::Ignore, [&] { client->DestroyLayout(layout); });
    }
}

}  // namespace VANTO
