#include "metacommands/MetaCommandSupport.h"

#include "entry/EntryLayer.h"

#include <cstring>

namespace VANTO {

bool MetaCommandsOffered(const Adapter& adapter)
{
    return (adapter.Record().U32(RecordField::InterfaceBits) & kMetaCommandFeatureBit) != 0;
}

bool GuidEquals(const platform::ddi::GUID& a, const platform::ddi::GUID& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The support queries come with the validation; until then each leaves its answer as passed (no records).
void QueryConvolutionMetaCommandSupport(const void*, void*, const Adapter&) {}
void QueryGemmMetaCommandSupport(const void*, void*, const Adapter&) {}
void QueryPoolingMetaCommandSupport(const void*, void*, const Adapter&) {}
void QueryLstmMetaCommandSupport(const void*, void*, const Adapter&) {}
void QueryMvnMetaCommandSupport(const void*, void*, const Adapter&) {}

}  // namespace VANTO
