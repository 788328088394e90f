// The parameter lists of every kind and stage (0 creation, 1 initialization, 2 execution), and the
// list operations of kinds 0-7 with their count protocol: a stage other than 0-2 or no count is
// DXGI_ERROR_UNSUPPORTED; no array stores the number of entries; a count equal to it writes them all;
// any other count is DXGI_ERROR_UNSUPPORTED with nothing written. Kind 8's lists are answered by the
// DDI itself (DdiEnumerateMetaCommandParameters).
#pragma once

#include "core/Core.h"
#include "metacommands/ParameterListBuilder.h"
#include "platform/ddi/MetaCommandArgs.h"

#include <cstdint>

namespace VANTO {

using MetaCommandParameterDesc = platform::ddi::D3D12DDI_META_COMMAND_PARAMETER_DESC;

// The list of a kind 0-8 at a stage 0-2 (empty for kind 8's initialization).
const metacommands::ParameterList& MetaCommandParameterList(unsigned kind, std::uint32_t stage);

HRESULT GetConvolutionV1ParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs);
HRESULT GetGemmV1ParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs);
HRESULT GetPoolingV1ParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs);
HRESULT GetConvolutionParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs);
HRESULT GetGemmParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs);
HRESULT GetMvnParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs);
HRESULT GetPoolingParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs);
HRESULT GetLstmParameterDescs(std::uint32_t stage, std::uint32_t* count, MetaCommandParameterDesc* descs);

}  // namespace VANTO
