// A command signature: the argument layout of indirect execution and what it prepares at creation so
// that the GPU can turn argument records into commands: per kernel slot a command template, the patch
// lists that say which record dword goes where, the compiled command-generation kernel with its
// prepared dispatch state, and one GPU block holding the kernels. Immutable once built.
#pragma once

#include "pipeline/CompiledKernelInfo.h"
#include "pipeline/ComputeCompileBlock.h"
#include "commands/PipelineSelectBlock.h"
#include "platform/ddi/PipelineArgs.h"
#include "resources/memory/BufferChunk.h"
#include "resources/memory/ChunkPool.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace VANTO {

class Device;
class RootSignature;

// The argument types of a signature description.
namespace indirect_argument {
inline constexpr std::uint32_t kDraw = 0;
inline constexpr std::uint32_t kDrawIndexed = 1;
inline constexpr std::uint32_t kDispatch = 2;
inline constexpr std::uint32_t kVertexBufferView = 3;
inline constexpr std::uint32_t kIndexBufferView = 4;
inline constexpr std::uint32_t kConstant = 5;
inline constexpr std::uint32_t kConstantBufferView = 6;
inline constexpr std::uint32_t kShaderResourceView = 7;
inline constexpr std::uint32_t kUnorderedAccessView = 8;
inline constexpr std::uint32_t kDispatchRays = 9;
inline constexpr std::uint32_t kDispatchMesh = 10;
}  // namespace indirect_argument

// A patch: the byte offset in the template (or in the root-argument block) that takes the dword at the
// byte offset in the argument record.
struct PatchEntry {
    std::uint32_t destination;
    std::uint32_t source;
    bool operator==(const PatchEntry&) const = default;
};

// Where a template's fields lie, for the kernel that fills them.
struct PatchPositions {
    std::array<std::uint32_t, 5> walkerDwords{};   // template offsets of walker DW2, 3, 4, 13, 14
    std::uint32_t templateListLength = 0;
    std::uint32_t rootListLength = 0;
    std::uint32_t combinedLength = 0;              // 4 x both lengths, taken after the index-buffer entries
    std::uint8_t rootDescriptor = 0;
    std::uint8_t bindingTables = 0;                // the template carries binding-table pointers
    std::array<std::array<std::uint32_t, 5>, 5> stageDwords{};   // per stage (vertex, hull, domain,
                                                                  // geometry, pixel): DW1, 2, 5, 7, 9
    std::uint32_t pixelBindingTable = 0;
};

// The host chunk templates are written into (4096 bytes); its write offset is the template's size.
struct CommandTemplateBuffer {
    static constexpr std::uint32_t kBytes = 4096;
    BufferChunk chunk;
    std::uint32_t offset = 0;

    std::uint32_t* Append(std::uint32_t dwords);
    const std::byte* Data() const { return chunk.Cpu(); }
};

// A slot's launch: the compute front-end state, its flush, the descriptor load and the walker, with the
// interface descriptor's place.
struct PreparedKernelDispatch {
    ComputeDispatchPackets packets;
    CursorReservation descriptor;
};
static_assert(sizeof(PreparedKernelDispatch) == 144);

// One of the three kernel slots: 0 the plain template, 1 the swapped-XY dispatch template, 2 the draw
// template with stage constants.
struct CommandKernelSlot {
    bool needsCompile = true;
    bool compiled = false;
    FrontEndKernelRecord kernel{};               // the compiler's 352-byte answer
    PreparedKernelDispatch dispatch{};
    std::vector<std::byte> templateData;         // the slot's template, as the kernel copies it
    std::uint32_t parameterSize = 0;             // the kernel's parameter block: root layout and template
    std::uint32_t commandSize = 0;               // one generated command
    bool inY = false;                            // the group count goes into the walker's Y field
    std::vector<PatchEntry> templateList;
    std::vector<PatchEntry> rootList;
    PatchPositions positions;
    std::map<std::uint32_t, std::uint32_t> rootDescriptors;   // root-argument offset -> root-list index
};

class alignas(16) CommandSignature {
public:
    static constexpr unsigned kSlots = 3;
    static constexpr std::uint32_t kCommandsPerGroup = 16;
    // Behind each generated command two zero dwords (no-ops) keep commands apart.
    static constexpr std::uint32_t kCommandPadding = 8;

    // ConstructCommandSignature. A CONSTANT or view argument without a root signature, or one naming a
    // parameter the root signature lacks or passing its bytes, and a stride smaller than the record are
    // E_INVALIDARG; no host chunk E_OUTOFMEMORY; a compile that gives no kernel E_FAIL. Nothing is left
    // held when one is thrown.
    CommandSignature(Device& device, const void* description, void* handleMemory);
    ~CommandSignature();
    CommandSignature(const CommandSignature&) = delete;
    CommandSignature& operator=(const CommandSignature&) = delete;

    void* HandleMemory() const { return handleMemory_; }
    Device& GetDevice() const { return *device_; }
    std::uint32_t ByteStride() const { return byteStride_; }
    // The bytes of one argument record: the dwords of every argument the record table names (a constant
    // as many as it sets; rays, mesh and unknown types none), four bytes each.
    std::uint64_t RecordBytes() const { return recordBytes_; }
    std::uint32_t ArgumentCount() const { return argumentCount_; }
    bool Simple() const { return simple_; }
    bool IndexedDraw() const { return indexedDraw_; }
    bool Dispatch() const { return dispatch_; }
    bool Mesh() const { return mesh_; }
    bool Rays() const { return rays_; }
    bool HasRootArguments() const { return rootArguments_; }
    bool RootDescriptor() const { return rootDescriptor_; }
    bool IndexBuffer() const { return indexBuffer_; }
    bool VertexBuffers() const { return vertexBuffers_; }
    bool ConstantBufferView() const { return constantBufferView_; }
    std::uint32_t VertexBufferCount() const { return vertexBufferCount_; }
    bool LeadingDraw() const { return leadingDraw_; }
    std::uint32_t CommandsPerGroup() const { return kCommandsPerGroup; }
    std::uint32_t RootArgumentSize() const { return rootArgumentSize_; }
    const CommandKernelSlot& Slot(unsigned index) const { return slots_[index]; }
    const PipelineSelectBlock& ComputeSelectBlock() const { return computeSelect_; }
    const std::array<std::uint32_t, 3>& BatchStart() const { return batchStart_; }
    // The kernels' binding layout: the root-argument size L and each parameter's byte offset.
    const KernelArgumentLayout& KernelLayout() const { return layout_; }
    std::uint32_t KernelRootSize() const { return layout_.payloadSize; }
    std::uint32_t KernelParameterOffset(unsigned parameter) const;
    const BufferChunk& KernelBlock() const { return kernelBlock_; }

private:
    void Classify(const platform::ddi::D3D12DDIARG_CREATE_COMMAND_SIGNATURE& description);
    void PrepareCommandKernelLayout();
    void BuildAndCompile(const platform::ddi::D3D12DDIARG_CREATE_COMMAND_SIGNATURE& description,
                         const RootSignature* root);
    void BuildDispatchCommandTemplate(const platform::ddi::D3D12DDIARG_CREATE_COMMAND_SIGNATURE& description,
                                      const RootSignature* root, unsigned slot);
    void BuildDrawCommandTemplate(const platform::ddi::D3D12DDIARG_CREATE_COMMAND_SIGNATURE& description,
                                  const RootSignature* root, unsigned slot);
    void BuildStageConstantTemplate(const RootSignature* root, CommandKernelSlot& slot);
    void AddRootPatches(const platform::ddi::D3D12DDI_INDIRECT_ARGUMENT_DESC& argument, const RootSignature* root,
                        CommandKernelSlot& slot, std::uint32_t& d);
    void RecordTemplate(unsigned slot);
    void CompileCommandKernel(unsigned slot);
    void FinishCommandSignature();
    void Release() noexcept;

    Device* device_;
    std::uint32_t byteStride_ = 0;
    std::uint32_t argumentCount_ = 0;
    std::uint64_t recordBytes_ = 0;
    bool simple_ = true;
    bool indexedDraw_ = false;
    bool dispatch_ = false;
    bool mesh_ = false;
    bool rays_ = false;
    bool rootArguments_ = false;
    bool rootDescriptor_ = false;
    bool indexBuffer_ = false;
    bool vertexBuffers_ = false;
    bool constantBufferView_ = false;
    std::uint32_t vertexBufferCount_ = 0;
    bool leadingDraw_ = false;
    std::uint32_t rootArgumentSize_ = 0;
    ChunkPool chunkPool_;          // the kernels' dynamic state
    BufferChunkCursor dynamicState_;
    MemoryPool hostPool_;          // 4096-byte host chunks
    CommandTemplateBuffer template_;
    PipelineSelectBlock computeSelect_;
    std::array<CommandKernelSlot, kSlots> slots_;
    KernelArgumentLayout layout_{};
    bool layoutHeld_ = false;
    BufferChunk kernelBlock_;
    std::array<std::uint32_t, 3> batchStart_{};
    void* handleMemory_;
};

}  // namespace VANTO
