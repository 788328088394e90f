/*
 * Keeps the process-wide block and kernel tables as function-local statics, made on their first
 * use, and releases the tables' contents. Teardown locks the context, loads the SPIR-V front end
 * and then walks the tables, because the program release is handed that front end.
 */
#include "mlss/MlKernelTables.h"

#include "pipeline/CompilerFrontEnd.h"
#include "pipeline/KernelProvider.h"

#include <mutex>

namespace VANTO {

MlGlobalStateBlock& InitGlobalStateBlock()
{
    static MlGlobalStateBlock block;
    return block;
}

MlKernelTableSet& GlobalKernelTables()
{
    static MlKernelTableSet tables;
    return tables;
}

void ReleaseGlobalKernelTables(const KernelProviderCallbacks& callbacks, CompilerFrontEnd& sprv)
{
    MlKernelTableSet& tables = GlobalKernelTables();
    for (std::vector<void*>& table : tables.kernels) {
        for (void*& kernel : table) {
            // An entry is cleared only after its callback has run; with a null callback the
            // pointer stays in the table.
            if (kernel != nullptr && callbacks.releaseKernel != nullptr) {
                callbacks.releaseKernel(kernel);
                kernel = nullptr;
            }
        }
    }
    if (tables.program != nullptr && callbacks.releaseProgram != nullptr) {
        callbacks.releaseProgram(sprv, tables.program);
        tables.program = nullptr;
    }
}

void TeardownMlKernelTables(MlKernelLibraryContext& context)
{
    std::lock_guard lock(context.mutex);
    context.sprvFrontEnd->LoadCompilerFrontEndSprv();
    ReleaseGlobalKernelTables(context.kernelProvider, *context.sprvFrontEnd);
}

}  // namespace VANTO
