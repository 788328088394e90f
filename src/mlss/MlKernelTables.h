// The ML kernel library's process-wide state beside its records: a block of empty containers made
// when the driver is loaded, and sixteen tables of kernel allocations with one further program entry,
// which a device's teardown walks to release what they hold. Nothing in the driver fills the tables.
#pragma once

#include "mlss/MlKernelLibraryState.h"

#include <array>
#include <string>
#include <vector>

namespace VANTO {

class CompilerFrontEnd;
struct KernelProviderCallbacks;

struct MlGlobalStateBlock {
    std::array<std::string, 13> strings;
};

// The block, in its empty state; the first call (at load) makes it, and it is destroyed at unload.
MlGlobalStateBlock& InitGlobalStateBlock();

struct MlKernelTableSet {
    std::array<std::vector<void*>, 16> kernels;   // kernel records, released through the kernel release
    void* program = nullptr;                      // released through the program release
};

// The process's tables (for tests to fill; the driver never does).
MlKernelTableSet& GlobalKernelTables();

// Hands every entry that is not null to its release operation and clears it, so a second teardown
// releases nothing twice. The program release takes the SPIR-V front end.
void ReleaseGlobalKernelTables(const KernelProviderCallbacks& callbacks, CompilerFrontEnd& sprv);

// A device's teardown: under the context's mutex, opens the SPIR-V front end unless it is open (its
// release entry serves the program release), then walks the tables with the context's callbacks.
void TeardownMlKernelTables(MlKernelLibraryContext& context);

}  // namespace VANTO
