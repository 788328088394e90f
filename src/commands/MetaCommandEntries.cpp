// The metacommand entries: the operation of each kind from a table, the custom-storage execution's
// parameters checked here.
#include "commands/MetaCommandEntries.h"

#include "commands/CommandList.h"
#include "commands/PendingTransitions.h"
#include "core/Exception.h"
#include "entry/ddi/HandleLookup.h"
#include "metacommands/MetaCommand.h"
#include "metacommands/MetaCommandOperations.h"

#include <array>
#include <cstring>

namespace VANTO {

namespace {

using List = CommandListRyl9;
using Operation = void (*)(MetaCommand&, List&, const void*, std::size_t);

// Kinds 0-8; a null operation has nothing to do.
using OperationTable = std::array<Operation, 9>;

constexpr unsigned kCustomStorageValues = 8;
// Eight values of 8 bytes each: a block must hold at least 64 bytes.
constexpr std::size_t kCustomStorageBytes = kCustomStorageValues * 8;

// The eight 64-bit values at 0, 16, 32 and 48 are checked first, then those at 8, 24, 40 and 56.
void ExecuteCustomStorage(MetaCommand&, List& list, const void* data, std::size_t size)
{
    // All eight values are read: a smaller block is refused rather than read past.
    RequireArgument(size >= kCustomStorageBytes && data != nullptr);
    const auto* bytes = static_cast<const std::byte*>(data);
    // The outer pass picks the parity of the index: i = 0, 2, 4, 6 first, then 1, 3, 5, 7.
    for (unsigned first = 0; first < 2; ++first) {
        for (unsigned i = first; i < kCustomStorageValues; i += 2) {
            std::uint64_t value;
            // Copying the bytes reads a 64-bit value without asking the caller's block to be
            // 8-byte aligned.
            std::memcpy(&value, bytes + 8 * i, sizeof value);
            RequireArgument(value != 0);
        }
    }
    ExecuteDStorageCustomMetaCommand(list, data, size);
}

const OperationTable& InitializeOperations()
{
    // The position in the list is the kind, so an entry must keep its place and a kind without
    // work needs an explicit nullptr.
    static const OperationTable table = {
        InitializeConvolutionMetaCommandV1, nullptr, nullptr, InitializeConvolutionMetaCommand,
        InitializeGemmMetaCommand,          InitializeMvnMetaCommand, nullptr, nullptr, nullptr,
    };
    return table;
}

const OperationTable& ExecuteOperations()
{
    // Indexed by kind like the table above, but with no null entry. Kinds 1 and 4 share one
    // operation, as do 2 and 6, while convolution kinds 0 and 3 each have their own.
    static const OperationTable table = {
        ExecuteConvolutionMetaCommandV1, ExecuteGemmMetaCommand,    ExecutePoolingMetaCommand,
        ExecuteConvolutionMetaCommand,   ExecuteGemmMetaCommand,    ExecuteMvnMetaCommand,
        ExecutePoolingMetaCommand,       ExecuteLstmMetaCommand,    ExecuteCustomStorage,
    };
    return table;
}

void Run(const OperationTable& operations, List& list, platform::ddi::D3D12DDI_HMETACOMMAND handle,
         const void* data, std::size_t size)
{
    list.RequireRecording();
    // The transitions go into the list before the handle is resolved and the kind checked, so a
    // call refused further down has already written them.
    FlushPendingTransitions(list);
    MetaCommand& metaCommand = GetExistingObject(handle);
    // The check must come before the table is indexed: with nine entries, kind 8 is the last
    // accepted.
    if (metaCommand.Kind >= operations.size()) {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
    if (const Operation operation = operations[metaCommand.Kind]) {
        operation(metaCommand, list, data, size);
    }
    // A null operation still reaches this line, so initializing kind 1 takes a command index
    // although it writes nothing of its own; a throwing operation takes none.
    list.TakeCommandIndex();
}

}  // namespace

void DdiInitializeMetaCommand(List& list, platform::ddi::D3D12DDI_HMETACOMMAND metaCommand, const void* data,
                              std::size_t size)
{
    Run(InitializeOperations(), list, metaCommand, data, size);
}

void DdiExecuteMetaCommand(List& list, platform::ddi::D3D12DDI_HMETACOMMAND metaCommand, const void* data,
                           std::size_t size)
{
    Run(ExecuteOperations(), list, metaCommand, data, size);
}

}  // namespace VANTO
