// The writing of one support-query answer: the record count first, then each accepted entry's record
// in order, never more than the 16 the answer holds.
#pragma once

#include "metacommands/SupportQueryLayouts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace VANTO {

class Adapter;

// A tensor's block: base alignment 4, the element count of its strided dimensions, the adapter's tensor
// value, dimension alignments 1, 1, 1, 1, 0 and the first four marks all ones or all zero.
void FillQueryTensorBlock(QueryTensorBlock& block, const QueryTensorDesc& tensor, std::uint64_t adapterValue,
                          bool marks);

// The LSTM record's blocks: the required tensors and each present optional one, all marks set.
void FillLstmQueryRecord(QueryRecord<kLstmTensors>& record, const LstmQueryInput& input, const Adapter& adapter);

template <unsigned N>
class QueryAnswerWriter {
public:
    // Empties the answer: a validation that throws after this leaves no records.
    explicit QueryAnswerWriter(void* output) : answer_(*static_cast<QueryAnswer<N>*>(output))
    {
        answer_.RecordCount = 0;
    }

    unsigned Count() const { return unsigned(answer_.RecordCount); }

    // The next record, its tensor blocks cleared.
    QueryRecord<N>& Append(std::uint64_t entry, std::uint64_t flags)
    {
        QueryRecord<N>& record = answer_.Records[Count()];
        answer_.RecordCount = Count() + 1;
        std::memset(static_cast<void*>(record.Tensors), 0, sizeof record.Tensors);
        record.Header.RecordFlags = flags;
        record.Header.EntryIndex = entry;
        return record;
    }

    // The first record is preferred, later ones only supported.
    QueryRecord<N>& AppendInOrder(std::uint64_t entry)
    {
        return Append(entry, Count() == 0 ? QueryRecordFlag::Preferred : QueryRecordFlag::Supported);
    }

    QueryRecord<N>& Record(unsigned n) { return answer_.Records[n]; }

    void SwapWithFirst(unsigned n)
    {
        if (n != 0 && n < Count()) {
            std::swap(answer_.Records[0], answer_.Records[n]);
        }
    }

private:
    QueryAnswer<N>& answer_;
};

}  // namespace VANTO
