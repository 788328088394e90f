// One of the adapter's two interfaces to the maker's compiler front-end library "Tresvane32.dll": the
// SPIR-V instance ("OpenCompilerSPRV", 5 entries) or the OpenCL instance ("OpenCompilerDX_OCL", 6
// entries). Both are filled from the adapter record when the adapter is built and opened on first use;
// the adapter's close calls entry 4 of an opened instance.
//
// A failed initialisation unloads the library again: its entries are cleared then, and only an opened
// instance is compiled through, released through or closed. The OpenCL instance does not try again
// after a failed initialisation (only after a library or open entry that was missing); the SPIR-V
// instance tries at every open. Opening is serialised, so two first compiles on two threads open once.
// The opened flag publishes the instance: it is set (release) only after the handle and the entries are
// written, and every call reads it (acquire) before it reads them, so a thread that finds the
// instance open sees what its opener wrote; while the flag is clear no entry is read.
#pragma once

#include "core/Core.h"
#include "pipeline/FrontEndInterface.h"
#include "platform/kernel/Module.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace VANTO {

class AdapterRecord;

class CompilerFrontEnd {
public:
    enum class Kind : std::uint8_t { Sprv, Ocl };

    static constexpr const char* kLibraryName = "Tresvane32.dll";
    static constexpr const char* kSprvOpenEntryName = "OpenCompilerSPRV";
    static constexpr const char* kOclOpenEntryName = "OpenCompilerDX_OCL";
    static constexpr std::uint32_t kInterfaceVersion = 0xC0002;
    // The clang command line of every OpenCL compile.
    static constexpr std::string_view kCommandLine =
        "clang.exe -cc1 -x cl -fblocks -fno-unroll-loops -triple=spir64 -w -emit-llvm-bc -include opencl-c.h "
        "-include opencl_cth.h -cl-std=CL2.0";
    static_assert(kCommandLine.size() == 135);
    static constexpr std::string_view kKelpOption = "-kelpc";

    CompilerFrontEnd(Kind kind, const AdapterRecord& record, void* adapterContext);
    // Closes an opened instance.
    ~CompilerFrontEnd();
    CompilerFrontEnd(const CompilerFrontEnd&) = delete;
    CompilerFrontEnd& operator=(const CompilerFrontEnd&) = delete;

    Kind GetKind() const { return kind_; }
    std::uint32_t Handle() const { return Opened() ? handle_ : 0; }
    const std::uint32_t* HandleAddress() const { return &handle_; }
    bool Opened() const { return opened_.load(std::memory_order_acquire) != 0; }
    // An entry of an opened instance (null while it is not open).
    void* Entry(unsigned index) const { return Opened() ? entries_[index] : nullptr; }
    void* AdapterContext() const { return adapterContext_; }
    bool LoadsFromDriverFolder() const { return loadFromDriverFolder_ != 0; }
    const PlatformRecord& Platform() const { return platform_; }

    // OpenCL: the request's direct-access byte, 1 from creation; front-end kernel compiles rewrite it.
    bool DirectAccess() const { return directAccess_.load(std::memory_order_relaxed) != 0; }
    void SetDirectAccess(bool on) { directAccess_.store(on ? 1 : 0, std::memory_order_relaxed); }

    // SPIR-V: opens the instance unless it is open (the vector code generator's compile, the ML kernel
    // tables' teardown); the handle, or 0 when the library, its open entry or the initialisation failed
    // (nothing is reported).
    std::uint32_t LoadCompilerFrontEndSprv();
    // OpenCL: zeroes the 352-byte output, opens the instance on first use, and compiles when it is open.
    void CompileOpenClToSpir(const void* source, std::uint32_t sourceSize, std::string_view options, void* output,
                             void* layout, void* extraOutput, std::uint8_t instrumentationActive);
    // OpenCL entry 1 with the request built from the arguments; skipped without the entry.
    std::int32_t CallCompilerCompile(const void* source, std::uint32_t sourceSize, std::string_view options,
                                     std::string_view commandLine, void* layout, void* output, void* extraOutput);
    // OpenCL entry 3 on a compile output, when the instance is open.
    std::int32_t FreeCompileOutput(void* output, void* layout);

    // SPIR-V entry 1, when the instance is open; the result pointer is written through result.
    std::int32_t CompileSprv(const void* source, std::uint32_t sourceSize, std::string_view options, void** result);
    // SPIR-V entry 3 in any of its forms, when the instance is open.
    std::int32_t ReleaseSprv(void* resultOrProgram, const std::uint32_t* handle);

    // Entry 4 of an opened instance (a fault is ignored); the library is released after it.
    void Close();

private:
    void LoadCompilerFrontEndOcl(std::uint8_t instrumentationActive);
    void InitCompilerFrontEndSprv();
    void InitCompilerFrontEndOcl(const CompilerInitOptions& options);
    // Loads the library and calls its open entry; false (and nothing loaded) when either is missing or
    // the open faults.
    bool LoadAndOpen();
    // A failed initialisation: the library goes, and the entries with it.
    void Unload();
    // An entry of an opened instance; a missing one is skipped (result 0).
    template <typename Fn, typename... Args>
    auto Call(unsigned index, Args... args) const;

    // The library's layout: handle first, then the entries.
    std::uint32_t handle_ = 0;
    std::array<void*, front_end_entry::kOclCount> entries_{};
    void* adapterContext_;
    std::uint32_t interfaceVersion_ = kInterfaceVersion;
    std::array<std::uint8_t, CompilerInitBlock::kGpuConfigBytes> gpuConfig_{};
    std::array<std::uint8_t, CompilerInitBlock::kHardwareTableBytes> hardwareTable_{};
    PlatformRecord platform_;
    std::uint32_t loadFromDriverFolder_;
    std::atomic<std::uint32_t> opened_{0};
    std::atomic<std::uint32_t> directAccess_{1};
    static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && std::atomic<std::uint32_t>::is_always_lock_free);

    Kind kind_;
    bool initFailed_ = false;
    platform::ModuleHandle module_ = nullptr;
    std::mutex openMutex_;
};

}  // namespace VANTO
