// Stand-in for the maker's shader compiler library "ztc32.dll", by the rules of CompilerStandIn.h.
#include "platform/siblings/ztc32/CompilerStandIn.h"

#include "pipeline/RecordBytes.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/StructuredException.h"

#include <cstring>

namespace platform::siblings::compiler {

namespace {

namespace entry = VANTO::compiler_entry;
namespace record = VANTO::compiler_record;
using VANTO::CompilerOpenArgument;

using VANTO::ReadAt;
using VANTO::WriteAt;

// Lets pointers and plain words share one argument list in Enter. The address is recorded, not
// followed.
std::uintptr_t Arg(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

void Fill(void* base, std::uint32_t offset, std::uint32_t bytes)
{
    // The offset is in bytes, and the pattern restarts at 0 for each block, so a block can be
    // checked by itself wherever it lies.
    auto* p = static_cast<std::uint8_t*>(base) + offset;
    for (std::uint32_t i = 0; i < bytes; ++i) {
        p[i] = PatternByte(i);
    }
}

// The word at byte 4 of the tokens, from which KernelBytes derives the kernel's size; no tokens
// count as 0.
std::uint32_t TokenWords(const void* tokens) { return tokens != nullptr ? ReadAt<std::uint32_t>(tokens, 4) : 0; }

// The knob goes by entry, not by stage: a stage can lose its kernel in entry 35 and keep it in its
// own compile entry.
bool Kernelless(unsigned entryIndex) { return (State().knobs.kernellessEntries >> entryIndex) & 1u; }

// A kernel of pattern bytes stored as {pointer, bytes} at the field.
void AttachKernel(void* base, std::uint32_t field, std::uint32_t bytes)
{
    // Attach records the buffer, which is how DetachAt later tells it from a pointer made
    // elsewhere.
    void* kernel = State().Attach(bytes);
    Fill(kernel, 0, bytes);
    WriteAt(base, field, kernel);
    // The size follows directly after the pointer, which takes 4 bytes in these records.
    WriteAt(base, field + 4, bytes);
}

// Gives back the buffer whose pointer stands at the field, and clears the pointer.
void DetachAt(void* base, std::uint32_t field)
{
    // Detach ignores null and unknown pointers. Clearing the field makes a second release of the
    // same record harmless; the size word beside it stays.
    State().Detach(ReadAt<void*>(base, field));
    WriteAt<void*>(base, field, nullptr);
}

void BuildStageRecord(unsigned entryIndex, const StageRules& rules, const ShaderInfo& shader, void* out)
{
    // An offset of 0 in the rules means that the stage has no such field. Bytes not written below
    // keep what the caller had in the record.
    for (const PacketImage& packet : rules.packets) {
        if (packet.offset != 0) {
            WriteAt(out, packet.offset, packet.header);
        }
    }
    if (rules.urbOutput != 0) {
        WriteAt(out, rules.urbOutput, kUrbOutputLength);
    }
    if (rules.linkage != 0) {
        WriteAt<std::uint8_t>(out, rules.linkage, 1);
        // The blocks begin one byte after the flag, with no padding between.
        Fill(out, rules.linkage + 1, rules.linkageBlocks * kLinkageBlockBytes);
    }
    // These are the flags of the create call, kept by NewShader under the shader's id; the compile
    // call itself passes none.
    const std::uint32_t flags = shader.createFlags;
    const std::uint32_t kernelBytes = KernelBytes(shader.tokenWords);
    const bool kernels = !Kernelless(entryIndex) && rules.kernels[0] != 0;
    if (rules.stage == kPixelStage) {
        const std::uint32_t widths = (flags & kPixelWidthBits) != 0 ? flags & kPixelWidthBits : kDefaultPixelWidths;
        // ORed in, so the bits already in the word stay. This happens even when the kernels are
        // left out.
        WriteAt(out, rules.dispatchWidths, ReadAt<std::uint32_t>(out, rules.dispatchWidths) | widths);
        for (unsigned slot = 0; slot < rules.kernels.size() && kernels; ++slot) {
            // Each used slot gets a buffer of its own, because the release detaches every slot
            // separately. An unused slot's field is not written.
            if (PixelSlotWidth(slot, widths) != 0) {
                AttachKernel(out, rules.kernels[slot], kernelBytes);
            }
        }
    } else if (kernels) {
        AttachKernel(out, rules.kernels[0], kernelBytes);
        if (rules.stage == kDomainStage && (flags & kSecondDomainKernelFlag) != 0) {
            AttachKernel(out, rules.kernels[1], kernelBytes);
        }
    }
    // Stands outside the kernel branch, so the dispatch mode is set even when the knob withholds
    // the kernels.
    if (rules.stage == kDomainStage && (flags & kSecondDomainKernelFlag) != 0) {
        WriteAt(out, rules.dispatchMode, kDualPatchDispatchMode);
    }
    if ((flags & kConstantDataFlag) != 0 && rules.constantFlag != 0) {
        WriteAt<std::uint8_t>(out, rules.constantFlag, 1);
        void* constants = State().Attach(kConstantBytes);
        Fill(constants, 0, kConstantBytes);
        // A packed group: the flag byte, the 4-byte pointer at +1 and the size at +5.
        // ReleaseStageRecord relies on the +1.
        WriteAt(out, rules.constantFlag + 1, constants);
        WriteAt(out, rules.constantFlag + 5, kConstantBytes);
    }
    if ((flags & kScratchFlag) != 0 && rules.scratchWord != 0) {
        WriteAt(out, rules.scratchSize, kScratchBytes);
        // Replaces the low four bits and keeps the upper 28.
        WriteAt(out, rules.scratchWord, (ReadAt<std::uint32_t>(out, rules.scratchWord) & ~0xFu) | kScratchCode);
    }
    if (rules.inputMasks != 0) {
        for (unsigned input = 0; input < 16; ++input) {
            // Input n has flag bit kVertexInputShift + n and mask byte n; the bytes of inputs
            // without their bit are not touched.
            if ((flags >> (kVertexInputShift + input)) & 1u) {
                WriteAt<std::uint8_t>(out, rules.inputMasks + input, kVertexInputMask);
            }
        }
    }
}

void ReleaseStageRecord(const StageRules& rules, void* out)
{
    // Goes through every kernel field the stage has, whichever the compile filled, since DetachAt
    // copes with empty ones.
    for (std::uint32_t field : rules.kernels) {
        if (field != 0) {
            DetachAt(out, field);
        }
    }
    if (rules.constantFlag != 0) {
        DetachAt(out, rules.constantFlag + 1);
    }
}

// The record of the id in the stage's compiler word, when the id is one of ours of that stage.
void CompileStage(unsigned entryIndex, std::uint32_t stage, const void* link, void* out)
{
    // The result is used unchecked, so the stage must be one that has rules.
    const StageRules* rules = RulesOf(stage);
    const std::uint32_t id = ReadAt<std::uint32_t>(link, rules->linkWord);
    ShaderInfo shader;
    // An id of 0, one of another stage or one already destroyed leaves the output untouched. The
    // entries still answer 0, so a caller sees this only in the record.
    if (id != 0 && StageOfId(id) == stage && State().FindShader(id, shader)) {
        BuildStageRecord(entryIndex, *rules, shader, out);
    }
}

// A compute kernel's output block (a CompiledKernelInfo's bytes from 93 on, or a 352-byte record's).
void BuildKernelOutput(void* info, std::uint32_t simdWidth, const void* tokens, bool kernel)
{
    // Every kernel compile takes a fresh id, registered under the compute stage with flags 0.
    WriteAt(info, kFirstOutputWord, State().NewShader(kComputeStage, {TokenWords(tokens), 0}));
    WriteAt(info, kStateTemplate, kStateHeader);
    WriteAt(info, kWalkerTemplate, kWalkerHeader);
    // The SIMD code takes bits 30 and 31 and the lower 30 bits stay: code 1 sets 0x40000000. A
    // code above 3 would lose its upper bits.
    WriteAt(info, kWalkerWord4, (ReadAt<std::uint32_t>(info, kWalkerWord4) & 0x3FFFFFFFu) | (SimdCode(simdWidth) << 30));
    if (kernel) {
        // The only buffer attached here, which is why FreeKernel has a single field to detach.
        AttachKernel(info, kKernelCode, KernelBytes(TokenWords(tokens)));
    }
    WriteAt(info, kConstantDataSize, kConstantBytes);
}

// Gives the bytes a root parameter takes in the payload. For 8-byte parameters it first moves the
// caller's offset up to a multiple of 8.
std::uint32_t ParameterBytes(const std::uint8_t* parameter, std::uint32_t& offset)
{
    constexpr std::uint32_t kTable = 0, kConstants = 1;
    const std::uint32_t type = ReadAt<std::uint32_t>(parameter, 0);
    if (type == kTable) {
        return 4;
    }
    if (type == kConstants) {
        // The count stands at byte 12 of the parameter; three constants take 12 bytes.
        return 4 * ReadAt<std::uint32_t>(parameter, 12);
    }
    offset = (offset + 7) & ~7u;
    return 8;
}

// ---- The entries ----

std::uint8_t VANTO_STDCALL Init(const VANTO::PlatformRecord* platform, const VANTO::CompilerInitBlock* block,
                                const VANTO::CompilerInitOptions* options, void* object)
{
    // Every entry calls Enter first, so a requested fault comes after the call is counted but
    // before the entry reads or writes through its arguments.
    State().Enter(0, {Arg(platform), Arg(block), Arg(options), Arg(object)});
    State().KeepInit(*platform, *block, *options, object);
    // Written whatever initAnswer says, so a failing init still leaves a handle in the object.
    WriteAt(object, 0, kHandle);
    return State().knobs.initAnswer;
}

std::int32_t VANTO_STDCALL Close(void* object)
{
    // Only counted: buffers still attached stay so until their own free entry is called.
    State().Enter(1, {Arg(object)});
    return 0;
}

// One function per table slot: the entry number is compiled in, as a plain function pointer
// carries nothing else to tell the slots apart.
template <unsigned Entry, std::uint32_t Stage>
std::int32_t VANTO_STDCALL CreateShader(entry::Handle handle, const void* tokens, const void* hash, const void* layout,
                                        std::uint32_t flags, void* out)
{
    State().Enter(Entry, {handle, Arg(tokens), Arg(hash), Arg(layout), flags, Arg(out)});
    // The id in the first output word is what CompileStage later looks for in the link record.
    WriteAt(out, 0, State().NewShader(Stage, {TokenWords(tokens), flags}));
    return 0;
}

template <unsigned Entry, std::uint32_t Stage>
std::int32_t VANTO_STDCALL CreateStagedShader(entry::Handle handle, const void* tokens, const void* hash,
                                              const void* layout, std::uint32_t stageValue, std::uint32_t flags,
                                              void* out)
{
    // The stage value is recorded only; the stage in the id comes from the template argument.
    State().Enter(Entry, {handle, Arg(tokens), Arg(hash), Arg(layout), stageValue, flags, Arg(out)});
    WriteAt(out, 0, State().NewShader(Stage, {TokenWords(tokens), flags}));
    return 0;
}

std::int32_t VANTO_STDCALL CreateStreamOutShader(entry::Handle handle, const void* tokens, const void* hash,
                                                 const void* layout, const void* description,
                                                 std::uint32_t stageValue, std::uint32_t flags, void* out)
{
    State().Enter(9, {handle, Arg(tokens), Arg(hash), Arg(layout), Arg(description), stageValue, flags, Arg(out)});
    // Makes the same kind of id as entry 7, so entry 8 compiles shaders from either.
    WriteAt(out, 0, State().NewShader(kGeometryStage, {TokenWords(tokens), flags}));
    return 0;
}

template <unsigned Entry, std::uint32_t Stage>
std::int32_t VANTO_STDCALL CompileStageEntry(entry::Handle handle, void* link, void* out)
{
    State().Enter(Entry, {handle, Arg(link), Arg(out)});
    CompileStage(Entry, Stage, link, out);
    return 0;
}

std::int32_t VANTO_STDCALL CompilePreGeometry(entry::Handle handle, void* link, void* out)
{
    State().Enter(6, {handle, Arg(link), Arg(out)});
    // Nothing is read from the link, so the output is the same for every call.
    WriteAt<std::uint8_t>(out, 0, 1);
    WriteAt<std::uint8_t>(out, 1, 1);
    Fill(out, kPreGeometryBlock1, kPreGeometryBlock1Bytes);
    Fill(out, kPreGeometryBlock2, kPreGeometryBlock2Bytes);
    return 0;
}

// The destroys of the creates: the creates attach nothing, and the shader's record goes.
template <unsigned Entry>
std::int32_t VANTO_STDCALL DestroyShader(void* out)
{
    State().Enter(Entry, {Arg(out)});
    if (out != nullptr) {
        // From here on a compile that names this id finds no shader. An id already gone is
        // ignored.
        State().ForgetShader(ReadAt<std::uint32_t>(out, 0));
    }
    return 0;
}

template <unsigned Entry, std::uint32_t Stage>
std::int32_t VANTO_STDCALL FreeStageOutput(void* out)
{
    State().Enter(Entry, {Arg(out)});
    if (out != nullptr) {
        // Stage must match the compile entry that filled the record, because the field offsets
        // differ by stage.
        ReleaseStageRecord(*RulesOf(Stage), out);
    }
    return 0;
}

std::int32_t VANTO_STDCALL CompileKernel(entry::Handle handle, const void* program, const void* hash,
                                         const void* layout, std::uint32_t flags, const void* overrides, void* out)
{
    State().Enter(25, {handle, Arg(program), Arg(hash), Arg(layout), flags, Arg(overrides), Arg(out)});
    // Both a null overrides pointer and a width of 0 there mean that no width is forced.
    const std::uint32_t forced = overrides != nullptr ? ReadAt<std::uint32_t>(overrides, kOverrideSimdWidth) : 0;
    // The caller passes the address kShortHeader bytes into the record, while the field offsets
    // count from its start. Stepping back lets BuildKernelOutput serve both kinds of record.
    void* info = static_cast<std::uint8_t*>(out) - record::kShortHeader;
    BuildKernelOutput(info, forced != 0 ? forced : kDefaultSimdWidth, program, !Kernelless(25));
    return 0;
}

// A CompiledKernelInfo given at record + 93, or a 352-byte record given at its start.
template <unsigned Entry, std::uint32_t Offset>
std::int32_t VANTO_STDCALL FreeKernel(void* out)
{
    State().Enter(Entry, {Arg(out)});
    if (out != nullptr) {
        // Offset undoes the same shift as in CompileKernel; without it the pointer would be read
        // from the wrong place.
        DetachAt(static_cast<std::uint8_t*>(out) - Offset, kKernelCode);
    }
    return 0;
}

std::int32_t VANTO_STDCALL FreeKernelInfo(void* out)
{
    return FreeKernel<26, record::kShortHeader>(out);
}

std::int32_t VANTO_STDCALL CompilePipeline(entry::Handle handle, void* link, void* out, const void* layout,
                                           VANTO::PipelineProgramDescription description)
{
    // The description comes by value, and only its first word is recorded.
    State().Enter(35, {handle, Arg(link), Arg(out), Arg(layout), ReadAt<std::uint32_t>(description.bytes, 0)});
    for (const StageRules& rules : kStageRules) {
        // All stages share one output, each at its own wholeOffset. Stages without an id in the
        // link are skipped, and the kernelless knob is asked for entry 35.
        CompileStage(35, rules.stage, link, static_cast<std::uint8_t*>(out) + rules.wholeOffset);
    }
    return 0;
}

std::int32_t VANTO_STDCALL FreePipeline(void* out)
{
    State().Enter(36, {Arg(out)});
    for (const StageRules& rules : kStageRules) {
        if (out != nullptr) {
            // Uses the same wholeOffset as CompilePipeline, so each stage's buffers are found
            // where they were stored.
            ReleaseStageRecord(rules, static_cast<std::uint8_t*>(out) + rules.wholeOffset);
        }
    }
    return 0;
}

std::int32_t VANTO_STDCALL BuildProgram(entry::Handle handle, const void* kernelInfo, void* out, const void* layout)
{
    State().Enter(37, {handle, Arg(kernelInfo), Arg(out), Arg(layout)});
    // Copies the input's kernel pointer too, which must not stay: two records would then own one
    // buffer, and freeing either would leave the other dangling.
    std::memcpy(out, kernelInfo, record::kKernelInfoBytes);
    const auto* code = ReadAt<const std::uint8_t*>(kernelInfo, kKernelCode);
    const std::uint32_t bytes = ReadAt<std::uint32_t>(kernelInfo, kKernelSize);
    // Cleared first, so that an input without code, or the kernelless knob, ends with a null
    // pointer and size 0.
    WriteAt<void*>(out, kKernelCode, nullptr);
    WriteAt(out, kKernelSize, 0u);
    if (code != nullptr && bytes != 0 && !Kernelless(37)) {
        void* own = State().Attach(bytes);
        std::memcpy(own, code, bytes);
        WriteAt(out, kKernelCode, own);
        WriteAt(out, kKernelSize, bytes);
    }
    return 0;
}

std::int32_t VANTO_STDCALL CreateLayout(entry::Handle handle, const VANTO::RootLayoutRequest* request, void* layout)
{
    State().Enter(39, {handle, Arg(request), Arg(layout)});
    // Kept before anything is computed. The request must not be null, as it is dereferenced here.
    State().KeepLayoutRequest(*request);
    constexpr std::uint32_t kParameterBytes = 20;
    const std::uint32_t count = ReadAt<std::uint32_t>(request->description, 0);
    const auto* parameters = ReadAt<const std::uint8_t*>(request->description, 4);
    // A layout without parameters gets a null table, which FreeLayout accepts.
    auto* offsets = count != 0 ? static_cast<std::uint32_t*>(State().Attach(4 * count)) : nullptr;
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Must run before the offset is stored, since it may align total. A table followed by an
        // 8-byte parameter: 0 is stored and total becomes 4, then total is aligned to 8, 8 is
        // stored and total ends at 16.
        const std::uint32_t bytes = ParameterBytes(parameters + kParameterBytes * i, total);
        offsets[i] = total;
        total += bytes;
    }
    WriteAt(layout, kLayoutOffsetTable, offsets);
    // Rounded up to whole 32-byte units: 16 gives 32, 33 gives 64 and 0 stays 0. The exact total
    // is stored separately.
    WriteAt(layout, kLayoutPayloadSize, (total + 31) & ~31u);
    WriteAt(layout, kLayoutTotal, total);
    for (unsigned k = 0; k < kLayoutStageValueCount; ++k) {
        // The high half numbers the value from 1 and the low half holds the parameter count: with
        // 3 parameters the first is 0x0000000100000003.
        WriteAt(layout, kLayoutStageValues + 8 * k, (std::uint64_t{k + 1} << 32) | count);
    }
    return 0;
}

std::int32_t VANTO_STDCALL FreeLayout(void* layout)
{
    State().Enter(40, {Arg(layout)});
    if (layout != nullptr) {
        DetachAt(layout, kLayoutOffsetTable);
    }
    return 0;
}

std::int32_t VANTO_STDCALL GetProgram(entry::Handle handle, std::uint32_t kind, VANTO::CompilerProgramPair** pair)
{
    State().Enter(41, {handle, kind, Arg(pair)});
    *pair = nullptr;
    // Any other kind leaves a null pair and still answers 0, so callers must check the pair and
    // not the answer.
    if (kind == kRoutineKind) {
        void* data = State().Attach(kRoutineBytes);
        Fill(data, 0, kRoutineBytes);
        // The pair is a buffer of its own beside the data, so one call adds two live attachments.
        auto* made = static_cast<VANTO::CompilerProgramPair*>(State().Attach(sizeof(VANTO::CompilerProgramPair)));
        *made = {data, kRoutineBytes};
        *pair = made;
    }
    return 0;
}

std::int32_t VANTO_STDCALL ReleaseProgram(VANTO::CompilerProgramPair* pair)
{
    State().Enter(42, {Arg(pair)});
    // The data goes first, because its pointer is read from the pair that is freed next.
    if (pair != nullptr && pair->data != nullptr) {
        State().Detach(const_cast<void*>(pair->data));
    }
    State().Detach(pair);
    return 0;
}

std::uint32_t VANTO_STDCALL BindingValue(entry::Handle handle, std::uint32_t address, void* record8)
{
    State().Enter(43, {handle, address, Arg(record8)});
    // The address in units of 32 bytes, so 0x100 gives 8. Nothing is written to record8.
    return address >> 5;
}

std::int32_t VANTO_STDCALL BuildSignatureProgram(entry::Handle handle, const void* tokens, void* signature,
                                                 const void* parameters, void* out)
{
    State().Enter(44, {handle, Arg(tokens), Arg(signature), Arg(parameters), Arg(out)});
    // Takes the record at its start, so it is to be freed by a FreeKernel with Offset 0. Without
    // tokens the other fields are still written, but no kernel is attached.
    BuildKernelOutput(out, kDefaultSimdWidth, tokens, tokens != nullptr && !Kernelless(44));
    return 0;
}

// The slot given to set must equal the Entry number of its function, or calls are counted under
// another entry. Slots not set, such as 10, 29 and 33, stay null.
std::array<void*, kEntryCount> MakeTable()
{
    std::array<void*, kEntryCount> t{};
    auto set = [&t](unsigned i, auto fn) { t[i] = reinterpret_cast<void*>(fn); };
    set(0, &Init);
    set(1, &Close);
    set(2, &CreateShader<2, kVertexStage>);
    set(3, &CompileStageEntry<3, kVertexStage>);
    set(4, &DestroyShader<4>);
    set(5, &FreeStageOutput<5, kVertexStage>);
    set(6, &CompilePreGeometry);
    set(7, &CreateStagedShader<7, kGeometryStage>);
    set(8, &CompileStageEntry<8, kGeometryStage>);
    set(9, &CreateStreamOutShader);
    set(11, &DestroyShader<11>);
    set(12, &FreeStageOutput<12, kGeometryStage>);
    set(13, &CreateShader<13, kPixelStage>);
    set(14, &CompileStageEntry<14, kPixelStage>);
    set(15, &DestroyShader<15>);
    set(16, &FreeStageOutput<16, kPixelStage>);
    set(17, &CreateStagedShader<17, kHullStage>);
    set(18, &CompileStageEntry<18, kHullStage>);
    set(19, &DestroyShader<19>);
    set(20, &FreeStageOutput<20, kHullStage>);
    set(21, &CreateStagedShader<21, kDomainStage>);
    set(22, &CompileStageEntry<22, kDomainStage>);
    set(23, &DestroyShader<23>);
    set(24, &FreeStageOutput<24, kDomainStage>);
    set(25, &CompileKernel);
    set(26, &FreeKernelInfo);
    set(27, &CreateStagedShader<27, kStageX>);
    set(28, &CompileStageEntry<28, kStageX>);
    set(30, &FreeStageOutput<30, kStageX>);
    set(31, &CreateStagedShader<31, kStageY>);
    set(32, &CompileStageEntry<32, kStageY>);
    set(34, &FreeStageOutput<34, kStageY>);
    set(35, &CompilePipeline);
    set(36, &FreePipeline);
    set(37, &BuildProgram);
    set(38, &FreeKernel<38, 0>);
    set(39, &CreateLayout);
    set(40, &FreeLayout);
    set(41, &GetProgram);
    set(42, &ReleaseProgram);
    set(43, &BindingValue);
    set(44, &BuildSignatureProgram);
    set(45, &FreeKernel<45, 0>);
    return t;
}

std::int32_t VANTO_STDCALL Open(CompilerOpenArgument* argument)
{
    if (argument == nullptr) {
        return -1;
    }
    // Kept before the version check, so a refused open is counted too; only a null argument goes
    // unrecorded.
    State().KeepOpen(*argument);
    if (argument->interfaceVersion != kInterfaceVersion || argument->table == nullptr) {
        return -1;
    }
    // Built once, at the first accepted open, and shared by all later ones.
    static const std::array<void*, kEntryCount> table = MakeTable();
    for (unsigned i = 0; i < kEntryCount; ++i) {
        // Slots that Filled excludes are not cleared: they keep what the caller put there.
        if (Filled(i)) {
            argument->table[i] = table[i];
        }
    }
    return 0;
}

}  // namespace

EntryCalls StandIn::Calls(unsigned entryIndex) const
{
    // Like the other readers below, returns a copy made under the lock, which later calls do not
    // change.
    std::lock_guard lock(mutex_);
    return calls_[entryIndex];
}

std::uint32_t StandIn::Opens() const
{
    std::lock_guard lock(mutex_);
    return opens_;
}

CompilerOpenArgument StandIn::LastOpen() const
{
    std::lock_guard lock(mutex_);
    return lastOpen_;
}

VANTO::PlatformRecord StandIn::InitPlatform() const
{
    std::lock_guard lock(mutex_);
    return initPlatform_;
}

VANTO::CompilerInitBlock StandIn::InitBlock() const
{
    std::lock_guard lock(mutex_);
    return initBlock_;
}

VANTO::CompilerInitOptions StandIn::InitOptions() const
{
    std::lock_guard lock(mutex_);
    return initOptions_;
}

const void* StandIn::InitObject() const
{
    std::lock_guard lock(mutex_);
    return initObject_;
}

std::size_t StandIn::LiveAttachments() const
{
    std::lock_guard lock(mutex_);
    // Counts kernels, constants, offset tables and both parts of a routine program; it is back at
    // 0 once everything has been freed.
    return attached_.size();
}

LayoutRequestCopy StandIn::LastLayoutRequest() const
{
    std::lock_guard lock(mutex_);
    return lastLayoutRequest_;
}

void StandIn::KeepLayoutRequest(const VANTO::RootLayoutRequest& request)
{
    constexpr std::uint32_t kSamplerCount = 8;   // in the root-signature description
    LayoutRequestCopy copy;
    copy.flag = request.flag;
    copy.samplerValuesGiven = request.samplerValues != nullptr;
    if (request.samplerValues != nullptr) {
        // The description's sampler count gives the length of the values, which carry none
        // themselves.
        const std::uint32_t count = ReadAt<std::uint32_t>(request.description, kSamplerCount);
        copy.samplerValues.assign(request.samplerValues, request.samplerValues + count);
    }
    // Locked only for the move; reading the caller's request needs no lock.
    std::lock_guard lock(mutex_);
    lastLayoutRequest_ = std::move(copy);
}

void StandIn::Reset()
{
    std::lock_guard lock(mutex_);
    knobs = {};
    calls_ = {};
    opens_ = 0;
    lastOpen_ = {};
    initPlatform_ = {};
    initBlock_ = {};
    initOptions_ = {};
    initObject_ = nullptr;
    // Ids from before a reset no longer compile. The id counter and the attached buffers are left
    // alone, so buffers still held outside can be freed afterwards.
    shaders_.clear();
    lastLayoutRequest_ = {};
}

void StandIn::Enter(unsigned entryIndex, std::initializer_list<std::uintptr_t> arguments)
{
    {
        std::lock_guard lock(mutex_);
        EntryCalls& calls = calls_[entryIndex];
        ++calls.count;
        // Cleared first, so that a call with fewer arguments shows none left from the call before.
        calls.lastArguments = {};
        // Arguments beyond the array's size are dropped.
        std::copy_n(arguments.begin(), std::min(arguments.size(), calls.lastArguments.size()),
                    calls.lastArguments.begin());
    }
    // Raised outside the lock, so that the handler of the fault can read the counts, which already
    // include this call.
    if ((knobs.faultingEntries >> entryIndex) & 1u) {
        platform::RaiseFault();
    }
}

void StandIn::KeepOpen(const CompilerOpenArgument& argument)
{
    std::lock_guard lock(mutex_);
    ++opens_;
    lastOpen_ = argument;
}

void StandIn::KeepInit(const VANTO::PlatformRecord& platform, const VANTO::CompilerInitBlock& block,
                       const VANTO::CompilerInitOptions& options, const void* object)
{
    std::lock_guard lock(mutex_);
    initPlatform_ = platform;
    initBlock_ = block;
    initOptions_ = options;
    // Only the object's address is kept, while the three records are copied and so outlive the
    // caller's.
    initObject_ = object;
}

std::uint32_t StandIn::NewShader(std::uint32_t stage, const ShaderInfo& info)
{
    std::lock_guard lock(mutex_);
    // The stage goes in the top byte and a running number in the low 24 bits: stage 2 with number
    // 5 gives 0x02000005. The mask keeps the number out of the stage byte; once it wraps, a new
    // shader replaces an old one with the same id.
    const std::uint32_t id = (stage << 24) | (nextShader_++ & 0xFFFFFFu);
    shaders_[id] = info;
    return id;
}

void StandIn::ForgetShader(std::uint32_t id)
{
    std::lock_guard lock(mutex_);
    shaders_.erase(id);
}

bool StandIn::FindShader(std::uint32_t id, ShaderInfo& info) const
{
    std::lock_guard lock(mutex_);
    auto found = shaders_.find(id);
    if (found == shaders_.end()) {
        // Leaves info as it was, so callers must check the answer before using it.
        return false;
    }
    info = found->second;
    return true;
}

void* StandIn::Attach(std::uint32_t bytes)
{
    // The bytes start as zero. A request for 0 bytes still gives a pointer of its own that must be
    // detached.
    void* buffer = new std::uint8_t[bytes]();
    std::lock_guard lock(mutex_);
    attached_.insert(buffer);
    return buffer;
}

void StandIn::Detach(void* buffer)
{
    {
        std::lock_guard lock(mutex_);
        // The erase is the ownership test and happens under the lock, so of two frees of one
        // buffer only the first reaches the delete.
        if (buffer == nullptr || attached_.erase(buffer) == 0) {
            return;
        }
    }
    delete[] static_cast<std::uint8_t*>(buffer);
}

StandIn& State()
{
    // Goes with the library when it is unloaded.
    static StandIn state;
    return state;
}

// Offers the same Open as the library's export below, so both routes follow the same rules.
std::map<std::string, void*> Exports() { return {{"OpenCompiler12", reinterpret_cast<void*>(&Open)}}; }

void RegisterInProcess() { platform::RegisterModuleDouble(u"ztc32.dll", Exports()); }

// Removes the module only; the recorded calls and knobs stay until Reset.
void UnregisterInProcess() { platform::UnregisterModuleDouble(u"ztc32.dll"); }

}  // namespace platform::siblings::compiler

// The one export the driver looks up.
VANTO_EXPORT std::int32_t VANTO_STDCALL OpenCompiler12(VANTO::CompilerOpenArgument* argument)
{
    return platform::siblings::compiler::Open(argument);
}
