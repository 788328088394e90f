// What the front-end stand-in reads of an OpenCL compile's source: the parameters of the first kernel
// an OpenCL C text declares, and the parts of a precompiled kernel binary.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::siblings::front_end {

// The number of parameters of the first "__kernel" of the text, as written (parameters between
// preprocessor lines count whichever branch they are in); none when the text declares no kernel.
// Comments and preprocessor lines are not read.
std::optional<std::uint32_t> FirstKernelParameterCount(std::string_view text);

}  // namespace platform::siblings::front_end
