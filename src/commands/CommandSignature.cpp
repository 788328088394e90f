#include "commands/CommandSignature.h"

#include "core/Exception.h"

namespace VANTO {

CommandSignature::CommandSignature(Device&, const void*, void* handleMemory) : handleMemory_(handleMemory)
{
    Throw(E_NOTIMPL);
}

}  // namespace VANTO
