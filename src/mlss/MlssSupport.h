// What the selectors' support enumerations share: the entry walk, the layout test of an entry and the
// filling of a record's tensor blocks.
#pragma once

#include "metacommands/SupportQueryLayouts.h"
#include "mlss/SelectorBases.h"

#include <cstdint>

namespace MLSS {

// 255 marks all four dimensions of a tensor's block, 0 none.
struct MlssMarks {
    std::uint8_t tensor[4];
};
inline constexpr MlssMarks kAllMarked{{255, 255, 255, 255}};
inline constexpr MlssMarks kNoneMarked{{0, 0, 0, 0}};

inline constexpr std::uint64_t kFirstRecordFlags = VANTO::QueryRecordFlag::Preferred;
inline constexpr std::uint64_t kLaterRecordFlags = VANTO::QueryRecordFlag::Supported;

// The entry's layouts against capability bytes 4 to 7; the third only when that tensor is present.
bool CheckQueryEntryLayouts(const MlssCapabilityMask* capabilities, const VANTO::QueryEntry<4>& entry,
                            bool thirdPresent);

void FillMlssTensorSupportBlock(VANTO::QueryTensorBlock& block, std::uint64_t baseAlignment, std::uint64_t layout,
                                const VANTO::QueryTensorDesc& tensor, std::uint8_t marks, std::uint64_t adapterValue);
// The blocks of input, filter, bias (when present) and output.
void AddMlssConvolutionSupportRecord(std::uint32_t entry, const VANTO::ConvolutionQueryInput& query,
                                     const MlssMarks& marks, const MlssContext& context, VANTO::QueryRecord<4>& record);
// A whole record: header, the blocks of A, B, C (when present) and output, and the flags.
void AddMlssGemmSupportRecord(std::uint32_t entry, const MlssQueryShape& shape, const MlssMarks& marks,
                              const MlssContext& context, MlssQueryAnswer& answer);

// Takes the next record, lets `fill` write it, then sets its flags: the first record is preferred.
template <typename Fill>
void AppendMlssSupportRecord(MlssQueryAnswer& answer, std::uint32_t entry, Fill&& fill)
{
    VANTO::QueryRecord<4>& record = answer.Records[answer.RecordCount];
    answer.RecordCount += 1;
    record.Header.EntryIndex = entry;
    fill(record);
    record.Header.RecordFlags = answer.RecordCount == 1 ? kFirstRecordFlags : kLaterRecordFlags;
}

// Every entry below the count, not yet answered, that passes `test` gets a record through `add`.
template <typename Test, typename Add>
void ForEachOpenEntry(std::uint64_t entryCount, std::uint32_t* entryUsed, Test&& test, Add&& add)
{
    const unsigned count = VANTO::QueryEntryCount(entryCount);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (entryUsed[i] != 0 || !test(i)) continue;
        add(i);
        entryUsed[i] = 1;
    }
}

}  // namespace MLSS
