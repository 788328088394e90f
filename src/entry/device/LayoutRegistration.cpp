/*
 * Connects a device to the layout library in three separate steps: the kernel escape callback, the
 * device's handles and callbacks, and a translation table manager. Bits and values in the
 * adapter's record decide whether the escape is registered and whether a manager may be created.
 * The device step can also change that record, because an address range table answered by the
 * library is copied into it. Without a library client, the escape step fails once its conditions
 * are met, while the other two go on without the library.
 */
#include "entry/device/LayoutRegistration.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/TranslationTableCallbacks.h"
#include "platform/kernel/StructuredException.h"
#include "resources/LayoutClient.h"
#include "resources/LayoutDeviceRegistration.h"
#include "resources/TranslationTableManager.h"
#include "resources/memory/DeviceMemoryContext.h"

#include <cstring>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
using pd::CallbackAt;
namespace K = pd::KernelCallback;
namespace C = pd::CoreLayerCallback;

constexpr std::uint32_t kAddressingWord = RecordField::AddressingWord;
constexpr std::uint32_t kEscapeRenderCore = 12;
constexpr std::uint32_t kRecordValue4889 = 4889;
constexpr std::uint32_t kRecordValue4891 = 4891;

std::uint32_t RuntimeAdapterOf(const Adapter& adapter) { return adapter.Record().U32(RecordField::RuntimeAdapterHandle); }

}  // namespace

// Nothing is registered when the addressing word has bit 20 set and bit 0 clear. Otherwise the
// escape callback is demanded before the engine and render core tests, so a device that would skip
// registration still fails with E_FAIL when it has none.
void RegisterEscapeWithLayoutLibrary(const Adapter& adapter, const pd::D3D12DDIARG_CREATEDEVICE_0003& args)
{
    const AdapterRecord& record = adapter.Record();
    if (!record.Bit(kAddressingWord, 0) && record.Bit(kAddressingWord, 20)) {
        return;
    }
    const pd::DdiFunction escape = args.pKTCallbacks != nullptr ? args.pKTCallbacks->Entries[K::pfnEscapeCb] : nullptr;
    if (escape == nullptr) {
        Throw(E_FAIL);
    }
    // With bit 31 set, a render core code of 11 returns here and 12 goes on to register.
    if (!record.Bit(RecordField::EngineWord, 31) || record.U32(RecordField::RenderCoreCode) < kEscapeRenderCore) {
        return;
    }
    LayoutClient* client = adapter.LayoutLibrary().Client();
    // A missing client and a refused registration end in the same error.
    if (client == nullptr ||
        !client->RegisterEscape(RuntimeAdapterOf(adapter), args.hRTDevice.handle,
                                CallbackAt<K::pfnEscapeCb>(*args.pKTCallbacks), 0, 0, 0, 1, 0, 0, 0, 0, 0)) {
        Throw(E_OUTOFMEMORY);
    }
}

// The returned record holds the addresses of the caller's two callback references, the adapter and
// the paging queue, so all four must outlive its use.
LayoutLibraryDeviceRecord RegisterDeviceWithLayoutLibrary(Adapter& adapter, CallbackReference& coreLayer,
                                                          CallbackReference& kernel, DevicePagingQueue& pagingQueue,
                                                          std::uint32_t interfaceVersion)
{
    LayoutLibraryDeviceRecord device{&kernel, &coreLayer, &adapter, &pagingQueue};

    // This and the registration below are locals, so the pointers to them are good only until this
    // function returns.
    LayoutDeviceInfo info{};
    info.runtimeAdapter = RuntimeAdapterOf(adapter);
    info.runtimeDevice = kernel.runtimeDevice;
    info.pagingQueue = pagingQueue.handle;
    info.pagingFence = pagingQueue.fenceObject;
    const auto* kernelTable = static_cast<const pd::D3DDDI_DEVICECALLBACKS*>(kernel.table);
    // The position table sets which kernel callback lands in which slot; without a kernel table
    // each slot is null.
    for (unsigned i = 0; i < std::size(kLayoutKernelCallbackPositions); ++i) {
        info.kernelCallbacks[i] =
            kernelTable != nullptr ? reinterpret_cast<const void*>(kernelTable->Entries[kLayoutKernelCallbackPositions[i]])
                                   : nullptr;
    }
    info.runtimeDevice2 = kernel.runtimeDevice;
    const auto* coreTable = static_cast<const pd::D3D12DDI_CORELAYER_DEVICECALLBACKS*>(coreLayer.table);
    // Below this interface version, or without a core layer table, both allocation callbacks stay
    // null.
    if (interfaceVersion >= kCoreLayerAllocationInterface && coreTable != nullptr) {
        info.coreAllocate = reinterpret_cast<const void*>(coreTable->Entries[C::Allocate]);
        info.coreDeallocate = reinterpret_cast<const void*>(coreTable->Entries[C::Deallocate]);
    }

    AdapterRecord& record = adapter.Record();
    std::uint8_t* ranges = record.At(RecordField::AddressRanges);
    LayoutDeviceRegistration registration{};
    registration.info = &info;
    // Starts out pointing at the adapter's own table, so after the call an unchanged pointer means
    // there is nothing to copy. The same holds when no client exists.
    registration.addressRanges = ranges;
    // The offset is odd, so the bytes are copied instead of being read through a wider, misaligned
    // pointer.
    std::memcpy(&registration.value4889, record.At(kRecordValue4889), sizeof registration.value4889);
    registration.value4891 = record.U8(kRecordValue4891);

    if (LayoutClient* client = adapter.LayoutLibrary().Client()) {
        client->RegisterDevice(&registration);
    }
    // A library that answers no table leaves the adapter's own.
    if (registration.addressRanges != nullptr && registration.addressRanges != ranges) {
        // memmove stays correct even if the answered table overlaps the adapter's.
        std::memmove(ranges, registration.addressRanges, kGpuAddressRangeTableBytes);
    }
    return device;
}

// At least one of bits 20 and 21 must be set, or construction throws before a manager is
// requested. A null client is accepted and simply requests none.
TranslationTableRegistration::TranslationTableRegistration(LayoutClient* client, const Adapter& adapter)
    : client_(client)
{
    const AdapterRecord& record = adapter.Record();
    if (!record.Bit(kAddressingWord, 20) && !record.Bit(kAddressingWord, 21)) {
        Throw(E_INVALIDARG);
    }
    if (client_ != nullptr) {
        manager_ = client_->CreateTranslationTableManager(&TranslationTableCallbacks(), kTranslationTableFlags);
    }
}

void TranslationTableRegistration::Release() noexcept
{
    if (manager_ != nullptr && client_ != nullptr) {
        // At device teardown a fault inside the library can only be ignored.
        TranslationTableManager* const manager = manager_;
        platform::RunGuarded(platform::FaultMode::Ignore, [&] { client_->DestroyTranslationTableManager(manager); });
    }
    // Cleared even after a fault in the library, so a second call does nothing.
    manager_ = nullptr;
}

}  // namespace VANTO
