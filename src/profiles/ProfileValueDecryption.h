// Decryption of one encrypted profile text: the Base64 form of a 12-byte nonce, a 16-byte tag and an
// AES-256-GCM ciphertext of at least one byte, without associated data.
#pragma once

#include "profiles/ProfileValueKey.h"

#include <string>

namespace VANTO {

// The plaintext, embedded NULs included; "" for every failure (no key, not Base64, too short, a
// provider failure, a tag that does not verify). The text is read up to its first NUL. Nothing is
// logged or thrown but a failed allocation.
std::string DecryptProfileValue(std::string text, const ProfileValueKey& key);

}  // namespace VANTO
