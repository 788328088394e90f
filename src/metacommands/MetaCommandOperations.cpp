// Recording doubles of the per-kind metacommand operations: they note the call and record no GPU work.
#include "metacommands/MetaCommandOperations.h"

#include <mutex>

namespace VANTO {

namespace {

// A function-local static is built on first use and its initialization is thread-safe, so an
// operation may be noted at any point, even during static initialization.
std::mutex& CallsMutex()
{
    static std::mutex mutex;
    return mutex;
}

void Note(std::string_view operation, const MetaCommand* metaCommand, const CommandListRyl9& list, const void* data,
          std::size_t size)
{
    // The lock covers only the append. MetaCommandOperationCalls() returns the bare vector, so
    // read or clear it only while no operation can be running.
    const std::lock_guard lock(CallsMutex());
    // The record keeps views and pointers, not copies: the name must outlive the record, as the
    // string literals passed here do, and data may be followed only while the caller's buffer
    // still exists.
    MetaCommandOperationCalls().push_back({operation, metaCommand, &list, data, size});
}

}  // namespace

std::vector<MetaCommandOperationCall>& MetaCommandOperationCalls()
{
    static std::vector<MetaCommandOperationCall> calls;
    return calls;
}

// #Name turns the function's own name into the recorded text, so the two cannot drift apart.
#define VANTO_OPERATION_DOUBLE(Name)                                                                  \
    void Name(MetaCommand& metaCommand, CommandListRyl9& list, const void* data, std::size_t size)   \
    {                                                                                                 \
        Note(#Name, &metaCommand, list, data, size);                                                  \
    }

VANTO_OPERATION_DOUBLE(InitializeConvolutionMetaCommandV1)
VANTO_OPERATION_DOUBLE(InitializeConvolutionMetaCommand)
VANTO_OPERATION_DOUBLE(InitializeGemmMetaCommand)
VANTO_OPERATION_DOUBLE(InitializeMvnMetaCommand)
VANTO_OPERATION_DOUBLE(ExecuteConvolutionMetaCommandV1)
VANTO_OPERATION_DOUBLE(ExecuteConvolutionMetaCommand)
VANTO_OPERATION_DOUBLE(ExecuteGemmMetaCommand)
VANTO_OPERATION_DOUBLE(ExecutePoolingMetaCommand)
VANTO_OPERATION_DOUBLE(ExecuteMvnMetaCommand)
VANTO_OPERATION_DOUBLE(ExecuteLstmMetaCommand)

#undef VANTO_OPERATION_DOUBLE

void ExecuteDStorageCustomMetaCommand(CommandListRyl9& list, const void* data, std::size_t size)
{
    Note("ExecuteDStorageCustomMetaCommand", nullptr, list, data, size);
}

}  // namespace VANTO
