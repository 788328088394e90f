// Stand-in for the maker's memory-layout library "ztdlmx32.dll": initialisation hands out a client
// object that answers the operations the driver calls with the fixed values of LayoutStandIn.h;
// adapter-destroy takes it back. Devices get a translation-table manager that records what they submit.
#include "entry/LayoutServiceCallback.h"
#include "platform/kernel/StructuredException.h"
#include "platform/siblings/ztdlmx32/LayoutStandIn.h"
#include "platform/siblings/ztdlmx32/StandInLayout.h"
#include "resources/LayoutClient.h"
#include "resources/LayoutDeviceRegistration.h"
#include "resources/LayoutLibrary.h"
#include "resources/TileMappingRequests.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

namespace layout = platform::siblings::layout;

std::atomic<int> liveLayouts{0};
std::atomic<int> liveManagers{0};
std::atomic<int> deviceRegistrations{0};
std::atomic<int> escapeRegistrations{0};
std::atomic<bool> noAddressRanges{false};
std::atomic<std::uint32_t> faultingOperation{0};
std::array<std::atomic<int>, layout::kCountedOperations.size()> operationCalls{};

std::mutex tileMutex;
layout::TileMappingScript tileScript;
layout::TileMappingLog tileLog;

// The scripted map entries of one operation, through the driver's callback.
std::int32_t StageTileEntries(VANTO::Device* device, std::uint32_t allocation, VANTO::LayoutServiceCallback callback,
                              void* context)
{
    std::uint32_t entries = 0;
    {
        std::lock_guard lock(tileMutex);
        entries = tileScript.stagedEntries;
    }
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::uint8_t record[layout::kTileRecordBytes] = {};
        const auto put32 = [&record](std::uint32_t at, std::uint32_t v) { std::memcpy(record + at, &v, 4); };
        const auto put64 = [&record](std::uint32_t at, std::uint64_t v) { std::memcpy(record + at, &v, 8); };
        put32(8, layout::kServiceRecordFormat);
        put32(16, layout::kServiceRecordKind);
        put32(24, layout::kServiceMap);
        std::memcpy(record + 32, &context, sizeof context);
        put32(40, allocation);
        put64(48, i * layout::kTilePageBytes);              // allocation offset
        put64(56, 0);                                       // base
        put64(64, ~std::uint64_t{0});                       // limit
        put64(72, (i + 1) * layout::kTilePageBytes);        // offset
        put64(80, layout::kTilePageBytes);                  // size
        put32(88, 0);                                       // set
        put64(96, i);                                       // kept value
        const VANTO::LayoutServiceRequest request{device, 0, record, sizeof record};
        const VANTO::HRESULT hr = callback != nullptr ? callback(context, &request) : VANTO::E_FAIL;
        if (hr != VANTO::S_OK) {
            std::lock_guard lock(tileMutex);
            tileLog.lastCallbackResult = hr;
            return hr;
        }
    }
    std::lock_guard lock(tileMutex);
    return tileScript.result;
}

// An operation the test made fault does its work first (a destroy: the library's own objects never leak).
void FaultIfScripted(std::uint32_t operation)
{
    if (faultingOperation == operation) {
        platform::RaiseFault();
    }
}

void Count(std::uint32_t operation)
{
    for (std::size_t i = 0; i < layout::kCountedOperations.size(); ++i) {
        if (layout::kCountedOperations[i] == operation) {
            ++operationCalls[i];
        }
    }
}

class StandInClient final : public VANTO::LayoutClient {
public:
    explicit StandInClient(const VANTO::LayoutInitArgs& args) : library_(platformRecord_.data())
    {
        std::memcpy(&platformRecord_[0], &args.platformBlock[0], 4);    // product code
        std::memcpy(&platformRecord_[12], &args.platformBlock[12], 4);  // render-core code
        std::memcpy(&platformRecord_[layout::kPlatformValueOffset], &layout::kPlatformValue, 4);
    }
    ~StandInClient() = default;

    std::uint32_t* GetCachePolicyForUsage(std::uint32_t* result, const void*, std::uint32_t usage) override
    {
        Count(3);
        *result = layout::CacheValueFor(usage);
        return result;
    }
    std::uint32_t* GetCachePolicyForResource(std::uint32_t* result, const VANTO::ResourceInfo* object) override
    {
        Count(4);
        *result = object != nullptr ? layout::CacheValueFor(object->Usage()) : layout::kDefaultCacheValue;
        return result;
    }
    std::uint8_t QueryAddressTypeFlag(std::uint32_t query, std::uint32_t size, void*) override
    {
        Count(13);
        return query == layout::kAddressTypeQuery && size == layout::kAddressTypeQuerySize ? layout::kAddressTypeAnswer
                                                                                           : 0;
    }

    const void* GetPlatformRecord() override { return platformRecord_.data(); }

    bool IsPlanarFormat(std::uint32_t formatCode) override
    {
        Count(19);
        return library_.Platform()->IsMultiPlaneFormat(formatCode);
    }
    bool IsBlockCompressedFormat(std::uint32_t formatCode) override
    {
        Count(20);
        return layout::IsBlockCompressed(formatCode);
    }
    std::uint32_t GetSurfaceFormat(std::uint32_t formatCode) override
    {
        Count(21);
        return layout::SurfaceFormatOf(formatCode);
    }

    // The answer starts with the masks it describes; the rest is left as the caller cleared it.
    void FillSwizzleCaps(const std::uint32_t* masks, std::uint32_t, void* answer) override
    {
        std::memcpy(answer, masks, 3 * sizeof *masks);
    }
    void FillSwizzleCapsExtended(const std::uint32_t* masks, std::uint32_t, void* answer) override
    {
        std::memcpy(answer, masks, 3 * sizeof *masks);
    }

    VANTO::ResourceInfo* CreateLayout(const VANTO::LayoutRequest* request) override
    {
        VANTO::ResourceInfo* made = request != nullptr ? layout::StandInLayout::Create(*request, library_) : nullptr;
        liveLayouts += made != nullptr ? 1 : 0;
        return made;
    }
    void DestroyLayout(VANTO::ResourceInfo* object) override
    {
        liveLayouts -= object != nullptr ? 1 : 0;
        delete static_cast<layout::StandInLayout*>(object);
        FaultIfScripted(layout::kDestroyLayoutOperation);
    }

    VANTO::TranslationTableManager* CreateTranslationTableManager(const VANTO::TranslationTableCallbackTable* callbacks,
                                                                  std::uint32_t flags) override
    {
        ++liveManagers;
        return new layout::TranslationTablesStandIn(callbacks, flags);
    }
    void DestroyTranslationTableManager(VANTO::TranslationTableManager* manager) override
    {
        if (manager != nullptr) {
            --liveManagers;
            delete static_cast<layout::TranslationTablesStandIn*>(manager);
        }
        FaultIfScripted(layout::kDestroyManagerOperation);
    }

    // The adapter's address ranges stay as they are; a test may have the library answer no table.
    void RegisterDevice(VANTO::LayoutDeviceRegistration* registration) override
    {
        ++deviceRegistrations;
        if (noAddressRanges && registration != nullptr) {
            registration->addressRanges = nullptr;
        }
    }
    bool RegisterEscape(std::uint32_t, const void*, platform::ddi::PFND3DDDI_ESCAPECB escape, std::uint32_t,
                        std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                        std::uint32_t, std::uint32_t) override
    {
        ++escapeRegistrations;
        return escape != nullptr;
    }

    // The range itself comes from the driver: service request code 0 reserves, code 1 gives back.
    bool ReserveLayoutAddress(std::uint32_t runtimeAdapter, VANTO::Device* device, void*, void*,
                              VANTO::ResourceInfo* object, VANTO::LayoutServiceCallback callback,
                              std::uint32_t) override
    {
        if (object == nullptr || callback == nullptr ||
            VANTO::Failed(Serve(runtimeAdapter, device, object, callback, layout::kServiceReserveRange))) {
            return false;
        }
        static_cast<layout::StandInLayout*>(object)->MarkReserved(true);
        return true;
    }
    void ReleaseLayoutAddress(std::uint32_t runtimeAdapter, VANTO::Device* device, void*, void*,
                              VANTO::ResourceInfo* object, VANTO::LayoutServiceCallback callback,
                              std::uint32_t) override
    {
        if (object == nullptr) {
            return;
        }
        if (callback != nullptr) {
            Serve(runtimeAdapter, device, object, callback, layout::kServiceReleaseRange);
        }
        static_cast<layout::StandInLayout*>(object)->MarkReserved(false);
    }

    VANTO::ResourceInfo* CreateLayoutFromPrivateData(const void* image) override
    {
        VANTO::ResourceInfo* made = image != nullptr ? layout::StandInLayout::FromImage(image, library_) : nullptr;
        liveLayouts += made != nullptr ? 1 : 0;
        return made;
    }

    std::int32_t UpdateTileMappings(const VANTO::TileMappingRequest* request, VANTO::GpuVaUpdateBatch*,
                                    VANTO::LayoutServiceCallback callback, void* context) override
    {
        if (request == nullptr) {
            return VANTO::E_INVALIDARG;
        }
        {
            std::lock_guard lock(tileMutex);
            ++tileLog.updates;
            tileLog.regionCount = request->regionCount;
            tileLog.rangeCount = request->rangeCount;
            tileLog.flags = request->flags;
            tileLog.heapAllocation = request->heapAllocation;
            tileLog.auxPoolAllocation = request->auxPoolAllocation;
            tileLog.auxPoolSize = request->auxPoolSize;
        }
        return StageTileEntries(request->device, request->heapAllocation, callback, context);
    }
    std::int32_t CopyTileMappings(const VANTO::TileMappingCopyRequest* request, VANTO::GpuVaUpdateBatch*,
                                  VANTO::LayoutServiceCallback callback, void* context) override
    {
        if (request == nullptr) {
            return VANTO::E_INVALIDARG;
        }
        {
            std::lock_guard lock(tileMutex);
            ++tileLog.copies;
            tileLog.copyFlags = request->flags;
            tileLog.copyHadBothLayouts = request->dstLayout != nullptr && request->srcLayout != nullptr;
        }
        return StageTileEntries(request->device, 0, callback, context);
    }
    std::int32_t UpdatePageTables(const std::uint32_t* contexts, const VANTO::PageTableUpdateHeader* header) override
    {
        std::lock_guard lock(tileMutex);
        if (header == nullptr) {
            return VANTO::E_INVALIDARG;
        }
        const int index = tileLog.pageTableUpdates++;
        if (index < static_cast<int>(layout::kTileLogUpdates)) {
            layout::PageTableUpdateRecord& r = tileLog.update[index];
            r.fenceObject = header->fenceObject;
            r.count = header->count;
            r.fenceValue = header->fenceValue;
            r.firstContext = contexts != nullptr && header->count != 0 ? contexts[0] : 0;
            r.firstAddress = header->entries != nullptr && header->count != 0 ? header->entries[0].map.baseAddress : 0;
        }
        return tileScript.pageTableResult;
    }

    // No layout of this library maps its own memory; residency needs nothing of it.
    void NotifyResidency(const VANTO::LayoutResidencyNotice*) override
    {
        FaultIfScripted(layout::kNotifyResidencyOperation);
    }
    void GetTileModeFactor(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t* result) override
    {
        *result = layout::kTileModeDepthFactor;
    }

private:
    // One service request for a layout, with an operation record of the form the callback checks.
    static VANTO::HRESULT Serve(std::uint32_t runtimeAdapter, VANTO::Device* device, VANTO::ResourceInfo* object,
                                VANTO::LayoutServiceCallback callback, std::uint32_t code)
    {
        std::uint32_t context[2] = {};
        std::uint8_t operation[layout::kServiceRecordBytes] = {};
        const std::uint32_t format = layout::kServiceRecordFormat;
        const std::uint32_t kind = layout::kServiceRecordKind;
        const void* contextAddress = context;
        std::memcpy(operation + 8, &format, 4);
        std::memcpy(operation + 16, &kind, 4);
        std::memcpy(operation + 24, &code, 4);
        std::memcpy(operation + 32, &contextAddress, sizeof contextAddress);
        std::memcpy(operation + 40, &object, sizeof object);
        const VANTO::LayoutServiceRequest request{device, 0, operation, sizeof operation};
        return callback(reinterpret_cast<void*>(static_cast<std::uintptr_t>(runtimeAdapter)), &request);
    }

    std::array<std::uint8_t, layout::kPlatformRecordBytes> platformRecord_{};
    layout::LibraryState library_;
};

}  // namespace

VANTO_EXPORT std::int32_t VANTO_STDCALL InitializeLmx(const VANTO::LayoutInitArgs* args, VANTO::LayoutClient** client)
{
    if (args == nullptr || client == nullptr) {
        return VANTO::E_INVALIDARG;
    }
    *client = new StandInClient(*args);
    return VANTO::S_OK;
}

VANTO_EXPORT int LayoutStandInLiveLayouts() { return liveLayouts.load(); }
VANTO_EXPORT int LayoutStandInLiveManagers() { return liveManagers.load(); }
VANTO_EXPORT int LayoutStandInDeviceRegistrations() { return deviceRegistrations.load(); }
VANTO_EXPORT int LayoutStandInEscapeRegistrations() { return escapeRegistrations.load(); }
VANTO_EXPORT void LayoutStandInAnswerNoAddressRanges(int on) { noAddressRanges = on != 0; }
VANTO_EXPORT void LayoutStandInFaultOperation(std::uint32_t operation) { faultingOperation = operation; }
VANTO_EXPORT void LayoutStandInScriptTileMappings(const layout::TileMappingScript* script)
{
    std::lock_guard lock(tileMutex);
    tileScript = script != nullptr ? *script : layout::TileMappingScript{};
    tileLog = {};
}
VANTO_EXPORT void LayoutStandInTileMappingLog(layout::TileMappingLog* out)
{
    std::lock_guard lock(tileMutex);
    if (out != nullptr) {
        *out = tileLog;
    }
}
VANTO_EXPORT int LayoutStandInOperationCalls(std::uint32_t operation)
{
    for (std::size_t i = 0; i < layout::kCountedOperations.size(); ++i) {
        if (layout::kCountedOperations[i] == operation) {
            return operationCalls[i].load();
        }
    }
    return -1;
}

VANTO_EXPORT std::int32_t VANTO_STDCALL LmxAdapterDestroy(VANTO::LayoutClient* const* client)
{
    if (client != nullptr) {
        delete static_cast<StandInClient*>(*client);
    }
    return VANTO::S_OK;
}
