// The process's command line as one Windows text (GetCommandLineA). By default it is the real one: the
// arguments of /proc/self/cmdline joined with blanks, each quoted the Windows way when it is empty or
// holds a blank, a tab or a quote. Narrow text is UTF-8, standing for the ANSI code page.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The same text for the life of the process (until a test sets another); null when unavailable.
const char* GetCommandLineA();

// One argument as the Windows command-line parser reads it back.
std::string QuoteCommandLineArgument(const std::string& argument);

// ---- Test hooks ----
// The command line reported from now on (nullopt: the real one again). Invalidates earlier results.
void SetCommandLine(std::optional<std::string> line);
// While set, GetCommandLineA returns null.
void SetCommandLineUnavailable(bool unavailable);

}  // namespace platform
