/*
 * Builds one Windows-style command line from the process's real arguments and hands out a pointer
 * to it, or to a text set in its place. One mutex-guarded state holds both texts and the
 * unavailable switch. The real text is read on first need and then kept, so its pointer stays
 * valid whatever is set later.
 */
#include "platform/kernel/CommandLine.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace platform {

namespace {

struct CommandLineState {
    std::mutex mutex;
    std::optional<std::string> real;
    std::optional<std::string> set;
    bool unavailable = false;
};

CommandLineState& State()
{
    static auto* state = new CommandLineState;  // never destroyed: the text outlives static destruction
    return *state;
}

std::string ReadRealCommandLine()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string line;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) {
            end = raw.size();
        }
        // Even an empty argument adds two quote marks, so line is empty just before the first one.
        // The arguments app, a b and an empty one give: app "a b" "".
        if (!line.empty()) {
            line += ' ';
        }
        line += QuoteCommandLineArgument(raw.substr(start, end - start));
        start = end + 1;
    }
    return line;
}

}  // namespace

std::string QuoteCommandLineArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    // Backslashes are literal except before a quote, where each one is doubled.
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Two backslashes before a quote become 2 * 2 + 1 = 5: four read back as two, and the
            // fifth escapes the quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // The closing quote comes next, so a trailing run is doubled as well; otherwise its last
    // backslash would escape that quote.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

const char* GetCommandLineA()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.unavailable) {
        return nullptr;
    }
    if (s.set) {
        return s.set->c_str();
    }
    if (!s.real) {
        s.real = ReadRealCommandLine();
    }
    return s.real->c_str();
}

void SetCommandLine(std::optional<std::string> line)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.set = std::move(line);
}

void SetCommandLineUnavailable(bool unavailable)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.unavailable = unavailable;
}

}  // namespace platform
