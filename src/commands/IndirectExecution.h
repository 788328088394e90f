// Indirect execution on a command list. ExecuteIndirect (slot 16) either unrolls a small call on the
// CPU, one draw or dispatch per argument record with its parameters loaded into registers, or takes the
// general path: the signature's command-generation kernel turns the records into commands in a
// generated-command area, which the list then runs as a second-level batch.
#pragma once

#include "commands/CommandBuffer.h"
#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

class CommandSignature;
class PipelineState;
class Resource;
struct PreparedKernelDispatch;

// The arguments of one ExecuteIndirect call.
struct IndirectArguments {
    Resource* arguments = nullptr;
    std::uint64_t argumentOffset = 0;
    Resource* count = nullptr;   // optional
    std::uint64_t countOffset = 0;
    std::uint32_t maxCommandCount = 0;
};

// What a general-path call records, as 64-bit GPU addresses.
struct IndirectCallRecord {
    std::uint64_t argumentAddress = 0;
    std::uint64_t countAddress = 0;
    std::uint64_t jumpTarget = 0;
    std::uint64_t generatedAddress = 0;
    std::uint64_t perCommandAddress = 0;
    std::uint64_t rootAddress = 0;
};

void DdiExecuteIndirect(CommandListRyl9& list, platform::ddi::D3D12DDI_HCOMMANDSIGNATURE signature,
                        std::uint32_t maxCommandCount, platform::ddi::D3D12DDI_HRESOURCE arguments,
                        std::uint64_t argumentOffset, platform::ddi::D3D12DDI_HRESOURCE count,
                        std::uint64_t countOffset);

// The command counter, the instrumentation calls and the choice of path.
void ExecuteIndirectCommands(CommandListRyl9& list, const CommandSignature& signature, const IndirectArguments& call);
// Small calls of simple signatures without a count buffer are unrolled.
bool TakesUnrolledPath(const CommandSignature& signature, const IndirectArguments& call);
void EmitUnrolledIndirectDispatch(CommandListRyl9& list, const CommandSignature& signature,
                                  const IndirectArguments& call);
void EmitUnrolledIndirectDraw(CommandListRyl9& list, const CommandSignature& signature, const IndirectArguments& call);
// Each further active view draws again with its own view index in the vertex constants.
void RepeatPrimitivePerViewInstance(CommandListRyl9& list, PipelineState& pipeline, const ReservedSpace* primitive);
// The vertex stage's three view-instancing constants for one view: (1, view, 0).
void WriteViewInstanceConstants(CommandListRyl9& list, const PipelineState& pipeline, std::uint32_t view);
// A further view: a fresh vertex block with the view's constants, and the constant packets again when
// that made them due.
void RenewViewInstanceConstants(CommandListRyl9& list, const PipelineState& pipeline, std::uint32_t view);
void StoreIndirectArgumentAddress(CommandListRyl9& list, const CommandSignature& signature, const IndirectArguments& call);

// ---- The general path ----
// Whether a general-path call's areas can be held at all: the generated commands by their buffer's
// growth rule, the per-command data in one reservation. Sizes are computed in 64 bits.
bool GeneralCallFits(CommandListRyl9& list, const CommandSignature& signature, std::uint32_t maxCommandCount);
// Once, or once per active view of a draw whose pipeline emulates view instancing.
void ExecuteIndirectGeneral(CommandListRyl9& list, const CommandSignature& signature, const IndirectArguments& call);
void RecordIndirectCall(CommandListRyl9& list, const CommandSignature& signature, const IndirectArguments& call);
// The slot a call's kernel runs from (for draws with root arguments this moves the stage masks on).
unsigned ChooseKernelSlot(CommandListRyl9& list, const CommandSignature& signature);
void ReserveGeneratedCommands(CommandListRyl9& list, const CommandSignature& signature, std::uint32_t maxCommandCount,
                              unsigned slot, IndirectCallRecord& record);
void LaunchCommandKernel(CommandListRyl9& list, const CommandSignature& signature, std::uint32_t maxCommandCount,
                         unsigned slot, const ReservedSpace& parameters);
void JumpToGeneratedCommands(CommandListRyl9& list, const CommandSignature& signature,
                             const IndirectCallRecord& record);
void FillCommandKernelParameters(CommandListRyl9& list, const CommandSignature& signature,
                                 const ReservedSpace& parameters, unsigned slot, const IndirectCallRecord& record,
                                 std::uint32_t maxCommandCount);
// The 84 root constants of the kernel's parameter block: the count and addresses, the draw stages'
// constant blocks and root constant buffers or the dispatch layout, and constant 75, 1 for rays.
inline constexpr unsigned kCommandKernelConstants = 84;
void FillCommandKernelConstants(CommandListRyl9& list, const CommandSignature& signature, unsigned slot,
                                const IndirectCallRecord& record, std::uint32_t maxCommandCount,
                                std::uint32_t (&constants)[kCommandKernelConstants]);
// The slot's root-list index of the root buffer view at a root-argument offset, or -2.
std::int32_t FindRootDescriptorEntry(const CommandSignature& signature, std::uint32_t rootOffset, unsigned slot);
// A slot's kernel launched from its prepared dispatch state: groups thread groups, its parameter block
// at dataAddress. The walker becomes the list's last; the list's own front-end state is due again.
void EmitPreparedKernelDispatch(const PreparedKernelDispatch& state, CommandListRyl9& list, CommandBuffer& buffer,
                                std::uint64_t dataAddress, std::uint32_t groups, bool inY);

}  // namespace VANTO
