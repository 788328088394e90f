// The device's compiled stage programs: one ordered map per stage kind from the 64-bit stage key to a
// byte copy of the compiled record, each under its own reader-writer lock (shared to find, exclusive to
// insert), and the table of per-key compile guards that makes concurrent compilations of one key wait
// for each other. Entries live as long as the device; its teardown gives every record back but the
// pre-geometry programs'. Pipeline compilation (pipeline/StageProgramCache.h) decides when to find,
// compile and publish.
#pragma once

#include "core/AdapterTraits.h"
#include "pipeline/CompiledStageRecord.h"
#include "platform/kernel/ReaderWriterLock.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

namespace VANTO {

template <typename Traits>
class ShaderCompiler;

// A compiled stage record as a map keeps it. The copy holds the record's pointers to the kernel code
// and the compiler's other outputs, which stay valid while the map holds it. loaded: the record came
// from a persistent store, whose reader allocated those buffers; otherwise the compiler did.
struct StageProgram {
    std::unique_ptr<std::uint8_t[]> record;
    std::uint8_t loaded = 0;
};

struct StageProgramMap {
    std::map<std::uint64_t, StageProgram> programs;
    platform::ReaderWriterLock lock;
};

// done: the first compilation of the key has finished. A compiling thread holds lock exclusively from
// its lookup to its publish.
struct CompileKeyEntry {
    std::uint32_t done = 0;
    platform::ReaderWriterLock lock;
};

// One table for every stage kind; entries are made on first use and never removed.
struct CompileKeyGuardTable {
    std::unordered_map<std::uint64_t, CompileKeyEntry> entries;
    platform::ReaderWriterLock lock;
};

// The map of a stage kind: 0 vertex, 1 hull, 2 domain, 3 geometry, 4 pixel, 5 StageX, 6 pre-geometry,
// 7 StageY.
unsigned ProgramMapIndex(StageRecordKind stage);

class StageProgramMaps {
public:
    static constexpr unsigned kCount = 8;

    explicit StageProgramMaps(ShaderCompiler<AdapterTraits_Ryl9>* compiler) : compiler_(compiler) {}
    // Every record but the pre-geometry map's goes back, once: a loaded one through the buffer release
    // of its kind, any other through the compiler's output release entry of its stage. A fault in the
    // compiler is ignored; the record copy is zeroed either way.
    ~StageProgramMaps();
    StageProgramMaps(const StageProgramMaps&) = delete;
    StageProgramMaps& operator=(const StageProgramMaps&) = delete;

    StageProgramMap& Map(StageRecordKind stage) { return maps_[ProgramMapIndex(stage)]; }
    CompileKeyGuardTable& Guards() { return guards_; }
    ShaderCompiler<AdapterTraits_Ryl9>* Compiler() const { return compiler_; }

private:
    std::array<StageProgramMap, kCount> maps_;
    CompileKeyGuardTable guards_;
    ShaderCompiler<AdapterTraits_Ryl9>* compiler_;
};

// Gives back what a stage record holds: the buffers a persistent load allocated (loaded), or the
// compiler's outputs through the stage's release entry. Nothing for a pre-geometry record. Throws
// VANTO::Exception (E_FAIL) when the compiler faults.
void ReleaseStageProgram(ShaderCompiler<AdapterTraits_Ryl9>* compiler, StageRecordKind stage, bool loaded,
                         void* record);

}  // namespace VANTO
