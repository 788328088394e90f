/*
 * Works out which gtest cases are selected and runs each in a child process. SelectedCases applies
 * the filter to the registered tests, and RunCasesInOwnProcesses takes such a list, keeps children
 * running up to the job limit and collects them one at a time. A map from process id to case links
 * the start of a child to its end. Each child writes to a file of its own, shown only when its
 * case fails, so the output of parallel cases does not mix.
 */
#include "support/CaseProcesses.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; it hands the parent's environment on to the
// children.
extern char** environ;

namespace test {

namespace {

// gtest's filter syntax: positive patterns, then after '-' negative ones, each ':'-separated, with the
// wildcards '*' and '?'.
bool Matches(const char* pattern, const char* name)
{
    // A ':' ends the pattern just as the NUL does, so callers can pass a pointer into the middle
    // of a list.
    for (;; ++pattern, ++name) {
        switch (*pattern) {
        case '\0':
        case ':':
            return *name == '\0';
        case '?':
            if (*name == '\0') {
                return false;
            }
            break;
        case '*':
            // The star first stands for nothing, then takes in one character and tries again. For
            // "H*t" and "Heat" the rest "t" fails at 'e' and at 'a', then matches at 't'.
            return Matches(pattern + 1, name) || (*name != '\0' && Matches(pattern, name + 1));
        default:
            // Also stops at the end of the name, whose NUL differs from every character that gets
            // here.
            if (*pattern != *name) {
                return false;
            }
        }
    }
}

bool MatchesAny(const std::string& patterns, const std::string& name)
{
    for (std::size_t at = 0; at <= patterns.size();) {
        // Without the minimum, a last pattern would give npos, and npos + 1 wraps to 0: the loop
        // would start over for ever.
        const std::size_t end = std::min(patterns.find(':', at), patterns.size());
        if (Matches(patterns.c_str() + at, name.c_str())) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

bool Selected(const std::string& filter, const std::string& name)
{
    // "A.*-A.Slow" splits into "A.*" and "A.Slow". For "-A.Slow" the positive part is empty and is
    // taken as "*".
    const std::size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
    return MatchesAny(positive.empty() ? "*" : positive, name) && (negative.empty() || !MatchesAny(negative, name));
}

unsigned Jobs()
{
    // Text that is not a number gives 0 and falls through to the processor count.
    if (const char* jobs = std::getenv("VANTO_JOBS"); jobs != nullptr && std::atoi(jobs) > 0) {
        return static_cast<unsigned>(std::atoi(jobs));
    }
    // hardware_concurrency may return 0, and with a limit of 0 no child would ever be started.
    return std::max(1u, std::thread::hardware_concurrency());
}

struct Running {
    std::string name;
    std::filesystem::path output;
    std::chrono::steady_clock::time_point start;
};

std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<std::string> SelectedCases()
{
    const std::string filter = GTEST_FLAG_GET(filter);
    const bool disabledToo = GTEST_FLAG_GET(also_run_disabled_tests);
    std::vector<std::string> cases;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(t)->name();
            // Searches the full name, so the marker counts in the suite's name as well as in the
            // case's.
            const bool disabled = name.find("DISABLED_") != std::string::npos;
            if (Selected(filter, name) && (disabledToo || !disabled)) {
                cases.push_back(name);
            }
        }
    }
    return cases;
}

int RunCasesInOwnProcesses(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& cases)
{
    // The process id keeps test programs that run at the same time out of each other's files.
    const std::filesystem::path outputs = std::filesystem::temp_directory_path() /
                                          ("vanto-cases-" + std::to_string(getpid()));
    std::filesystem::create_directories(outputs);
    std::printf("[==========] Running %zu tests, each in a process of its own, %u at a time.\n", cases.size(), Jobs());
    std::fflush(stdout);

    std::map<pid_t, Running> running;
    std::vector<std::string> failed;
    std::size_t next = 0;
    // Blocks until some child ends. An id that is not in the map is ignored, and the main loop
    // calls again.
    auto finishOne = [&] {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        auto it = running.find(pid);
        if (it == running.end()) {
            return;
        }
        const Running& r = it->second;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - r.start);
        // The exit code means something only after a normal exit, so a child killed by a signal
        // fails by the first test.
        const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (passed) {
            std::printf("[       OK ] %s (%lld ms)\n", r.name.c_str(), static_cast<long long>(ms.count()));
        } else {
            std::printf("[  FAILED  ] %s (%lld ms)%s\n%s", r.name.c_str(), static_cast<long long>(ms.count()),
                        WIFSIGNALED(status) ? ", killed by a signal" : "", Slurp(r.output).c_str());
            failed.push_back(r.name);
        }
        std::fflush(stdout);
        // r refers into the map entry, so the file has to be removed before the entry is erased.
        std::filesystem::remove(r.output);
        running.erase(it);
    };

    // Fills free places first and waits only when none is left or no case remains; the second
    // condition collects the last children.
    while (next < cases.size() || !running.empty()) {
        if (next < cases.size() && running.size() < Jobs()) {
            const std::string& name = cases[next];
            // Numbered, because the names of parameterised gtest cases contain '/'.
            const std::filesystem::path output = outputs / std::to_string(next);
            ++next;
            std::vector<std::string> args{program};
            args.insert(args.end(), arguments.begin(), arguments.end());
            // Placed last so that it overrides a filter among the passed arguments.
            args.push_back("--gtest_filter=" + name);
            std::vector<char*> argv;
            for (std::string& a : args) {
                // These pointers lead into the strings of args, which must not change until the
                // child is started.
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Has to follow the opening of descriptor 1; the other way round, stderr would go to
            // the parent's stdout.
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
            pid_t pid = 0;
            const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (spawned != 0) {
                std::printf("[  FAILED  ] %s: cannot start %s: %s\n", name.c_str(), program.c_str(), std::strerror(spawned));
                failed.push_back(name);
                continue;
            }
            running[pid] = {name, output, std::chrono::steady_clock::now()};
            continue;
        }
        finishOne();
    }
    std::filesystem::remove_all(outputs);

    // A case enters failed at most once, so the subtraction cannot go below zero.
    std::printf("[==========] %zu tests ran.\n[  PASSED  ] %zu tests.\n", cases.size(), cases.size() - failed.size());
    if (!failed.empty()) {
        std::printf("[  FAILED  ] %zu tests, listed below:\n", failed.size());
        for (const std::string& name : failed) {
            std::printf("[  FAILED  ] %s\n", name.c_str());
        }
    }
    return failed.empty() ? 0 : 1;
}

}  // namespace test
