// The three checks a profile DLL passes before it is loaded: the system's certificate padding-check
// policy is not switched off, the trust provider accepts the file's signature, and the certificate
// that signed it names the maker. Each gives a plain yes or no, logs nothing and keeps no state.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace VANTO {

// The maker's signer subject in its two forms, tried in this order.
inline constexpr std::array<std::string_view, 2> kAcceptedSignerSubjects = {"Orvex Corporation", "Orvex Corp."};

// True when HKEY_LOCAL_MACHINE "Software\\Microsoft\\Cryptography\\Wintrust\\Config" holds the REG_SZ
// "EnableCertPaddingCheck" exactly "0" (its terminator optional); every failure gives false.
bool IsCertPaddingCheckDisabled();

// True when WinVerifyTrust, from the system directory's "wintrust.dll", accepts the file's embedded
// signature (no user interface, no revocation check).
bool VerifyFileTrust(std::string path);

// True when the subject name of the certificate that signed the file is subject followed by nothing
// or by further name parts (", ..."), letter case included.
bool CheckFileSignerSubject(std::string path, std::string subject);

// Each byte becomes one UTF-16 unit by sign extension, without a code page (0x80 -> 0xFF80).
std::u16string WidenBytes(std::string_view text);

// Whether a simple-name string begins with subject as a whole part.
bool SubjectNameMatches(std::string_view name, std::string_view subject);

}  // namespace VANTO
