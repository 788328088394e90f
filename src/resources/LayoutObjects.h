// Layout objects are created and destroyed only through the memory-layout library's client interface.
#pragma once

#include "resources/LayoutRequest.h"

namespace VANTO {

class LayoutClient;
class ResourceInfo;

// Client operation slots (each a plain function taking the client first).
constexpr unsigned kLayoutOpCreateLayout = 30;    // ResourceInfo* (LayoutClient*, const LayoutRequest*)
constexpr unsigned kLayoutOpDestroyLayout = 34;   // void (LayoutClient*, ResourceInfo*)

// A new layout object, or null when the library cannot lay the request out (or there is no client).
ResourceInfo* CreateLayoutObject(LayoutClient* client, const LayoutRequest& request);
// Null objects are ignored.
void DestroyLayoutObject(LayoutClient* client, ResourceInfo* layout);

}  // namespace VANTO
