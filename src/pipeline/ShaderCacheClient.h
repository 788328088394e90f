// The driver's side of persistent shader caching for whole requests: whether a request may use a
// persistent store at all, the request-level store and look-up through which whole-pipeline programs,
// compute programs, the ML kernels and the driver's built-in programs are kept, and the device's
// file-backed cache identity.
#pragma once

#include "pipeline/CompiledStageRecord.h"
#include "pipeline/StageCompileRequest.h"

namespace VANTO {

class Device;

// Kinds 1, 2, 3 and 5, on an interface whose high word is at least 0xC0014, while the instrumentation
// tool is not attached.
bool IsShaderCacheableKind(const Device& device, const StageCompileRequest& request);

// When the request flags ask for a store: kind 4 into the device's file-backed cache (its identity
// made first), the others through the runtime.
void ShaderCacheStoreKernel(Device& device, const StageCompileRequest& request, void* runtimePipeline);
// Looks the request up the same way and reads a found value back into it. The flags then say 8
// found, 3 not found (compile, then store), 1 failed or 32 a larger value not read (compile only).
void ShaderCacheLookupKernel(Device& device, StageCompileRequest& request, void* runtimePipeline);

// A stage's load from (store to) the store of the request's kind: the device's file-backed cache for
// kind 4, its identity made first; the runtime's shader-cache callbacks otherwise.
void LoadStageFromPersistentStore(StageRecordKind stage, Device& device, StageCompileRequest& request,
                                  void* runtimePipeline, void* record);
void StoreStageToPersistentStore(StageRecordKind stage, Device& device, const StageCompileRequest& request,
                                 void* runtimePipeline, const void* record);

// Creates the device's file-backed cache for the adapter's PCI identity and the executable's name,
// once per device, also when no cache can be made (the slot then stays empty).
void InitShaderCacheIdentity(Device& device);

}  // namespace VANTO
