#include "pipeline/StageProgramCache.h"

#include "core/Exception.h"
#include "entry/device/Device.h"
#include "pipeline/ShaderCacheClient.h"
#include "pipeline/ShaderCompiler.h"
#include "pipeline/StageHashing.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace VANTO {

namespace {

namespace flag = request_flag;
using Compiler = ShaderCompiler<AdapterTraits_Ryl9>;
using CompileEntry = std::int32_t (Compiler::*)(void*, void*);

// The compiler's stage entries, by StageRecordKind.
constexpr CompileEntry kCompileEntries[kStageRecordKinds] = {
    &Compiler::CompileVertexStage,     // 3
    &Compiler::CompileHullStage,       // 18
    &Compiler::CompileDomainStage,     // 22
    &Compiler::CompileGeometryStage,   // 8
    &Compiler::CompilePixelStage,      // 14
    &Compiler::CallSlot28,             // StageX
    &Compiler::CallSlot32,             // StageY
    &Compiler::CompilePreGeometryStage,   // 6
};

std::uint32_t RecordBytes(StageRecordKind stage) { return TraitsOf(stage).size; }

// A record the stage protocol refuses or cannot publish: the pipeline leaves its stage records to the
// maps, so nothing else would release what the compile or the load attached to it (a record found in a
// map is the map's). The failure stands; a fault in the release only costs what the record held.
void DropUnpublished(StageRecordKind stage, Device& device, const StageCompileRequest& request, void* record) noexcept
{
    if ((request.requestFlags & flag::kFound) == 0) {
        try {
            ReleaseStageProgram(device.Programs().Compiler(), stage, (request.requestFlags & flag::kLoaded) != 0,
                                record);
        } catch (...) {
        }
    }
    std::memset(record, 0, RecordBytes(stage));
}

}  // namespace

CompileKeyEntry& AcquireCompileKeyEntry(Device& device, std::uint64_t key)
{
    CompileKeyGuardTable& table = device.Programs().Guards();
    {
        std::shared_lock lock(table.lock);
        if (auto found = table.entries.find(key); found != table.entries.end()) {
            return found->second;
        }
    }
    // Another thread may have made it meanwhile: the look-up is repeated under the exclusive lock.
    std::unique_lock lock(table.lock);
    return table.entries.try_emplace(key).first->second;
}

CompileKeyGuard::CompileKeyGuard(Device& device, const StageCompileRequest& request, std::uint64_t key, bool markDone)
    : enabled_(request.mapEnabled != 0), markDone_(markDone)
{
    if (!enabled_) {
        return;
    }
    entry_ = &AcquireCompileKeyEntry(device, key);
    std::uint32_t done = 0;
    {
        std::shared_lock lock(entry_->lock);   // waits while the key's first compiler holds it
        done = entry_->done;
    }
    if (done == 0) {
        entry_->lock.LockExclusive();
        held_ = true;
    }
}

CompileKeyGuard::~CompileKeyGuard()
{
    if (!enabled_ || !held_) {
        return;
    }
    if (markDone_ && entry_->done == 0) {
        entry_->done = 1;
    }
    entry_->lock.UnlockExclusive();
}

void FindStageProgram(StageRecordKind stage, Device& device, StageCompileRequest& request, void* runtimePipeline,
                      void* record)
{
    if (request.mapEnabled == 0) {
        return;
    }
    const std::uint64_t key = LinkStageKey(stage, request.linkDescription);
    StageProgramMap& map = device.Programs().Map(stage);
    {
        std::shared_lock lock(map.lock);
        const auto found = map.programs.lower_bound(key);
        if (found != map.programs.end() && found->first == key) {
            std::memcpy(record, found->second.record.get(), RecordBytes(stage));
            request.requestFlags = flag::kFound;
            return;
        }
        request.requestFlags = flag::kCompile | flag::kInsert;
    }
    if (request.cacheable == 0) {
        return;
    }
    const std::uint32_t before = request.requestFlags;
    LoadStageFromPersistentStore(stage, device, request, runtimePipeline, record);
    request.requestFlags |= before;
    if ((request.requestFlags & flag::kLoaded) != 0) {
        request.requestFlags &= ~flag::kCompile;   // a loaded record needs no compile
    }
}

void PublishStageProgram(StageRecordKind stage, Device& device, StageCompileRequest& request, void* runtimePipeline,
                         void* record)
{
    if (request.mapEnabled == 0) {
        return;
    }
    const std::uint32_t flags = request.requestFlags;
    if ((flags & flag::kStore) != 0) {
        StoreStageToPersistentStore(stage, device, request, runtimePipeline, record);
    }
    if ((flags & flag::kInsert) == 0) {
        return;
    }
    const std::uint64_t key = LinkStageKey(stage, request.linkDescription);
    const std::uint32_t bytes = RecordBytes(stage);
    const bool loaded = (flags & flag::kLoaded) != 0;
    StageProgram program{std::make_unique<std::uint8_t[]>(bytes), static_cast<std::uint8_t>(loaded ? 1 : 0)};
    std::memcpy(program.record.get(), record, bytes);
    StageProgramMap& map = device.Programs().Map(stage);
    {
        std::unique_lock lock(map.lock);
        const auto found = map.programs.lower_bound(key);
        if (found == map.programs.end() || found->first != key) {
            map.programs.emplace_hint(found, key, std::move(program));
            return;
        }
        std::memcpy(program.record.get(), found->second.record.get(), bytes);
    }
    // Another thread published the key first. Nothing would ever give this record's outputs back (the
    // pipeline leaves its stage records to the maps), so they go now, and the pipeline uses the
    // published record in their place.
    try {
        ReleaseStageProgram(device.Programs().Compiler(), stage, loaded, record);
    } catch (const Exception&) {
        // A fault in the release costs what the record held, not the pipeline.
    }
    std::memcpy(record, program.record.get(), bytes);
}

void RunStageProtocol(StageRecordKind stage, Device& device, StageCompileRequest& request, void* runtimePipeline,
                      bool useMaps, void* record, StageRecordCheck check, const void* context)
{
    PipelineLinkDescription& link = request.linkDescription;
    HashStage(stage, link);
    CompileKeyGuard guard(device, request, LinkStageKey(stage, link), true);
    if (useMaps) {
        FindStageProgram(stage, device, request, runtimePipeline, record);
    }
    if ((request.requestFlags & flag::kCompile) != 0) {
        std::memset(record, 0, RecordBytes(stage));
        Compiler* compiler = device.Programs().Compiler();
        if (compiler == nullptr) {
            Throw(E_FAIL);
        }
        (compiler->*kCompileEntries[static_cast<unsigned>(stage)])(&link, record);
    }
    if (check != nullptr && !check(stage, record, context)) {
        DropUnpublished(stage, device, request, record);
        Throw(E_FAIL);
    }
    if (!useMaps) {
        return;
    }
    try {
        PublishStageProgram(stage, device, request, runtimePipeline, record);
    } catch (...) {
        // A publish that failed (out of memory storing or inserting) left the map without the record.
        DropUnpublished(stage, device, request, record);
        throw;
    }
}

}  // namespace VANTO
