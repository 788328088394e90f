// How the unified return buffer is shared between the vertex, hull, domain and geometry stages of a
// graphics pipeline: each active stage gets its minimum, the rest is split by fixed shares, and the
// leftover goes one chunk at a time to the stages below their maximum. The result is the four
// 3DSTATE_URB_* packets, written as the first two words of each stage's record.
#pragma once

#include <array>
#include <cstdint>

namespace VANTO {

class AdapterRecord;
struct PipelineLinkDescription;

// T[0] the start in bytes, T[1] the URB size in KB, T[2] the chunk bytes, T[3] the bytes kept aside,
// then the minimum and maximum entry counts of the vertex, hull, domain and geometry stages.
using UrbTable = std::array<std::uint32_t, 16>;

// The table of this GPU, by its GT configuration words and product code.
const UrbTable& SelectUrbTable(const AdapterRecord& record);

// The four packets into bytes 0..7 of the vertex, hull, domain and geometry records (none may be null;
// an absent stage's record is zero). The per-stage limits are those of the first table the process
// uses; only the chunk size comes from this adapter's.
void EncodeUrbState(const AdapterRecord& record, std::uint32_t linkFlags, std::uint8_t* vertex, std::uint8_t* hull,
                    std::uint8_t* domain, std::uint8_t* geometry);
void EncodeUrbState(const AdapterRecord& record, const PipelineLinkDescription& link, std::uint8_t* vertex,
                    std::uint8_t* hull, std::uint8_t* domain, std::uint8_t* geometry);

}  // namespace VANTO
