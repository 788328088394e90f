// Libraries of the system that the platform serves itself, in process, under their Windows names:
// "version.dll" with "VerQueryValueW" and "wintrust.dll" with "WinVerifyTrust". The module loader
// finds them after the test doubles and before any real library; a test makes one fail to load with
// SetModuleLoadFailure, or replaces it with a double (one without an entry, for instance).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace platform {

// Entry name -> address.
using ModuleEntryTable = std::map<std::string, void*>;

// The entries of a system library by its lower-case file name; null for a name the platform does not
// serve.
const ModuleEntryTable* SystemLibraryEntries(std::u16string_view lowerName);

}  // namespace platform
