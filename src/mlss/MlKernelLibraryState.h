// What the adapter holds for the ML kernel library: its context (the compiler interface block it
// compiles through, the library's object, a mutex and nine maps) and the block the convolution kernel
// selection reads. The library fills them when it exists.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace VANTO {

struct CompilerInterfaceBlock;

struct MlKernelLibraryContext {
    explicit MlKernelLibraryContext(const CompilerInterfaceBlock& block) : compilerBlock(&block) {}

    const CompilerInterfaceBlock* compilerBlock;
    void* object = nullptr;
    std::mutex mutex;
    std::array<std::map<std::uint64_t, void*>, 9> maps;
};

struct MlKernelLibraryBlock {
    std::string version;       // ""
    std::string driverVersion; // "0.0.0.0"
    std::array<std::uint8_t, 48> platformBlock{};
    std::uint32_t unitCount = 0;
    bool driverFolder = false;
};

}  // namespace VANTO
