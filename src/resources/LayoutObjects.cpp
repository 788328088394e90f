#include "resources/LayoutObjects.h"

#include "resources/LayoutClient.h"

namespace VANTO {

ResourceInfo* CreateLayoutObject(LayoutClient* client, const LayoutRequest& request)
{
    return client != nullptr ? client->CreateLayout(&request) : nullptr;
}

void DestroyLayoutObject(LayoutClient* client, ResourceInfo* layout)
{
    if (client != nullptr && layout != nullptr) {
        client->DestroyLayout(layout);
    }
}

}  // namespace VANTO
