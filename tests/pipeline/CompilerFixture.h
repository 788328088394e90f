// An adapter whose compiler and front-end libraries are the stand-ins registered in process, so a test
// can turn their knobs and read what every entry received. The adapter opens on first use.
#pragma once

#include "device/DeviceFixture.h"
#include "pipeline/CompilerFrontEnd.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/ShaderCompiler.h"
#include "platform/siblings/Tresvane32/FrontEndStandIn.h"
#include "platform/siblings/ztc32/CompilerStandIn.h"

#include <gtest/gtest.h>

namespace pipelinetest {

namespace ztc = platform::siblings::compiler;
namespace fe = platform::siblings::front_end;
namespace F = platform::ddi::AdapterRecordField;
using Compiler = VANTO::ShaderCompiler<VANTO::AdapterTraits_Ryl9>;

// The compiler and front-end stand-ins, reset and registered in process while it lives.
struct InProcessCompilers {
    InProcessCompilers()
    {
        ztc::State().Reset();
        fe::State().Reset();
        ztc::RegisterInProcess();
        fe::RegisterInProcess();
    }
    ~InProcessCompilers()
    {
        ztc::UnregisterInProcess();
        fe::UnregisterInProcess();
    }
};

class CompilerFixture : public test::DeviceFixture {
protected:
    // The adapter closes while the stand-ins are still registered.
    void TearDown() override
    {
        if (runtime.IsOpen()) {
            EXPECT_EQ(runtime.Close(), VANTO::S_OK);
        }
    }

    Compiler& TheCompiler()
    {
        if (!runtime.IsOpen()) {
            OpenAdapter();
        }
        return *GetAdapter().Compiler();
    }

    VANTO::AdapterEntry& Entry() { return *static_cast<VANTO::AdapterEntry*>(runtime.Handle().pDrvPrivate); }

    static ztc::StandIn& Ztc() { return ztc::State(); }
    static fe::StandIn& FrontEnds() { return fe::State(); }

private:
    InProcessCompilers compilers_;
};

using VANTO::ReadAt;
using VANTO::WriteAt;

inline std::uintptr_t Address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

}  // namespace pipelinetest
