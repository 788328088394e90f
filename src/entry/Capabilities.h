// The adapter's capability answers (GetCaps), by capability Type. The video device part answers first;
// every Type it leaves is answered from the table of Capabilities.cpp.
#pragma once

#include "core/Core.h"
#include "platform/ddi/AdapterInterface.h"

#include <cstdint>

namespace VANTO {

class Adapter;

HRESULT GetCaps(Adapter& adapter, const platform::ddi::D3D12DDIARG_GETCAPS* args);

// The metacommand query's own answer for the DStorage metacommand: the requested u64 clamped to
// 32 bits, and four times it.
void AnswerDirectStorageQuery(const void* input, void* output);

}  // namespace VANTO
