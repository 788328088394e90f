// The cost of the compiler bridge's wrapper around one table entry (the structured-exception guard, the
// entry loaded from the table, the handle put first) against calling the same entry directly through
// the table. The entry is a trivial one registered in process under "ztc32.dll", so the difference is
// the wrapper's alone.
#include "entry/Adapter.h"
#include "entry/OpenAdapter.h"
#include "platform/kernel/Module.h"
#include "platform/runtime/RuntimeDevice.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

namespace entry = VANTO::compiler_entry;
namespace F = platform::ddi::AdapterRecordField;
using Compiler = VANTO::ShaderCompiler<VANTO::AdapterTraits_Ryl9>;

std::uint8_t VANTO_STDCALL Init(const VANTO::PlatformRecord*, const VANTO::CompilerInitBlock*,
                                const VANTO::CompilerInitOptions*, void* compiler)
{
    *static_cast<std::uint32_t*>(compiler) = 1;
    return 1;
}

std::int32_t VANTO_STDCALL Close(void*) { return 0; }

std::uint32_t VANTO_STDCALL BindingValue(entry::Handle, std::uint32_t address, void*) { return address >> 5; }

std::int32_t VANTO_STDCALL Open(VANTO::CompilerOpenArgument* argument)
{
    argument->table[0] = reinterpret_cast<void*>(&Init);
    argument->table[1] = reinterpret_cast<void*>(&Close);
    argument->table[43] = reinterpret_cast<void*>(&BindingValue);
    return 0;
}

class Session {
public:
    Session()
    {
        platform::RegisterModuleDouble(u"ztc32.dll", {{"OpenCompiler12", reinterpret_cast<void*>(&Open)}});
        host.adapter.Record().SetBit32(F::SiblingFolderWord, 10, false);
        if (host.adapter.Open() != 0) {
            throw std::runtime_error("the adapter did not open");
        }
    }
    ~Session()
    {
        host.adapter.Close();
        platform::UnregisterModuleDouble(u"ztc32.dll");
    }

    Compiler& TheCompiler()
    {
        return *static_cast<VANTO::AdapterEntry*>(host.adapter.Handle().pDrvPrivate)->adapter->Compiler();
    }

    platform::runtime::RuntimeHost host{&OpenAdapter_Ryl9};
};

void BM_EntryThroughWrapper(benchmark::State& state)
{
    Session session;
    Compiler& compiler = session.TheCompiler();
    std::uint32_t address = 0x1000;
    std::uint32_t sum = 0;
    for (auto _ : state) {
        sum += compiler.CallSlot43(&address, nullptr);
        benchmark::DoNotOptimize(address);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_EntryThroughWrapper);

void BM_EntryCalledDirectly(benchmark::State& state)
{
    Session session;
    Compiler& compiler = session.TheCompiler();
    // Loaded from the table each time, as the wrapper loads it.
    void* volatile* slot = const_cast<void* volatile*>(reinterpret_cast<void* const*>(
        reinterpret_cast<const std::uint8_t*>(&compiler) + 4 + 4 * 43));
    const std::uint32_t handle = compiler.Handle();
    std::uint32_t address = 0x1000;
    std::uint32_t sum = 0;
    for (auto _ : state) {
        sum += reinterpret_cast<entry::BindingValue>(*slot)(handle, address, nullptr);
        benchmark::DoNotOptimize(address);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_EntryCalledDirectly);

}  // namespace
