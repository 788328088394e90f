// What the capability query asks of the metacommands: their GUID table (index = kind) and the support
// query of each queried kind. Until the metacommands exist the table is empty and every support query
// answers that nothing is supported (the answer is left as the caller passed it).
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <span>

namespace VANTO {

class Adapter;

namespace MetaCommandKind {
inline constexpr unsigned Convolution = 3;
inline constexpr unsigned Gemm = 4;
inline constexpr unsigned MeanVarianceNormalization = 5;
inline constexpr unsigned Pooling = 6;
inline constexpr unsigned Lstm = 7;
inline constexpr unsigned DStorageCustom = 8;
}  // namespace MetaCommandKind

std::span<const platform::ddi::GUID> GetMetaCommandGuidTable();
bool GuidEquals(const platform::ddi::GUID& a, const platform::ddi::GUID& b);

using MetaCommandSupportQuery = void (*)(const void* input, void* output, const Adapter& adapter);
void QueryConvolutionMetaCommandSupport(const void* input, void* output, const Adapter& adapter);
void QueryGemmMetaCommandSupport(const void* input, void* output, const Adapter& adapter);
void QueryPoolingMetaCommandSupport(const void* input, void* output, const Adapter& adapter);
void QueryLstmMetaCommandSupport(const void* input, void* output, const Adapter& adapter);
void QueryMvnMetaCommandSupport(const void* input, void* output, const Adapter& adapter);

}  // namespace VANTO
