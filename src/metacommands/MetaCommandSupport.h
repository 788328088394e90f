// What the rest of the driver asks of the metacommands: the kinds and their GUID table (index = kind),
// the support query of each queried kind, and the bodies of the metacommand device DDIs. Each body
// calls the video DLL's entry of its own slot itself.
#pragma once

#include "core/Core.h"
#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace VANTO {

class Adapter;
class Device;

// The metacommand kinds, in table order. Kinds 0-2 are the first versions of 3, 4 and 6; kind 8 is
// listed but never created; kind 9 only reaches the video DLL.
namespace MetaCommandKind {
inline constexpr unsigned ConvolutionV1 = 0;
inline constexpr unsigned GemmV1 = 1;
inline constexpr unsigned PoolingV1 = 2;
inline constexpr unsigned Convolution = 3;
inline constexpr unsigned Gemm = 4;
inline constexpr unsigned MeanVarianceNormalization = 5;
inline constexpr unsigned Pooling = 6;
inline constexpr unsigned Lstm = 7;
inline constexpr unsigned DStorageCustom = 8;
inline constexpr unsigned Forwarded = 9;
}  // namespace MetaCommandKind

// The bit of the adapter's feature word (record word 732) that offers metacommands at all.
inline constexpr std::uint32_t kMetaCommandFeatureBit = 0x100;
bool MetaCommandsOffered(const Adapter& adapter);

std::span<const platform::ddi::GUID> GetMetaCommandGuidTable();
bool GuidEquals(const platform::ddi::GUID& a, const platform::ddi::GUID& b);
// The kind of a GUID, -1 when it is none of the ten.
std::int32_t FindMetaCommandGuid(const platform::ddi::GUID& guid);

using MetaCommandSupportQuery = void (*)(const void* input, void* output, const Adapter& adapter);
void QueryConvolutionMetaCommandSupport(const void* input, void* output, const Adapter& adapter);
void QueryGemmMetaCommandSupport(const void* input, void* output, const Adapter& adapter);
void QueryPoolingMetaCommandSupport(const void* input, void* output, const Adapter& adapter);
void QueryLstmMetaCommandSupport(const void* input, void* output, const Adapter& adapter);
void QueryMvnMetaCommandSupport(const void* input, void* output, const Adapter& adapter);

// Device-core slots 99, 100 and 101. The arrays are D3D12DDI_META_COMMAND_DESC and
// D3D12DDI_META_COMMAND_PARAMETER_DESC records (platform/ddi/MetaCommandArgs.h).
HRESULT DdiEnumerateMetaCommands(Device& device, std::uint32_t* count, void* descs);
HRESULT DdiEnumerateMetaCommandParameters(Device& device, platform::ddi::GUID guid, std::uint32_t stage,
                                          std::uint32_t* count, void* descs);
std::size_t DdiCalcPrivateMetaCommandSize(Device& device, platform::ddi::GUID guid, std::uint32_t nodeMask,
                                          const void* params, std::size_t paramsSize);

}  // namespace VANTO
