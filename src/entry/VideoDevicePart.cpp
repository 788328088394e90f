#include "entry/VideoDevicePart.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/VideoBridge.h"
#include "platform/ddi/AdapterQueryArgs.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/tracing/EventTrace.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace sh = pd::shape;

constexpr std::uint32_t kVideoPartWord = 1;   // word 1 of the device handle memory

// Process-wide: the registration follows the last create or destroy of any video part.
std::atomic<platform::TraceRegistration> traceRegistration{0};
std::atomic<std::uint8_t> traceLevel{0};
std::atomic<std::uint64_t> traceKeywords{0};

void TraceEnabled(const platform::Guid&, std::uint32_t isEnabled, std::uint8_t level, std::uint64_t matchAnyKeyword,
                  std::uint64_t, void*)
{
    traceLevel = isEnabled != 0 ? level : 0;
    traceKeywords = isEnabled != 0 ? matchAnyKeyword : 0;
}

void EndTraceRegistration()
{
    if (platform::TraceRegistration registration = traceRegistration.exchange(0)) {
        platform::UnregisterTraceProvider(registration);
    }
    traceLevel = 0;
    traceKeywords = 0;
}

void StartTraceRegistration()
{
    EndTraceRegistration();
    platform::TraceRegistration registration = 0;
    if (platform::RegisterTraceProvider(kVideoTraceProvider, TraceEnabled, nullptr, registration) ==
        platform::ERROR_SUCCESS) {
        traceRegistration = registration;
    }
}

// The video part behind a device handle, or null.
VideoDevicePart* PartOf(pd::D3D12DDI_HDEVICE device)
{
    if (device.pDrvPrivate == nullptr) {
        return nullptr;
    }
    return static_cast<VideoDevicePart**>(device.pDrvPrivate)[kVideoPartWord];
}

std::uint32_t InterfaceBits(const VideoDevicePart& part) { return part.GetAdapter()->Record().U32(RecordField::InterfaceBits); }

constexpr std::uint32_t kCodecFeature = 2;
constexpr std::uint32_t kProtectionFeature = 5;
constexpr std::uint32_t kFeature6 = 6;
constexpr std::uint32_t kSettingId = 16;

// Feature 2's versions by the record's interface bits, first match.
struct VersionRow {
    std::uint32_t bit;
    std::uint32_t count;
    std::uint32_t versions[3];
};
constexpr VersionRow kCodecVersions[] = {
    {0x4000, 3, {17, 22, 24}}, {0x800, 2, {17, 22}}, {0x400, 1, {17}}, {0x200, 1, {15}},
    {0x100, 1, {13}},          {0x80, 1, {12}},      {0x40, 1, {8}},
};

// Entry 0: the video features 2 and (with bit 0x100) 5 behind the driver's own.
HRESULT VANTO_STDCALL VideoFeatureIds(pd::D3D12DDI_HDEVICE device, std::uint32_t* count, std::uint32_t* ids)
{
    VideoDevicePart* part = PartOf(device);
    if (part == nullptr || count == nullptr) {
        return E_INVALIDARG;
    }
    const bool protection = (InterfaceBits(*part) & 0x100) != 0;
    const std::uint32_t added = protection ? 2 : 1;
    if (ids == nullptr) {
        *count += added;
        return S_OK;
    }
    // The features fill the list's last positions; a list too short for them is refused.
    if (*count < added) {
        return E_INVALIDARG;
    }
    ids[*count - added] = kCodecFeature;
    if (protection) {
        ids[*count - 1] = kProtectionFeature;
    }
    return S_OK;
}

HRESULT VANTO_STDCALL VideoFeatureSupport(pd::D3D12DDI_HDEVICE device, std::uint32_t feature, std::uint32_t* count,
                                          std::uint32_t* values)
{
    VideoDevicePart* part = PartOf(device);
    if (part == nullptr) {
        return E_INVALIDARG;
    }
    const std::uint32_t bits = InterfaceBits(*part);
    auto answer = [&](std::uint32_t n, const std::uint32_t* list) -> HRESULT {
        if (values == nullptr) {
            if (count == nullptr) {
                return E_INVALIDARG;
            }
            *count = n;
            return S_OK;
        }
        if (count != nullptr && *count < n) {
            return E_INVALIDARG;
        }
        std::copy_n(list, n, values);
        return S_OK;
    };
    switch (feature) {
    case kCodecFeature:
        for (const VersionRow& row : kCodecVersions) {
            if ((bits & row.bit) != 0) {
                return answer(row.count, row.versions);
            }
        }
        return values == nullptr ? answer(1, nullptr) : S_OK;
    case kProtectionFeature: {
        const std::uint32_t level = (bits & 0x400) != 0 ? 3 : (bits & 0x100) != 0 ? 2 : 0;
        if (values != nullptr && level == 0) {
            return S_OK;
        }
        return answer(1, &level);
    }
    case kFeature6: {
        const std::uint32_t one = 1;
        return answer(1, &one);
    }
    default:
        return S_OK;
    }
}

HRESULT VANTO_STDCALL VideoFeatureEnable(pd::D3D12DDI_HDEVICE, std::uint32_t, std::uint32_t) { return S_OK; }

HRESULT VANTO_STDCALL VideoFeatureData(pd::D3D12DDI_HDEVICE device, std::uint32_t id, const void* data,
                                       std::size_t size)
{
    VideoDevicePart* part = PartOf(device);
    if (part == nullptr) {
        return E_INVALIDARG;
    }
    if (id != kSettingId) {
        return E_NOTIMPL;
    }
    if (size != sizeof(std::uint32_t) || data == nullptr) {
        return E_INVALIDARG;
    }
    std::uint32_t value;
    std::memcpy(&value, data, sizeof value);
    part->SetSetting(value);
    return S_OK;
}

void FillSecondaryTable(pd::DdiFunction* table)
{
    table[0] = reinterpret_cast<pd::DdiFunction>(static_cast<pd::Pfn<sh::ExtendedFeatureIds>>(VideoFeatureIds));
    table[1] = reinterpret_cast<pd::DdiFunction>(static_cast<pd::Pfn<sh::ExtendedFeatureSupport>>(VideoFeatureSupport));
    table[2] = reinterpret_cast<pd::DdiFunction>(static_cast<pd::Pfn<sh::ExtendedFeatureEnable>>(VideoFeatureEnable));
    table[3] = reinterpret_cast<pd::DdiFunction>(static_cast<pd::Pfn<sh::ExtendedFeatureData>>(VideoFeatureData));
}

constexpr const char16_t* kCodecValues[3] = {u"DisableHevcCodec", u"DisableVp9Codec", u"DisableAv1Codec"};

}  // namespace

std::uint32_t VideoDevicePart::CallbackCopySize(std::uint32_t interface)
{
    if (interface < 0xC0028) {
        return 248;
    }
    if (interface < 0xC0032) {
        return 252;
    }
    return interface < 0xC003C ? 256 : 264;
}

std::uint32_t VideoDevicePart::Setting() const
{
    std::uint32_t value;
    std::memcpy(&value, kernelCallbacks_ + kCallbackRoom - sizeof value, sizeof value);
    return value;
}

void VideoDevicePart::SetSetting(std::uint32_t value)
{
    std::memcpy(kernelCallbacks_ + kCallbackRoom - sizeof value, &value, sizeof value);
}

VideoDevicePart::VideoDevicePart(Adapter* adapter, const pd::D3D12DDIARG_CREATEDEVICE_0003& args,
                                 const VideoDeviceValues& values, void* handleMemory)
    : adapter_(adapter), runtimeDevice_(args.hRTDevice.handle), values_(values), handleMemory_(handleMemory)
{
    if (adapter_ != nullptr && args.pKTCallbacks != nullptr) {
        std::memcpy(kernelCallbacks_, args.pKTCallbacks, CallbackCopySize(values_.interface));
        SetSetting(0);
    }
    if (adapter_ != nullptr && values_.adapterCallbacks != nullptr && values_.interface >= kVideoCodecRegistryInterface) {
        for (unsigned i = 0; i < 3; ++i) {
            std::uint32_t value = 0;
            if (Succeeded(ReadAdapterRegistryDword(*adapter_, values_.adapterCallbacks, kCodecValues[i], value))) {
                codecs_[i] = static_cast<std::uint8_t>(value);
            }
        }
    }
    StartTraceRegistration();
}

void CreateVideoDevicePart(Adapter* adapter, const pd::D3D12DDIARG_CREATEDEVICE_0003* args,
                           const VideoDeviceValues* values, pd::DdiFunction* secondaryTable)
{
    if (adapter == nullptr || args == nullptr || values == nullptr || secondaryTable == nullptr) {
        return;
    }
    if (void* handleMemory = args->hDrvDevice.pDrvPrivate) {
        void* memory = ::operator new(sizeof(VideoDevicePart), std::align_val_t{alignof(VideoDevicePart)}, std::nothrow);
        if (memory == nullptr) {
            Throw(E_OUTOFMEMORY);
        }
        static_cast<void**>(handleMemory)[kVideoPartWord] = memory;
        std::memset(memory, 0, sizeof(VideoDevicePart));
        new (memory) VideoDevicePart(adapter, *args, *values, handleMemory);
    }
    FillSecondaryTable(secondaryTable);
}

void DestroyVideoDevicePart(pd::D3D12DDI_HDEVICE device) noexcept
{
    if (VideoDevicePart* part = PartOf(device)) {
        part->~VideoDevicePart();
        ::operator delete(part, std::align_val_t{alignof(VideoDevicePart)});
        static_cast<void**>(device.pDrvPrivate)[kVideoPartWord] = nullptr;
    }
    EndTraceRegistration();
}

HRESULT ReadAdapterRegistryDword(const Adapter& adapter, const pd::D3DDDI_ADAPTERCALLBACKS* callbacks,
                                 const char16_t* name, std::uint32_t& value)
{
    if (callbacks == nullptr) {
        return E_INVALIDARG;
    }
    pd::D3DDDI_QUERYREGISTRY_INFO record{};
    record.QueryType = 1;
    record.QueryFlags = 1;
    for (std::uint32_t i = 0; name[i] != 0 && i + 1 < pd::kRegistryValueNameLength; ++i) {
        record.ValueName[i] = name[i];
    }
    record.ValueType = pd::kRegistryValueDword;
    const pd::D3DDDICB_QUERYADAPTERINFO2 request{pd::kQueryAdapterRegistry, &record, sizeof record};
    if (callbacks->Entries[pd::AdapterCallback::QueryAdapterInfo] == nullptr) {
        return E_FAIL;
    }
    const std::uint32_t runtimeAdapter = adapter.Record().U32(RecordField::RuntimeAdapterHandle);
    const HRESULT hr = pd::CallbackAt<pd::AdapterCallback::QueryAdapterInfo>(*callbacks)(
        reinterpret_cast<pd::HANDLE>(static_cast<std::uintptr_t>(runtimeAdapter)), &request);
    if (hr != S_OK || record.Status != 0) {
        return E_FAIL;
    }
    value = record.OutputDword;
    return S_OK;
}

namespace {

constexpr HRESULT E_POINTER = MakeHr(0x80004003u);
constexpr std::uint32_t kProtectionBit = 14;   // of the record u32 at 704

enum class CapsAnswer : std::uint8_t { Flag, ContentTypeGuid };

struct ProtectedCapsRow {
    std::uint32_t type;
    std::uint32_t interfaceBit;   // of the record u32 at 732
    CapsAnswer answer;
    std::uint32_t words;          // of pData the answer reads or writes
};
constexpr ProtectedCapsRow kProtectedCaps[] = {
    {1057, 0x100, CapsAnswer::Flag, 2},
    {1072, 0x400, CapsAnswer::Flag, 2},
    {1073, 0x400, CapsAnswer::ContentTypeGuid, 3},
};

// The Direct3D 12 hardware-protected content type.
constexpr std::uint8_t kHardwareProtectedContent[16] = {0x4E, 0x08, 0xB0, 0x62, 0x0E, 0xC7, 0xAA, 0x4D,
                                                       0xA1, 0x09, 0x30, 0xFF, 0x8D, 0x5A, 0x04, 0x82};

}  // namespace

HRESULT VANTO_STDCALL VideoCapsFirstStage(pd::D3D12DDI_HADAPTER handle, const void* argument)
{
    const auto* args = static_cast<const pd::D3D12DDIARG_GETCAPS*>(argument);
    const auto* entry = static_cast<const AdapterEntry*>(handle.pDrvPrivate);
    if (entry == nullptr || args == nullptr || entry->adapter == nullptr) {
        return E_FAIL;
    }
    const ProtectedCapsRow* row = nullptr;
    for (const ProtectedCapsRow& r : kProtectedCaps) {
        if (r.type == args->Type) {
            row = &r;
        }
    }
    if (row == nullptr) {
        return E_NOTIMPL;
    }
    auto* data = static_cast<std::uint32_t*>(args->pData);
    if (data == nullptr) {
        return E_POINTER;
    }
    // An answer shorter than the words written would be overrun: the query goes on to the table.
    if (args->DataSize < 4 * row->words) {
        return E_INVALIDARG;
    }
    if (row->answer == CapsAnswer::ContentTypeGuid && data[2] == 0) {
        return E_POINTER;
    }
    const AdapterRecord& record = entry->adapter->Record();
    const bool supported = record.Bit(RecordField::ProtectionWord, kProtectionBit) &&
                           (record.U32(RecordField::InterfaceBits) & row->interfaceBit) != 0;
    if (row->answer == CapsAnswer::Flag) {
        data[1] = supported ? 1 : 0;
    } else if (supported) {
        std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(data[2])), kHardwareProtectedContent,
                    sizeof kHardwareProtectedContent);
    }
    return S_OK;
}

VideoTraceState CurrentVideoTraceState()
{
    return {traceRegistration.load() != 0, traceLevel.load(), traceKeywords.load()};
}

}  // namespace VANTO
