// The memory-layout library's client interface, as the library implements it. Each operation is a
// virtual function whose vtable slot is its number, so the order below is the library's and must not
// change. Operations the driver does not call yet are reserved slots; the code that first calls one
// gives it its name and shape. The default of every operation raises a fault, as calling an operation
// the library lacks would: implementations override what they provide.
#pragma once

#include "platform/kernel/StructuredException.h"

#include <cstdint>

// A reserved slot.
#define VANTO_SLOT(n) \
    virtual void Reserved##n() { platform::RaiseFault(); }

namespace VANTO {

class LayoutClient {
public:
    VANTO_SLOT(0) VANTO_SLOT(1) VANTO_SLOT(2)
    // 3: the cache value for a usage code, written through result (which it returns).
    virtual std::uint32_t* GetCachePolicy(std::uint32_t* result, const void* resource, std::uint32_t usage)
    {
        platform::RaiseFault();
    }
    VANTO_SLOT(4) VANTO_SLOT(5) VANTO_SLOT(6) VANTO_SLOT(7) VANTO_SLOT(8) VANTO_SLOT(9) VANTO_SLOT(10) VANTO_SLOT(11)
    VANTO_SLOT(12) VANTO_SLOT(13) VANTO_SLOT(14) VANTO_SLOT(15)
    // 16: the library's platform description (LayoutPlatformRecord).
    virtual const void* GetPlatformRecord() { platform::RaiseFault(); }
    VANTO_SLOT(17) VANTO_SLOT(18) VANTO_SLOT(19) VANTO_SLOT(20) VANTO_SLOT(21) VANTO_SLOT(22) VANTO_SLOT(23) VANTO_SLOT(24)
    VANTO_SLOT(25) VANTO_SLOT(26) VANTO_SLOT(27) VANTO_SLOT(28) VANTO_SLOT(29) VANTO_SLOT(30) VANTO_SLOT(31) VANTO_SLOT(32)
    VANTO_SLOT(33) VANTO_SLOT(34) VANTO_SLOT(35) VANTO_SLOT(36) VANTO_SLOT(37) VANTO_SLOT(38) VANTO_SLOT(39) VANTO_SLOT(40)
    VANTO_SLOT(41) VANTO_SLOT(42) VANTO_SLOT(43) VANTO_SLOT(44) VANTO_SLOT(45) VANTO_SLOT(46) VANTO_SLOT(47) VANTO_SLOT(48)
    VANTO_SLOT(49) VANTO_SLOT(50) VANTO_SLOT(51) VANTO_SLOT(52) VANTO_SLOT(53) VANTO_SLOT(54) VANTO_SLOT(55) VANTO_SLOT(56)
    VANTO_SLOT(57) VANTO_SLOT(58) VANTO_SLOT(59) VANTO_SLOT(60) VANTO_SLOT(61) VANTO_SLOT(62) VANTO_SLOT(63) VANTO_SLOT(64)
    VANTO_SLOT(65) VANTO_SLOT(66) VANTO_SLOT(67) VANTO_SLOT(68) VANTO_SLOT(69) VANTO_SLOT(70) VANTO_SLOT(71) VANTO_SLOT(72)
    VANTO_SLOT(73) VANTO_SLOT(74) VANTO_SLOT(75) VANTO_SLOT(76) VANTO_SLOT(77) VANTO_SLOT(78) VANTO_SLOT(79) VANTO_SLOT(80)
    VANTO_SLOT(81) VANTO_SLOT(82) VANTO_SLOT(83) VANTO_SLOT(84) VANTO_SLOT(85) VANTO_SLOT(86) VANTO_SLOT(87) VANTO_SLOT(88)
    // 89: fills the 104-byte standard-swizzle answer of a swizzle-mask triple.
    virtual void FillSwizzleCaps(const std::uint32_t* masks, std::uint32_t reserved, void* answer)
    {
        platform::RaiseFault();
    }
    // 90: fills the 232-byte form of the same answer.
    virtual void FillSwizzleCapsExtended(const std::uint32_t* masks, std::uint32_t reserved, void* answer)
    {
        platform::RaiseFault();
    }
    VANTO_SLOT(91) VANTO_SLOT(92) VANTO_SLOT(93) VANTO_SLOT(94) VANTO_SLOT(95) VANTO_SLOT(96) VANTO_SLOT(97) VANTO_SLOT(98)
    VANTO_SLOT(99) VANTO_SLOT(100) VANTO_SLOT(101) VANTO_SLOT(102) VANTO_SLOT(103)

protected:
    // The library owns its client and destroys it through "_LmxAdapterDestroy@4".
    ~LayoutClient() = default;
};

}  // namespace VANTO

#undef VANTO_SLOT
