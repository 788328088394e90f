#include "profiles/TokenHashCollector.h"

#include "platform/kernel/CommandLine.h"
#include "platform/kernel/ProcessModules.h"
#include "platform/windows/WideString.h"
#include "profiles/ObjectHandleGuard.h"
#include "shadercache/CityHash.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {
constexpr std::size_t kMaxCommandLine = 32767;
}  // namespace

void TokenHashCollector::Add(const std::vector<std::string>& tokens)
{
    for (const std::string& token : tokens) {
        const std::uint64_t hash = CityHash64(token.data(), static_cast<std::uint32_t>(token.size()));
        if (!Holds(hash)) {
            hashes.push_back(hash);
        }
    }
}

bool TokenHashCollector::Holds(std::uint64_t hash) const
{
    return std::find(hashes.begin(), hashes.end(), hash) != hashes.end();
}

std::vector<std::string> SplitQuotedTokens(const TokenHashCollector& collector, std::string_view text)
{
    std::vector<std::string> tokens;
    bool inside = false;
    while (true) {
        const std::size_t quote = text.find('"');
        const std::string_view piece = text.substr(0, quote);
        if (inside) {
            if (!piece.empty()) {
                tokens.emplace_back(piece);
            }
        } else {
            std::size_t start = 0;
            while (start <= piece.size()) {
                const std::size_t end = std::min(piece.find(collector.delimiter, start), piece.size());
                if (end > start) {
                    tokens.emplace_back(piece.substr(start, end - start));
                }
                start = end + 1;
            }
        }
        if (quote == std::string_view::npos) {
            return tokens;
        }
        text.remove_prefix(quote + 1);
        inside = !inside;
    }
}

bool CollectModulePathHashes(TokenHashCollector& collector, std::uint32_t processId)
{
    const ObjectHandleGuard snapshot(platform::CreateToolhelp32Snapshot(platform::TH32CS_SNAPMODULE, processId));
    if (!snapshot) {
        return false;
    }
    platform::ModuleEntry32 entry{};
    entry.dwSize = sizeof(entry);
    if (!platform::Module32First(snapshot.Get(), &entry)) {
        return false;
    }
    do {
        const std::string_view path(entry.szExePath, strnlen(entry.szExePath, sizeof(entry.szExePath)));
        if (!path.empty()) {
            collector.Add(SplitQuotedTokens(collector, path));
        }
    } while (platform::Module32Next(snapshot.Get(), &entry));
    return true;
}

void CollectCommandLineHashes(TokenHashCollector& collector)
{
    const char* line = platform::GetCommandLineA();
    if (line == nullptr) {
        return;
    }
    const std::string copy = platform::ToLowerAscii(std::string_view(line, strnlen(line, kMaxCommandLine)));
    if (!copy.empty()) {
        collector.Add(SplitQuotedTokens(collector, copy));
    }
}

}  // namespace VANTO
