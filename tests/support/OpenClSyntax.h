// Runs clang's OpenCL C 1.2 front end (syntax and semantics, no code) on a carried kernel text with an
// option string; scripts/setup installs clang-14.
#pragma once

#include "kernels/MlTexts.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// No system header is bound to declare this, and posix_spawn needs it to pass on the environment.
extern char** environ;

namespace test {

// Owns a temporary folder, named after the process id, from construction to destruction.
class OpenClSyntaxCheck {
public:
    OpenClSyntaxCheck()
        : clang_(FindClang()), folder_(std::filesystem::temp_directory_path() / ("vanto_cl_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(folder_);
    }
    ~OpenClSyntaxCheck()
    {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A copy would share the folder, and the first of the two destroyed would delete it under the
    // other.
    OpenClSyntaxCheck(const OpenClSyntaxCheck&) = delete;
    OpenClSyntaxCheck& operator=(const OpenClSyntaxCheck&) = delete;

    bool HasClang() const { return !clang_.empty(); }

    // clang -x cl -cl-std=CL1.2 -fsyntax-only -Werror on the text (up to its NUL) with the options as
    // separate words; false with clang's diagnostics when it fails.
    bool Compiles(const VANTO::kernels::MlText& text, const std::string& options, std::string& messages) const
    {
        // Both file names are fixed, so each call overwrites the last one's files and calls must
        // not overlap.
        const std::filesystem::path source = folder_ / "kernel.cl";
        const std::filesystem::path diagnostics = folder_ / "diagnostics.txt";
        // The temporary stream closes at the end of this statement, so the text is written out
        // before clang starts.
        std::ofstream(source, std::ios::binary) << text.data;
        std::vector<std::string> words = {clang_, "-x", "cl", "-cl-std=CL1.2", "-fsyntax-only", "-Werror",
                                          source.string()};
        // Splits at white space and knows no quotes: "-D A=1" becomes two words.
        std::istringstream split(options);
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, diagnostics.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // Sends stdout to the same file, after stderr has been opened on it.
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, clang_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // waitpid runs only after a successful start; otherwise pid is still 0, which would mean
        // any child in the process group.
        if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) {
            messages = "could not run " + clang_;
            return false;
        }
        std::stringstream read;
        read << std::ifstream(diagnostics).rdbuf();
        messages = read.str();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    static std::string FindClang()
    {
        const char* path = std::getenv("PATH");
        std::stringstream folders(path != nullptr ? path : "");
        std::vector<std::string> dirs;
        for (std::string dir; std::getline(folders, dir, ':');) {
            dirs.push_back(dir);
        }
        // The names form the outer loop, so clang-14 in a late folder wins over plain clang in an
        // early one.
        for (const char* name : {"clang-14", "clang"}) {
            for (const std::string& dir : dirs) {
                const std::filesystem::path candidate = std::filesystem::path(dir) / name;
                // posix_spawn does not search PATH, so the full path is needed. An empty entry
                // would give a bare relative name.
                if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
                    return candidate;
                }
            }
        }
        // The empty string is what HasClang tests for.
        return {};
    }

    std::string clang_;
    std::filesystem::path folder_;
};

}  // namespace test
