// Layout objects are created and destroyed only through the memory-layout library's client interface.
#pragma once

#include "resources/LayoutRequest.h"

namespace VANTO {

class LayoutClient;
class ResourceInfo;

// A new layout object, or null when the library cannot lay the request out (or there is no client).
ResourceInfo* CreateLayoutObject(LayoutClient* client, const LayoutRequest& request);
// Null objects are ignored, and so is a fault inside the library.
void DestroyLayoutObject(LayoutClient* client, ResourceInfo* layout) noexcept;

}  // namespace VANTO
