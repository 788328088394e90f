#include "metacommands/SupportQueryAnswer.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

TensorDesc ToTensorDesc(const QueryTensorDesc& query)
{
    TensorDesc desc{};
    std::memcpy(static_cast<void*>(&desc), &query, sizeof query);
    return desc;
}

OptionalTensorDesc ToTensorDesc(const OptionalQueryTensorDesc& query)
{
    OptionalTensorDesc desc{};
    static_cast<TensorDesc&>(desc) = ToTensorDesc(static_cast<const QueryTensorDesc&>(query));
    desc.IsNull = query.IsNull;
    return desc;
}

unsigned QueryEntryCount(std::uint64_t entryCount)
{
    return unsigned(std::min<std::uint64_t>(entryCount, kQueryEntries));
}

void FillQueryTensorBlock(QueryTensorBlock& block, const QueryTensorDesc& tensor, std::uint64_t adapterValue,
                          bool marks)
{
    constexpr std::uint64_t kAlignments[kMaxTensorDimensions] = {1, 1, 1, 1, 0};
    const std::uint64_t mark = marks ? ~std::uint64_t(0) : 0;
    block.BaseAlignment = 4;
    block.ElementCount = ToTensorDesc(tensor).CalcElementCount();
    block.AdapterValue = adapterValue;
    std::copy(std::begin(kAlignments), std::end(kAlignments), block.DimensionAlignment);
    std::fill_n(block.DimensionMarks, 4, mark);
    block.DimensionMarks[4] = 0;
}

}  // namespace VANTO
