/*
 * Finds an ML kernel in the shader cache, or compiles it and stores the result for later lookups.
 * Both directions go through a CompiledProgramRecord, whose primary key is a hash of the source's
 * identity, the product family and the caller's key data. A caller tries LookupMlKernelInCache
 * first and, when it returns 0, calls CompileAndCacheMlKernel with the same hash, length and key
 * data, since a stored kernel is found again only under equal values.
 */
#include "mlss/MlKernelCache.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "metacommands/MetaCommandValidation.h"
#include "pipeline/CompileRequestSerialisation.h"
#include "pipeline/CompilerFrontEnd.h"
#include "pipeline/ShaderCacheClient.h"
#include "shadercache/CityHash.h"

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

namespace VANTO {

namespace {

// Shared by cached and freshly compiled kernels, so their ids don't overlap.
std::atomic<std::uint64_t> g_kernelIdCounter{0};

constexpr std::uint32_t kKeyHeaderBytes = 16;
// Most key data (create descriptions, option strings) fits beside the header on the stack.
constexpr std::uint32_t kInlineKeyBytes = 2048;

}  // namespace

void InitMlKernelRecord(MlKernelRecord& record) { record = MlKernelRecord{}; }

std::uint64_t AllocateKernelId()
{
    std::uint64_t id = g_kernelIdCounter.load(std::memory_order_relaxed);
    // A failed exchange reloads id with the current value, and the loop tries again from there.
    // Relaxed order is enough because only the counter itself has to be consistent. The first id
    // returned is 1, which leaves 0 for a record without one.
    while (!g_kernelIdCounter.compare_exchange_weak(id, id + 1, std::memory_order_relaxed)) {
    }
    return id + 1;
}

void ComputeKernelCacheKey(CompiledProgramRecord& entry)
{
    const KernelCacheKeyBlock& block = entry.keyBlock;
    // Whole words: the last one of key data whose length is no multiple of 4 is completed with zeros.
    const std::uint32_t dataBytes = (block.keyDataLength + 3u) & ~3u;
    const std::uint32_t total = kKeyHeaderBytes + dataBytes;
    std::array<std::uint8_t, kKeyHeaderBytes + kInlineKeyBytes> inlineBytes;
    std::vector<std::uint8_t> heapBytes;
    std::uint8_t* bytes = inlineBytes.data();
    // The header has its own room in the array, so up to 2048 bytes of key data stay on the stack;
    // 2049 round up to 2052 and go to the heap.
    if (total > inlineBytes.size()) {
        heapBytes.resize(total);
        bytes = heapBytes.data();
    }
    const std::uint32_t header[4] = {block.sourceHashLow, block.sourceHashHigh, block.sourceLength,
                                     block.productFamily};
    std::memcpy(bytes, header, sizeof header);
    // Key data may be null when its length is 0, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (block.keyDataLength != 0) {
        std::memcpy(bytes + kKeyHeaderBytes, block.keyData, block.keyDataLength);
    }
    // The stack array is uninitialised, so without this the hash would depend on leftover bytes.
    // Ten bytes of key data take up 12, the last two zero, and the hash covers 28 with the header.
    std::memset(bytes + kKeyHeaderBytes + block.keyDataLength, 0, dataBytes - block.keyDataLength);
    entry.request.primaryKey = CityHash64(bytes, total);
}

void FillKernelCacheKey(const Device& device, CompiledProgramRecord& entry, std::uint32_t sourceHashLow,
                        std::uint32_t sourceHashHigh, std::uint32_t sourceLength, const void* keyData,
                        std::uint32_t keyDataLength)
{
    // The block keeps the pointer to the key data, not a copy, so the data must outlive any later
    // use of the block.
    entry.keyBlock = {sourceHashLow,
                      sourceHashHigh,
                      sourceLength,
                      static_cast<std::uint32_t>(ProductFamilyOf(device.GetAdapter())),
                      keyData,
                      keyDataLength};
    ComputeKernelCacheKey(entry);
}

bool LookUpKernelCacheEntry(Device& device, CompiledProgramRecord& entry, std::uint32_t sourceHashLow,
                            std::uint32_t sourceHashHigh, std::uint32_t sourceLength, const void* keyData,
                            std::uint32_t keyDataLength)
{
    StageCompileRequest& request = entry.request;
    request.programKind = ProgramKind::FrontEndKernel;
    request.requestFlags = request_flag::kCompile;
    request.mapEnabled = 0;
    // The test takes the request, so the kind and flags are set before it. A kind that can't be
    // cached counts as a miss, and no key is computed.
    if (!IsShaderCacheableKind(device, request)) {
        return false;
    }
    FillKernelCacheKey(device, entry, sourceHashLow, sourceHashHigh, sourceLength, keyData, keyDataLength);
    ShaderCacheLookupKernel(device, request, nullptr);
    // The lookup reports a hit through this flag in the request.
    if ((request.requestFlags & request_flag::kLoaded) == 0) {
        return false;
    }
    if (request.kernel.info.constantDataSize == 0) {
        // Nothing was built into this entry: a miss, and what the read allocated goes.
        FreeCompileRequestParts(request);
        return false;
    }
    return true;
}

void StoreKernelCacheEntry(Device& device, CompiledProgramRecord& entry, const FrontEndKernelRecord& kernel,
                           const KernelArgumentLayout& layout, std::uint32_t sourceHashLow,
                           std::uint32_t sourceHashHigh, std::uint32_t sourceLength, const void* keyData,
                           std::uint32_t keyDataLength)
{
    StageCompileRequest& request = entry.request;
    request.programKind = ProgramKind::FrontEndKernel;
    // Replaces the flags of an earlier lookup on the same entry, so the request now only stores.
    request.requestFlags = request_flag::kStore;
    if (!IsShaderCacheableKind(device, request)) {
        return;
    }
    // The kernel's info and argument layout have to be in the request before the store call;
    // RestoreKernelFromEntry reads the same two back.
    request.kernel.info = kernel.info;
    std::memcpy(request.kernel.argumentLayout, &layout, sizeof layout);
    FillKernelCacheKey(device, entry, sourceHashLow, sourceHashHigh, sourceLength, keyData, keyDataLength);
    ShaderCacheStoreKernel(device, request, nullptr);
}

void RestoreKernelFromEntry(const CompiledProgramRecord& entry, FrontEndKernelRecord& kernel,
                            KernelArgumentLayout& layout)
{
    // Resets the fields that the entry doesn't supply, so nothing of an earlier kernel remains.
    kernel = {};
    kernel.info = entry.request.kernel.info;
    std::memcpy(&layout, entry.request.kernel.argumentLayout, sizeof layout);
}

std::uint32_t LookupMlKernelInCache(Device& device, std::uint32_t sourceHashLow, std::uint32_t sourceHashHigh,
                                    std::uint32_t sourceLength, const void* keyData, std::uint32_t keyDataLength,
                                    MlKernelRecord& record)
{
    if (!LookUpKernelCacheEntry(device, record.cacheEntry, sourceHashLow, sourceHashHigh, sourceLength, keyData,
                                keyDataLength)) {
        return 0;
    }
    RestoreKernelFromEntry(record.cacheEntry, record.compiledKernel, record.argumentLayout);
    // The id is allocated anew on each hit and isn't taken from the cache entry. A miss leaves the
    // record's id unchanged.
    record.kernelId = AllocateKernelId();
    return 1;
}

void CompileAndCacheMlKernel(Device& device, std::uint32_t sourceHashLow, std::uint32_t sourceHashHigh,
                             const void* source, std::uint32_t sourceLength, std::uint32_t sourceKind,
                             const std::string& options, const void* keyData, std::uint32_t keyDataLength,
                             MlKernelRecord& record)
{
    switch (sourceKind) {
    case ml_source_kind::kOpenClText: {
        Adapter& adapter = device.GetAdapter();
        CompilerFrontEnd& frontEnd = adapter.OclFrontEnd();
        frontEnd.SetDirectAccess(true);
        std::uint32_t extraOutput[3] = {};
        frontEnd.CompileOpenClToSpir(source, sourceLength, options, &record.compiledKernel, &record.argumentLayout,
                                     extraOutput, adapter.Instrumentation().Active());
        // A kernel that was not built would dispatch nothing: the creation fails instead.
        if (record.compiledKernel.info.constantDataSize == 0) {
            // Thrown before an id is taken or anything is stored, so a failed build doesn't enter
            // the cache.
            Throw(DXGI_ERROR_UNSUPPORTED);
        }
        record.kernelId = AllocateKernelId();
        StoreKernelCacheEntry(device, record.cacheEntry, record.compiledKernel, record.argumentLayout, sourceHashLow,
                              sourceHashHigh, sourceLength, keyData, keyDataLength);
        return;
    }
    case ml_source_kind::kFromOptions:
    case ml_source_kind::kFromOptionsAlt:
        // On this path the function itself neither assigns a kernel id nor stores a cache entry,
        // and the key data goes unused.
        CompileKernelFromOptions(device, record.buildState, source, sourceLength, record.argumentLayout,
                                 record.compiledKernel, options);
        return;
    default:
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
}

}  // namespace VANTO
