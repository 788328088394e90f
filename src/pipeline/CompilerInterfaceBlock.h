// One of the adapter's two compiler interface blocks: what the compiler side is seeded with (interface
// version, the adapter byte it keeps, the record's two capability blocks and platform block, the
// driver-folder flag) and the interface and release callback it sets. Block 1 serves the ML kernel
// compilation, block 2 the shader build options.
#pragma once

#include "core/Core.h"
#include "platform/kernel/StructuredException.h"

#include <array>
#include <cstdint>

namespace VANTO {

class AdapterRecord;

struct CompilerInterfaceBlock {
    using ReleaseCallback = void(VANTO_STDCALL*)(CompilerInterfaceBlock* block);

    CompilerInterfaceBlock(const AdapterRecord& record, std::uint8_t* adapterByte, bool driverFolder);
    // The release callback, when set, runs under a guard that ignores any fault.
    ~CompilerInterfaceBlock();
    CompilerInterfaceBlock(const CompilerInterfaceBlock&) = delete;
    CompilerInterfaceBlock& operator=(const CompilerInterfaceBlock&) = delete;

    std::uint32_t interfaceVersion = 0xC0002;
    std::uint8_t* adapterByte;
    std::array<std::uint8_t, 224> firstCapsBlock;
    std::array<std::uint8_t, 3072> secondCapsBlock;
    std::array<std::uint8_t, 48> platformBlock;
    bool driverFolder;
    void* interface = nullptr;
    ReleaseCallback release = nullptr;
};

}  // namespace VANTO
