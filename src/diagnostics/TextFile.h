// The diagnostic text files: written whole, as a text-mode stream writes them.
#pragma once

#include <string_view>

namespace VANTO {

// Opens the file truncating it, shared for reading and writing by others, and writes the text with
// each "\n" as CR LF. False when the file did not open; write failures are not reported.
bool WriteTextFile(std::string_view path, std::string_view text);

}  // namespace VANTO
