// The adapter's binding to the memory-layout library "ztdlmx32.dll": loaded and initialised while the
// adapter opens, its client interface kept for every layout call, the library's cache value read once
// per usage code, released when the adapter closes.
#pragma once

#include "core/Core.h"
#include "platform/kernel/Module.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace VANTO {

class AdapterRecord;
class LayoutClient;

// The record "_InitializeLmx@8" receives (76 bytes, 32-bit pointers).
struct LayoutInitArgs {
    std::uint8_t platformBlock[48];  // the record's platform block, product and render-core codes mapped
    std::uint8_t* firstCapsBlock;    // into the adapter's record copy: bytes 568..791
    std::uint8_t* settingsBlock;     // bytes 792..1111, so later changes reach the library
    std::uint8_t* secondCapsBlock;   // bytes 1513..4584
    std::uint32_t value4892;
    std::uint32_t reserved;
    std::uint8_t* recordFrom8;       // byte 8 of the record copy
    std::uint32_t clientKind;        // 5
};
static_assert(sizeof(LayoutInitArgs) == 76);
static_assert(offsetof(LayoutInitArgs, firstCapsBlock) == 48 && offsetof(LayoutInitArgs, value4892) == 60 &&
              offsetof(LayoutInitArgs, recordFrom8) == 68 && offsetof(LayoutInitArgs, clientKind) == 72);

// The library's usage codes whose cache values the adapter keeps, in the order it keeps them. Codes 49
// and 35 appear twice; each index keeps its own answer.
inline constexpr std::array<std::uint32_t, 44> kUsageCodeTable = {
    44, 45, 46, 73, 74, 75, 49, 52, 78, 55, 51, 32, 31, 54, 56, 69, 71, 66, 72, 29, 47, 43,
    65, 68, 67, 1,  6,  48, 49, 35, 36, 37, 38, 40, 42, 41, 35, 50, 81, 79, 28, 242, 243, 62,
};
using UsageCacheValues = std::array<std::uint32_t, kUsageCodeTable.size()>;

// The library's entries (stdcall).
using PfnInitializeLmx = std::int32_t(VANTO_STDCALL*)(const LayoutInitArgs* args, LayoutClient** client);
using PfnLmxAdapterDestroy = std::int32_t(VANTO_STDCALL*)(LayoutClient* const* client);

// The product code and render-core code as the library is to see them.
std::uint32_t LibraryProductCode(std::uint32_t productCode);
std::uint32_t LibraryRenderCoreCode(std::uint32_t renderCoreCode);

class LayoutLibraryBinding {
public:
    static constexpr const char* kLibraryName = "ztdlmx32.dll";
    static constexpr const char* kInitializeEntry = "_InitializeLmx@8";
    static constexpr const char* kDestroyEntry = "_LmxAdapterDestroy@4";

    // The library is required: one that cannot be loaded, lacks its initialisation entry, faults in it
    // or returns no client fails the open with E_FAIL, leaving nothing loaded.
    LayoutLibraryBinding(AdapterRecord& record, bool fromDriverFolder);
    ~LayoutLibraryBinding();
    LayoutLibraryBinding(const LayoutLibraryBinding&) = delete;
    LayoutLibraryBinding& operator=(const LayoutLibraryBinding&) = delete;

    LayoutClient* Client() const { return client_; }
    const UsageCacheValues& CacheValues() const { return usageCacheValues_; }
    platform::ModuleHandle Module() const { return module_; }

private:
    void Release() noexcept;

    LayoutClient* client_ = nullptr;
    UsageCacheValues usageCacheValues_{};
    platform::ModuleHandle module_ = nullptr;
};

}  // namespace VANTO
