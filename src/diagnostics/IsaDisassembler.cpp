/*
 * Turns the compiled kernels of a pipeline state into one tagged UTF-8 text of ISA disassembly and
 * hands it to the caller as UTF-16. LoadIsaDisassembler must have succeeded first, since the two
 * Build methods call through the entry pointers it resolves. Both give BuildComment a lambda that
 * picks the stages; BuildComment opens a library context, lets AppendShaderCommentRecord add each
 * picked kernel, releases the context and only then copies the text out.
 */
#include "diagnostics/IsaDisassembler.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/DriverModule.h"
#include "entry/device/Device.h"
#include "pipeline/PipelineState.h"
#include "platform/kernel/StructuredException.h"
#include "platform/windows/WideString.h"

#include <array>
#include <cstring>
#include <limits>

namespace VANTO {

namespace {

constexpr const char* kHeaderLine =
    "// This is a driver generated header comment and consequently has no source opcode information\n";
constexpr const char* kIlSource = "DXBC";

// A product-family range of a platform-code row; kAny covers every product.
constexpr std::uint32_t kAnyLow = 0;
constexpr std::uint32_t kAnyHigh = std::numeric_limits<std::uint32_t>::max();

struct PlatformCodeRow {
    std::uint32_t renderCoreFamily;
    std::uint32_t productLow;
    std::uint32_t productHigh;
    std::uint32_t code;
};

// Ranges of one family don't overlap, so row order has no effect on the result. Family 12 with
// product 19 skips the 18 row and gets 0x90005; product 21 lies between two ranges and gets 0.
constexpr std::array<PlatformCodeRow, 12> kPlatformCodes = {{
    {9, kAnyLow, kAnyHigh, 0x70000},
    {10, kAnyLow, kAnyHigh, 0x70005},
    {11, 16, 16, 0x80000},
    {11, 17, 17, 0x80001},
    {12, 18, 18, 0x90000},
    {12, 19, 20, 0x90005},
    {12, 22, 23, 0x90001},
    {15, kAnyLow, kAnyHigh, 0xB0000},
    {17, kAnyLow, kAnyHigh, 0xC0005},
    {18, kAnyLow, kAnyHigh, 0xC0001},
    {3077, kAnyLow, kAnyHigh, 0xC0005},
    {3079, kAnyLow, kAnyHigh, 0xC0047},
}};

// Indexed by dispatch-enable bits 0-2: the widest enabled dispatch, in the hardware's slot for it.
constexpr std::array<std::uint8_t, 8> kPixelSlotShown = {0, 0, 0, 2, 0, 1, 1, 1};

// The library's status, a fault inside it counting as a failure like any non-zero one.
template <typename Fn, typename... A>
std::int32_t Call(Fn entry, A... args)
{
    // Starts as a failure because a fault can end the call before the entry's result is stored.
    std::int32_t status = 1;
    if (!platform::RunGuarded(platform::FaultMode::Fail, [&] { status = entry(args...); })) {
        return 1;
    }
    return status;
}

template <typename Fn>
Fn Resolve(platform::ModuleHandle module, const char* name)
{
    auto entry = reinterpret_cast<Fn>(platform::GetProcAddress(module, name));
    // Throwing here lets LoadIsaDisassembler unload the library when one of its entries is
    // missing.
    if (entry == nullptr) {
        Throw(E_FAIL);
    }
    return entry;
}

}  // namespace

// Takes no lock, so no thread may still be loading the library or building a comment.
IsaDisassembler::~IsaDisassembler()
{
    if (module_ != nullptr) {
        platform::FreeModule(module_);
        module_ = nullptr;
    }
}

void IsaDisassembler::LoadIsaDisassembler()
{
    std::lock_guard lock(loadLock_);
    // A non-null module means that all three entries were resolved, because a failed load resets
    // it before the lock is released.
    if (module_ != nullptr) {
        return;
    }
    try {
        module_ = LoadSiblingModule(isa::kLibraryName, fromDriverFolder_);
        if (module_ == nullptr) {
            Throw(E_FAIL);
        }
        createContext_ = Resolve<isa::CreateContextFn>(module_, isa::kCreateContextEntry);
        releaseContext_ = Resolve<isa::ReleaseContextFn>(module_, isa::kReleaseContextEntry);
        disassemble_ = Resolve<isa::DisassembleFn>(module_, isa::kDisassembleEntry);
    } catch (const Exception&) {
        // Null when the load itself failed; set when an entry was missing. Resetting it makes the
        // next call load again instead of returning early.
        if (module_ != nullptr) {
            platform::FreeModule(module_);
            module_ = nullptr;
        }
        throw;
    }
}

HRESULT IsaDisassembler::BuildGraphicsShaderComment(Device& device, const PipelineState& state, char16_t* buffer,
                                                    std::uint32_t* size)
{
    return BuildComment(device, buffer, size, [&state](auto&& append) {
        const std::pair<const char*, const PipelineState::Kernel&> stages[] = {
            {"VS", state.vertexKernel}, {"HS", state.hullKernel}, {"DS", state.domainKernel},
            {"GS", state.geometryKernel}};
        for (const auto& [name, kernel] : stages) {
            // Stages the pipeline doesn't use get no record at all, unlike PS below.
            if (kernel.code != nullptr) {
                append(name, kernel);
            }
        }
        // The PS record is always there; without code its body is the header line alone.
        append("PS", state.pixelKernels[ShaderCommentPixelSlot(state.pixelDispatchEnable)]);
    });
}

HRESULT IsaDisassembler::BuildComputeShaderComment(Device& device, const PipelineState& state, char16_t* buffer,
                                                   std::uint32_t* size)
{
    return BuildComment(device, buffer, size, [&state](auto&& append) {
        // Without compute code the text is just the outer comments element with nothing in it.
        if (state.computeKernel.code != nullptr) {
            append("CS", state.computeKernel);
        }
    });
}

// Each comment has a context of its own, released once whatever happens while the text is built.
template <typename Records>
HRESULT IsaDisassembler::BuildComment(Device& device, char16_t* buffer, std::uint32_t* size, Records records)
{
    HRESULT result = S_OK;
    std::string text;
    isa::Context context = nullptr;
    try {
        const isa::ContextOptions contextOptions{sizeof(isa::ContextOptions), GetIsaPlatformCode(device)};
        // A non-zero status throws into the handler below, which still releases a context the
        // library may have stored before failing.
        if (Call(createContext_, &contextOptions, &context) != 0) {
            Throw(E_FAIL);
        }
        const std::string headerLine = kHeaderLine;
        const std::string ilSource = kIlSource;
        text += "<comments>\n";
        const isa::DisassemblyOptions options{};
        // The lambda runs inside the try block, so a failure in any stage drops the whole text and
        // reaches the handlers that release the context.
        records([&](std::string_view stage, const PipelineState::Kernel& kernel) {
            AppendShaderCommentRecord(headerLine, ilSource, stage, kernel.code, kernel.size, options, context, text);
        });
        text += "</comments>\n";
    } catch (const Exception&) {
        if (context != nullptr) {
            Call(releaseContext_, context);
        }
        Throw(E_FAIL);
    } catch (...) {
        // An allocation failure keeps its own result, but the context still goes.
        if (context != nullptr) {
            Call(releaseContext_, context);
        }
        throw;
    }
    // Stands outside the try block so that a failed release isn't followed by a second one from
    // the handlers. The caller's buffer is still untouched at this point.
    if (Call(releaseContext_, context) != 0) {
        Throw(E_FAIL);
    }
    CopyCommentToCallerBuffer(text, result, buffer, size);
    return result;
}

void IsaDisassembler::AppendShaderCommentRecord(const std::string& headerLine, const std::string& ilSource,
                                                std::string_view stage, const void* code, std::uint32_t codeSize,
                                                const isa::DisassemblyOptions& options, isa::Context context,
                                                std::string& text)
{
    std::string body = headerLine;
    if (code != nullptr) {
        const char* disassembly = nullptr;
        // The returned text belongs to the library, so it is copied into the body while the
        // context is still alive.
        if (Call(disassemble_, context, &options, code, codeSize, nullptr, nullptr, &disassembly) != 0) {
            Throw(E_FAIL);
        }
        // Success with a null text is accepted and leaves the header line alone.
        if (disassembly != nullptr) {
            body += disassembly;
        }
    }
    text += "<shader ilsource=\"";
    text += ilSource;
    text += "\" stage=\"";
    text += stage;
    // Inside CDATA, characters such as < and & in the disassembly need no escaping.
    text += "\">\n<comment>\n<![CDATA[";
    text += body;
    text += "]]>\n</comment>\n</shader>\n";
}

void CopyCommentToCallerBuffer(const std::string& text, HRESULT& result, char16_t* buffer, std::uint32_t* size)
{
    const std::u16string wide = platform::Utf8ToUtf16(text);
    // Size in bytes with the terminator: 100 UTF-16 units need 2 * 100 + 2 = 202. The copy below
    // relies on c_str() ending in that NUL.
    const auto needed = static_cast<std::uint32_t>(2 * wide.size() + 2);
    // A size query ignores what *size held and overwrites it; the other two branches only read it.
    if (buffer == nullptr) {
        result = DXGI_ERROR_MORE_DATA;
        *size = needed;
    } else if (*size >= needed) {
        std::memcpy(buffer, wide.c_str(), needed);
    } else {
        // No part of a comment is handed over as if it were all of it.
        std::memset(buffer, 0, *size);
        result = DXGI_ERROR_MORE_DATA;
    }
}

std::uint32_t IsaPlatformCode(std::uint32_t renderCoreFamily, std::uint32_t productFamily)
{
    for (const PlatformCodeRow& row : kPlatformCodes) {
        if (row.renderCoreFamily == renderCoreFamily && productFamily >= row.productLow &&
            productFamily <= row.productHigh) {
            return row.code;
        }
    }
    return 0;
}

std::uint32_t GetIsaPlatformCode(const Device& device)
{
    const AdapterRecord& record = device.GetAdapter().Record();
    return IsaPlatformCode(record.U32(RecordField::RenderCoreCode), record.U32(RecordField::ProductFamily));
}

// The mask keeps the index inside the eight-entry table. Word 3 (8 and 16 wide) gives slot 2, word
// 5 (8 and 32) gives slot 1, and a single enabled width gives slot 0.
unsigned ShaderCommentPixelSlot(std::uint32_t dispatchEnable) { return kPixelSlotShown[dispatchEnable & 0x7]; }

}  // namespace VANTO
