// The encrypted per-application profile values below HKEY_CURRENT_USER "SOFTWARE\\ORVEX\\ZTFX\\DPRAX"
// (or "SOFTWARE\\ORVEX\\DZFX\\DPRAX" on a discrete adapter): one subkey per application and REG_SZ
// values in it, where subkey names, value names and data are all encrypted profile texts.
#pragma once

#include <string>

namespace VANTO {

// The application name with ASCII capitals lowered (every other byte kept), then "dx12" and "32bit".
std::string MakeQualifiedAppName(std::string applicationName);

// The decrypted value of settingName in the application's subkey, or "" when there is none or anything
// fails. Each call reads the key setting and the registry afresh and closes every key it opened; the
// first subkey and the first REG_SZ value whose names match decide. Nothing is logged or thrown but a
// failed allocation.
std::string ReadDynamicProfiles(bool discreteGraphics, std::string applicationName, std::string settingName);

}  // namespace VANTO
