// The suite's fuzz driver, one program per target: it runs the target over the seeds the driver's own
// writers make, the other files of the corpus folders it is given (their seed-* files are those seeds
// as written before), then N mutations of them drawn from a fixed seed, so a finding repeats. It stops
// at the first crash, sanitizer report or input that runs longer than the time-out (CPU time, or ten
// times that on the clock for one that waits), writes that input to a file and says how to replay it:
// the same program given the file runs it alone.
//
//   fuzz_<target> [--runs N] [--seed S] [--seconds S] [--timeout-ms T] [--max-size BYTES]
//                 [--crash-dir DIR] [--write-seeds DIR] [CORPUS_FOLDER | INPUT_FILE]...
#include "FuzzTarget.h"
#include "Mutations.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

namespace fs = std::filesystem;
using fuzz::Bytes;

constexpr const char* kTarget = VANTO_FUZZ_TARGET;

struct Options {
    std::uint64_t runs = 10000;
    std::uint64_t seed = 1;
    double seconds = 0;  // > 0: mutate until this much time has passed, whatever runs says
    std::uint32_t timeoutMs = 1000;
    std::size_t maxSize = 1 << 20;
    std::string crashDir = ".";
    std::string writeSeeds;
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

// What the handlers need, set up before any input runs: they may only write.
const std::uint8_t* g_input = nullptr;
std::size_t g_inputSize = 0;
char g_crashPath[4096];
char g_hangPath[4096];
char g_replay[4200];

void WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) {
            return;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void Say(const char* text) { WriteAll(2, text, std::strlen(text)); }

void Arm(std::uint32_t ms)
{
    const itimerval cpu{{0, 0}, {static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)}};
    const std::uint64_t wallMs = std::uint64_t{ms} * 10;
    const itimerval wall{{0, 0}, {static_cast<time_t>(wallMs / 1000), static_cast<suseconds_t>(wallMs % 1000 * 1000)}};
    ::setitimer(ITIMER_PROF, &cpu, nullptr);
    ::setitimer(ITIMER_REAL, &wall, nullptr);
}

// Keeps the input being run in path and says so.
void KeepInput(const char* path, const char* what)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        WriteAll(fd, g_input, g_inputSize);
        ::close(fd);
    }
    Say("\nfuzz: ");
    Say(what);
    Say(": the input is in ");
    Say(path);
    Say("\nfuzz: replay it with: ");
    Say(g_replay);
    Say(path);
    Say("\n");
}

}  // namespace

// AddressSanitizer calls this as it starts a report: the report may take longer than the time-out to
// write, and must not be cut off as a hang.
extern "C" void __asan_on_error()
{
    Arm(0);
}

namespace {

void OnDeath()
{
    if (g_input != nullptr) {
        KeepInput(g_crashPath, "a sanitizer report");
    }
}

void OnSignal(int signal)
{
    if (g_input != nullptr) {
        KeepInput(g_crashPath, strsignal(signal));
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void OnGraceOver(int) { ::_exit(71); }

// The input is kept as a hang. A sanitizer that was writing a report (its symbols can take longer than
// the time-out) gets half a minute more to finish it and end the run as a crash.
void OnTimer(int)
{
    if (g_input != nullptr) {
        KeepInput(g_hangPath, "an input that ran past the time-out");
    }
    Arm(0);
    ::signal(SIGALRM, &OnGraceOver);
    ::alarm(30);
}


void InstallHandlers(const Options& options, const char* program)
{
    const std::string crash = (fs::path(options.crashDir) / (std::string("crash-") + kTarget)).string();
    const std::string hang = (fs::path(options.crashDir) / (std::string("hang-") + kTarget)).string();
    std::snprintf(g_crashPath, sizeof g_crashPath, "%s", crash.c_str());
    std::snprintf(g_hangPath, sizeof g_hangPath, "%s", hang.c_str());
    std::snprintf(g_replay, sizeof g_replay, "%s ", program);
    // Under the sanitizers their own handlers report a fault and then call back.
    const bool sanitized = __sanitizer_set_death_callback != nullptr;
    if (sanitized) {
        __sanitizer_set_death_callback(&OnDeath);
    }
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        if (!sanitized || signal == SIGABRT) {
            ::signal(signal, &OnSignal);
        }
    }
    ::signal(SIGPROF, &OnTimer);
    ::signal(SIGALRM, &OnTimer);
}

void Run(const Bytes& input, const Options& options)
{
    g_input = input.data();
    g_inputSize = input.size();
    Arm(options.timeoutMs);
    FuzzOne(input.data(), input.size());
    Arm(0);
    g_input = nullptr;
    fuzz::ForgetPlatformLogs();
}

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--runs N] [--seed S] [--seconds S] [--timeout-ms T] [--max-size BYTES]\n"
                 "          [--crash-dir DIR] [--write-seeds DIR] [CORPUS_FOLDER | INPUT_FILE]...\n"
                 "  runs the %s target over its seeds, the corpus folders' files and N mutations;\n"
                 "  input files given alone are replayed, each once\n",
                 program, kTarget);
    return 2;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--runs" && (v = value())) {
            options.runs = std::strtoull(v, nullptr, 10);
        } else if (arg == "--seed" && (v = value())) {
            options.seed = std::strtoull(v, nullptr, 10);
        } else if (arg == "--seconds" && (v = value())) {
            options.seconds = std::strtod(v, nullptr);
        } else if (arg == "--timeout-ms" && (v = value())) {
            options.timeoutMs = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (arg == "--max-size" && (v = value())) {
            options.maxSize = std::strtoull(v, nullptr, 10);
        } else if (arg == "--crash-dir" && (v = value())) {
            options.crashDir = v;
        } else if (arg == "--write-seeds" && (v = value())) {
            options.writeSeeds = v;
        } else if (!arg.starts_with("--") && fs::is_directory(arg)) {
            options.folders.push_back(arg);
        } else if (!arg.starts_with("--") && fs::is_regular_file(arg)) {
            options.files.push_back(arg);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return Usage(argv[0]);
    }
    fuzz::PrepareEnvironment();
    if (!options.writeSeeds.empty()) {
        fuzz::WriteSeeds(options.writeSeeds);
        return 0;
    }
    InstallHandlers(options, argv[0]);
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };

    if (!options.files.empty()) {
        for (const std::string& file : options.files) {
            Run(ReadFile(file), options);
            std::printf("fuzz %s: %s ran\n", kTarget, file.c_str());
        }
        return 0;
    }

    std::vector<Bytes> pool;
    for (fuzz::Seed& seed : FuzzSeeds()) {
        pool.push_back(std::move(seed.bytes));
    }
    const std::size_t seeds = pool.size();
    for (const std::string& folder : options.folders) {
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(folder)) {
            // seed-* files are what the writers make, and they were made afresh above.
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with("seed-")) {
                paths.push_back(entry.path());
            }
        }
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            pool.push_back(ReadFile(path));
        }
    }
    for (const Bytes& input : pool) {
        Run(input, options);
    }
    const std::size_t corpus = pool.size() - seeds;
    if (pool.empty()) {
        pool.emplace_back();
    }

    // Mutations of the pool; some of them join it, so changes pile up.
    constexpr std::size_t kPoolLimit = 4096;
    fuzz::Random random(options.seed);
    std::uint64_t mutations = 0;
    Bytes input;
    for (; options.seconds > 0 ? elapsed() < options.seconds : mutations < options.runs; ++mutations) {
        input = pool[random.Below(pool.size())];
        if (random.OneIn(16) && !input.empty()) {  // splice another input's tail onto a head of this one
            const Bytes& other = pool[random.Below(pool.size())];
            input.resize(random.Below(input.size()));
            const std::size_t from = other.empty() ? 0 : random.Below(other.size());
            input.insert(input.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        }
        if (FuzzMutate != nullptr && random.OneIn(2)) {
            const std::size_t size = input.size();
            input.resize(std::max(size, std::min(options.maxSize, 2 * size + 4096)));
            input.resize(FuzzMutate(input.data(), size, input.size(), static_cast<std::uint32_t>(random.Next())));
        } else {
            fuzz::MutateBytes(input, options.maxSize, random);
        }
        Run(input, options);
        if (random.OneIn(8)) {
            const std::size_t kept = seeds + corpus;  // the given inputs stay
            if (pool.size() < std::max(kPoolLimit, kept + 1)) {
                pool.push_back(input);
            } else {
                pool[kept + random.Below(pool.size() - kept)] = input;
            }
        }
    }
    std::printf("fuzz %s: %llu inputs (%zu seeds, %zu corpus files, %llu mutations from seed %llu) in %.1f s, "
                "no finding\n",
                kTarget, static_cast<unsigned long long>(seeds + corpus + mutations), seeds, corpus,
                static_cast<unsigned long long>(mutations), static_cast<unsigned long long>(options.seed), elapsed());
    return 0;
}
