// What the shader compiler stand-in "ztc32.dll" answers, shared with the tests that check the driver
// against it. The library is built as ztc32.so; tests can also register the same code in process under
// "ztc32.dll" (RegisterInProcess) and then turn its knobs and read what each entry received.
//
// Rules:
// - "OpenCompiler12" needs interface version 0xC0002 and fills every entry but 10, 29, 33 and 46..51;
//   it keeps its argument. Entry 0 keeps its blocks, writes handle 0x7C000001 and answers 1.
// - The creates (2, 7, 9, 13, 17, 21, 27, 31) write a shader id (stage code in bits 31:24, a running
//   number below) at the address given and remember the token stream's length word and the create flags;
//   the destroys (4, 11, 15, 19, 23) forget the shader whose id is at the address given.
// - The stage compiles (3, 8, 14, 18, 22, 28, 32; 35 for every stage) build the record of the id in the
//   stage's compiler word of the link description: packet headers with their other words 0, URB output
//   length 2, linkage blocks of pattern bytes with the present byte 1, a kernel of KernelBytes(length)
//   pattern bytes. Create flags: bits 0-2 the pixel dispatch widths 8, 16, 32 (none: 8 and 16) in the
//   hardware's kernel slots; bit 3 a second domain kernel and dispatch mode 2; bit 8 64 constant bytes;
//   bit 9 4096 scratch bytes per thread, code 3; bits 16-31 vertex inputs 0-15 read (mask 0xF each).
//   Entry 6 writes the pre-geometry record's two blocks and no kernel.
// - 25 fills a CompiledKernelInfo: a non-zero first output word, the state and walker headers, the
//   SIMD code of the forced width (16 without one) in walker word 4 bits 31:30, a kernel as above and
//   64 constant bytes. 37 copies a CompiledKernelInfo into a 352-byte record with a kernel of its own;
//   44 builds that 352-byte form for a command signature (no kernel for a null program).
// - 39: word 1 a table of the parameters' offsets laid end to end (a descriptor table 4 bytes,
//   constants 4 per value, a root descriptor 8 bytes at an 8-byte boundary), word 2 the total rounded
//   up to 32, word 4 the total, the u64 at 28 + 8k = (k + 1) << 32 | parameter count. It keeps the
//   request's flag and a copy of its sampler values (as many as the description's static samplers).
// - 41 (kind 2): {2048 pattern bytes, 2048}. 43: the address >> 5.
// - Releases free what the stand-in attached and ignore anything else (0 included).
#pragma once

#include "pipeline/CompilerInterface.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform::siblings::compiler {

inline constexpr std::uint32_t kInterfaceVersion = 0xC0002;
inline constexpr std::uint32_t kHandle = 0x7C000001;
inline constexpr unsigned kEntryCount = VANTO::compiler_entry::kCount;

constexpr bool Filled(unsigned entry) { return entry != 10 && entry != 29 && entry != 33 && entry < 46; }

constexpr std::uint8_t PatternByte(std::uint32_t index) { return static_cast<std::uint8_t>(0xA5u + 3u * index); }
// A kernel for a token stream of n words: 4n bytes rounded up to 64, at least 64.
constexpr std::uint32_t KernelBytes(std::uint32_t tokenWords) { return std::max(64u, (4u * tokenWords + 63u) & ~63u); }

constexpr std::uint32_t StageOfId(std::uint32_t id) { return id >> 24; }

// Create flags.
inline constexpr std::uint32_t kPixelWidthBits = 0x7;       // bit 0: 8, bit 1: 16, bit 2: 32
inline constexpr std::uint32_t kDefaultPixelWidths = 0x3;
inline constexpr std::uint32_t kSecondDomainKernelFlag = 0x8;
inline constexpr std::uint32_t kDualPatchDispatchMode = 2;
inline constexpr std::uint32_t kConstantDataFlag = 0x100;
inline constexpr std::uint32_t kConstantBytes = 64;
inline constexpr std::uint32_t kScratchFlag = 0x200;
inline constexpr std::uint32_t kScratchBytes = 4096;
inline constexpr std::uint32_t kScratchCode = 3;
inline constexpr unsigned kVertexInputShift = 16;
inline constexpr std::uint8_t kVertexInputMask = 0xF;
inline constexpr std::uint32_t kUrbOutputLength = 2;

// Compute kernels.
inline constexpr std::uint32_t kComputeStage = 5;
inline constexpr std::uint32_t kStateHeader = 0x70000007;
inline constexpr std::uint32_t kWalkerHeader = 0x7105000D;
inline constexpr std::uint32_t kDefaultSimdWidth = 16;
// Offsets in a CompiledKernelInfo (entry 25 receives the record + 93).
inline constexpr std::uint32_t kFirstOutputWord = 93;
inline constexpr std::uint32_t kStateTemplate = 129;
inline constexpr std::uint32_t kWalkerTemplate = 165;
inline constexpr std::uint32_t kWalkerWord4 = 181;
inline constexpr std::uint32_t kKernelCode = 225;
inline constexpr std::uint32_t kKernelSize = 229;
inline constexpr std::uint32_t kConstantDataSize = 241;
// Forced SIMD width in KernelCompileOverrides.
inline constexpr std::uint32_t kOverrideSimdWidth = 16;

constexpr std::uint32_t SimdCode(std::uint32_t width) { return width == 8 ? 0 : width == 32 ? 2 : 1; }

// The system routine of entry 41.
inline constexpr std::uint32_t kRoutineKind = 2;
inline constexpr std::uint32_t kRoutineBytes = 2048;

// Root-signature layout (entry 39).
inline constexpr std::uint32_t kLayoutOffsetTable = 4;
inline constexpr std::uint32_t kLayoutPayloadSize = 8;
inline constexpr std::uint32_t kLayoutTotal = 16;
inline constexpr std::uint32_t kLayoutStageValues = 28;
inline constexpr unsigned kLayoutStageValueCount = 7;

// The pre-geometry record (entry 6): present bytes 0 and 1, a 512-byte block at 2, a 128-byte block at 514.
inline constexpr std::uint32_t kPreGeometryBlock1 = 2;
inline constexpr std::uint32_t kPreGeometryBlock1Bytes = 512;
inline constexpr std::uint32_t kPreGeometryBlock2 = 514;
inline constexpr std::uint32_t kPreGeometryBlock2Bytes = 128;
inline constexpr std::uint32_t kLinkageBlockBytes = 128;

struct PacketImage {
    std::uint32_t offset;  // 0: none
    std::uint32_t header;
};

// Where a stage record holds what the stand-in writes; offsets from the record's start, 0 = none.
struct StageRules {
    std::uint32_t stage;
    std::uint32_t linkWord;           // the stage's compiler word in the link description
    std::uint32_t wholeOffset;        // the stage record inside the 4742-byte whole-pipeline record
    std::uint32_t bytes;
    std::array<PacketImage, 4> packets;
    std::uint32_t urbOutput;
    std::uint32_t linkage;            // present byte, then the 128-byte blocks
    std::uint32_t linkageBlocks;
    std::array<std::uint32_t, 3> kernels;  // kernel pointer; its byte count follows
    std::uint32_t scratchSize;
    std::uint32_t scratchWord;        // the packet word whose bits 3:0 hold the scratch code
    std::uint32_t constantFlag;       // flag byte, then the pointer and the byte count
    std::uint32_t dispatchMode;
    std::uint32_t dispatchWidths;     // pixel: 3DSTATE_PS word 6
    std::uint32_t inputMasks;         // vertex: 32 component masks
};

inline constexpr std::uint32_t kVertexStage = 1;
inline constexpr std::uint32_t kHullStage = 3;
inline constexpr std::uint32_t kDomainStage = 4;
inline constexpr std::uint32_t kGeometryStage = 2;
inline constexpr std::uint32_t kPixelStage = 0;
inline constexpr std::uint32_t kStageY = 13;
inline constexpr std::uint32_t kStageX = 14;

inline constexpr StageRules kStageRules[] = {
    {kVertexStage, 1357, 4, 342, {{{105, 0x78100007}, {141, 0x784A0000}}}, 157, 0, 0, {149}, 8, 121, 254, 272, 0, 302},
    {kHullStage, 1361, 346, 553, {{{105, 0x781B0007}, {141, 0x781C0002}}}, 165, 291, 2, {157}, 8, 125, 256, 274, 0, 0},
    {kDomainStage, 1365, 899, 572, {{{105, 0x781D0009}}}, 165, 308, 2, {149, 157}, 8, 121, 257, 275, 0, 0},
    {kGeometryStage, 1369, 1471, 1608, {{{105, 0x78110008}, {145, 0x781E0003}, {165, 0x79170101}}}, 1209, 1343, 2,
     {1201}, 8, 121, 1308, 1326, 0, 0},
    {kPixelStage, 1373, 3079, 512, {{{97, 0x7820000A}, {145, 0x784F0000}, {153, 0x78140000}, {161, 0x781F0004}}}, 0,
     376, 1, {185, 193, 201}, 0, 113, 300, 318, 121, 0},
    {kStageX, 1377, 3591, 188, {}, 0, 0, 0, {}, 0, 0, 0, 0, 0, 0},
    {kStageY, 1381, 3779, 207, {}, 0, 0, 0, {}, 0, 0, 0, 0, 0, 0},
};

constexpr const StageRules* RulesOf(std::uint32_t stage)
{
    for (const StageRules& rules : kStageRules) {
        if (rules.stage == stage) {
            return &rules;
        }
    }
    return nullptr;
}

// The kernel slot of each pixel dispatch width, as the hardware reads them: slot 0 the narrowest width
// when it is 8 or alone; slot 1 32 beside a narrower one; slot 2 16 beside another. 0 = no kernel.
constexpr std::uint32_t PixelSlotWidth(unsigned slot, std::uint32_t widths)
{
    const bool w8 = widths & 1, w16 = widths & 2, w32 = widths & 4;
    switch (slot) {
    case 0: return w8 ? 8 : (w16 && !w32) ? 16 : (w32 && !w16) ? 32 : 0;
    case 1: return w32 && (w8 || w16) ? 32 : 0;
    default: return w16 && (w8 || w32) ? 16 : 0;
    }
}

struct Knobs {
    std::uint8_t initAnswer = 1;
    std::uint64_t faultingEntries = 0;    // bit N: entry N raises a fault (after it is counted)
    std::uint64_t kernellessEntries = 0;  // bit N: compile entry N leaves its records without a kernel
};

struct EntryCalls {
    std::uint32_t count = 0;
    std::array<std::uintptr_t, 8> lastArguments{};
};

// What entry 39 was last asked: the request's flag, and its sampler values (none for a null pointer).
struct LayoutRequestCopy {
    std::uint32_t flag = 0;
    bool samplerValuesGiven = false;
    std::vector<std::uint32_t> samplerValues;
};

struct ShaderInfo {
    std::uint32_t tokenWords = 0;
    std::uint32_t createFlags = 0;
};

class StandIn {
public:
    Knobs knobs;

    EntryCalls Calls(unsigned entry) const;
    std::uint32_t Opens() const;
    VANTO::CompilerOpenArgument LastOpen() const;
    VANTO::PlatformRecord InitPlatform() const;
    VANTO::CompilerInitBlock InitBlock() const;
    VANTO::CompilerInitOptions InitOptions() const;
    const void* InitObject() const;
    // Buffers the stand-in attached to records and has not been given back.
    std::size_t LiveAttachments() const;
    LayoutRequestCopy LastLayoutRequest() const;
    // Forgets every call and shader; the knobs go back to their defaults.
    void Reset();

    // What the entries use.
    void Enter(unsigned entry, std::initializer_list<std::uintptr_t> arguments);
    void KeepOpen(const VANTO::CompilerOpenArgument& argument);
    void KeepLayoutRequest(const VANTO::RootLayoutRequest& request);
    void KeepInit(const VANTO::PlatformRecord& platform, const VANTO::CompilerInitBlock& block,
                  const VANTO::CompilerInitOptions& options, const void* object);
    std::uint32_t NewShader(std::uint32_t stage, const ShaderInfo& info);
    bool FindShader(std::uint32_t id, ShaderInfo& info) const;
    void ForgetShader(std::uint32_t id);
    void* Attach(std::uint32_t bytes);
    void Detach(void* buffer);

private:
    mutable std::mutex mutex_;
    std::array<EntryCalls, kEntryCount> calls_{};
    std::uint32_t opens_ = 0;
    VANTO::CompilerOpenArgument lastOpen_{};
    VANTO::PlatformRecord initPlatform_;
    VANTO::CompilerInitBlock initBlock_;
    VANTO::CompilerInitOptions initOptions_;
    const void* initObject_ = nullptr;
    std::map<std::uint32_t, ShaderInfo> shaders_;
    std::uint32_t nextShader_ = 1;
    std::set<void*> attached_;
    LayoutRequestCopy lastLayoutRequest_;
};

// The process's stand-in: the library's own in ztc32.so, the test program's for the in-process copy.
StandIn& State();

// "OpenCompiler12" by name, for an in-process double.
std::map<std::string, void*> Exports();
void RegisterInProcess();
void UnregisterInProcess();

}  // namespace platform::siblings::compiler
