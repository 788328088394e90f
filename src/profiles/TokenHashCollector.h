// The hashes of the tokens of module paths and of the command line, gathered for identification: each
// CityHash64 value once, in the order first added. Tokens are cut at double quotes first; outside
// quotes also at the collector's delimiter, inside them never. No other byte separates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VANTO {

struct TokenHashCollector {
    static constexpr char kModulePathDelimiter = '\\';
    static constexpr char kCommandLineDelimiter = ' ';

    std::vector<std::uint64_t> hashes;
    char delimiter;

    // Hashes each token's bytes and keeps the values not yet held.
    void Add(const std::vector<std::string>& tokens);
    bool Holds(std::uint64_t hash) const;
};

// The non-empty tokens of text in order (only the collector's delimiter is read).
std::vector<std::string> SplitQuotedTokens(const TokenHashCollector& collector, std::string_view text);

// Adds the path components of every module of the process (the tool-help snapshot of processId). True
// when the list was walked to its end; false when no snapshot could be taken or it has no first module.
bool CollectModulePathHashes(TokenHashCollector& collector, std::uint32_t processId);

// Adds the tokens of the command line, lower-cased (ASCII letters) and cut at its first 32,767 bytes.
void CollectCommandLineHashes(TokenHashCollector& collector);

}  // namespace VANTO
