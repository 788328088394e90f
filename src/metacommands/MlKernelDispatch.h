// The one road of every metacommand kernel into a command list: an argument set names the buffers and
// scalar words of the kernel's arguments, the payload writer turns it into the kernel's argument data in
// the list's dynamic-state buffer, and the dispatch loads the kernel's interface descriptor (sharing
// the media state the previous metacommand kernel left when it can), lets the instrumentation tool see
// the dispatch, and writes the prepared walker patched with the descriptor, the payload and the groups.
// Callers have switched the list to the metacommand mode and emitted the metacommand's select block.
#pragma once

#include "commands/CommandListFwd.h"
#include "commands/ReservedSpace.h"
#include "core/Exception.h"
#include "mlss/MlKernelRecord.h"

#include <cstdint>

namespace VANTO {

// The argument set of one dispatch, for up to N buffers. Buffer entry i goes to kernel argument
// FirstSurfaceArg + i; the scalar words go as one block to the offset of argument FirstScalarArg.
template <unsigned N>
struct MlKernelArgs {
    static_assert(N >= 1 && N <= 6);
    static constexpr unsigned kCapacity = N;

    std::uint32_t Surface[N] = {};         // the low words of the buffers' descriptors or addresses
    std::uint32_t SurfaceCount = 0;
    alignas(8) std::uint64_t Address[N] = {};   // carried for the companion driver's kind; never placed
    std::uint32_t AddressCount = 0;
    std::uint32_t FirstSurfaceArg = 0;
    std::uint32_t reserved = 0;
    const std::uint32_t* Scalars = nullptr;
    std::uint32_t ScalarCount = 0;
    std::uint32_t FirstScalarArg = 0;

    // Appends a buffer.
    void Bind(std::uint64_t value)
    {
        if (SurfaceCount >= N) {
            Throw(E_FAIL);
        }
        Surface[SurfaceCount++] = static_cast<std::uint32_t>(value);
    }
    // The scalar words, after the buffers bound so far.
    void SetScalars(const std::uint32_t* words, std::uint32_t count)
    {
        Scalars = words;
        ScalarCount = count;
        FirstScalarArg = SurfaceCount;
    }
    // The record's own scalar words.
    void SetScalars(const MlKernelRecord& record)
    {
        SetScalars(record.extraWords.data(), static_cast<std::uint32_t>(record.extraWords.size()));
    }
};

// A dispatch's thread-group counts.
struct MlThreadGroups {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t z = 0;
};
inline MlThreadGroups GroupsOf(const MlKernelRecord& record)
{
    return {record.threadGroupsX, record.threadGroupsY, record.threadGroupsZ};
}

// The payload: the kernel's indirect-data length from the dynamic-state buffer, its leading bytes
// cleared, the buffers shifted into place, the scalar block copied, the per-thread data behind the
// cross-thread registers. An argument past the layout's offsets, a write past the payload, or
// cross-thread registers larger than it are E_FAIL, with nothing allocated.
template <unsigned N>
ReservedSpace WriteMlKernelPayload(CommandListRyl9& list, const MlKernelRecord& record, const MlKernelArgs<N>& args);

inline ReservedSpace WriteMlKernelPayload1(CommandListRyl9& l, const MlKernelRecord& r, const MlKernelArgs<1>& a)
{
    return WriteMlKernelPayload(l, r, a);
}
inline ReservedSpace WriteMlKernelPayload2(CommandListRyl9& l, const MlKernelRecord& r, const MlKernelArgs<2>& a)
{
    return WriteMlKernelPayload(l, r, a);
}
inline ReservedSpace WriteMlKernelPayload3(CommandListRyl9& l, const MlKernelRecord& r, const MlKernelArgs<3>& a)
{
    return WriteMlKernelPayload(l, r, a);
}
inline ReservedSpace WriteMlKernelPayload4(CommandListRyl9& l, const MlKernelRecord& r, const MlKernelArgs<4>& a)
{
    return WriteMlKernelPayload(l, r, a);
}
inline ReservedSpace WriteMlKernelPayload5(CommandListRyl9& l, const MlKernelRecord& r, const MlKernelArgs<5>& a)
{
    return WriteMlKernelPayload(l, r, a);
}
inline ReservedSpace WriteMlKernelPayload6(CommandListRyl9& l, const MlKernelRecord& r, const MlKernelArgs<6>& a)
{
    return WriteMlKernelPayload(l, r, a);
}

// Flush option 1: a data-cache flush before the walker.
inline constexpr std::uint32_t kMlFlushBeforeWalker = 1;

// The most dwords one dispatch writes into the command buffer: a full media-state setup (the optional
// cache flush, the flush, the front-end state, the compute-state flush, the optional atomic and the
// descriptor load: 152 bytes), the flush before the walker (24) and the walker between its two optional
// register writes (84).
inline constexpr std::uint32_t kMlDispatchMaxDwords = (152 + 24 + 84) / 4;

// The media state, the tool's calls, the optional flush and the patched walker.
void DispatchMlKernel(CommandListRyl9& list, const MlKernelRecord& record, const ReservedSpace& payload,
                      MlThreadGroups groups, std::uint32_t flushOption);

// Appends the kernel's descriptor to the list's current array when the media state the last kernel
// left fits it, else writes a full setup; the list's descriptor index is the kernel's entry after it.
void LoadMlKernelInterfaceDescriptor(CommandListRyl9& list, const KernelDispatchTemplate& dispatch);

// Payload and dispatch with the record's groups (or the given ones). The capacity-2 and -4 forms never
// flush; the capacity-6 form passes its option.
void RunMlKernel2(CommandListRyl9& list, const MlKernelRecord& record, const MlKernelArgs<2>& args);
void RunMlKernel2(CommandListRyl9& list, const MlKernelRecord& record, const MlKernelArgs<2>& args,
                  MlThreadGroups groups);
void RunMlKernel4(CommandListRyl9& list, const MlKernelRecord& record, const MlKernelArgs<4>& args);
void RunMlKernel6(CommandListRyl9& list, const MlKernelRecord& record, const MlKernelArgs<6>& args,
                  std::uint32_t flushOption);
// One buffer (the value's low word) at argument 0, the record's own scalar words after it, no flush.
void RunMlKernel1ByValue(CommandListRyl9& list, const MlKernelRecord& record, std::uint64_t bufferValue);

}  // namespace VANTO
