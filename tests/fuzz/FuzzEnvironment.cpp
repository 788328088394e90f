// What both fuzz programs do around a target: its seeds as files, and the environment it runs in.
#include "FuzzTarget.h"

#include "platform/kernel/FileTestHooks.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/VirtualMemory.h"
#include "platform/registry/Registry.h"
#include "platform/security/Cryptography.h"
#include "platform/security/Trust.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fuzz {

void WriteSeeds(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    for (const Seed& seed : FuzzSeeds()) {
        std::ofstream(std::filesystem::path(folder) / ("seed-" + seed.name), std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    }
}

namespace {

std::string g_root;

void RemoveRoot()
{
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

}  // namespace

void PrepareEnvironment()
{
    // In memory where it can be: some targets rewrite a file for every input, and a disk would flush it.
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "vanto-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    g_root = pattern;
    ::setenv("VANTO_ROOT", g_root.c_str(), 1);
    ::unsetenv("LocalAppData");
    ::unsetenv("LOCALAPPDATA");
    std::atexit(&RemoveRoot);
}

void ForgetPlatformLogs()
{
    platform::ClearFileCallLog();
    platform::ClearModuleCallLog();
    platform::ClearMemoryCallLog();
    platform::ClearThreadCallLog();
    platform::ClearRegistryCallLog();
    platform::ClearTrustCallLog();
    // The cryptography stand-in's log goes only with its handles, which no input keeps.
    if (platform::OpenCryptoHandleCount() == 0) {
        platform::ResetCrypto();
    }
}

}  // namespace fuzz
