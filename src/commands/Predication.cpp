#include "commands/Predication.h"

#include "commands/PacketWriters.h"

namespace VANTO {

namespace {

constexpr std::uint32_t kPredicateResult = 0x2418;
constexpr std::uint32_t kPredicateResult2 = 0x241C;

}  // namespace

void EmitPredicationOff(CommandBuffer& buffer)
{
    EmitRegisterWrite(buffer, kPredicateResult, 1);
    EmitRegisterWrite(buffer, kPredicateResult2, 1);
}

}  // namespace VANTO
