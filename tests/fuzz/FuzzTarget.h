// What a fuzz target gives the two programs that run it (the driver program of the suite, and
// libFuzzer in the clang build of scripts/fuzz): one input function, the seeds its driver's own writers
// make, and, where byte flips alone cannot reach the checks, a mutator that knows the input's form.
// Each target is one file in targets/ and one program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Runs one input; returns 0. A crash, a sanitizer report or an input that runs too long is the finding.
int FuzzOne(const std::uint8_t* data, std::size_t size);

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

struct Seed {
    std::string name;
    Bytes bytes;
};

// Writes each seed to folder/seed-<name>.
void WriteSeeds(const std::string& folder);

// Points VANTO_ROOT at a fresh folder (removed at exit) and removes "LocalAppData", as the tests do,
// so no target reads or writes outside it. Both programs call it before the first input.
void PrepareEnvironment();

// The platform stand-ins' test doubles log every call: both programs drop the logs after each input,
// so a long run's memory stays bounded.
void ForgetPlatformLogs();

}  // namespace fuzz

// The valid inputs the driver's writers make: a file, a record, a blob, a description.
std::vector<fuzz::Seed> FuzzSeeds();

// Mutates data (size bytes, room for maxSize) in place with a form-aware change and returns the new
// size. Targets without one leave it undefined: the programs then mutate bytes only.
std::size_t FuzzMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t seed)
    __attribute__((weak));
