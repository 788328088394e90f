// RetrieveShaderComment through the device-core table the runtime gets, on pipeline-state doubles held
// in handle memory, with either the real "zta32.dll" stand-in or a scripted in-process double that
// counts its calls, refuses where told and answers texts of its own.
#pragma once

#include "resources/ResourceFixture.h"

#include "diagnostics/IsaDisassembler.h"
#include "pipeline/PipelineState.h"
#include "platform/kernel/StructuredException.h"
#include "platform/windows/WideString.h"

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace diagtest {

using namespace restest;
namespace isa = VANTO::isa;
using VANTO::DXGI_ERROR_MORE_DATA;
using VANTO::PipelineState;

inline const std::string kHeaderLine =
    "// This is a driver generated header comment and consequently has no source opcode information\n";

// One record as the comment holds it.
inline std::string Record(const std::string& stage, const std::string& disassembly = "")
{
    return "<shader ilsource=\"DXBC\" stage=\"" + stage + "\">\n<comment>\n<![CDATA[" + kHeaderLine + disassembly +
           "]]>\n</comment>\n</shader>\n";
}
inline std::string Comment(const std::string& records) { return "<comments>\n" + records + "</comments>\n"; }

// The scripted library. Its text for a kernel is the script's text, or "kernel <first code byte>\n".
struct Script {
    std::int32_t createStatus = 0;
    std::int32_t releaseStatus = 0;
    int failingDisassembly = -1;   // 0-based call that fails
    enum class Throw { Nothing, OutOfMemory, Fault } throwing = Throw::Nothing;   // at that call instead
    std::string text;
    std::atomic<int> creates{0};
    std::atomic<int> releases{0};
    std::atomic<int> disassemblies{0};
    std::mutex mutex;   // over the two lists: comments are built on several threads at once
    std::vector<std::uint32_t> platformCodes;
    std::list<std::string> texts;     // kept until the process ends

    static Script& Get()
    {
        static Script script;
        return script;
    }
};

inline std::int32_t ScriptCreate(const isa::ContextOptions* options, isa::Context* context)
{
    Script& s = Script::Get();
    ++s.creates;
    std::lock_guard lock(s.mutex);
    s.platformCodes.push_back(options->platformCode);
    if (s.createStatus != 0) {
        return s.createStatus;
    }
    *context = &s;
    return 0;
}

inline std::int32_t ScriptDisassemble(isa::Context, const isa::DisassemblyOptions*, const void* code, std::uint32_t,
                                      void*, void*, const char** text)
{
    Script& s = Script::Get();
    if (s.disassemblies++ == s.failingDisassembly) {
        if (s.throwing == Script::Throw::OutOfMemory) {
            throw std::bad_alloc();
        }
        if (s.throwing == Script::Throw::Fault) {
            platform::RaiseFault();
        }
        return 7;
    }
    std::lock_guard lock(s.mutex);
    *text = s.texts
                .emplace_back(!s.text.empty() ? s.text
                                              : "kernel " + std::to_string(*static_cast<const std::uint8_t*>(code)) + "\n")
                .c_str();
    return 0;
}

inline std::int32_t ScriptRelease(isa::Context)
{
    Script& s = Script::Get();
    ++s.releases;
    return s.releaseStatus;
}

// The scripted double under "zta32.dll"; the entries left out are missing from it.
inline void UseScript(std::vector<std::string> missing = {})
{
    std::map<std::string, void*> entries = {
        {isa::kCreateContextEntry, reinterpret_cast<void*>(&ScriptCreate)},
        {isa::kDisassembleEntry, reinterpret_cast<void*>(&ScriptDisassemble)},
        {isa::kReleaseContextEntry, reinterpret_cast<void*>(&ScriptRelease)},
    };
    for (const std::string& name : missing) {
        entries.erase(name);
    }
    platform::RegisterModuleDouble(u"zta32.dll", std::move(entries));
}

// The video DLL's entry of slot 83: notes the arguments it was given.
struct VideoCall {
    void* device;
    void* state;
    char16_t* buffer;
    std::uint32_t* size;
};
inline std::vector<VideoCall> videoCalls;
inline VANTO::HRESULT VANTO_STDCALL VideoRetrieveShaderComment(ddi::D3D12DDI_HDEVICE device,
                                                               ddi::D3D12DDI_HPIPELINESTATE state, char16_t* buffer,
                                                               std::uint32_t* size)
{
    videoCalls.push_back({device.pDrvPrivate, state.pDrvPrivate, buffer, size});
    return E_FAIL;
}

// A pipeline-state double in the handle memory the runtime hands over.
struct StateHandle {
    explicit StateHandle(PipelineState::Kind kind) : state(kind), memory(&state) {}
    ddi::D3D12DDI_HPIPELINESTATE Handle() { return {&memory}; }
    PipelineState state;
    void* memory;
};

class ShaderCommentFixture : public ResourceFixture {
protected:
    static constexpr unsigned kSlot = 83;

    ~ShaderCommentFixture() override { platform::UnregisterModuleDouble(u"zta32.dll"); }

    void InstallVideo()
    {
        videoCalls.clear();
        Adapter().DdiTables().videoDeviceCore[83] = reinterpret_cast<ddi::DdiFunction>(&VideoRetrieveShaderComment);
    }

    HRESULT Retrieve(ddi::D3D12DDI_HPIPELINESTATE state, char16_t* buffer, std::uint32_t* size,
                     unsigned slot = kSlot)
    {
        return Call<sh::RetrieveShaderComment>(slot, state, buffer, size);
    }

    // The two calls of the runtime: the size, then the text (without its NUL, which is checked).
    std::string Fetch(StateHandle& state)
    {
        std::uint32_t size = 0;
        EXPECT_EQ(Retrieve(state.Handle(), nullptr, &size), DXGI_ERROR_MORE_DATA);
        std::vector<char16_t> buffer(size / 2 + 1, u'\xCDCD');
        const std::uint32_t given = size;
        EXPECT_EQ(Retrieve(state.Handle(), buffer.data(), &size), S_OK);
        EXPECT_EQ(size, given);
        EXPECT_GE(size, 2u);
        EXPECT_EQ(buffer[size / 2 - 1], u'\0');
        EXPECT_EQ(buffer[size / 2], u'\xCDCD') << "written past the size";
        return platform::Utf16ToUtf8(std::u16string_view(buffer.data(), size / 2 - 1));
    }

    static int Logged(const std::string& line)
    {
        const auto log = platform::ModuleCallLog();
        return int(std::count(log.begin(), log.end(), line));
    }
};

}  // namespace diagtest
