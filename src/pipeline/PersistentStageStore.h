// The two persistent stores of compiled programs and how a stage (or a whole request) is found in and
// written to them: the device's file-backed shader cache for program kind 4, the runtime's
// shader-cache callbacks for every other kind. A load writes its result into the request flags: 8
// loaded, 3 not found, 1 failed, 32 a larger value that was not read. Nothing here fails a compilation:
// a store that cannot be made is dropped, a load that cannot be made misses.
#pragma once

#include "core/Core.h"
#include "pipeline/CompileRequestSerialisation.h"
#include "pipeline/CompiledStageRecord.h"
#include "pipeline/StageCompileRequest.h"
#include "shadercache/Key.h"

#include <cstdint>

namespace VANTO {

class Device;

// The first value buffer a runtime find is given.
inline constexpr std::uint32_t kFirstValueBufferBytes = 4096;

// With the map-enabled byte set (the per-stage path): kind 1 the stage's key from the link
// description, kind 6 the second key, other kinds none. Otherwise the request key.
PersistentKey StageKeyBuffer(StageRecordKind stage, const StageCompileRequest& request);
// The 8 key bytes followed by 24 zero bytes.
ShaderCache::Key FileCacheKey(const PersistentKey& key);
// The request flags of a runtime find's answer; an answer not listed leaves them as they were.
std::uint32_t MapFindResult(HRESULT result, std::uint32_t flags);

// Per stage: the record to fill (loads) or to store (stores). On the whole-request path the record is
// not used: the request itself is read or written. runtimePipeline is the runtime's handle of the
// pipeline state or program being compiled, passed on to the runtime's callbacks.
void LoadStageFromFileCache(StageRecordKind stage, Device& device, StageCompileRequest& request,
                            void* runtimePipeline, void* record);
void LoadStageViaRuntime(StageRecordKind stage, Device& device, StageCompileRequest& request,
                         void* runtimePipeline, void* record);
void StoreStageToFileCache(StageRecordKind stage, Device& device, const StageCompileRequest& request,
                           void* runtimePipeline, const void* record);
void StoreStageViaRuntime(StageRecordKind stage, Device& device, const StageCompileRequest& request,
                          void* runtimePipeline, const void* record);

}  // namespace VANTO
