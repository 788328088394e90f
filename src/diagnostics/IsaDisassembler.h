// Shader comments: the text RetrieveShaderComment hands the runtime, one record per compiled stage
// kernel of a pipeline state with the kernel's ISA disassembly from "zta32.dll". The adapter keeps one
// IsaDisassembler for all its devices; the library is loaded on the first comment and kept until the
// adapter goes (a failed load keeps nothing, and the next comment tries again).
#pragma once

#include "core/Core.h"
#include "diagnostics/IsaDisassemblerInterface.h"
#include "platform/kernel/Module.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace VANTO {

class Device;
class PipelineState;

class IsaDisassembler {
public:
    // fromDriverFolder: the adapter's switch that loads siblings by full path from the driver's folder.
    explicit IsaDisassembler(bool fromDriverFolder) : fromDriverFolder_(fromDriverFolder) {}
    ~IsaDisassembler();
    IsaDisassembler(const IsaDisassembler&) = delete;
    IsaDisassembler& operator=(const IsaDisassembler&) = delete;

    // Returns once the library is loaded and its three entries are resolved; E_FAIL otherwise, with
    // nothing kept loaded.
    void LoadIsaDisassembler();

    // The comments of a graphics (VS, HS, DS, GS, PS) and a compute (CS) pipeline state under the
    // two-call size protocol: buffer null asks for the size (DXGI_ERROR_MORE_DATA and the bytes needed);
    // a buffer of at least *size bytes gets the text and a 16-bit NUL (S_OK, *size unchanged). A library
    // failure throws E_FAIL with buffer and size untouched. Need a successful LoadIsaDisassembler.
    HRESULT BuildGraphicsShaderComment(Device& device, const PipelineState& state, char16_t* buffer,
                                       std::uint32_t* size);
    HRESULT BuildComputeShaderComment(Device& device, const PipelineState& state, char16_t* buffer,
                                      std::uint32_t* size);

    // Appends one stage's record to text; the body is the header line and, for a kernel with code, its
    // disassembly. Throws E_FAIL when the disassembly fails.
    void AppendShaderCommentRecord(const std::string& headerLine, const std::string& ilSource,
                                   std::string_view stage, const void* code, std::uint32_t codeSize,
                                   const isa::DisassemblyOptions& options, isa::Context context,
                                   std::string& text);

private:
    template <typename Records>
    HRESULT BuildComment(Device& device, char16_t* buffer, std::uint32_t* size, Records records);

    platform::ModuleHandle module_ = nullptr;
    std::mutex loadLock_;
    bool fromDriverFolder_;
    isa::CreateContextFn createContext_ = nullptr;
    isa::ReleaseContextFn releaseContext_ = nullptr;
    isa::DisassembleFn disassemble_ = nullptr;
};

// Converts the comment (UTF-8; invalid sequences become U+FFFD) to UTF-16 and hands it over under the
// size protocol. A given buffer below the needed size is zero-filled over its size and the result is
// DXGI_ERROR_MORE_DATA, the size unchanged.
void CopyCommentToCallerBuffer(const std::string& text, HRESULT& result, char16_t* buffer, std::uint32_t* size);

// The library's platform code for the device's adapter (render-core and product family); 0 without a row.
std::uint32_t GetIsaPlatformCode(const Device& device);
std::uint32_t IsaPlatformCode(std::uint32_t renderCoreFamily, std::uint32_t productFamily);

// The pixel kernel slot the PS record shows for a dispatch-enable word (bits 0-2: 8-, 16-, 32-pixel).
unsigned ShaderCommentPixelSlot(std::uint32_t dispatchEnable);

}  // namespace VANTO
