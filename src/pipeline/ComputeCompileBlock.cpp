/*
 * Builds a compute pipeline's kernel and the packets that dispatch it. The constructor probes the
 * shader cache, then loads, compiles or takes over a stored kernel, which also settles the heap
 * sizes. It takes GPU chunks of those sizes and copies the kernel into them, patching addresses,
 * scratch space and URB fields into the packet words. Pipelines made from one program share its
 * kernel slots and overrides, so that first stage runs under the program's compile mutex. The free
 * functions at the end write the URB fields and encode a dispatch from a kernel record.
 */
#include "pipeline/ComputeCompileBlock.h"

#include "commands/PacketTable.h"
#include "commands/PipelineSelectBlock.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "entry/device/ThreadRequests.h"
#include "pipeline/CompilerFrontEnd.h"
#include "pipeline/PacketWords.h"
#include "pipeline/ComputeKernelCompile.h"
#include "pipeline/PersistentStageStore.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderCacheClient.h"
#include "pipeline/ShaderCompiler.h"
#include "pipeline/ShaderObject.h"
#include "pipeline/ScratchSpaceCache.h"
#include "pipeline/ShaderOverrides.h"
#include "resources/memory/ChunkPool.h"
#include "shadercache/ShaderCacheFrontEnd.h"

#include <array>
#include <cstring>
#include <mutex>
#include <utility>

namespace VANTO {

namespace {

namespace rf = request_flag;

using kernel_record::kCrossThreadLength;
using kernel_record::kPerThreadLength;
using kernel_record::kRegisterBytes;

constexpr std::uint32_t kDescriptorBytes = 32;
// Length of the leading part of a kernel record that is copied to and from the cache request.
// Bytes past it are left as they were in the destination.
constexpr std::uint32_t kKernelInfoFixedBytes = 323;
constexpr std::uint32_t kDispatchModeSplit = 2;
// Interface descriptor DW6: threads in the group (bits 9:0) and the shared-memory code (bits 20:16).
constexpr unsigned kGroupWord = 6;
// In the kernel record: the extra-constant flag (u8) and the dispatch-mode word.
constexpr std::uint32_t kExtraConstantFlag = 245;
constexpr std::uint32_t kDispatchModeWord = 246;
constexpr std::uint32_t kFeatureScratchBit = 1u << 14;
constexpr std::uint32_t kWorkaroundScratchBit = 1u << 12;
// The device keeps its scratch caches by stage code.
constexpr std::uint32_t kComputeScratchCode = static_cast<std::uint32_t>(ShaderKind::Compute);

// The shaders the compute workaround compiles at SIMD 32 with nothing else overridden.
constexpr std::array<std::array<std::uint32_t, 4>, 3> kWorkaroundHashes{{
    {0xD0B08C1B, 0xF54BABCF, 0x288390CD, 0x0ACFDA59},
    {0x84912564, 0xDBF7050C, 0x4014C77B, 0x5A63208F},
    {0x73F1BEB2, 0xD5173D7F, 0x49B5E8A5, 0x6E2FF2F0},
}};

// Rounds up to a multiple of 64: 64 stays 64 and 65 becomes 128.
std::uint32_t Align64(std::uint32_t value) { return (value + 63) & ~63u; }

const std::uint8_t* Bytes(const CompiledKernelInfo& kernel) { return reinterpret_cast<const std::uint8_t*>(&kernel); }

bool IsWorkaroundShader(const ShaderObject& program)
{
    for (const auto& words : kWorkaroundHashes) {
        if (std::memcmp(words.data(), program.ShaderHash().bytes.data(), 16) == 0) {
            return true;
        }
    }
    return false;
}

bool ThreadHasComputeRequest()
{
    const PendingRequest request = PendingThreadRequest();
    return request && (request.Kind() == ThreadRequestKind::ComputeKernel ||
                       request.Kind() == ThreadRequestKind::ComputeKernelAlt);
}

// The key step: only for a kernel specialised for the pipeline.
void FillKeyOverrides(ComputeCompileBlock& block, const PipelineState& pipeline, PipelineExtensionRecord* extensions,
                      std::uint8_t mode)
{
    // A kernel taken from a request gets no overrides and no key. Without tokens the key step is
    // skipped too, and the request keeps the key that ClearRequest left.
    if ((block.linkFlags & compute_link_flag::kFromRequest) != 0 || block.program == nullptr ||
        block.program->Compute() == nullptr) {
        return;
    }
    KernelCompileOverrides& overrides = block.program->Compute()->overrides;
    if (extensions != nullptr && !(*extensions)[7].empty()) {
        // The overrides keep a pointer into the caller's extension array, not a copy, so that
        // array has to outlive the compile that reads it.
        overrides.extensionArray = (*extensions)[7].data();
        overrides.extensionCount = static_cast<std::uint32_t>((*extensions)[7].size());
    }
    if (block.program->Tokens() != nullptr) {
        overrides.hashSeed = pipeline.hashSeed;
        std::memcpy(overrides.shaderHash, block.program->ShaderHash().bytes.data(), 16);
        overrides.compileMode = mode;
        block.request.kernelKey = ComputeComputeProgramKey(*block.device, *block.program, pipeline.rootSignature);
    }
}

ScratchSpaceCache& ProgramScratchCache(ShaderObject::ComputePart& part, Device& device)
{
    // Takes the same non-recursive mutex the constructor holds while compiling. A call from inside
    // that locked scope would deadlock, which is why scratch is fetched later, in PlaceKernel.
    std::lock_guard lock(part.compileMutex);
    if (part.scratchCache == nullptr) {
        part.scratchCache = std::make_unique<ScratchSpaceCache>(device.ScratchPool());
    }
    return *part.scratchCache;
}

// An earlier pipeline's compile output in a kernel slot of the program goes back before the slot is
// overwritten: no one else holds it.
void ReleaseSlotOutput(ShaderObject& program, CompiledKernelInfo& slot)
{
    if (slot.firstOutputWord != 0) {
        program.Compiler()->DestroyComputeKernel(&slot);
        // Zero marks the slot as holding no compile output, so a second call does not destroy it
        // twice.
        slot.firstOutputWord = 0;
    }
}

// Starts the request over with kCompile set. The kernel is therefore compiled unless a later cache
// lookup changes the flags.
void ClearRequest(StageCompileRequest& request)
{
    request = StageCompileRequest{};
    request.programKind = ProgramKind::ComputeKernel;
    request.requestFlags = rf::kCompile;
    request.mapEnabled = 0;
}

// In 64 bits: the constant size is the compiler's answer.
std::uint32_t UrbEntrySize(const CompiledKernelInfo& kernel)
{
    // Rounds up to whole registers, so one byte of constants still takes one register and zero
    // bytes give size 0, which UrbEntries handles. The 64-bit sum keeps a size near 4 GB from
    // wrapping to a small one.
    return static_cast<std::uint32_t>((std::uint64_t{kernel.constantDataSize} + kRegisterBytes - 1) / kRegisterBytes);
}

// URB bytes for an L3 value, by the adapter's GT configuration words and slice count.
std::uint32_t UrbBytes(const Adapter& adapter, std::uint32_t l3Value, std::uint32_t units)
{
    const std::uint32_t a = adapter.Record().U32(RecordField::GtConfigWordA);
    const std::uint32_t b = adapter.Record().U32(RecordField::GtConfigWordB);
    // Bits 7:1 of the L3 value count 8 KB units. For 0x60000160 the field is 48, giving 393216
    // bytes; for 0x60000121 it is 16, giving 131072.
    std::uint32_t bytes = ((l3Value >> 1) & 127) << 13;
    // The first matching configuration wins, so the order of these tests matters: halve, scale by
    // units, or scale with a fixed size for product code 18. With no match the size stays as read
    // from the L3 value.
    if ((b & 0x70000000) != 0 || (a & (1u << 23)) != 0) {
        bytes /= 2;
    } else if ((a & (1u << 31)) != 0) {
        bytes *= units;
    } else if ((b & 2) != 0) {
        const std::uint32_t productCode = adapter.Record().U32(RecordField::ProductFamily);
        bytes = (productCode == 18 ? 0x54000u : bytes) * units;
    }
    return bytes;
}

std::uint32_t UrbEntries(std::uint32_t urbBytes, std::uint32_t entrySize)
{
    // A kernel without constant data has entry size 0. It gets one entry, which also avoids the
    // division by zero below.
    if (entrySize == 0) {
        return 1;
    }
    // Counts 32-byte rows, sets 64 aside and divides the rest among entries. 131072 bytes give
    // 4096 rows, 4032 after the reserve, so entry size 63 yields 64 entries. Entry size 4 would
    // yield 1008 and is cut to 128.
    const std::uint32_t entries = (urbBytes / 32 - 64) / entrySize;
    return std::min(std::max(entries, 1u), 128u);
}

void WriteUrbFields(std::uint32_t* frontEnd, std::uint32_t* frontEndTemplate, std::uint32_t entrySize,
                    std::uint32_t entries)
{
    // The entry size goes in the upper half of word 5 and the entry count in bits 15:8 of word 3.
    // Size 4 with 128 entries writes 0x00040000 and sets 0x8000. The limit of 128 in UrbEntries
    // keeps the count within its eight bits.
    frontEnd[5] = entrySize << 16;
    frontEnd[3] = (frontEnd[3] & ~0xFF00u) | (entries & 0xFF) << 8;
    if (frontEndTemplate != nullptr) {
        // The template has the same two fields cleared, so it carries no URB allocation while the
        // live packet does.
        frontEndTemplate[3] &= ~0xFF00u;
        frontEndTemplate[5] = 0;
    }
}

}  // namespace

// Adds one kernel to the running instruction and constant sizes. Both results are checked before
// either is stored, so a false return leaves the caller's sizes untouched.
bool GrowKernelHeapSizes(const CompiledKernelInfo& kernel, std::uint32_t& instructionSize, std::uint32_t& constantSize)
{
    // In 64 bits: the kernel and constant sizes are the compiler's answers.
    const KernelPlacement placed = PlaceRecordKernel(~0u, kernel.kernelSize, instructionSize);
    // The buffer size counts only when the record says it has a second buffer. Starting from 0, a
    // 100-byte buffer with the extra-constant flag gives (0 + 100 + 8) * 2 = 216. The doubling
    // covers the size passed in as well, so a second such kernel gives (216 + 108) * 2 = 648.
    const std::uint32_t constants = kernel.subRecord.hasSecondBuffer != 0 ? kernel.subRecord.secondBufferSize : 0;
    const std::uint64_t grown =
        (std::uint64_t{constantSize} + constants + (Bytes(kernel)[kExtraConstantFlag] != 0 ? 8 : 0)) * 2;
    if (!placed.fits || grown > 0xFFFFFFFFu) {
        return false;
    }
    instructionSize = placed.used;
    constantSize = static_cast<std::uint32_t>(grown);
    return true;
}

// PlaceKernel copies both templates into the packets as they are, so their first words must open
// the right packets. A record without code passes, because PlaceKernel then writes the headers
// itself and does not read the templates.
bool KernelTemplatesAreWhole(const CompiledKernelInfo& kernel)
{
    return kernel.kernelCode == nullptr || (OpensPacket(kernel.stateTemplate[0], Packet::ComputeFrontEndState) &&
                                            OpensPacket(kernel.walkerTemplate[0], Packet::ComputeWalker));
}

// Matches on the token hash. Programs found here skip the cache probe, the lookup and the store,
// and a null program is not in the map.
bool IsInComputeKernelMap(const Adapter& adapter, const ShaderObject* program)
{
    return program != nullptr && adapter.CacheBypassHashes().contains(program->TokenHash());
}

// Asks whether the cache has the kernel without keeping what it finds; the kernel is loaded later
// by CompileComputePipeline. An empty key counts as a miss.
bool ProbeComputeKernelCache(Device& device, const StageCompileRequest& request, void* runtimeHandle)
{
    const PersistentKey key = StageKeyBuffer(StageRecordKind::Vertex, request);
    if (key.Empty()) {
        return false;
    }
    if (request.programKind == ProgramKind::ProgramSet) {
        InitShaderCacheIdentity(device);
        ShaderCache::Buffer found;
        try {
            // A throwing cache lookup is treated as a miss, so the pipeline can still be built by
            // compiling.
            return FindInShaderCache(device.ShaderCacheBinding().handle, FileCacheKey(key), found);
        } catch (const std::exception&) {
            return false;
        }
    }
    const auto find = device.ShaderCacheFindValue();
    if (find == nullptr) {
        return false;
    }
    // A size query: the value is there when the runtime has it, whatever its size.
    std::uint32_t size = 0;
    const HRESULT result = find(device.RuntimeDeviceHandle(), runtimeHandle, 0, &key.value, key.size, nullptr, &size);
    const std::uint32_t flags = MapFindResult(result, request_flag::kFailed);
    return flags == request_flag::kLoaded || flags == request_flag::kLargerValue;
}

// Decides how the kernel will be obtained, without compiling anything. The callers here test the
// result against kCached alone: it lets a program with a library entry use the cache, and makes a
// stored blob give way to the cache's kernel.
std::uint32_t TryAssembleComputeKernel(PipelineState& pipeline, RootSignature*, PipelineExtensionRecord* extensions,
                                       ComputeCompileBlock& block, void* runtimeHandle)
{
    Device& device = *block.device;
    const bool inMap = IsInComputeKernelMap(device.GetAdapter(), block.program);
    if (pipeline.compileMode == kCompileNow || inMap || ThreadHasComputeRequest()) {
        // Switches the pipeline itself to immediate compilation, which also changes the mode
        // CompileComputePipeline later passes to FillKeyOverrides.
        pipeline.compileMode = kCompileNow;
        return compute_assembly::kUncached;
    }
    std::memset(&block.compiledKernel, 0, sizeof block.compiledKernel);
    ClearRequest(block.request);
    // The key must be in the request before the probe, which builds its lookup key from it.
    // CompileComputePipeline clears the request and fills it again with the pipeline's real mode.
    FillKeyOverrides(block, pipeline, extensions, 0);
    if (IsShaderCacheableKind(device, block.request) && (block.linkFlags & compute_link_flag::kFromRequest) == 0 &&
        ProbeComputeKernelCache(device, block.request, runtimeHandle)) {
        pipeline.compileMode = kCompileNow;
        return compute_assembly::kCached;
    }
    return compute_assembly::kCompile;
}

// Finds or compiles the kernel, links it into the block, computes the sizes and offers the result
// to the shader cache. When the block has a program with a compute part, the caller must hold that
// part's compileMutex, since the slots and overrides are written here.
void CompileComputePipeline(ComputeCompileBlock& block, std::uint32_t assembly, Device& device, PipelineState& pipeline,
                            RootSignature* root, PipelineExtensionRecord* extensions, void* runtimeHandle)
{
    const Adapter& adapter = device.GetAdapter();
    ShaderObject* program = block.program;
    ShaderObject::ComputePart* part = program != nullptr ? program->Compute() : nullptr;
    CompiledKernelInfo temporary{};
    InitCompiledKernelInfo(temporary);
    if (root != nullptr) {
        CompileRequestedComputeKernel(device, program, *root, temporary, block.linkFlags);
    }
    ClearRequest(block.request);
    const bool fromRequest = (block.linkFlags & compute_link_flag::kFromRequest) != 0;
    const bool inMap = IsInComputeKernelMap(adapter, program);
    if (!fromRequest) {
        FillKeyOverrides(block, pipeline, extensions, static_cast<std::uint8_t>(pipeline.compileMode));
        const bool cacheable = IsShaderCacheableKind(device, block.request);
        // A program with a library entry is looked up only if the probe reported a hit; otherwise
        // it keeps its library kernel.
        if (part != nullptr && cacheable && (!program->HasLibraryEntry() || assembly == compute_assembly::kCached) &&
            !inMap) {
            ShaderCacheLookupKernel(device, block.request, runtimeHandle);
            if (program->HasLibraryEntry() && (block.request.requestFlags & (rf::kLoaded | rf::kFound)) != 0) {
                // A cache hit replaces the library kernel. Its buffers go before the slot is
                // overwritten below, and clearing the entry makes the later steps treat the
                // program as an ordinary one.
                ReleaseKernelInfoBuffers(program->Kernel());
                program->ClearLibraryEntry();
            }
            std::memcpy(&block.Kernel(), &block.request.kernel.info, kKernelInfoFixedBytes);
            ReleaseSlotOutput(*program, program->Kernel());
            std::memcpy(&program->Kernel(), &block.request.kernel.info, kKernelInfoFixedBytes);
        }
        if (part != nullptr) {
            part->overrides.deviceByte = device.PipelineValues().overrideByte;
            part->overrides.deviceWord = device.PipelineValues().overrideWord;
        }
        if (part != nullptr && ((block.request.requestFlags & rf::kCompile) != 0 || part->replacement != 0)) {
            if (adapter.Switches().computeWorkaround && IsWorkaroundShader(*program)) {
                // Resets the overrides filled in so far, including the device byte and word set
                // just above. The hash and SIMD width 32 are then the only values set, so this
                // must come after those steps.
                part->overrides = KernelCompileOverrides{};
                std::memcpy(part->overrides.shaderHash, program->ShaderHash().bytes.data(), 16);
                part->overrides.forcedSimdWidth = 32;
            }
            ForceShaderSimd(device, *program);
            // A library kernel is already compiled, and without a root signature there is no
            // layout to compile against. Either case skips the compile.
            if (!program->HasLibraryEntry() && root != nullptr) {
                const bool second = part->replacement != 0;
                CompiledKernelInfo& slot = second ? part->secondKernel : program->Kernel();
                ReleaseSlotOutput(*program, slot);
                std::memset(&slot, 0, sizeof slot);
                const void* tokens = second ? part->replacementTokens : program->Tokens();
                program->Compiler()->CompileComputeKernel(tokens, program->ShaderHash().bytes.data(), root->Layout(),
                                                          part->createFlags, &part->overrides, &slot);
            }
        }
        if (part != nullptr && !program->HasLibraryEntry()) {
            const bool second = adapter.Switches().secondKernel && part->replacement != 0;
            // Copies the record while the program's slot keeps its output word. The output
            // therefore stays the program's to destroy, and the link step below does not release
            // it here.
            temporary = second ? part->secondKernel : program->Kernel();
        }
    }
    if ((block.request.requestFlags & rf::kCompile) != 0) {
        std::memset(&block.compiledKernel, 0, sizeof block.compiledKernel);
        // A nonzero output word means compiler output that still needs linking into the block's
        // kernel. A record with finished code but no output word is copied whole.
        if (temporary.firstOutputWord != 0) {
            block.compiler->CallSlot37(&temporary, &block.compiledKernel, root != nullptr ? root->Layout() : nullptr);
            if (fromRequest) {
                // No program keeps a kernel compiled from the request: its compile output goes now.
                block.compiler->DestroyComputeKernel(&temporary);
            }
        } else if (temporary.kernelCode != nullptr && temporary.kernelSize != 0) {
            block.Kernel() = temporary;
        }
        block.kernelKey = block.request.kernelKey;
    }

    // Sizing over an empty chunk.
    CompiledKernelInfo& kernel = block.Kernel();
    // The sizes grow from what the block holds (0, or a blob's stored values).
    const auto grow = [&block](const CompiledKernelInfo& k) {
        if (!GrowKernelHeapSizes(k, block.instructionSize, block.constantSize)) {
            Throw(E_OUTOFMEMORY);
        }
    };
    if (program != nullptr && program->HasLibraryEntry()) {
        kernel = program->Kernel();
        grow(kernel);
        // Threads in the group times registers per thread times 32 bytes: 16 threads with 3
        // registers each need 1536 bytes.
        block.dispatchDataSize =
            (kernel.interfaceDescriptor[kGroupWord] & 0x3FF) * ReadAt<std::uint16_t>(Bytes(kernel), kPerThreadLength) * 32;
    } else if (kernel.kernelCode != nullptr && kernel.kernelSize != 0) {
        grow(kernel);
        // What remains after the cross-thread registers and the root arguments, rounded up to 32,
        // is per-dispatch data. With 512 constant bytes, 64 cross-thread bytes and a 40-byte
        // argument block, 512 - (64 + 64) leaves 384. The comparison keeps the unsigned
        // subtraction from wrapping when nothing remains.
        const std::uint32_t rootBytes = root != nullptr ? (root->ArgumentBlockSize() + 31) & ~31u : 0;
        const std::uint32_t crossThread = kRegisterBytes * Bytes(kernel)[kCrossThreadLength];
        const std::uint32_t used = crossThread + rootBytes;
        block.dispatchDataSize = kernel.constantDataSize > used ? kernel.constantDataSize - used : 0;
    }
    if (part != nullptr) {
        // The front-end result goes with this pipeline's kernel: the program keeps no second owner.
        void* result = std::exchange(part->program.info.sprvResult, nullptr);
        block.programRecord.info = part->program.info;
        block.programRecord.info.sprvResult = result;
        block.programRecord.request = part->program.request;
    }
    block.auxiliarySize = 0;
    block.words[0] = block.words[1] = 0;
    block.dispatchModeFlag = ReadAt<std::uint32_t>(Bytes(kernel), kDispatchModeWord) == kDispatchModeSplit ? 1 : 0;

    if (IsShaderCacheableKind(device, block.request) && !fromRequest && !inMap) {
        // The request must hold the final linked kernel before the store. The dispatch data size
        // travels beside it as the extra length.
        std::memcpy(&block.request.kernel.info, &kernel, kKernelInfoFixedBytes);
        block.request.kernel.extraLength = block.dispatchDataSize;
        ShaderCacheStoreKernel(device, block.request, runtimeHandle);
    }
}

ComputeCompileBlock::ComputeCompileBlock(Device& d, PipelineState& pipeline, ShaderObject* prog, RootSignature* root,
                                         void* handle, PipelineExtensionRecord* extensions, CachedComputeBlob* blob)
    : device(&d),
      program(prog),
      deviceAgain(&d),
      runtimeHandle(handle),
      compiler(d.GetAdapter().Compiler())
{
    InitCompiledKernelInfo(Kernel());
    request.cacheable = 1;
    programRecord.request.cacheable = 1;
    try {
        {
            // Pipelines compiled from one program write its kernel slots and overrides: one at a time.
            std::unique_lock<std::mutex> lock;
            if (program != nullptr && program->Compute() != nullptr) {
                lock = std::unique_lock(program->Compute()->compileMutex);
            }
            if (blob != nullptr) {
                // The stored sizes must be in place before compiling, because the sizing step
                // grows them from their current values.
                TakeStoredValues(*blob);
                extensions = nullptr;
            }
            const std::uint32_t assembly = TryAssembleComputeKernel(pipeline, root, extensions, *this, handle);
            // With a blob and no cache hit nothing is compiled; TakeStoredKernel moves the blob's
            // kernel in instead.
            if (blob == nullptr || assembly == compute_assembly::kCached) {
                CompileComputePipeline(*this, assembly, d, pipeline, root, extensions, handle);
            }
            if (blob != nullptr) {
                TakeStoredKernel(*blob, assembly == compute_assembly::kCached);
            }
        }
        // Runs after the compile lock is released, since PlaceKernel may lock the same mutex
        // through ProgramScratchCache. The chunk sizes are final by now.
        TakeChunks(d);
        constantBytes = blob != nullptr ? blob->constantDataSize : Kernel().constantDataSize;
        noProgram = blob != nullptr ? blob->noKernelCode : (program == nullptr ? 1 : 0);
        PlaceKernel(d, pipeline);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the chunks and
        // the kernel are given back here.
        ReturnChunks();
        ReleaseKernel();
        throw;
    }
}

void ComputeCompileBlock::TakeStoredValues(const CachedComputeBlob& blob)
{
    instructionSize = blob.instructionSize;
    constantSize = blob.constantSize;
    dispatchDataSize = blob.dispatchDataSize;
    auxiliarySize = blob.auxiliarySize;
    words[0] = blob.words[0];
    words[1] = blob.words[1];
    dispatchModeFlag = blob.dispatchModeFlag;
    // Selects the release route in ReleaseKernel: the kernel's buffers are then freed directly,
    // not through the compiler.
    fromBlob = 1;
}

void ComputeCompileBlock::TakeStoredKernel(CachedComputeBlob& blob, bool fromCache)
{
    if (fromCache) {
        // The shader cache's kernel is used: the stored one's buffers go.
        ReleaseKernelInfoBuffers(blob.kernel);
        return;
    }
    request = StageCompileRequest{};
    programRecord.request = StageCompileRequest{};
    std::memset(&compiledKernel, 0, kKernelInfoFixedBytes);
    Kernel() = blob.kernel;
    // The block owns the kernel's buffers from here on. Emptying the blob's record prevents a
    // second release through it.
    blob.kernel = CompiledKernelInfo{};
}

ComputeCompileBlock::~ComputeCompileBlock()
{
    ReturnChunks();
    ReleaseKernel();
}

void ComputeCompileBlock::TakeChunks(Device& d)
{
    InitKernelHeapCursor(instructionCursor, d.InstructionPool(), instructionSize);
    InitConstantCursor(constantCursor, d.InternalBufferPool(), constantSize);
    InitAuxiliaryCursor(auxiliaryCursors[0], d.PipelineBufferPool(), auxiliarySize);
    // The second auxiliary cursor is set up only for the split dispatch mode, with the same size
    // as the first.
    if (dispatchModeFlag != 0) {
        InitAuxiliaryCursor(auxiliaryCursors[1], d.PipelineBufferPool(), auxiliarySize);
    }
}

void ComputeCompileBlock::PlaceKernel(Device& d, PipelineState& pipeline)
{
    kernelReservation = {};
    constantReservation = {};
    CompiledKernelInfo& kernel = Kernel();
    if (kernel.kernelCode == nullptr) {
        // Without kernel code the packets are a valid header over a zeroed body. The clears start
        // at word 1 and are 4 bytes shorter so that the header survives.
        frontEndState[0] = PacketOf(Packet::ComputeFrontEndState).header;
        std::memset(frontEndState + 1, 0, sizeof frontEndState - 4);
        std::memcpy(frontEndTemplate, frontEndState, sizeof frontEndTemplate);
        walker[0] = PacketOf(Packet::ComputeWalker).header;
        std::memset(walker + 1, 0, sizeof walker - 4);
        return;
    }
    std::memcpy(frontEndState, kernel.stateTemplate, sizeof frontEndState);
    std::memcpy(interfaceDescriptor, kernel.interfaceDescriptor, sizeof interfaceDescriptor);
    std::memcpy(walker, kernel.walkerTemplate, sizeof walker);
    kernelReservation = instructionCursor.ReserveAligned(kernel.kernelCode, kernel.kernelSize);
    // Bits 31:6 take the kernel's address and the low six bits keep the template's value, so the
    // reservation has to be 64-byte aligned.
    interfaceDescriptor[0] =
        (static_cast<std::uint32_t>(kernelReservation.gpuAddress) & ~0x3Fu) | (interfaceDescriptor[0] & 0x3F);
    if (kernel.scratchSize != 0) {
        const AdapterSwitches& s = d.GetAdapter().Switches();
        const bool ownCache = (s.featureWord & kFeatureScratchBit) != 0 && (s.workaroundWord & kWorkaroundScratchBit) == 0 &&
                              program != nullptr && program->Compute() != nullptr;
        ScratchSpaceCache& cache = ownCache ? ProgramScratchCache(*program->Compute(), d)
                                            : d.ScratchCaches().For(kComputeScratchCode);
        const std::uint32_t bytes = s.scratchCounts[0] * s.scratchCounts[1] * kernel.scratchSize * 7;
        const BufferChunk scratch = GetScratchSpace(cache, frontEndState[1] & 0xF, bytes);
        // The scratch address replaces bits 31:10. The low ten bits stay, including the four just
        // passed to GetScratchSpace.
        frontEndState[1] = (static_cast<std::uint32_t>(scratch.gpuAddress) & ~0x3FFu) | (frontEndState[1] & 0x3FF);
    }
    if (kernel.subRecord.hasSecondBuffer != 0 && kernel.subRecord.secondBuffer != nullptr &&
        kernel.subRecord.secondBufferSize != 0) {
        constantReservation = constantCursor.Reserve(kernel.subRecord.secondBuffer, kernel.subRecord.secondBufferSize);
    }
    // Copied after the scratch address is patched in, so the template has it too, and before the
    // URB step, which treats the two differently.
    std::memcpy(frontEndTemplate, frontEndState, sizeof frontEndTemplate);
    ComputeL3AndUrb(frontEndState, frontEndTemplate, d, pipeline.selectBlock, kernel);
}

void ComputeCompileBlock::ReturnChunks() noexcept
{
    auxiliaryCursors[1].ReleaseForGood(ChunkRelease::GpuOnly);
    auxiliaryCursors[0].ReleaseForGood(ChunkRelease::GpuOnly);
    constantCursor.ReleaseForGood(ChunkRelease::GpuOnly);
    instructionCursor.ReleaseForGood(ChunkRelease::PagePool);
}

// Releases the kernel by the route that matches its origin: stored blob, cache load or compiler.
// The destructor and the constructor's catch block both end here.
void ComputeCompileBlock::ReleaseKernel() noexcept
{
    if (fromBlob != 0) {
        // Tested before the request flags, because TakeStoredKernel resets the request and its
        // flags then say nothing about the blob's buffers.
        ReleaseKernelInfoBuffers(Kernel());
    } else if (request.requestFlags == rf::kLoaded) {
        ReleaseCompiledProgramBuffers(request);
    } else {
        // A kernel entry 37 made goes back through entry 38 before the front end's result is released
        // and the record cleared, so neither leaves the other's output behind.
        if (compiler != nullptr && Kernel().firstOutputWord != 0) {
            try {
                compiler->CallSlot38(&compiledKernel);
            } catch (...) {
                // A fault in a release is not the pipeline's to report.
            }
        }
        // The copy's loaded buffers are the program's, which releases them itself.
        if (device != nullptr && programRecord.info.sprvResult != nullptr) {
            CompilerFrontEnd& sprv = device->GetAdapter().SprvFrontEnd();
            const std::uint32_t zero = 0;
            sprv.ReleaseSprv(&programRecord.info.sprvResult, &zero);   // a fault in it is ignored
        }
        programRecord = ComputeProgramRecord{};
        std::memset(&compiledKernel, 0, sizeof compiledKernel);
    }
    programRecord.info.samplerBindings.clear();
}

void ComputeL3AndUrb(std::uint32_t* frontEndState, std::uint32_t* frontEndTemplate, Device& device,
                     PipelineSelectBlock& select, const CompiledKernelInfo& kernel)
{
    // A nonzero shared-memory code selects L3 value 0x60000121, otherwise 0x60000160. The shared
    // choice leaves a smaller URB field, 16 units against 48. The select block gets the same value
    // the URB fields are computed from, so the two agree.
    const bool sharedMemory = ((kernel.interfaceDescriptor[kGroupWord] >> 16) & 0x1F) != 0;
    const std::uint32_t l3 = (sharedMemory ? 0x60000021u : 0x60000060u) | 0x100;
    select.configValue = l3;
    select.configWrite[2] = l3;
    const std::uint32_t entrySize = UrbEntrySize(kernel);
    const Adapter& adapter = device.GetAdapter();
    WriteUrbFields(frontEndState, frontEndTemplate, entrySize,
                   UrbEntries(UrbBytes(adapter, l3, adapter.Switches().sliceCount), entrySize));
}

// Redoes the URB fields for a given L3 value. It must follow EncodeComputeDispatchState, which
// overwrites the whole front-end packet from the kernel's template.
void CalcComputeUrbAllocation(ComputeDispatchPackets& packets, Device& device, std::uint32_t l3Value,
                              const CompiledKernelInfo& kernel)
{
    const std::uint32_t entrySize = UrbEntrySize(kernel);
    // An adapter that reports no units counts as one: scaling by 0 would leave no entries at all.
    const Adapter& adapter = device.GetAdapter();
    const std::uint32_t units = std::max(adapter.Switches().sliceCount, 1u);
    WriteUrbFields(packets.frontEndState, nullptr, entrySize, UrbEntries(UrbBytes(adapter, l3Value, units), entrySize));
}

void EncodeComputeDispatchState(ComputeDispatchPackets& packets, BufferChunkCursor& cursor,
                                const CompiledKernelInfo& kernel)
{
    std::memcpy(packets.frontEndState, kernel.stateTemplate, sizeof packets.frontEndState);
    packets.stateFlush[0] = PacketOf(Packet::ComputeStateFlush).header;
    packets.stateFlush[1] = 0;
    // 64-byte aligned, without the slack kept behind kernels.
    cursor.used = Align64(cursor.used);
    const CursorReservation descriptor = cursor.Reserve(kernel.interfaceDescriptor, kDescriptorBytes);
    packets.descriptorLoad[0] = PacketOf(Packet::InterfaceDescriptorLoad).header;
    packets.descriptorLoad[1] = 0;
    packets.descriptorLoad[2] = kDescriptorBytes;
    packets.descriptorLoad[3] = static_cast<std::uint32_t>(descriptor.gpuAddress);
    std::memcpy(packets.walker, kernel.walkerTemplate, sizeof packets.walker);
    // Replaces the low 17 bits with the kernel's constant data size and keeps the template's upper
    // bits. This and the fixed words below must follow the template copy, which would overwrite
    // them.
    packets.walker[2] = (packets.walker[2] & ~0x1FFFFu) | (kernel.constantDataSize & 0x1FFFF);
    packets.walker[7] = 1;
    packets.walker[10] = 1;
    packets.walker[12] = 1;
}

}  // namespace VANTO
