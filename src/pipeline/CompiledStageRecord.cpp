/*
 * Keeps one table row per record kind with its size, format, program offset and the byte ranges to
 * clear, and zeroes records from it. Rows are found by the numeric value of StageRecordKind, so
 * they must stay in the enum's order. The whole-pipeline initialiser walks the same rows, clears
 * each embedded record at its offset and then sets the fields behind them. Bytes outside the
 * listed ranges keep what they held.
 */
#include "pipeline/CompiledStageRecord.h"

#include <array>
#include <cstring>

namespace VANTO {

namespace {

struct ByteRange {
    std::uint32_t first;
    std::uint32_t last;   // inclusive
};

// Unused slots of cleared are zero-initialised, which gives the {0, 0} end mark; the pixel row
// fills all nine and ends with the array.
struct StageRecordRow {
    StageRecordTraits traits;
    std::array<ByteRange, 9> cleared;   // {0, 0} ends the list
};

// Per kind: pointer block, program-size word, 8-byte entry block, kernel sub-record, further fields.
constexpr std::array<StageRecordRow, kStageRecordKinds> kRows{{
    {{342, &record_format::kVertex, 4}, {{{20, 51}, {92, 95}, {216, 227}, {228, 288}, {289, 296}, {297, 297}}}},
    {{553, &record_format::kHull, 346},
     {{{20, 51}, {92, 95}, {218, 229}, {230, 290}, {291, 291}, {548, 548}, {549, 552}}}},
    {{572, &record_format::kDomain, 899},
     {{{20, 51}, {92, 95}, {219, 230}, {231, 291}, {308, 308}, {565, 565}, {566, 569}}}},
    {{1608, &record_format::kGeometry, 1471},
     {{{20, 51}, {92, 95}, {1270, 1281}, {1282, 1342}, {1343, 1343}, {1600, 1600}, {1601, 1604}, {1605, 1605}}}},
    {{512, &record_format::kPixel, 3079},
     {{{12, 43}, {84, 87}, {262, 273}, {274, 334}, {335, 342}, {343, 343}, {376, 376}, {505, 505}, {506, 509}}}},
    {{188, &record_format::kStageX, 3591}, {{{12, 43}, {84, 87}, {105, 116}, {117, 177}, {178, 185}, {186, 186}}}},
    {{207, &record_format::kStageY, 3779},
     {{{12, 43}, {84, 87}, {106, 117}, {118, 178}, {179, 186}, {187, 187}, {188, 195}, {196, 196}}}},
    {{642, &record_format::kPreGeometry, 0}, {}},
}};

// The stage records lie back to back, so checking the last is enough: 3779 + 207 = 3986, within
// 4742.
static_assert(kRows[6].traits.programOffset + kRows[6].traits.size <= kPipelineProgramRecordBytes);

// The whole-pipeline record's own fields past its stage records.
constexpr std::uint32_t kProgramScaleAt = 4563;
constexpr std::uint32_t kProgramTailAt = 4578;
constexpr std::uint32_t kProgramTailBytes = 160;
static_assert(kProgramTailAt + kProgramTailBytes <= kPipelineProgramRecordBytes);

}  // namespace

const StageRecordTraits& TraitsOf(StageRecordKind kind) { return kRows[static_cast<unsigned>(kind)].traits; }

void InitCompiledStageRecord(StageRecordKind kind, void* record)
{
    auto* bytes = static_cast<std::uint8_t*>(record);
    for (const ByteRange& range : kRows[static_cast<unsigned>(kind)].cleared) {
        if (range.last == 0) {
            break;
        }
        // The + 1 is there because last is inclusive: {20, 51} clears 32 bytes, {297, 297} one.
        std::memset(bytes + range.first, 0, range.last - range.first + 1);
    }
}

void InitPipelineProgramRecord(void* record)
{
    auto* bytes = static_cast<std::uint8_t*>(record);
    for (unsigned kind = 0; kind < kStageRecordKinds; ++kind) {
        const StageRecordTraits& traits = kRows[kind].traits;
        // Offset 0 is the leading word, so it can mark the kind that has no place here.
        if (traits.programOffset != 0) {
            InitCompiledStageRecord(StageRecordKind(kind), bytes + traits.programOffset);
        }
    }
    const float one = 1.0f;
    // 4563 is not a multiple of four, so the float is copied as bytes instead of stored through a
    // float pointer.
    std::memcpy(bytes + kProgramScaleAt, &one, sizeof one);
    std::memset(bytes + kProgramTailAt, 0, kProgramTailBytes);
}

}  // namespace VANTO
