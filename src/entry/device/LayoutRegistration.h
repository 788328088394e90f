// The device's registrations with the memory-layout library: the escape route (before the device is
// made), the device itself with its callbacks and paging queue, and the translation-table callbacks,
// whose manager lives as long as the device.
#pragma once

#include "platform/ddi/AdapterInterface.h"

namespace VANTO {

class Adapter;
class LayoutClient;
class TranslationTableManager;
struct DevicePagingQueue;
struct CallbackReference;

// RegisterEscapeWithLayoutLibrary: only where the library sends page-table work as escapes, and only on
// render cores from 12 with bit 31 of the record u32 at 616. E_FAIL without an escape callback,
// E_OUTOFMEMORY when the library refuses.
void RegisterEscapeWithLayoutLibrary(const Adapter& adapter, const platform::ddi::D3D12DDIARG_CREATEDEVICE_0003& args);

// The device record the library keeps: the callback references, the adapter and the paging queue.
struct LayoutLibraryDeviceRecord {
    CallbackReference* kernel = nullptr;
    CallbackReference* coreLayer = nullptr;
    Adapter* adapter = nullptr;
    DevicePagingQueue* pagingQueue = nullptr;
};

// RegisterDeviceWithLayoutLibrary (client operation 52). The adapter's GPU address-range table takes
// whatever table the library answers.
LayoutLibraryDeviceRecord RegisterDeviceWithLayoutLibrary(Adapter& adapter, CallbackReference& coreLayer,
                                                          CallbackReference& kernel, DevicePagingQueue& pagingQueue,
                                                          std::uint32_t interfaceVersion);

// The translation-table callbacks (operation 37, flags 3) and their manager; given back through
// operation 40. A record u32 at 620 with bits 20 and 21 both clear has no translation-table mode:
// E_INVALIDARG.
class TranslationTableRegistration {
public:
    TranslationTableRegistration(LayoutClient* client, const Adapter& adapter);
    ~TranslationTableRegistration() { Release(); }
    TranslationTableRegistration(const TranslationTableRegistration&) = delete;
    TranslationTableRegistration& operator=(const TranslationTableRegistration&) = delete;

    TranslationTableManager* Manager() const { return manager_; }
    void Release() noexcept;

private:
    LayoutClient* client_;
    TranslationTableManager* manager_ = nullptr;
};

}  // namespace VANTO
