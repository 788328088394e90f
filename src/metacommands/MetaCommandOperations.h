// The per-kind metacommand operations the command-list entries InitializeMetaCommand and
// ExecuteMetaCommand dispatch to: each takes the metacommand, the list and the runtime's data with its
// size, records its GPU work into the list and throws VANTO::Exception on failure.
//
// Until the metacommand execution is built these are recording doubles: each appends what it was called
// with to MetaCommandOperationCalls() and records no GPU work.
#pragma once

#include "commands/CommandListFwd.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace VANTO {

struct MetaCommand;

void InitializeConvolutionMetaCommandV1(MetaCommand& metaCommand, CommandListRyl9& list, const void* data,
                                        std::size_t size);
void InitializeConvolutionMetaCommand(MetaCommand& metaCommand, CommandListRyl9& list, const void* data,
                                      std::size_t size);
void InitializeGemmMetaCommand(MetaCommand& metaCommand, CommandListRyl9& list, const void* data, std::size_t size);
void InitializeMvnMetaCommand(MetaCommand& metaCommand, CommandListRyl9& list, const void* data, std::size_t size);

void ExecuteConvolutionMetaCommandV1(MetaCommand& metaCommand, CommandListRyl9& list, const void* data,
                                     std::size_t size);
void ExecuteConvolutionMetaCommand(MetaCommand& metaCommand, CommandListRyl9& list, const void* data,
                                   std::size_t size);
void ExecuteGemmMetaCommand(MetaCommand& metaCommand, CommandListRyl9& list, const void* data, std::size_t size);
void ExecutePoolingMetaCommand(MetaCommand& metaCommand, CommandListRyl9& list, const void* data, std::size_t size);
void ExecuteMvnMetaCommand(MetaCommand& metaCommand, CommandListRyl9& list, const void* data, std::size_t size);
void ExecuteLstmMetaCommand(MetaCommand& metaCommand, CommandListRyl9& list, const void* data, std::size_t size);
// The custom-storage metacommand runs from its data alone.
void ExecuteDStorageCustomMetaCommand(CommandListRyl9& list, const void* data, std::size_t size);

// ---- The doubles' record. ----
struct MetaCommandOperationCall {
    std::string_view operation;     // the operation's name
    const MetaCommand* metaCommand; // null for the custom-storage execution
    const CommandListRyl9* list;
    const void* data;
    std::size_t size;
};
// Every call so far, in order (one process-wide record; tests clear it).
std::vector<MetaCommandOperationCall>& MetaCommandOperationCalls();

}  // namespace VANTO
