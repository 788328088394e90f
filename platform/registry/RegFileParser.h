// Inside the registry stand-in: the reader of the text export format ("Windows Registry Editor
// Version 5.00", UTF-8 or UTF-16LE with its byte-order mark):
//   [HKEY_LOCAL_MACHINE\Software\Orvex]     a key, created with the keys above it
//   [-HKEY_CURRENT_USER\Software\Old]       the key and everything below it deleted
//   "name"="text"   @="default value"       REG_SZ; \\ and \" are the escapes
//   "name"=dword:0000001f                   REG_DWORD
//   "name"=hex:01,02,ff                     REG_BINARY
//   "name"=hex(N):..                        type N (hex), bytes as stored: hex(b) REG_QWORD,
//                                           hex(2) REG_EXPAND_SZ and hex(7) REG_MULTI_SZ as UTF-16LE
//   "name"=-                                the value deleted
// Lines starting with ';' are comments; a line ending in '\' continues on the next.
#pragma once

#include "platform/registry/RegistryTree.h"
#include "platform/windows/ErrorCodes.h"

#include <string>
#include <string_view>

namespace platform::detail {

struct RegFileResult {
    Win32Error error = ERROR_SUCCESS;  // ERROR_BADDB when the text is malformed
    std::string message;               // "line 7: ..." when it is
};

// Applies the text to tree. On failure the tree holds part of the text: the caller discards it.
RegFileResult ParseRegFile(std::string_view bytes, RegistryTree& tree);

}  // namespace platform::detail
