#include "resources/postprocess/InPlaceObjects.h"

namespace VANTO::InPlaceObjects {

void Build(Device&, const InPlaceInitBlock&, std::byte*, DeviceInPlaceObjectA*& partA, DeviceInPlaceObjectB*& partB)
{
    partA = nullptr;
    partB = nullptr;
}

void Teardown(DeviceInPlaceObjectA*& partA, DeviceInPlaceObjectB*& partB)
{
    partA = nullptr;
    partB = nullptr;
}

}  // namespace VANTO::InPlaceObjects
