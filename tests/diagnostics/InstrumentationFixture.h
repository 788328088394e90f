// The instrumentation tool stand-in "Vexal" as a test meets it: loaded (or not, or as a double without
// its open entry, or refusing) before the adapter opens, with its records and knobs.
#pragma once

#include "platform/kernel/Module.h"
#include "platform/siblings/Vexal/VexalStandIn.h"

#include <gtest/gtest.h>

namespace test {

namespace vx = platform::siblings::vexal;

class VexalTool {
public:
    void Load()
    {
        module_ = platform::LoadModule("Vexal.dll");
        ASSERT_NE(module_, nullptr);
    }
    // A module under the tool's name without "OpenVexal".
    void LoadWithoutOpenEntry()
    {
        platform::RegisterModuleDouble(u"Vexal.dll", {{"OpenVexalEx", &module_}});
        module_ = platform::LoadModule("Vexal.dll");
        double_ = true;
        ASSERT_NE(module_, nullptr);
    }
    ~VexalTool()
    {
        // The test's reference stays: the stand-in is not unloaded under a test that did not ask.
        if (double_) {
            platform::UnregisterModuleDouble(u"Vexal.dll");
        }
    }
    // Lets go of the test's own reference, as a tool that unloads itself does.
    void Unload()
    {
        ASSERT_NE(module_, nullptr);
        platform::FreeModule(module_);
        module_ = nullptr;
    }

    vx::Records Records() { return Entry<vx::RecordsFn>(vx::kRecordsEntry)(); }
    void SetAnswer(std::uint32_t answer) { Entry<vx::SetFn>(vx::kSetAnswerEntry)(answer); }
    void LeaveOut(std::uint32_t mask) { Entry<vx::SetFn>(vx::kLeaveOutEntry)(mask); }
    void SetDestroyProbe(vx::DestroyProbe probe) { Entry<vx::SetDestroyProbeFn>(vx::kSetDestroyProbeEntry)(probe); }
    // Entries (bits 0 to 9) and the open (vx::kOpenFault) that raise a fault from now on.
    void SetFaults(std::uint32_t mask) { Entry<vx::SetFn>(vx::kSetFaultsEntry)(mask); }
    // Calls of entries 0 to 9 together.
    std::uint32_t AllCalls()
    {
        std::uint32_t n = 0;
        for (std::uint32_t c : Records().calls) {
            n += c;
        }
        return n;
    }

private:
    template <typename Fn>
    Fn Entry(const char* name)
    {
        platform::ModuleHandle module = platform::LoadModule("Vexal.dll");
        auto fn = reinterpret_cast<Fn>(platform::GetProcAddress(module, name));
        platform::FreeModule(module);
        if (fn == nullptr) {
            ADD_FAILURE() << "the stand-in has no " << name;
            throw std::runtime_error(name);
        }
        return fn;
    }

    platform::ModuleHandle module_ = nullptr;
    bool double_ = false;
};

// How the tool meets the adapter's open.
enum class ToolAtOpen { Loaded, Absent, WithoutOpenEntry, Refusing };

// A first base class, so that the tool is in place before the fixture after it opens the adapter.
template <ToolAtOpen At>
struct ToolBeforeOpen {
    ToolBeforeOpen()
    {
        switch (At) {
        case ToolAtOpen::Loaded:
            tool.Load();
            break;
        case ToolAtOpen::Refusing:
            tool.Load();
            tool.SetAnswer(1);
            break;
        case ToolAtOpen::WithoutOpenEntry:
            tool.LoadWithoutOpenEntry();
            break;
        case ToolAtOpen::Absent:
            break;
        }
    }
    VexalTool tool;
};

}  // namespace test
