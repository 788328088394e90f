// The compiler's per-stage output records: their kinds, sizes and serialised forms, where each lies in
// the 4742-byte whole-pipeline program record, and the initialiser that clears a record's pointers,
// sizes and kernel sub-record before a front end or a reader uses it.
#pragma once

#include "pipeline/SerialisedRecords.h"

#include <cstdint>

namespace VANTO {

enum class StageRecordKind : std::uint32_t {
    Vertex,
    Hull,
    Domain,
    Geometry,
    Pixel,
    StageX,
    StageY,
    PreGeometry,
};

inline constexpr unsigned kStageRecordKinds = 8;

struct StageRecordTraits {
    std::uint32_t size;
    const RecordFormat* format;
    std::uint32_t programOffset;   // in the whole-pipeline program record; 0 for the pre-geometry record
};

const StageRecordTraits& TraitsOf(StageRecordKind kind);

// The whole-pipeline program record: a leading word, the seven stage records one after another, then
// the rest of the compiler's record.
inline constexpr std::uint32_t kPipelineProgramRecordBytes = 4742;

// Clears the record's pointer block, program-size word, 8-byte entry block, kernel sub-record and
// flag fields, as the kind's table lists them. The pre-geometry record has none.
void InitCompiledStageRecord(StageRecordKind kind, void* record);

// The whole-pipeline program record: each stage's initialiser at its place, the float 1.0 at 4563 and
// 160 zero bytes from 4578.
void InitPipelineProgramRecord(void* record);

}  // namespace VANTO
