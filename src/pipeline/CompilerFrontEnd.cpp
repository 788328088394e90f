/*
 * Opens a compiler library on demand and passes compile and release requests to its entry table.
 * Opening runs in a fixed order under openMutex_: load the module, let its open function fill
 * entries_, run the init entry, then set the opened flag; a failure after loading unloads the
 * module again. Compiles and releases do not hold the mutex and go through Call, which finds no
 * entry while the flag is clear.
 */
#include "pipeline/CompilerFrontEnd.h"

#include "core/Exception.h"
#include "entry/AdapterRecord.h"
#include "entry/DriverModule.h"
#include "pipeline/GuardedCall.h"

#include <cstring>

namespace VANTO {

namespace {

namespace entry = front_end_entry;

constexpr unsigned kInitEntry = 0;
constexpr unsigned kCompileEntry = 1;
constexpr unsigned kReleaseEntry = 3;
constexpr unsigned kCloseEntry = 4;
constexpr std::uint32_t kReleaseScratchBytes = 12;

}  // namespace

// Copies the three blocks, so they are not read from the adapter record again; no library is
// loaded yet.
CompilerFrontEnd::CompilerFrontEnd(Kind kind, const AdapterRecord& record, void* adapterContext)
    : adapterContext_(adapterContext), loadFromDriverFolder_(record.SiblingsFromDriverFolder() ? 1 : 0), kind_(kind)
{
    std::memcpy(gpuConfig_.data(), record.At(RecordField::FirstCapsBlock), gpuConfig_.size());
    std::memcpy(hardwareTable_.data(), record.At(RecordField::SecondCapsBlock), hardwareTable_.size());
    std::memcpy(platform_.words.data(), record.At(RecordField::PlatformBlock), sizeof platform_);
}

CompilerFrontEnd::~CompilerFrontEnd() { Close(); }

template <typename Fn, typename... Args>
auto CompilerFrontEnd::Call(unsigned index, Args... args) const
{
    // Entry reads the opened flag first: the entries of an instance being opened are not read.
    const Fn fn = reinterpret_cast<Fn>(Entry(index));
    // Gives a value-initialised result, so 0 means either that the entry returned 0 or that none
    // was called.
    if (fn == nullptr) {
        return decltype(fn(args...)){};
    }
    return GuardedCall(fn, args...);
}

// Leaves the opened flag clear even on success: the entries are filled, but the init entry has yet
// to run.
bool CompilerFrontEnd::LoadAndOpen()
{
    module_ = LoadSiblingModule(kLibraryName, loadFromDriverFolder_ != 0);
    if (module_ == nullptr) {
        return false;
    }
    const auto open = reinterpret_cast<entry::Open>(
        platform::GetProcAddress(module_, kind_ == Kind::Sprv ? kSprvOpenEntryName : kOclOpenEntryName));
    bool opened = false;
    if (open != nullptr && kind_ == Kind::Sprv) {
        // Opening and initialising patch differently. With product code 1277 this call is told
        // 1277 and InitCompilerFrontEndSprv then passes 1274, while the OpenCL instance is opened
        // with 1274 and initialised with 1277.
        SprvOpenArgument argument{PatchedPlatformRecord(platform_, ProductCodePatch::PreviewOnly), entries_.data()};
        opened = platform::RunGuarded(platform::FaultMode::Fail, [&] { open(&argument); });
    } else if (open != nullptr) {
        CompilerOpenArgument argument{interfaceVersion_, PatchedPlatformRecord(platform_, ProductCodePatch::Both),
                                      entries_.data()};
        opened = platform::RunGuarded(platform::FaultMode::Fail, [&] { open(&argument); });
    }
    if (!opened) {
        Unload();
    }
    return opened;
}

void CompilerFrontEnd::Unload()
{
    // The flag goes first, so a later Entry call returns null instead of an address from the freed
    // module.
    opened_.store(0, std::memory_order_release);
    entries_.fill(nullptr);
    handle_ = 0;
    platform::FreeModule(module_);
    module_ = nullptr;
}

std::uint32_t CompilerFrontEnd::LoadCompilerFrontEndSprv()
{
    std::lock_guard lock(openMutex_);
    // Tested under the lock: a thread that waited for another's opening returns that handle
    // instead of loading again.
    if (Opened()) {
        return handle_;
    }
    if (!LoadAndOpen()) {
        return 0;
    }
    try {
        InitCompilerFrontEndSprv();
    } catch (const Exception&) {
        Unload();
        return 0;
    }
    return handle_;
}

void CompilerFrontEnd::InitCompilerFrontEndSprv()
{
    const CompilerInitBlock block = MakeCompilerInitBlock(hardwareTable_.data(), gpuConfig_.data(), 0);
    const PlatformRecord platform = PatchedPlatformRecord(platform_, ProductCodePatch::Both);
    const auto init = reinterpret_cast<entry::InitSprv>(entries_[kInitEntry]);
    // The entry gets this as the compiler object, whose first word is the handle, so handle_ must
    // stay the first member and the class must have no virtual functions. Zero means success here.
    if (init == nullptr || GuardedCall(init, &platform, &block, static_cast<void*>(this)) != 0) {
        Throw(E_FAIL);
    }
    opened_.store(1, std::memory_order_release);
}

// Runs with openMutex_ already held by CompileOpenClToSpir and must not lock it again, since
// std::mutex is not recursive.
void CompilerFrontEnd::LoadCompilerFrontEndOcl(std::uint8_t instrumentationActive)
{
    if (!LoadAndOpen()) {
        return;
    }
    CompilerInitOptions options;
    options.instrumentationActive = instrumentationActive;
    try {
        InitCompilerFrontEndOcl(options);
    } catch (const Exception&) {
        Unload();
        initFailed_ = true;
    }
}

void CompilerFrontEnd::InitCompilerFrontEndOcl(const CompilerInitOptions& options)
{
    const CompilerInitBlock block = MakeCompilerInitBlock(hardwareTable_.data(), gpuConfig_.data(), 0);
    const auto init = reinterpret_cast<entry::InitOcl>(entries_[kInitEntry]);
    // The stored platform record, unpatched.
    if (init == nullptr || GuardedCall(init, &platform_, &block, &options, static_cast<void*>(this)) != 0) {
        Throw(E_FAIL);
    }
    opened_.store(1, std::memory_order_release);
}

void CompilerFrontEnd::CompileOpenClToSpir(const void* source, std::uint32_t sourceSize, std::string_view options,
                                           void* output, void* layout, void* extraOutput,
                                           std::uint8_t instrumentationActive)
{
    // Zeroed before anything can fail, so the caller finds an all-zero record when no compile ran.
    std::memset(output, 0, compiler_record::kProgramRecordBytes);
    bool opened;
    {
        // The lock covers only the opening, so it does not serialise compiles.
        // instrumentationActive counts only in the call that opens the instance.
        std::lock_guard lock(openMutex_);
        if (!Opened() && !initFailed_) {
            LoadCompilerFrontEndOcl(instrumentationActive);
        }
        opened = Opened();
    }
    if (opened) {
        CallCompilerCompile(source, sourceSize, options, kCommandLine, layout, output, extraOutput);
    }
}

std::int32_t CompilerFrontEnd::CallCompilerCompile(const void* source, std::uint32_t sourceSize,
                                                   std::string_view options, std::string_view commandLine,
                                                   void* layout, void* output, void* extraOutput)
{
    // A Kelp source is handed over without its terminating byte.
    if (options.find(kKelpOption) != std::string_view::npos && sourceSize > 0) {
        // The size test keeps 0 from wrapping to 4294967295; a 101-byte source goes over as 100
        // bytes.
        --sourceSize;
    }
    // Holds pointers, not copies, so source, options and command line must stay alive until the
    // call returns.
    const OpenClCompileRequest request{source,
                                       sourceSize,
                                       options.data(),
                                       static_cast<std::uint32_t>(options.size()),
                                       commandLine.data(),
                                       static_cast<std::uint32_t>(commandLine.size()),
                                       static_cast<std::uint8_t>(DirectAccess() ? 1 : 0),
                                       0};
    return Call<entry::CompileOcl>(kCompileEntry, Handle(), &request, layout, output, extraOutput);
}

std::int32_t CompilerFrontEnd::FreeCompileOutput(void* output, void* layout)
{
    void* const address = output;
    std::uint8_t scratch[kReleaseScratchBytes] = {};
    return Call<entry::ReleaseOcl>(kReleaseEntry, &address, static_cast<void*>(this), layout,
                                   static_cast<void*>(scratch));
}

// Does not open the instance: LoadCompilerFrontEndSprv must have succeeded before, otherwise 0
// comes back and result is not written.
std::int32_t CompilerFrontEnd::CompileSprv(const void* source, std::uint32_t sourceSize, std::string_view options,
                                           void** result)
{
    return Call<entry::CompileSprv>(kCompileEntry, Handle(), source, sourceSize, options.data(),
                                    static_cast<std::uint32_t>(options.size()), 0u, 0u, result);
}

std::int32_t CompilerFrontEnd::ReleaseSprv(void* resultOrProgram, const std::uint32_t* handle)
{
    return Call<entry::ReleaseSprv>(kReleaseEntry, resultOrProgram, handle);
}

void CompilerFrontEnd::Close()
{
    std::lock_guard lock(openMutex_);
    if (!Opened()) {
        return;
    }
    // Must come before Unload, which clears the entry table and frees the module. A second Close,
    // such as the destructor's after an explicit one, has already returned above.
    if (const auto close = reinterpret_cast<entry::Close>(entries_[kCloseEntry]); close != nullptr) {
        platform::RunGuarded(platform::FaultMode::Ignore, [&] { close(this); });
    }
    Unload();
}

}  // namespace VANTO
