// What the application-profile DLL stand-in "ztprax32.dll" serves (the name is ours), shared with the
// tests that check the driver against it. The library is built as ztprax32.so; a test copies it below
// $VANTO_ROOT/C/ and names it in the encrypted registry values.
//
// Rules:
// - "DynPRAX12DLLGetAvailableProfile" serves the application "vanto_demo" only: an offer of version 2
//   gets 0x80000001 with 1 written back, an offer of 1 is accepted (0, and 1 written to the result
//   area), any other offer gets 1. Every other application gets 1.
// - "DynPrax12DLLGetParams" serves the fixed profile below from the start index on, at most three
//   entries a call. A version other than 1, a capacity other than 3, a buffer size other than 48
//   (kinds 3, 4, 5) or 72 (kinds 1, 6), a null record, an unknown kind or another application: -1.
// - "ProfileStandInCalls" tells how often each entry was called.
#pragma once

#include "profiles/ProfileSettingHashes.h"

#include <array>
#include <cstdint>

namespace platform::siblings::prax {

inline constexpr const char* kApplication = "vanto_demo";

struct SettingEntry {
    std::uint64_t nameHash;
    std::uint64_t value;
};

struct WideEntry {
    char key[17];   // 16 key bytes and the text's terminator
    std::uint32_t value;
};

// Kind 3: settings word 0 bit 1, word 31 bit 21 and setting 112 (word 3 bit 16, the stalling timestamp
// flush) on; setting 112's name hash is a placeholder of the shared rule.
inline constexpr std::uint32_t kStallingTimestampSetting = 112;
inline constexpr std::array<SettingEntry, 3> kSettingBits = {{{0xd6dc04a14beb1f10ull, 1},
                                                             {0x25697831d6a47594ull, 1},
                                                             {VANTO::PlaceholderSettingHash(kStallingTimestampSetting), 1}}};
// Kind 4: settings word 77 bit 0 on.
inline constexpr std::array<SettingEntry, 1> kSettingsTailBits = {{{0x5c4a2c29579cd969ull, 1}}};
// Kind 5: profile flag bit 0 on.
inline constexpr std::array<SettingEntry, 1> kProfileFlags = {{{0x1bf784c23fd6fcc1ull, 1}}};
// Kind 1: forced SIMD widths; four entries take two calls, and the second pair for the first key
// loses to the first.
inline constexpr std::array<WideEntry, 4> kSimdOverrides = {{{"vanto-demo-cs-01", 16},
                                                             {"vanto-demo-ps-01", 8},
                                                             {"vanto-demo-ps-02", 32},
                                                             {"vanto-demo-cs-01", 8}}};
// Kind 6: one replacement, whose value is the address of kReplacementShader in the library.
inline constexpr const char kReplacementKey[17] = "vanto-demo-ps-03";
// A shader token stream of two tokens: the pixel shader 5.0 version token and the length.
inline constexpr std::array<std::uint32_t, 2> kReplacementShader = {0x00000050, 2};

// Calls of each entry since the library was loaded.
struct CallCounts {
    std::uint32_t availability;
    std::uint32_t params;
};
inline constexpr const char* kCallsEntry = "ProfileStandInCalls";
using CallsFn = CallCounts (*)();

}  // namespace platform::siblings::prax
