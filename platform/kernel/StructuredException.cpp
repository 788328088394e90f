#include "platform/kernel/StructuredException.h"

namespace platform {

void RaiseFault(std::uint32_t code) { throw StructuredException(code); }

}  // namespace platform
