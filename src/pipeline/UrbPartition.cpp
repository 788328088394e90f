/*
 * Computes how many buffer chunks and entries each geometry-side stage gets and writes the result
 * into the stage records. SelectUrbTable picks the limits, then EncodeUrbState turns the entry
 * sizes found in the records into a set of active stages, a cap and a minimum for each, and
 * finally a chunk count. Chunks are settled for all stages before any packet is written, since
 * each stage starts where the previous one ends. Sizes are in units of 64 bytes, so 128 units fill
 * 8192 bytes.
 */
#include "pipeline/UrbPartition.h"

#include "commands/PacketTable.h"
#include "entry/AdapterRecord.h"
#include "pipeline/PipelineLinkDescription.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/StageHardwareState.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace VANTO {

namespace {

// The order matters: a value indexes the per-stage arrays, selects a table's columns 4 + 2 s and 5
// + 2 s, is a bit number in the active set and goes into the packet header from bit 16 up.
enum Stage : unsigned { Vertex, Hull, Domain, Geometry, kStages };

enum class GtWord : std::uint8_t { A, B, None };

struct UrbRow {
    GtWord word;
    unsigned bit;
    bool products19And20;   // the row holds only for product codes 19 and 20
    UrbTable table;
};

// Fills in what the rows have in common: a start of 32768 bytes, nothing kept aside, and a minimum
// of 0 entries for hull, domain and geometry.
constexpr UrbTable Table(std::uint32_t kilobytes, std::uint32_t chunk, std::uint32_t vertexMin,
                         std::uint32_t vertexMax, std::uint32_t hullMax, std::uint32_t domainMax,
                         std::uint32_t geometryMax)
{
    return {32768, kilobytes, chunk, 0, vertexMin, vertexMax, 0, hullMax, 0, domainMax, 0, geometryMax};
}

// First match.
constexpr UrbRow kUrbRows[] = {
    {GtWord::B, 28, false, Table(192, 4096, 32, 704, 256, 416, 256)},
    {GtWord::B, 29, false, Table(128, 4096, 32, 352, 128, 208, 128)},
    {GtWord::B, 30, false, Table(192, 4096, 32, 704, 256, 416, 256)},
    {GtWord::B, 31, false, Table(384, 8192, 64, 4512, 1728, 4416, 1728)},
    {GtWord::B, 1, true, Table(384, 8192, 64, 1856, 672, 1120, 640)},
    {GtWord::B, 1, false, Table(336, 8192, 64, 1792, 672, 1120, 640)},
    {GtWord::A, 31, false, Table(384, 8192, 64, 1856, 672, 1120, 640)},
    {GtWord::A, 28, false, Table(384, 8192, 64, 1856, 672, 1120, 640)},
    {GtWord::A, 23, true, Table(192, 8192, 64, 928, 672, 1120, 640)},
    {GtWord::None, 0, false, Table(192, 8192, 64, 1856, 672, 1120, 640)},
};

// The values the first table gives, kept for the process.
struct UrbLimits {
    std::array<std::int64_t, kStages> minEntries;
    std::array<std::int64_t, kStages> maxEntries;
    std::int64_t base;
    std::int64_t total;
    std::int64_t alt;
};

// Converts the byte figures to chunks. For 192 KB in chunks of 8192 bytes the base is 4 and the
// total 24, which leaves 20 to hand out.
UrbLimits LimitsOf(const UrbTable& t)
{
    UrbLimits limits{};
    for (unsigned s = 0; s < kStages; ++s) {
        limits.minEntries[s] = t[4 + 2 * s];
        limits.maxEntries[s] = t[5 + 2 * s];
    }
    limits.base = t[0] / t[2];
    limits.total = (std::int64_t{t[1]} * 1024 - t[3]) / t[2];
    limits.alt = t[3] / t[2];
    return limits;
}

constexpr std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// The shares of the rest, by the set of active stages.
struct UrbShares {
    // Compared for equality with the active set, so a row applies to exactly its own stages.
    std::uint32_t active;   // bits of Stage
    float geometry, domain, hull;
};
constexpr std::uint32_t Bits(std::initializer_list<Stage> stages)
{
    std::uint32_t bits = 0;
    for (Stage s : stages) {
        bits |= 1u << s;
    }
    return bits;
}
constexpr UrbShares kShares[] = {
    {Bits({Vertex, Geometry}), 0.8f, 0.0f, 0.0f},
    {Bits({Vertex, Hull, Domain}), 0.0f, 0.5f, 0.3f},
    {Bits({Vertex, Hull, Domain, Geometry}), 0.4f, 0.2f, 0.3f},
};

std::int64_t Share(std::int64_t rest, float fraction)
{
    return static_cast<std::int64_t>(static_cast<float>(rest) * fraction);
}

// Rounds up while halving: a recorded size of 5 gives 3. The geometry size is used as recorded and
// does not pass through here.
std::uint32_t OutputSize(const std::uint8_t* record, const StageRecordLayout& layout)
{
    return (ReadAt<std::uint32_t>(record, layout.urbEntrySize) + 1) / 2;
}

}  // namespace

const UrbTable& SelectUrbTable(const AdapterRecord& record)
{
    const std::uint32_t a = record.U32(RecordField::GtConfigWordA);
    const std::uint32_t b = record.U32(RecordField::GtConfigWordB);
    const std::uint32_t product = record.U32(RecordField::ProductFamily);
    // Order decides between rows that test the same bit: with bit 1 of word B set, product 19
    // stops at the 384 KB row and other products fall through to the 336 KB one. The last row
    // tests nothing, so the search always ends in a match.
    for (const UrbRow& row : kUrbRows) {
        const bool bit = row.word == GtWord::None || (((row.word == GtWord::A ? a : b) >> row.bit) & 1u) != 0;
        if (bit && (!row.products19And20 || product == 19 || product == 20)) {
            return row.table;
        }
    }
    return kUrbRows[std::size(kUrbRows) - 1].table;
}

void EncodeUrbState(const AdapterRecord& adapter, std::uint32_t linkFlags, std::uint8_t* vertex, std::uint8_t* hull,
                    std::uint8_t* domain, std::uint8_t* geometry)
{
    const UrbTable& table = SelectUrbTable(adapter);
    static const UrbLimits limits = LimitsOf(table);
    const std::int64_t chunkBytes = table[2];
    const bool f = (linkFlags & 1u) != 0;

    std::uint8_t* records[kStages] = {vertex, hull, domain, geometry};
    std::array<std::int64_t, kStages> size{};
    // The vertex stage counts as active even when its record holds size 0.
    size[Vertex] = std::max<std::uint32_t>(OutputSize(vertex, stage_layout::kVertex), 1);
    size[Hull] = OutputSize(hull, stage_layout::kHull);
    size[Domain] = OutputSize(domain, stage_layout::kDomain);
    size[Geometry] = ReadAt<std::uint32_t>(geometry, stage_layout::kGeometry.urbEntrySize);

    std::array<std::int64_t, kStages> granule{};
    std::uint32_t active = 0;
    for (unsigned s = 0; s < kStages; ++s) {
        // Entries smaller than 9 units are handed out in groups of 8, larger ones singly; 0 marks
        // an absent stage.
        granule[s] = size[s] == 0 ? 0 : size[s] < 9 ? 8 : 1;
        active |= size[s] != 0 ? 1u << s : 0u;
    }

    const std::int64_t available = limits.total - limits.base;
    std::array<std::int64_t, kStages> maxChunks{};
    for (unsigned s = 0; s < kStages; ++s) {
        const std::int64_t k = chunkBytes == 8192 ? size[s] : 1;
        maxChunks[s] = std::min(CeilDiv(k * limits.maxEntries[s] * 64, 8192), available);
    }
    if (f) {
        maxChunks[Vertex] = std::min(CeilDiv(size[Vertex] * limits.maxEntries[Vertex] * 64, chunkBytes), limits.alt);
    }

    std::array<std::int64_t, kStages> chunks{};
    // With no other stage to share with, the vertex stage goes straight to its cap.
    if (active == 1u << Vertex) {
        chunks[Vertex] = maxChunks[Vertex];
    } else {
        std::array<std::int64_t, kStages> minimum{};
        std::int64_t rest = available;
        for (unsigned s = 0; s < kStages; ++s) {
            if ((active >> s) & 1u) {
                // Chunks needed for the smallest permitted entry count: vertex entries of 2 units
                // with a minimum of 64 need 128 units, one chunk; domain entries of 5 units with
                // no minimum still need a group of 8, 40 units, again one chunk.
                minimum[s] = CeilDiv(std::max(granule[s], limits.minEntries[s]) * size[s], 128);
                rest -= minimum[s];
            }
        }
        std::array<std::int64_t, kStages> share{};
        if (rest != 0) {
            // An active set without a row, such as vertex and hull alone, gets no share here and
            // grows only through the leftover loop.
            for (const UrbShares& shares : kShares) {
                if (shares.active == active) {
                    share[Geometry] = Share(rest, shares.geometry);
                    share[Domain] = Share(rest, shares.domain);
                    share[Hull] = Share(rest, shares.hull);
                    // The other shares are truncated, so the vertex stage takes the remainder and
                    // no chunk is lost. With 18 chunks left for vertex and geometry, geometry gets
                    // 14 (from 14.4) and vertex 4.
                    share[Vertex] = rest - share[Geometry] - share[Domain] - share[Hull];
                }
            }
        }
        for (unsigned s = 0; s < kStages; ++s) {
            if ((active >> s) & 1u) {
                chunks[s] = std::min(minimum[s] + share[s], maxChunks[s]);
            }
        }
    }

    std::int64_t leftover = available;
    for (std::int64_t c : chunks) {
        leftover -= c;
    }
    // Hands back what the caps cut off, at most one chunk per stage and round, geometry first. The
    // loop also ends after a round in which no stage could take a chunk; otherwise it would spin
    // once all are at their caps.
    for (bool gave = true; leftover > 0 && gave;) {
        gave = false;
        for (unsigned s : {Geometry, Domain, Hull, Vertex}) {
            if (leftover > 0 && chunks[s] > 0 && chunks[s] < maxChunks[s]) {
                ++chunks[s];
                --leftover;
                gave = true;
            }
        }
    }

    std::int64_t start = f ? limits.total : limits.base;
    for (unsigned s = 0; s < kStages; ++s) {
        std::int64_t entries = 0;
        // Only an active stage can hold chunks, so this test also keeps the division away from a
        // size of 0.
        if (chunks[s] > 0) {
            entries = chunks[s] * 128 / size[s];
            entries = granule[s] > 1 ? entries / granule[s] * granule[s] : entries;
            entries = std::min(entries, limits.maxEntries[s]);
            entries = std::max(entries, std::max(granule[s], limits.minEntries[s]));
            entries = size[s] < 9 ? entries / 8 * 8 : entries;
        }
        const std::uint32_t header = PacketOf(Packet::EntryAllocation).header | (s << 16);
        WriteAt(records[s], 0, header);
        const bool written = !f || s == Vertex;
        // Start chunk from bit 25, size less one from bit 16, entry count below: start 4, size 2
        // and 320 entries give 0x08010140.
        const std::uint32_t word = static_cast<std::uint32_t>(start) << 25 |
                                   static_cast<std::uint32_t>(size[s] > 0 ? size[s] - 1 : 0) << 16 |
                                   static_cast<std::uint32_t>(entries);
        WriteAt(records[s], 4, written ? word : 0u);
        start += chunks[s];
    }
}

void EncodeUrbState(const AdapterRecord& record, const PipelineLinkDescription& link, std::uint8_t* vertex,
                    std::uint8_t* hull, std::uint8_t* domain, std::uint8_t* geometry)
{
    // Of these flags the encoder looks at bit 0 alone.
    std::uint32_t flags;
    std::memcpy(&flags, reinterpret_cast<const std::uint8_t*>(&link) + offsetof(PipelineLinkDescription, flags),
                sizeof flags);
    EncodeUrbState(record, flags, vertex, hull, domain, geometry);
}

}  // namespace VANTO
