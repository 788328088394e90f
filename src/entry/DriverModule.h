// The driver's own module and its sibling libraries: the folder the driver was loaded from, the
// last-write times the pipeline hashing mixes into its keys, and the one way every sibling is loaded.
#pragma once

#include "platform/kernel/Module.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace VANTO {

// The folder of the driver's own module followed by the file name; the bare name when the driver's
// path cannot be read (or would not fit in 260 characters).
std::u16string GetDriverFolderPath(std::string_view fileName);

// A sibling library: from the driver's folder by full path, or by bare name through the search order.
platform::ModuleHandle LoadSiblingModule(std::string_view fileName, bool fromDriverFolder);

// The last-write time of one of the driver's files, in seconds since 1970; 0 when the file cannot be
// examined. From the driver's folder when fromDriverFolder is set, else the file of the module of that
// name loaded in the process.
std::uint64_t GetModuleFileTime(std::string_view fileName, bool fromDriverFolder);

}  // namespace VANTO
