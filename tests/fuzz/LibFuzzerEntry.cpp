// The libFuzzer form of a target (the clang build of scripts/fuzz): libFuzzer's entries call the
// target's. VANTO_FUZZ_WRITE_SEEDS=DIR writes the seeds of the driver's writers to DIR and exits, so
// the script can start libFuzzer's corpus from them.
#include "FuzzTarget.h"

#include <cstdlib>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PrepareEnvironment();
    if (const char* folder = std::getenv("VANTO_FUZZ_WRITE_SEEDS")) {
        fuzz::WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzOne(data, size);
    fuzz::ForgetPlatformLogs();
    return 0;
}

// Half the changes are the target's own where it has a mutator of its form.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    if (FuzzMutate != nullptr && seed % 2 == 0) {
        return FuzzMutate(data, size, maxSize, seed / 2);
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
