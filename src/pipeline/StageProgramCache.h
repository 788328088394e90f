// How a graphics compile shares stage programs through the device's program maps: a compiling thread
// takes the stage key's compile guard, looks the key up in the stage's map and then in the persistent
// store, compiles on a miss, and publishes what it compiled or loaded to the store and the map before
// it lets other compilers of the key go on. Nothing happens unless the request's map-enabled byte is
// set. Map locks are never held across a compiler call or a persistent load or store.
#pragma once

#include "entry/device/ProgramMaps.h"
#include "pipeline/CompiledStageRecord.h"
#include "pipeline/StageCompileRequest.h"

#include <cstdint>

namespace VANTO {

class Device;

// The key's entry of the device's guard table, made on first use.
CompileKeyEntry& AcquireCompileKeyEntry(Device& device, std::uint64_t key);

// Held from the lookup of a key to its publish. The first thread to come for a key whose first
// compilation has not finished holds the key's entry exclusively; the others wait for it. markDone:
// the release marks that first compilation finished (the stage-map assembly of a pipeline never does).
class CompileKeyGuard {
public:
    CompileKeyGuard(Device& device, const StageCompileRequest& request, std::uint64_t key, bool markDone);
    ~CompileKeyGuard();
    CompileKeyGuard(const CompileKeyGuard&) = delete;
    CompileKeyGuard& operator=(const CompileKeyGuard&) = delete;

    bool Held() const { return held_; }

private:
    bool enabled_;
    bool markDone_;
    bool held_ = false;
    CompileKeyEntry* entry_ = nullptr;
};

// The stage's key (from the link description) in its map: found, the record is copied out and the
// request flags are 16; otherwise, when the request is cacheable, the persistent store is tried. The
// flags then say 12 loaded (insert only), 7 not found (compile, store, insert), 5 failed (compile,
// insert) or 37 a larger value not read (compile, insert).
void FindStageProgram(StageRecordKind stage, Device& device, StageCompileRequest& request, void* runtimePipeline,
                      void* record);
// Stores the record (store bit 2) and inserts a copy of it (insert bit 4). When another thread
// published the key first, its record stays in the map and takes the place of this one, whose
// outputs go back.
void PublishStageProgram(StageRecordKind stage, Device& device, StageCompileRequest& request, void* runtimePipeline,
                         void* record);

// One stage of a stage-by-stage compile: its key into the link description, the guard, the map
// look-up (only with useMaps: no stage of the pipeline was built from a thread request), the compile
// with the stage's compiler entry when the compile bit is set (the record zeroed first), the publish,
// the guard's release.
// check, when given, sees the compiled or found record before it is published: false gives back what a
// compiled or loaded record holds, clears it and fails with E_FAIL (the key stays unpublished).
using StageRecordCheck = bool (*)(StageRecordKind stage, const void* record, const void* context);
void RunStageProtocol(StageRecordKind stage, Device& device, StageCompileRequest& request, void* runtimePipeline,
                      bool useMaps, void* record, StageRecordCheck check = nullptr, const void* context = nullptr);

}  // namespace VANTO
