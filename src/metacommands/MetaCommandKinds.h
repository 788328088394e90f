// The ten metacommand kinds: the GUID the runtime names each by, its name, the interface version from
// which it is offered, its create block and this driver's private size. The kind is the row's index.
#pragma once

#include "metacommands/MetaCommandSupport.h"
#include "platform/ddi/MetaCommandArgs.h"

#include <array>
#include <cstdint>
#include <string>

namespace VANTO {

inline constexpr unsigned kMetaCommandKindCount = 10;

struct MetaCommandKindRow {
    platform::ddi::GUID guid;
    const char16_t* name;
    std::uint32_t minInterface;       // compared with the high word of the negotiated version
    std::uint32_t descriptionBytes;   // the create block; 0 for the kinds the driver creates none of
    std::uint32_t privateSize;        // before the video DLL's share
};

const std::array<MetaCommandKindRow, kMetaCommandKindCount>& MetaCommandKindTable();

// The ten names, index = kind; kind 9's is empty. They live until the module unloads.
const std::array<std::u16string, kMetaCommandKindCount>& GetMetaCommandNames();

// The minimums as 64-bit values with a zero high word, index = kind.
const std::array<std::uint64_t, kMetaCommandKindCount>& MetaCommandMinInterfaceVersion();

// EnumerateMetaCommands' work: with no array the number of kinds 0-8 the adapter's negotiated
// version offers; with one, the offered kinds 0-9 in table order, at most the caller's count of them.
// The count is not changed when the array is written. Nothing happens without a count.
void FillMetaCommandDescs(std::uint32_t* count, platform::ddi::D3D12DDI_META_COMMAND_DESC* descs,
                          const Adapter& adapter);

}  // namespace VANTO
