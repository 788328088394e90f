// What the ISA disassembler stand-in "zta32.dll" does, shared with the tests that check the driver
// against it. The library is built as zta32.so; tests that need refusals or scripted texts register
// in-process doubles under "zta32.dll" instead.
//
// Rules (every entry cdecl, status 0 for success, 1 for a refusal):
// - "zta_create_context" accepts every platform code, known or not (0 included), and writes a new
//   context; a null record or handle pointer, or a record size other than 8, is refused.
// - "zta_disassemble" writes a text owned by the context until its release: the line
//   "; zta platform 0x<code in hex>, <size> bytes", then the code bytes as two lowercase hex digits
//   each, 16 to a line separated by spaces; every line ends in "\n". A null context, code or text
//   pointer, or an options size other than 24, is refused.
// - "zta_release_context" frees the context and its texts; a null context is refused.
// - "ZtaStandInRecords" reports the last records received and the contexts made and still live.
#pragma once

#include "diagnostics/IsaDisassemblerInterface.h"

#include <cstdint>

namespace platform::siblings::zta {

struct Records {
    VANTO::isa::ContextOptions lastContext;
    VANTO::isa::DisassemblyOptions lastDisassembly;
    std::uint32_t contextsCreated;
    std::uint32_t contextsLive;
    std::uint32_t disassemblies;
};
inline constexpr const char* kRecordsEntry = "ZtaStandInRecords";
using RecordsFn = Records (*)();

}  // namespace platform::siblings::zta
