// What the compiler front-end stand-in "Tresvane32.dll" answers, shared with the tests that check the
// driver against it. Built as Tresvane32.so; tests can also register the same code in process under
// "Tresvane32.dll" (RegisterInProcess) and then turn its knobs and read what each entry received.
//
// Rules:
// - "OpenCompilerSPRV" (52-byte argument) and "OpenCompilerDX_OCL" (56-byte argument, interface version
//   0xC0002) each fill entries 0, 1, 3 and 4 of their instance and keep their argument.
// - Entry 0 keeps its blocks, writes the handle (0x7D000001 SPIR-V, 0x7D000002 OpenCL) into the
//   instance's first word and answers 0 (ready).
// - Entry 1 keeps its request (the OpenCL request with its strings, or the SPIR-V arguments).
//   OpenCL fills the 352-byte output and the layout by the source:
//   - options holding " -clbin " with a whole precompiled kernel binary: the kernel is its kernel heap,
//     the patch list its patch tokens, the layout's offsets those of its type-1 data parameters;
//   - a text declaring a "__kernel": a 4-byte offset a parameter of its first kernel (0, 4, ...; the
//     parameters as written, comments and preprocessor lines not read), the payload 4n rounded up to 32;
//     the patch list a type-1 data parameter a parameter, then a thread payload passing nothing inline;
//   - any other source: 64 constant bytes, cross-thread length 1, a patch list of one data-parameter
//     token of type 2 (local work size) at offset 0, and the layout word 1 a two-word offset table
//     {0, 4}, word 2 = 32 and word 4 = 8.
//   The kernel is the source's bytes rounded up to 64 (zero-padded); in the first two forms the
//   constant bytes are the payload + 32 and the cross-thread length the payload / 32. An empty source
//   leaves both zero. The patch list and the offset table are the driver's to free (std::free); entry
//   3 frees the kernel, all that entry 1 keeps attached.
//   SPIR-V writes a result (word 4 the program record, word 5 1 when there is one): none for 0 bytes,
//   a record without kernel when the first byte is 0, else the kernel a copy of the source, SIMD code
//   1, group size 20, 3072 shared-memory bytes, per-thread size 32, 3 payload channels, cross-thread
//   size 32, and one 12-byte argument per type the knob lists (offset 4 x its index). Entry 3 frees a
//   result given by its address or through a pointer to it.
// - Entries 3 and 4 are counted (the OpenCL release's arguments end with the output address read
//   through its first argument).
#pragma once

#include "pipeline/FrontEndInterface.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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
    std::vector<std::uint8_t> sprvArgumentTypes;
};

// What the stand-in's SPIR-V compile makes.
inline constexpr std::uint32_t kSprvSimdCode = 1;
inline constexpr std::uint32_t kSprvGroupSize = 20;
inline constexpr std::uint32_t kSprvSharedMemory = 3072;
inline constexpr std::uint32_t kSprvPerThreadSize = 32;
inline constexpr std::uint32_t kSprvPayloadChannels = 3;
inline constexpr std::uint32_t kSprvCrossThreadSize = 32;
// And its OpenCL compile.
inline constexpr std::uint32_t kOclConstantBytes = 64;
inline constexpr std::uint32_t kOclPatchTokenBytes = 20;
inline constexpr std::uint32_t kOclLayoutPayload = 32;
constexpr std::uint32_t OclKernelBytes(std::uint32_t sourceSize) { return (sourceSize + 63) & ~63u; }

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
    const void* kernel = nullptr;   // the kernel code it made, if any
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
    // Every OpenCL compile since the last reset, in order.
    std::vector<OclCompile> OclCompiles() const;
    SprvCompile LastSprvCompile() const;
    // OpenCL kernels and SPIR-V results made and not given back.
    std::size_t LiveOutputs() const;
    // Forgets every call; the knobs go back to their defaults.
    void Reset();

    // What the entries use.
    void Enter(Instance instance, unsigned entry, std::initializer_list<std::uintptr_t> arguments);
    void KeepOpen(Instance instance, std::uint32_t version, const VANTO::PlatformRecord& platform);
    void KeepInit(Instance instance, const InitRecord& record);
    void KeepCompile(const OclCompile& compile);
    void KeepCompiledKernel(const void* kernel);
    void KeepCompile(const SprvCompile& compile);
    void* Attach(std::uint32_t bytes);
    bool Attached(const void* buffer) const;
    // Frees a buffer the stand-in attached; false (nothing freed) for any other.
    bool Detach(void* buffer);

private:
    mutable std::mutex mutex_;
    std::array<std::array<EntryCalls, kEntryCount>, 2> calls_{};
    std::array<OpenRecord, 2> opens_{};
    std::array<InitRecord, 2> inits_{};
    OclCompile oclCompile_;
    std::vector<OclCompile> oclCompiles_;
    SprvCompile sprvCompile_;
    std::set<void*> attached_;
};

// The process's stand-in: the library's own in Tresvane32.so, the test program's for the in-process copy.
StandIn& State();

// "OpenCompilerSPRV" and "OpenCompilerDX_OCL" by name, for an in-process double.
std::map<std::string, void*> Exports();
void RegisterInProcess();
void UnregisterInProcess();

}  // namespace platform::siblings::front_end
