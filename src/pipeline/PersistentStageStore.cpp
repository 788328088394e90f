#include "pipeline/PersistentStageStore.h"

#include "entry/device/Device.h"
#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/StageHardwareState.h"
#include "pipeline/StageHashing.h"
#include "shadercache/Buffer.h"
#include "shadercache/ShaderCacheFrontEnd.h"

#include <cstdlib>
#include <cstring>
#include <exception>

namespace VANTO {

namespace {

namespace flag = request_flag;
using Kind = StageRecordKind;

// The answers of the runtime's find callback that set the flags.
struct FindAnswer {
    HRESULT result;
    std::uint32_t flags;
};
constexpr FindAnswer kFindAnswers[] = {
    {S_OK, flag::kLoaded},
    {MakeHr(0x887A0002u), flag::kNotFound},       // not found
    {MakeHr(0x887A0003u), flag::kLargerValue},    // more data
    {E_OUTOFMEMORY, flag::kFailed},
    {MakeHr(0x8876086Au), flag::kFailed},         // not available
    {MakeHr(0x887A0033u), flag::kFailed},         // cache corrupt
    {MakeHr(0x887A0034u), flag::kFailed},         // cache full
    {MakeHr(0x887A0035u), flag::kFailed},         // hash collision
};

bool PerStage(const StageCompileRequest& request) { return request.mapEnabled != 0; }

// The value stored for the stage: the request, the raw pre-geometry record, or the stage record.
SerialisedValue MakeValue(Kind stage, const StageCompileRequest& request, const void* record)
{
    if (!PerStage(request)) {
        return WriteCompileRequest(request);
    }
    const StageRecordTraits& traits = TraitsOf(stage);
    SerialisedValue value = AllocateValue(SerialisedRecordSize(*traits.format, record));
    std::uint32_t offset = 0;
    WriteSerialisedRecord(*traits.format, record, value.bytes.get(), offset);
    return value;
}

// The classic stages of a whole graphics program, whose packets a pipeline copies.
constexpr Kind kClassicStages[] = {Kind::Vertex, Kind::Hull, Kind::Domain, Kind::Geometry, Kind::Pixel};

// Whether what a pipeline would copy into command buffers from the read request opens whole packets.
bool RequestPacketsAreWhole(const StageCompileRequest& request)
{
    switch (request.programKind) {
    case ProgramKind::GraphicsPipeline:
        for (Kind stage : kClassicStages) {
            if (!StagePacketImagesAreWhole(stage, request.StageRecord(stage))) {
                return false;
            }
        }
        return true;
    case ProgramKind::ComputeKernel:
        return KernelTemplatesAreWhole(request.kernel.info);
    default:
        return true;
    }
}

// Reads a found value back into the record or the request; false, with nothing of it kept, for a value
// that does not hold what it announces or whose packets are not whole (the stage is then compiled).
bool ReadValue(Kind stage, StageCompileRequest& request, void* record, const std::uint8_t* value, std::uint32_t size)
{
    ValueSource source(value, size);
    if (!PerStage(request)) {
        if (!ReadCompileRequest(request, source)) {
            return false;
        }
        if (!RequestPacketsAreWhole(request)) {
            FreeCompileRequestParts(request);
            return false;
        }
        return true;
    }
    const RecordFormat& format = *TraitsOf(stage).format;
    if (!ReadSerialisedRecord(format, record, source)) {
        return false;
    }
    if (!StagePacketImagesAreWhole(stage, static_cast<const std::uint8_t*>(record))) {
        FreeRecordParts(format, record);
        return false;
    }
    return true;
}

}  // namespace

PersistentKey StageKeyBuffer(Kind stage, const StageCompileRequest& request)
{
    if (!PerStage(request)) {
        return GetRequestKey(request);
    }
    switch (request.programKind) {
    case ProgramKind::GraphicsPipeline:
        return {LinkStageKey(stage, request.linkDescription), 8};
    case ProgramKind::SecondKey:
        return {request.secondKey, 8};
    default:
        return {};
    }
}

ShaderCache::Key FileCacheKey(const PersistentKey& key)
{
    ShaderCache::uint256_t bytes{};
    std::memcpy(bytes.data(), &key.value, sizeof key.value);
    return ShaderCache::Key(bytes);
}

std::uint32_t MapFindResult(HRESULT result, std::uint32_t flags)
{
    for (const FindAnswer& answer : kFindAnswers) {
        if (answer.result == result) {
            return answer.flags;
        }
    }
    return flags;
}

void LoadStageFromFileCache(Kind stage, Device& device, StageCompileRequest& request, void*, void* record)
{
    const PersistentKey key = StageKeyBuffer(stage, request);
    if (key.Empty()) {
        return;
    }
    ShaderCache::Buffer found;
    bool hit = false;
    try {
        hit = FindInShaderCache(device.ShaderCacheBinding().handle, FileCacheKey(key), found);
    } catch (const std::exception&) {
        hit = false;   // a cache that cannot answer (its file locked by other processes) misses
    }
    request.requestFlags = hit && ReadValue(stage, request, record, found.GetData(), found.GetSize())
                               ? flag::kLoaded
                               : flag::kNotFound;
}

void LoadStageViaRuntime(Kind stage, Device& device, StageCompileRequest& request, void* runtimePipeline,
                         void* record)
{
    const PersistentKey key = StageKeyBuffer(stage, request);
    const auto find = device.ShaderCacheFindValue();
    if (key.Empty() || find == nullptr) {
        return;
    }
    std::uint32_t capacity = kFirstValueBufferBytes;
    ValueBytes buffer(static_cast<std::uint8_t*>(std::malloc(capacity)));
    if (buffer == nullptr) {
        return;
    }
    std::uint32_t size = capacity;
    request.requestFlags =
        MapFindResult(find(device.RuntimeDeviceHandle(), runtimePipeline, 0, &key.value, key.size, buffer.get(), &size),
                      request.requestFlags);
    if (request.requestFlags == flag::kLargerValue) {
        // Once more with a buffer of the size the runtime asked for; another answer leaves 32.
        buffer.reset(static_cast<std::uint8_t*>(std::malloc(size != 0 ? size : 1)));
        if (buffer == nullptr) {
            return;
        }
        capacity = size;
        if (find(device.RuntimeDeviceHandle(), runtimePipeline, 0, &key.value, key.size, buffer.get(), &size) == S_OK) {
            request.requestFlags = flag::kLoaded;
        }
    }
    if (request.requestFlags == flag::kLoaded) {
        // Never more than the buffer holds, whatever size the runtime reports.
        const std::uint32_t valueSize = size < capacity ? size : capacity;
        if (!ReadValue(stage, request, record, buffer.get(), valueSize)) {
            request.requestFlags = flag::kNotFound;
        }
    }
}

void StoreStageToFileCache(Kind stage, Device& device, const StageCompileRequest& request, void*, const void* record)
{
    const PersistentKey key = StageKeyBuffer(stage, request);
    if (key.Empty()) {
        return;
    }
    SerialisedValue value = MakeValue(stage, request, record);
    const std::uint32_t size = value.size;
    ShaderCache::Buffer buffer(value.bytes.release(), size, [](std::uint8_t* bytes) { std::free(bytes); });
    ShaderCacheHandle& handle = device.ShaderCacheBinding().handle;
    try {
        if (IsShaderCacheReady(handle)) {
            StoreInShaderCache(handle, FileCacheKey(key), buffer);   // the future is not waited on
        }
    } catch (const std::exception&) {
        // A store the cache cannot make is dropped.
    }
}

void StoreStageViaRuntime(Kind stage, Device& device, const StageCompileRequest& request, void* runtimePipeline,
                          const void* record)
{
    const PersistentKey key = StageKeyBuffer(stage, request);
    const auto store = device.ShaderCacheStoreValue();
    if (key.Empty() || store == nullptr) {
        return;
    }
    const SerialisedValue value = MakeValue(stage, request, record);
    store(device.RuntimeDeviceHandle(), runtimePipeline, 0, &key.value, key.size, value.bytes.get(), value.size);
}

}  // namespace VANTO
