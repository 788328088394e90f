// Recording a metacommand into a command list: its initialization (managed tensors copied into the
// persistent resource, the convolution's persistent kernels run) and its execution (the kernels that
// compute the operator on the application's buffers), and the sizes the runtime gives those buffers.
// The parameters are the runtime's array of 64-bit values in the order of the kind's stage list.
//
// Recording never rewrites the metacommand's kernel records: each dispatch takes its scalar words and
// group counts from copies of its own, and the convolution's FilterPrepared is the one field written,
// atomically. Two lists may record one metacommand at the same time.
#pragma once

#include "commands/CommandListFwd.h"
#include "metacommands/MetaCommand.h"
#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace VANTO {

// Kind 8: what the companion driver's kind needs. Nothing creates one; its kernel and the value handed
// to the companion driver come from whoever builds it.
struct DStorageCustomMetaCommand : MetaCommand {
    using MetaCommand::MetaCommand;
    MlKernelRecord Kernel;
    void* CompanionValue = nullptr;   // handed to the companion driver's command-list entry
    std::uint64_t MaxStreams = 0;     // the "MaxStreams" creation value
};

// The stage lists' lengths in 64-bit values (0 for a kind without the stage).
std::uint32_t ExecutionParameterCount(std::uint32_t kind);
std::uint32_t InitializationParameterCount(std::uint32_t kind);

// By the object's kind. An execution array null or shorter than the kind's list is E_INVALIDARG, so is
// kind 8 with a zero among its first eight values; an initialization of size 0 records nothing, one
// shorter than the list E_INVALIDARG; kind 9 or another value DXGI_ERROR_UNSUPPORTED. Nothing is
// recorded on a refusal. The list's command counter is the caller's.
void CheckExecutionParameters(const MetaCommand& metaCommand, const void* params, std::size_t size);
void CheckInitializationParameters(const MetaCommand& metaCommand, const void* params, std::size_t size);
void ExecuteMetaCommandOnList(CommandListRyl9& list, MetaCommand& metaCommand, const void* params, std::size_t size);
void InitializeMetaCommandOnList(CommandListRyl9& list, MetaCommand& metaCommand, const void* params,
                                 std::size_t size);

// The execute operations, on the checked parameters.
void ExecuteGemmMetaCommand(GemmMetaCommand& m, CommandListRyl9& list, const std::uint64_t* p, std::size_t size);
void ExecutePoolingMetaCommand(PoolingMetaCommand& m, CommandListRyl9& list, const std::uint64_t* p,
                               std::size_t size);
void ExecuteMvnMetaCommand(MvnMetaCommand& m, CommandListRyl9& list, const std::uint64_t* p, std::size_t size);
void ExecuteConvolutionMetaCommand(ConvolutionMetaCommand& m, CommandListRyl9& list, const std::uint64_t* p,
                                   std::size_t size);
// The first execution of a convolution whose filter was not prepared flushes before its main kernel.
void ExecuteConvolutionMetaCommandV1(ConvolutionMetaCommand& m, CommandListRyl9& list, const std::uint64_t* p,
                                     std::size_t size);
void ExecuteLstmMetaCommand(LstmMetaCommand& m, CommandListRyl9& list, const std::uint64_t* p, std::size_t size);
void ExecuteDStorageCustomMetaCommand(DStorageCustomMetaCommand& m, CommandListRyl9& list, const std::uint64_t* p,
                                      std::size_t size);

// The initialize operations, on the checked parameters; a size of 0 records nothing.
void InitializeGemmMetaCommand(GemmMetaCommand& m, CommandListRyl9& list, const std::uint64_t* p, std::size_t size);
void InitializeConvolutionMetaCommand(ConvolutionMetaCommand& m, CommandListRyl9& list, const std::uint64_t* p,
                                      std::size_t size);
void InitializeConvolutionMetaCommandV1(ConvolutionMetaCommand& m, CommandListRyl9& list, const std::uint64_t* p,
                                        std::size_t size);
void InitializeMvnMetaCommand(MvnMetaCommand& m, CommandListRyl9& list, const std::uint64_t* p, std::size_t size);

// Device-core slot 104: the bytes a parameter of a stage needs, rounded up to 4 unless 0. Every failure
// (a null handle, an unsupported kind, stage or index) and a stage the kind has no answer for leave the
// result as it was and report nothing; a null result pointer is left alone.
void DdiGetMetaCommandRequiredParameterInfo(platform::ddi::D3D12DDI_HMETACOMMAND handle, std::uint32_t stage,
                                            std::uint32_t index, std::uint64_t* result);

// The per-kind answers: nothing for a stage the kind does not handle, DXGI_ERROR_UNSUPPORTED for an
// index past its list (and for what the kind refuses).
using RequiredSize = std::optional<std::uint64_t>;
RequiredSize GetConvolutionRequiredParameterInfo(const ConvolutionMetaCommand& m, std::uint32_t stage,
                                                 std::uint32_t index);
RequiredSize GetGemmRequiredParameterInfo(const GemmMetaCommand& m, std::uint32_t stage, std::uint32_t index);
RequiredSize GetPoolingRequiredParameterInfo(const PoolingMetaCommand& m, std::uint32_t stage, std::uint32_t index);
RequiredSize GetMvnRequiredParameterInfo(const MvnMetaCommand& m, std::uint32_t stage, std::uint32_t index);
RequiredSize GetLstmRequiredParameterInfo(const LstmMetaCommand& m, std::uint32_t stage, std::uint32_t index);
RequiredSize GetDStorageCustomRequiredParameterInfo(const DStorageCustomMetaCommand& m, std::uint32_t stage,
                                                    std::uint32_t index);

}  // namespace VANTO
