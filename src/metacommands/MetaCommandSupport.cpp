#include "metacommands/MetaCommandSupport.h"

#include <cstring>

namespace VANTO {

std::span<const platform::ddi::GUID> GetMetaCommandGuidTable() { return {}; }

bool GuidEquals(const platform::ddi::GUID& a, const platform::ddi::GUID& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void QueryConvolutionMetaCommandSupport(const void*, void*, const Adapter&) {}
void QueryGemmMetaCommandSupport(const void*, void*, const Adapter&) {}
void QueryPoolingMetaCommandSupport(const void*, void*, const Adapter&) {}
void QueryLstmMetaCommandSupport(const void*, void*, const Adapter&) {}
void QueryMvnMetaCommandSupport(const void*, void*, const Adapter&) {}

}  // namespace VANTO
