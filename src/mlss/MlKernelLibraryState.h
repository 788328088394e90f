// What the adapter holds for the ML kernel library: its context (the two compiler front ends it
// compiles and releases through, the callbacks for its tables, the library's object, a mutex and nine
// maps) and the block the convolution kernel selection reads. The library fills them when it exists.
#pragma once

#include "pipeline/KernelProvider.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace VANTO {

class CompilerFrontEnd;

struct MlKernelLibraryContext {
    MlKernelLibraryContext(CompilerFrontEnd& sprv, CompilerFrontEnd& ocl) : sprvFrontEnd(&sprv), oclFrontEnd(&ocl) {}

    CompilerFrontEnd* sprvFrontEnd;
    CompilerFrontEnd* oclFrontEnd;
    KernelProviderCallbacks kernelProvider = MakeKernelProviderCallbacks();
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
