#include "resources/LayoutObjects.h"

#include "resources/SlotCall.h"

namespace VANTO {

namespace {
using CreateLayoutFn = ResourceInfo* (*)(LayoutClient*, const LayoutRequest*);
using DestroyLayoutFn = void (*)(LayoutClient*, ResourceInfo*);
}  // namespace

ResourceInfo* CreateLayoutObject(LayoutClient* client, const LayoutRequest& request)
{
    if (client == nullptr) {
        return nullptr;
    }
    return SlotOf<CreateLayoutFn>(client, kLayoutOpCreateLayout)(client, &request);
}

void DestroyLayoutObject(LayoutClient* client, ResourceInfo* layout)
{
    if (client != nullptr && layout != nullptr) {
        SlotOf<DestroyLayoutFn>(client, kLayoutOpDestroyLayout)(client, layout);
    }
}

}  // namespace VANTO
