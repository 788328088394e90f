// What the compiler front-end stand-in "Tresvane32.dll" answers, shared with the tests that check the
// driver against it. Built as Tresvane32.so; tests can also register the same code in process under
// "Tresvane32.dll" (RegisterInProcess) and then turn its knobs and read what each entry received.
//
// Rules:
// - "OpenCompilerSPRV" (52-byte argument) and "OpenCompilerDX_OCL" (56-byte argument, interface version
//   0xC0002) each fill entries 0, 1, 3 and 4 of their instance and keep their argument.
// - Entry 0 keeps its blocks, writes the handle (0x7D000001 SPIR-V, 0x7D000002 OpenCL) into the
//   instance's first word and answers 0 (ready).
// - Entry 1 keeps its request (the OpenCL request with its strings, or the SPIR-V arguments) and
//   produces nothing; entries 3 and 4 are counted (the OpenCL release's arguments end with the output
//   address read through its first argument).
#pragma once

#include "pipeline/FrontEndInterface.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace platform::siblings::front_end {

enum class Instance : unsigned { Sprv = 0, Ocl = 1 };

inline constexpr std::uint32_t kInterfaceVersion = 0xC0002;
inline constexpr std::uint32_t kSprvHandle = 0x7D000001;
inline constexpr std::uint32_t kOclHandle = 0x7D000002;
inline constexpr unsigned kEntryCount = VANTO::front_end_entry::kOclCount;

constexpr bool Filled(unsigned entry) { return entry == 0 || entry == 1 || entry == 3 || entry == 4; }

struct Knobs {
    std::int32_t initAnswer = 0;
    std::uint32_t faultingEntries = 0;  // bit N: entry N raises a fault (after it is counted)
};

struct EntryCalls {
    std::uint32_t count = 0;
    std::array<std::uintptr_t, 8> lastArguments{};
};

struct OpenRecord {
    std::uint32_t count = 0;
    std::uint32_t interfaceVersion = 0;  // OpenCL only
    VANTO::PlatformRecord platform;
};

struct InitRecord {
    VANTO::PlatformRecord platform;
    VANTO::CompilerInitBlock block;
    VANTO::CompilerInitOptions options;  // OpenCL only
};

struct OclCompile {
    VANTO::OpenClCompileRequest request{};
    std::string options;       // optionsLength characters
    std::string commandLine;   // commandLineLength characters
};

struct SprvCompile {
    const void* source = nullptr;
    std::uint32_t sourceSize = 0;
    std::string options;
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
};

class StandIn {
public:
    std::array<Knobs, 2> knobs{};

    EntryCalls Calls(Instance instance, unsigned entry) const;
    OpenRecord Open(Instance instance) const;
    InitRecord Init(Instance instance) const;
    OclCompile LastOclCompile() const;
    SprvCompile LastSprvCompile() const;
    // Forgets every call; the knobs go back to their defaults.
    void Reset();

    // What the entries use.
    void Enter(Instance instance, unsigned entry, std::initializer_list<std::uintptr_t> arguments);
    void KeepOpen(Instance instance, std::uint32_t version, const VANTO::PlatformRecord& platform);
    void KeepInit(Instance instance, const InitRecord& record);
    void KeepCompile(const OclCompile& compile);
    void KeepCompile(const SprvCompile& compile);

private:
    mutable std::mutex mutex_;
    std::array<std::array<EntryCalls, kEntryCount>, 2> calls_{};
    std::array<OpenRecord, 2> opens_{};
    std::array<InitRecord, 2> inits_{};
    OclCompile oclCompile_;
    SprvCompile sprvCompile_;
};

// The process's stand-in: the library's own in Tresvane32.so, the test program's for the in-process copy.
StandIn& State();

// "OpenCompilerSPRV" and "OpenCompilerDX_OCL" by name, for an in-process double.
std::map<std::string, void*> Exports();
void RegisterInProcess();
void UnregisterInProcess();

}  // namespace platform::siblings::front_end
