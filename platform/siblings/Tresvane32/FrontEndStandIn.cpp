// Stand-in for the maker's compiler front-end library "Tresvane32.dll", by the rules of FrontEndStandIn.h.
#include "platform/siblings/Tresvane32/FrontEndStandIn.h"

#include "platform/kernel/Module.h"
#include "platform/kernel/StructuredException.h"

#include <algorithm>
#include <cstring>

namespace platform::siblings::front_end {

namespace {

namespace entry = VANTO::front_end_entry;

std::uintptr_t Arg(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

unsigned Index(Instance instance) { return static_cast<unsigned>(instance); }

template <Instance I>
std::int32_t Answer(void* instance)
{
    std::uint32_t handle = I == Instance::Sprv ? kSprvHandle : kOclHandle;
    std::memcpy(instance, &handle, sizeof handle);
    return State().knobs[Index(I)].initAnswer;
}

std::int32_t VANTO_STDCALL InitSprv(const VANTO::PlatformRecord* platform, const VANTO::CompilerInitBlock* block,
                                    void* instance)
{
    State().Enter(Instance::Sprv, 0, {Arg(platform), Arg(block), Arg(instance)});
    State().KeepInit(Instance::Sprv, {*platform, *block, {}});
    return Answer<Instance::Sprv>(instance);
}

std::int32_t VANTO_STDCALL InitOcl(const VANTO::PlatformRecord* platform, const VANTO::CompilerInitBlock* block,
                                   const VANTO::CompilerInitOptions* options, void* instance)
{
    State().Enter(Instance::Ocl, 0, {Arg(platform), Arg(block), Arg(options), Arg(instance)});
    State().KeepInit(Instance::Ocl, {*platform, *block, *options});
    return Answer<Instance::Ocl>(instance);
}

std::int32_t VANTO_STDCALL CompileOcl(entry::Handle handle, const VANTO::OpenClCompileRequest* request, void* layout,
                                      void* output, void* extraOutput)
{
    State().Enter(Instance::Ocl, 1, {handle, Arg(request), Arg(layout), Arg(output), Arg(extraOutput)});
    State().KeepCompile(OclCompile{*request, std::string(request->options, request->optionsLength),
                                   std::string(request->commandLine, request->commandLineLength)});
    return 0;
}

std::int32_t VANTO_STDCALL CompileSprv(entry::Handle handle, const void* source, std::uint32_t sourceSize,
                                       const char* options, std::uint32_t optionsLength, std::uint32_t reserved1,
                                       std::uint32_t reserved2, void** result)
{
    State().Enter(Instance::Sprv, 1,
                  {handle, Arg(source), sourceSize, Arg(options), optionsLength, reserved1, reserved2, Arg(result)});
    State().KeepCompile(SprvCompile{source, sourceSize, std::string(options, optionsLength), reserved1, reserved2});
    return 0;
}

std::int32_t VANTO_STDCALL ReleaseOcl(void* const* output, void* instance, void* layout, void* scratch)
{
    State().Enter(Instance::Ocl, 3, {Arg(output), Arg(instance), Arg(layout), Arg(scratch), Arg(*output)});
    return 0;
}

std::int32_t VANTO_STDCALL ReleaseSprv(void* resultOrProgram, const std::uint32_t* handle)
{
    State().Enter(Instance::Sprv, 3, {Arg(resultOrProgram), Arg(handle)});
    return 0;
}

template <Instance I>
std::int32_t VANTO_STDCALL Close(void* instance)
{
    State().Enter(I, 4, {Arg(instance)});
    return 0;
}

std::int32_t VANTO_STDCALL OpenSprv(void* argument)
{
    auto* open = static_cast<VANTO::SprvOpenArgument*>(argument);
    State().KeepOpen(Instance::Sprv, 0, open->platform);
    open->entries[0] = reinterpret_cast<void*>(&InitSprv);
    open->entries[1] = reinterpret_cast<void*>(&CompileSprv);
    open->entries[3] = reinterpret_cast<void*>(&ReleaseSprv);
    open->entries[4] = reinterpret_cast<void*>(&Close<Instance::Sprv>);
    return 0;
}

std::int32_t VANTO_STDCALL OpenOcl(void* argument)
{
    auto* open = static_cast<VANTO::CompilerOpenArgument*>(argument);
    State().KeepOpen(Instance::Ocl, open->interfaceVersion, open->platform);
    if (open->interfaceVersion != kInterfaceVersion) {
        return -1;
    }
    open->table[0] = reinterpret_cast<void*>(&InitOcl);
    open->table[1] = reinterpret_cast<void*>(&CompileOcl);
    open->table[3] = reinterpret_cast<void*>(&ReleaseOcl);
    open->table[4] = reinterpret_cast<void*>(&Close<Instance::Ocl>);
    return 0;
}

}  // namespace

EntryCalls StandIn::Calls(Instance instance, unsigned entryIndex) const
{
    std::lock_guard lock(mutex_);
    return calls_[Index(instance)][entryIndex];
}

OpenRecord StandIn::Open(Instance instance) const
{
    std::lock_guard lock(mutex_);
    return opens_[Index(instance)];
}

InitRecord StandIn::Init(Instance instance) const
{
    std::lock_guard lock(mutex_);
    return inits_[Index(instance)];
}

OclCompile StandIn::LastOclCompile() const
{
    std::lock_guard lock(mutex_);
    return oclCompile_;
}

SprvCompile StandIn::LastSprvCompile() const
{
    std::lock_guard lock(mutex_);
    return sprvCompile_;
}

void StandIn::Reset()
{
    std::lock_guard lock(mutex_);
    knobs = {};
    calls_ = {};
    opens_ = {};
    inits_ = {};
    oclCompile_ = {};
    sprvCompile_ = {};
}

void StandIn::Enter(Instance instance, unsigned entryIndex, std::initializer_list<std::uintptr_t> arguments)
{
    {
        std::lock_guard lock(mutex_);
        EntryCalls& calls = calls_[Index(instance)][entryIndex];
        ++calls.count;
        calls.lastArguments = {};
        std::copy_n(arguments.begin(), std::min(arguments.size(), calls.lastArguments.size()),
                    calls.lastArguments.begin());
    }
    if ((knobs[Index(instance)].faultingEntries >> entryIndex) & 1u) {
        platform::RaiseFault();
    }
}

void StandIn::KeepOpen(Instance instance, std::uint32_t version, const VANTO::PlatformRecord& platform)
{
    std::lock_guard lock(mutex_);
    OpenRecord& open = opens_[Index(instance)];
    ++open.count;
    open.interfaceVersion = version;
    open.platform = platform;
}

void StandIn::KeepInit(Instance instance, const InitRecord& record)
{
    std::lock_guard lock(mutex_);
    inits_[Index(instance)] = record;
}

void StandIn::KeepCompile(const OclCompile& compile)
{
    std::lock_guard lock(mutex_);
    oclCompile_ = compile;
}

void StandIn::KeepCompile(const SprvCompile& compile)
{
    std::lock_guard lock(mutex_);
    sprvCompile_ = compile;
}

StandIn& State()
{
    // Goes with the library when it is unloaded.
    static StandIn state;
    return state;
}

std::map<std::string, void*> Exports()
{
    return {{"OpenCompilerSPRV", reinterpret_cast<void*>(&OpenSprv)},
            {"OpenCompilerDX_OCL", reinterpret_cast<void*>(&OpenOcl)}};
}

void RegisterInProcess() { platform::RegisterModuleDouble(u"Tresvane32.dll", Exports()); }

void UnregisterInProcess() { platform::UnregisterModuleDouble(u"Tresvane32.dll"); }

}  // namespace platform::siblings::front_end

VANTO_EXPORT std::int32_t VANTO_STDCALL OpenCompilerSPRV(void* argument)
{
    return platform::siblings::front_end::OpenSprv(argument);
}

VANTO_EXPORT std::int32_t VANTO_STDCALL OpenCompilerDX_OCL(void* argument)
{
    return platform::siblings::front_end::OpenOcl(argument);
}
