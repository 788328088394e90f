// The metacommand entries: the list's pending transitions, then the recording of the metacommand's
// kind, which checks the parameters; a recording that succeeds takes a command index.
#include "commands/MetaCommandEntries.h"

#include "commands/CommandList.h"
#include "commands/PendingTransitions.h"
#include "core/Exception.h"
#include "entry/ddi/HandleLookup.h"
#include "metacommands/MetaCommand.h"
#include "metacommands/MetaCommandRecording.h"

namespace VANTO {

namespace {

using List = CommandListRyl9;
using Check = void (*)(const MetaCommand&, const void*, std::size_t);
using Operation = void (*)(List&, MetaCommand&, const void*, std::size_t);

// A refused kind or parameter array records nothing, not even the pending transitions.
void Run(Check check, Operation operation, List& list, platform::ddi::D3D12DDI_HMETACOMMAND handle,
         const void* data, std::size_t size)
{
    list.RequireRecording();
    MetaCommand& metaCommand = GetExistingObject(handle);
    check(metaCommand, data, size);
    FlushPendingTransitions(list);
    operation(list, metaCommand, data, size);
    list.TakeCommandIndex();
}

}  // namespace

void DdiInitializeMetaCommand(List& list, platform::ddi::D3D12DDI_HMETACOMMAND metaCommand, const void* data,
                              std::size_t size)
{
    Run(CheckInitializationParameters, InitializeMetaCommandOnList, list, metaCommand, data, size);
}

void DdiExecuteMetaCommand(List& list, platform::ddi::D3D12DDI_HMETACOMMAND metaCommand, const void* data,
                           std::size_t size)
{
    Run(CheckExecutionParameters, ExecuteMetaCommandOnList, list, metaCommand, data, size);
}

}  // namespace VANTO
