// What the memory-layout library stand-in answers, shared with the tests that check the driver against
// it: a fixed cache value per usage code, a platform record of fixed values, the rules by which it lays
// out requests, and the translation-table manager it gives every device.
#pragma once

#include "commands/GpuVaUpdateBatch.h"
#include "resources/TranslationTableManager.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform::siblings::layout {

// The platform record of client operation 16: product code at 0, render-core code at 12 (as the
// library was initialised with them), and a fixed value at 14144.
inline constexpr std::uint32_t kPlatformRecordBytes = 14160;
inline constexpr std::uint32_t kPlatformValueOffset = 14144;
inline constexpr std::uint32_t kPlatformValue = 0x00000003;

struct UsageCacheValue {
    std::uint32_t usage;
    std::uint32_t value;
};

// One value per usage code the driver asks for; its low 7 bits are the cache-policy index.
inline constexpr UsageCacheValue kUsageCacheValues[] = {
    {1, 0x5A01},   {6, 0x5A02},   {28, 0x5A03},  {29, 0x5A04},  {31, 0x5A05},  {32, 0x5A06},  {35, 0x5A07},
    {36, 0x5A08},  {37, 0x5A09},  {38, 0x5A0A},  {40, 0x5A0B},  {41, 0x5A0C},  {42, 0x5A0D},  {43, 0x5A0E},
    {44, 0x5A0F},  {45, 0x5A10},  {46, 0x5A11},  {47, 0x5A12},  {48, 0x5A13},  {49, 0x5A14},  {50, 0x5A15},
    {51, 0x5A16},  {52, 0x5A17},  {54, 0x5A18},  {55, 0x5A19},  {56, 0x5A1A},  {62, 0x5A1B},  {65, 0x5A1C},
    {66, 0x5A1D},  {67, 0x5A1E},  {68, 0x5A1F},  {69, 0x5A20},  {71, 0x5A21},  {72, 0x5A22},  {73, 0x5A23},
    {74, 0x5A24},  {75, 0x5A25},  {78, 0x5A26},  {79, 0x5A27},  {81, 0x5A28},  {242, 0x5A29}, {243, 0x5A2A},
};
// Any other usage code.
inline constexpr std::uint32_t kDefaultCacheValue = 0x5A00;

constexpr std::uint32_t CacheValueFor(std::uint32_t usage)
{
    for (const UsageCacheValue& row : kUsageCacheValues) {
        if (row.usage == usage) {
            return row.value;
        }
    }
    return kDefaultCacheValue;
}

// The client operations the blit engine calls, and what the stand-in answers:
// - 4, the cache value of a layout: the value of the layout's usage code;
// - 13, the address-type query: kAddressTypeAnswer for the query (1, 16), else 0;
// - 20, block compression: the format codes of 4x4 elements (kFormatElements);
// - 21, the surface format of a library code: its low 9 bits, and bit 12 for codes of 0x200 and up.
// The stand-in counts the calls of these and of operations 3 and 19 (LayoutStandInOperationCalls).
inline constexpr std::uint32_t kAddressTypeQuery = 1;
inline constexpr std::uint32_t kAddressTypeQuerySize = 16;
inline constexpr std::uint8_t kAddressTypeAnswer = 1;
inline constexpr std::array<std::uint32_t, 6> kCountedOperations = {3, 4, 13, 19, 20, 21};

constexpr std::uint32_t SurfaceFormatOf(std::uint32_t formatCode)
{
    return (formatCode & 0x1FF) | (formatCode >= 0x200 ? 0x1000 : 0);
}

// Layouts (client operation 30). Memory is always laid out row-major:
// - buffers (type 6): one row of the width rounded up to 4 KB, or to the base alignment when larger;
// - textures: element rows of ceil(width / element width) elements at the format's bits per element,
//   the pitch rounded up to 64 bytes; mips stacked one below the other, each rounded up to 4 rows; that
//   many rows per slice, times depth, array size and samples; the size rounded up to 4 KB.
// Flag words are the request's, plus bit 19 of flag word 2 (linear) for every buffer; a texture is
// linear only when it asks to be, and keeps the tiling bits of flag word 3 it asked for. A layout with
// a base alignment of 64 KB or more, or one asking for 64 KB tiles (flag word 3 bits 0x300 or the
// standard swizzle, flag word 2 bit 26), is 64 KB aligned and uses 64 KB pages; none uses 2 MB pages.
// Colour compression inside the main surface (flag word 1 bit 5) adds an auxiliary description: a
// compression part of one byte per 256 bytes of the main size, rounded up to 4 KB (aux field 296),
// then, when the clear colour lives there too (flag word 0 bit 12), 64 bytes of clear colour (aux
// field 288); the auxiliary size is their sum rounded up to 4 KB.
// The standard-layout size (operation 12's whole-resource preset) is the main size.
// Cannot be laid out (null): width 0, an unknown type, a texture with height, depth or array size 0,
// with format code 0, or with a highest mip beyond the levels of its largest dimension, and any
// layout of more than 2^48 bytes (the GPU's address space).
// A shared allocation's private data (an image of the layout object) gives back the same layout.
inline constexpr std::uint64_t kLayoutGranularity = 4096;
inline constexpr std::uint32_t kPitchAlignment = 64;
inline constexpr std::uint32_t kRowAlignment = 4;
inline constexpr std::uint32_t kSurfaceAlignment = 4;   // horizontal and vertical, in pixels
inline constexpr std::uint32_t k64KPagesAlignment = 0x10000;
inline constexpr std::uint64_t kLargestLayout = 1ull << 48;
// Bit 19 of flag word 2: the layout is linear.
inline constexpr std::uint32_t kLinearFlag = 0x80000;
// Requests for 64 KB tiles: flag word 3 tiling bits, flag word 2 standard swizzle.
inline constexpr std::uint32_t k64KTilingFlags3 = 0x300;
inline constexpr std::uint32_t kStandardSwizzleFlag2 = 0x4000000;
// Colour compression and clear colour inside the main surface.
inline constexpr std::uint32_t kCompressionInMainFlag1 = 0x20;
inline constexpr std::uint32_t kClearColourInMainFlag0 = 0x1000;
inline constexpr std::uint64_t kCompressionRatio = 256;
inline constexpr std::uint64_t kClearColourBytes = 64;
// Operations 97 and 98 reserve and give back a layout's GPU address range through the driver's service
// callback (operation codes 0 and 1 of a 44-byte record), marking the layout reserved (flag word 1 bit 3)
// while it holds one; without a callback nothing can be reserved.
inline constexpr std::uint32_t kServiceRecordBytes = 44;
inline constexpr std::uint32_t kServiceRecordFormat = 2;
inline constexpr std::uint32_t kServiceRecordKind = 19;
inline constexpr std::uint32_t kServiceReserveRange = 0;
inline constexpr std::uint32_t kServiceReleaseRange = 1;
inline constexpr std::uint32_t kReservedAddressFlag1 = 0x8;
// The depth-pitch factor of every tile mode (client operation 103).
inline constexpr std::uint32_t kTileModeDepthFactor = 1;
// The CPU-visible memory segment the library context names.
inline constexpr std::uint8_t kCpuVisibleSegment = 1;

// Bits per element of the library's format codes (per 4x4 block for the compressed ones); 32 for any
// code not listed. The buffer code 0x145 counts bytes.
struct FormatBits {
    std::uint32_t format;
    std::uint32_t bits;
};
inline constexpr FormatBits kFormatBits[] = {
    {204, 128}, {199, 128}, {201, 128}, {196, 96},  {331, 96},  {168, 64},  {164, 64},  {169, 64},  {166, 64},
    {165, 64},  {188, 64},  {183, 64},  {185, 64},  {175, 64},  {330, 64},  {374, 64},  {369, 64},  {373, 64},
    {112, 16},  {113, 16},  {110, 16},  {109, 16},  {148, 16},  {143, 16},  {147, 16},  {145, 16},  {144, 16},
    {21, 16},   {17, 16},   {15, 16},   {326, 16},  {106, 8},   {107, 8},   {104, 8},   {103, 8},   {5, 8},
    {325, 8},   {349, 8},   {347, 8},   {353, 16},  {356, 16},  {320, 64},  {311, 64},  {321, 128}, {312, 128},
    {314, 128}, {315, 128},
};
inline constexpr std::uint32_t kDefaultFormatBits = 32;

// Element sizes in pixels: 4x4 blocks for the compressed codes, 2x1 for the packed two-pixel ones.
struct FormatElement {
    std::uint32_t format;
    std::uint32_t width;
    std::uint32_t height;
};
inline constexpr FormatElement kFormatElements[] = {
    {320, 4, 4}, {321, 4, 4}, {311, 4, 4}, {312, 4, 4}, {314, 4, 4}, {315, 4, 4},
    {378, 2, 1}, {380, 2, 1}, {379, 2, 1}, {369, 2, 1}, {373, 2, 1},
};
// Per-format facts cover the codes below this.
inline constexpr std::uint32_t kFormatCodeCount = 512;

// Multi-plane formats (platform operation 19).
inline constexpr std::uint32_t kMultiPlaneFormats[] = {347, 349, 353, 356};

constexpr bool IsBlockCompressed(std::uint32_t formatCode)
{
    for (const FormatElement& row : kFormatElements) {
        if (row.format == formatCode) {
            return row.width == 4 && row.height == 4;
        }
    }
    return false;
}


// The translation-table manager the stand-in answers for a device: it keeps the callbacks the device
// registered, hands out ranges upward from the window's base, and records every submission, so tests
// can drive the callbacks and see what was submitted.
class TranslationTablesStandIn final : public VANTO::TranslationTableManager {
public:
    struct Submission {
        std::uint32_t context;
        std::uint32_t count;
        std::uint64_t fenceValue;
        VANTO::GpuVaOperation first;
    };
    struct Reservation {
        const void* context;
        VANTO::TranslationRangeRequest request;
    };

    TranslationTablesStandIn(const VANTO::TranslationTableCallbackTable* callbacks, std::uint32_t flags)
        : callbacks_(callbacks), flags_(flags)
    {
    }
    ~TranslationTablesStandIn() = default;

    const VANTO::TranslationTableCallbackTable* Callbacks() const { return callbacks_; }
    std::uint32_t Flags() const { return flags_; }

    std::int32_t ReserveRange(const void* context, VANTO::TranslationRangeRequest* request, std::uint32_t) override
    {
        std::lock_guard lock(mutex_);
        request->VirtualAddress = request->MinimumAddress + next_;
        request->PagingFenceValue = ++pagingFence_;
        next_ += (request->Size + kLayoutGranularity - 1) / kLayoutGranularity * kLayoutGranularity;
        reservations_.push_back({context, *request});
        return 0;
    }
    // Mappings into reserved ranges are recorded; the pages they name stay where the kernel mapped them.
    std::int32_t MapRange(const VANTO::TranslationMapRequest* request, std::uint32_t) override
    {
        std::lock_guard lock(mutex_);
        maps_.push_back(*request);
        return 0;
    }
    std::int32_t Settle(std::uint32_t, std::uint32_t) override
    {
        std::lock_guard lock(mutex_);
        ++settles_;
        return 0;
    }
    std::int32_t SubmitUpdates(const VANTO::GpuVaUpdateSubmission* submission) override
    {
        std::lock_guard lock(mutex_);
        submissions_.push_back({submission->context, submission->count, submission->fenceValue,
                                submission->count != 0 ? submission->operations[0] : VANTO::GpuVaOperation{}});
        return submitResult_;
    }
    std::int32_t ReleaseRange(const void*, const VANTO::TranslationRangeRelease* release, std::uint32_t) override
    {
        std::lock_guard lock(mutex_);
        releases_.push_back(*release);
        return 0;
    }

    std::vector<Submission> Submissions()
    {
        std::lock_guard lock(mutex_);
        return submissions_;
    }
    std::vector<Reservation> Reservations()
    {
        std::lock_guard lock(mutex_);
        return reservations_;
    }
    std::vector<VANTO::TranslationRangeRelease> Releases()
    {
        std::lock_guard lock(mutex_);
        return releases_;
    }
    std::vector<VANTO::TranslationMapRequest> Maps()
    {
        std::lock_guard lock(mutex_);
        return maps_;
    }
    int Settles()
    {
        std::lock_guard lock(mutex_);
        return settles_;
    }
    // What the next submissions answer.
    void SetSubmitResult(std::int32_t result)
    {
        std::lock_guard lock(mutex_);
        submitResult_ = result;
    }

private:
    const VANTO::TranslationTableCallbackTable* callbacks_;
    std::uint32_t flags_;
    std::mutex mutex_;
    std::uint64_t next_ = 0;
    std::uint64_t pagingFence_ = 0;
    std::vector<VANTO::TranslationMapRequest> maps_;
    int settles_ = 0;
    std::int32_t submitResult_ = 0;
    std::vector<Submission> submissions_;
    std::vector<Reservation> reservations_;
    std::vector<VANTO::TranslationRangeRelease> releases_;
};

// Tile mappings (client operations 45 and 46): each operation records what it was handed and stages the
// number of map entries the script names through the driver's callback, one 64 KB page each (operation
// code 2 of a 104-byte record, set 0, the callback's context in the record's context word), then answers
// the script's result; the first callback failure ends the staging and is answered instead. Page-table
// updates (operation 47) are recorded and answer the script's page-table result.
inline constexpr std::uint32_t kTileRecordBytes = 104;
inline constexpr std::uint32_t kServiceMap = 2;
inline constexpr std::uint64_t kTilePageBytes = 65536;
inline constexpr std::uint32_t kTileLogUpdates = 16;

struct TileMappingScript {
    std::uint32_t stagedEntries = 0;     // per operation
    std::int32_t result = 0;             // of the mapping operations
    std::int32_t pageTableResult = 0;    // of the page-table updates
};

struct PageTableUpdateRecord {
    std::uint32_t fenceObject;
    std::uint32_t count;
    std::uint64_t fenceValue;
    std::uint32_t firstContext;          // the first context word of the set
    std::uint64_t firstAddress;          // the first entry's mapped address
};

struct TileMappingLog {
    int updates = 0;
    int copies = 0;
    // The last update's request.
    std::uint32_t regionCount = 0;
    std::uint32_t rangeCount = 0;
    std::uint32_t flags = 0;
    std::uint32_t heapAllocation = 0;
    std::uint32_t auxPoolAllocation = 0;
    std::uint64_t auxPoolSize = 0;
    // The last copy's request.
    std::uint32_t copyFlags = 0;
    bool copyHadBothLayouts = false;
    std::int32_t lastCallbackResult = 0;
    int pageTableUpdates = 0;             // all of them; the first kTileLogUpdates are kept
    PageTableUpdateRecord update[kTileLogUpdates] = {};
};

// void (const TileMappingScript*): sets the script and clears the log. void (TileMappingLog*): the log.
using ScriptTileMappingsFn = void (*)(const TileMappingScript*);
using TileMappingLogFn = void (*)(TileMappingLog*);
inline constexpr const char* kScriptTileMappingsEntry = "LayoutStandInScriptTileMappings";
inline constexpr const char* kTileMappingLogEntry = "LayoutStandInTileMappingLog";

// Exported by the stand-in for the tests: live layout objects and managers, device registrations.
using LiveCountFn = int (*)();
inline constexpr const char* kLiveLayoutsEntry = "LayoutStandInLiveLayouts";
inline constexpr const char* kLiveManagersEntry = "LayoutStandInLiveManagers";
inline constexpr const char* kRegistrationsEntry = "LayoutStandInDeviceRegistrations";
inline constexpr const char* kEscapeRegistrationsEntry = "LayoutStandInEscapeRegistrations";
// Switches the device registrations that follow to answer no address-range table (non-zero) or to
// leave the adapter's (0).
using SwitchFn = void (*)(int);
inline constexpr const char* kAnswerNoAddressRangesEntry = "LayoutStandInAnswerNoAddressRanges";
// void (std::uint32_t operation): from now on the operation named (34, destroying a layout object; 40,
// a translation-table manager; 73, a residency notice) raises a fault once it has done its work; 0 ends it.
using FaultOperationFn = void (*)(std::uint32_t);
inline constexpr const char* kFaultOperationEntry = "LayoutStandInFaultOperation";
inline constexpr std::uint32_t kDestroyLayoutOperation = 34;
inline constexpr std::uint32_t kDestroyManagerOperation = 40;
inline constexpr std::uint32_t kNotifyResidencyOperation = 73;
// int (std::uint32_t operation): calls of one counted operation so far; -1 for one not counted.
using OperationCallsFn = int (*)(std::uint32_t);
inline constexpr const char* kOperationCallsEntry = "LayoutStandInOperationCalls";

}  // namespace platform::siblings::layout
