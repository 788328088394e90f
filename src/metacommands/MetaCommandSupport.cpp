/*
 * Answers questions about an adapter from its record, where both feature bits share one word, and
 * from its tensor value; callers use these to decide what to offer.
 */
#include "metacommands/MetaCommandSupport.h"

#include "entry/EntryLayer.h"
#include "metacommands/MetaCommandValidation.h"

#include <cstring>

namespace VANTO {

bool MetaCommandsOffered(const Adapter& adapter)
{
    return (adapter.Record().U32(RecordField::InterfaceBits) & kMetaCommandFeatureBit) != 0;
}

bool GuidEquals(const platform::ddi::GUID& a, const platform::ddi::GUID& b)
{
    // A GUID's fields fill its 16 bytes without padding, so equal bytes mean equal values.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::int32_t ProductFamilyOf(const Adapter& adapter) { return adapter.Record().I32(RecordField::ProductFamily); }

std::int32_t RenderCoreFamilyOf(const Adapter& adapter) { return adapter.Record().I32(RecordField::RenderCoreCode); }

bool MvnOffered(const Adapter& adapter)
{
    return (adapter.Record().U32(RecordField::InterfaceBits) & kMvnFeatureBit) != 0;
}

std::uint64_t MetaCommandTensorValueOf(const Adapter& adapter) { return adapter.MetaCommandTensorValue(); }

}  // namespace VANTO
