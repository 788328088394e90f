// An embedded OpenCL C text as the source of a kernel record: its address, its recorded length and its
// source hash, which is computed once per process for each text.
#pragma once

#include "kernels/MlTexts.h"
#include "mlss/MlKernelRecord.h"
#include "shadercache/HashDwords64.h"

#include <cstdint>

namespace VANTO {

// HashDwords64 over the first recordedLength / 4 words of the text.
template <const kernels::MlText& Text>
std::uint64_t EmbeddedSourceHash()
{
    static const std::uint64_t hash = HashDwords64(Text.data, Text.recordedLength / 4);
    return hash;
}

template <const kernels::MlText& Text>
void SetEmbeddedSource(MlKernelRecord& record)
{
    record.source = Text.data;
    record.sourceLength = Text.recordedLength;
    record.sourceHash = EmbeddedSourceHash<Text>();
}

}  // namespace VANTO
