// Construction and teardown of a command signature: the argument flags, the kernels' binding layout,
// the templates and kernels of the slots the signature needs, and the one GPU block the kernels run
// from. The templates themselves are built in CommandTemplates.cpp.
#include "commands/CommandSignature.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "kernels/Placeholders.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderCompiler.h"
#include "platform/ddi/RootSignatureArgs.h"

#include <cstring>
#include <iterator>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace ia = indirect_argument;

// Heads batchStart_, which the constructor fills last; its other two dwords stay zero here.
constexpr std::uint32_t kBatchStartHeader = 0x18C00101;
constexpr std::uint32_t kLow6 = 0x3F;
constexpr std::uint32_t kFrontEndKeptBits = 0x3FF;   // DW1 bits 31:10 are the scratch space's pointer
constexpr std::uint32_t kDispatchKind = 1;
constexpr std::uint32_t kDrawKind = 4;

// Rounds up to a multiple of unit, which must not be zero: Align(84, 32) is (84 + 31) / 32 * 32 =
// 96. An exact multiple is returned unchanged.
constexpr std::uint32_t Align(std::uint32_t value, std::uint32_t unit) { return (value + unit - 1) / unit * unit; }

// The dwords of a record each argument type takes, by type from DRAW to UNORDERED_ACCESS_VIEW; a constant
// takes as many as it sets, every other type none.
constexpr std::uint32_t kRecordDwords[] = {4, 5, 3, 4, 4, 0, 2, 2, 2};

// The count is 64 bits wide so that multiplying a large constant count by four in Classify does
// not wrap: 0x40000000 dwords give 2^32 bytes, not 0.
std::uint64_t RecordDwords(const pd::D3D12DDI_INDIRECT_ARGUMENT_DESC& argument)
{
    if (argument.Type == ia::kConstant) {
        return argument.Words[2];
    }
    // The zero at index 5 only holds the constant's place, since that type returned above. Types 9
    // and 10 lie past the table and count as 0 dwords.
    return argument.Type < std::size(kRecordDwords) ? kRecordDwords[argument.Type] : 0;
}

// For callers that cannot go on without a compiler. Release reads the pointer itself instead,
// because it is noexcept and has to finish without one.
ShaderCompiler<AdapterTraits_Ryl9>& CompilerOf(Device& device)
{
    auto* compiler = device.GetAdapter().Compiler();
    if (compiler == nullptr) {
        Throw(E_FAIL);
    }
    return *compiler;
}

// The kernels' fixed root layout: a table of four shader-resource views from register 0, root
// shader-resource views at registers 4, 5 and 6, root unordered-access views at 0 and 1, and 84 root
// constants at register 0.
struct KernelRootDescription {
    // parameters[0] points at this member and description points at parameters, so the object
    // refers to itself. A copy would keep pointing into its source.
    pd::D3D12DDI_DESCRIPTOR_RANGE_1_1 range{pd::DescriptorRangeType::Srv, 4, 0, 0, 0, 0};
    std::array<pd::D3D12DDI_ROOT_PARAMETER_1_1, 7> parameters{};
    pd::D3D12DDI_ROOT_SIGNATURE_DESC_1_1 description{};

    KernelRootDescription()
    {
        parameters[0].ParameterType = pd::RootParameterType::DescriptorTable;
        parameters[0].DescriptorTable = {1, &range, 0};
        const std::uint32_t views[5][2] = {{pd::RootParameterType::Srv, 4}, {pd::RootParameterType::Srv, 5},
                                           {pd::RootParameterType::Srv, 6}, {pd::RootParameterType::Uav, 0},
                                           {pd::RootParameterType::Uav, 1}};
        // Fills parameters 1 to 5; the table keeps index 0 and the constants index 6.
        // KernelParameterOffset takes its index in this order.
        for (unsigned i = 0; i < 5; ++i) {
            parameters[i + 1].ParameterType = views[i][0];
            parameters[i + 1].Descriptor = {views[i][1], 0, 0};
        }
        parameters[6].ParameterType = pd::RootParameterType::Constants;
        parameters[6].Constants = {0, 0, 84};
        description = {static_cast<std::uint32_t>(parameters.size()), parameters.data(), 0, nullptr, 0};
    }
};

}  // namespace

std::uint32_t* CommandTemplateBuffer::Append(std::uint32_t dwords)
{
    // The test precedes the write: at offset 4092 one dword still fits (4096 is not above the
    // limit), while two throw and leave offset unchanged.
    if (offset + 4 * dwords > kBytes) {
        Throw(E_OUTOFMEMORY);   // a template never comes near a chunk; refuse rather than overrun it
    }
    auto* at = reinterpret_cast<std::uint32_t*>(chunk.Cpu() + offset);
    // Builders reset only the offset, so the chunk still holds the previous slot's template.
    // Clearing here lets them set just the nonzero dwords.
    std::memset(at, 0, 4 * dwords);
    offset += 4 * dwords;
    return at;
}

// The steps depend on each other: the cursor and host chunk come before any template, the kernel
// layout before any compile, and the kernel block last, because its size follows from the compiled
// kernels.
CommandSignature::CommandSignature(Device& device, const void* description, void* handleMemory)
    : device_(&device),
      chunkPool_(&device.Memory(), PoolWindow::FirstRange, false, nullptr),
      hostPool_(&device.Memory(), true, nullptr),
      handleMemory_(handleMemory)
{
    const auto& desc = *static_cast<const pd::D3D12DDIARG_CREATE_COMMAND_SIGNATURE*>(description);
    // Stands before the try block because nothing has been acquired yet. A null array passes when
    // the count is zero.
    RequireArgument(desc.NumArgumentDescs == 0 || desc.pArgumentDescs != nullptr);
    try {
        byteStride_ = desc.ByteStride;
        argumentCount_ = desc.NumArgumentDescs;
        // True just for a plain draw in first place; a leading indexed draw leaves it false.
        leadingDraw_ = desc.NumArgumentDescs != 0 && desc.pArgumentDescs[0].Type == ia::kDraw;
        InitConstantCursor(dynamicState_, chunkPool_, 4096);
        template_.chunk = hostPool_.AcquireHostChunk(CommandTemplateBuffer::kBytes);
        BuildPipelineSelectBlock(computeSelect_, HardwarePipeline::Compute, device);
        Classify(desc);
        // The GPU reads each record whole at the stride: records that overlap are refused.
        RequireArgument(byteStride_ >= recordBytes_);
        const RootSignature* root = GetOptionalObject(desc.hRootSignature);
        // Rounded here because the stage constant packets state this size in 32-byte units: a
        // 40-byte block becomes 64, which is 2 units. Must be set before BuildAndCompile.
        rootArgumentSize_ = root != nullptr ? Align(root->ArgumentBlockSize(), 32) : 0;
        PrepareCommandKernelLayout();
        BuildAndCompile(desc, root);
        FinishCommandSignature();
        batchStart_ = {kBatchStartHeader, 0, 0};
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so whatever was
        // acquired up to this point is given back here.
        Release();
        throw;
    }
}

CommandSignature::~CommandSignature() { Release(); }

// Sets the flags that later choose the slots and template parts, and sums the record size for the
// stride check. Two constants and a dispatch give 8 + 12 = 20 bytes, so a stride of 16 is refused.
void CommandSignature::Classify(const pd::D3D12DDIARG_CREATE_COMMAND_SIGNATURE& desc)
{
    for (std::uint32_t i = 0; i < desc.NumArgumentDescs; ++i) {
        recordBytes_ += 4 * RecordDwords(desc.pArgumentDescs[i]);
        switch (desc.pArgumentDescs[i].Type) {
        case ia::kDrawIndexed:
            indexedDraw_ = true;
            break;
        case ia::kDispatch:
            dispatch_ = true;
            break;
        case ia::kVertexBufferView:
            vertexBuffers_ = true;
            ++vertexBufferCount_;
            simple_ = false;
            break;
        case ia::kIndexBufferView:
            indexBuffer_ = true;
            simple_ = false;
            break;
        case ia::kConstant:
            rootArguments_ = true;
            simple_ = false;
            break;
        case ia::kConstantBufferView:
            // Falls through so that a constant buffer view also gets the flags shared by the three
            // view types.
            constantBufferView_ = true;
            [[fallthrough]];
        case ia::kShaderResourceView:
        case ia::kUnorderedAccessView:
            rootArguments_ = true;
            rootDescriptor_ = true;
            simple_ = false;
            break;
        case ia::kDispatchRays:
            rays_ = true;
            simple_ = false;
            break;
        case ia::kDispatchMesh:
            mesh_ = true;
            simple_ = false;
            break;
        default:
            break;   // a draw, or a type outside the table
        }
    }
}

void CommandSignature::PrepareCommandKernelLayout()
{
    std::memset(&layout_, 0, sizeof layout_);
    // Built once and shared by all signatures; being static, it keeps the addresses inside the
    // description valid.
    static const KernelRootDescription kRoot;
    auto& compiler = CompilerOf(*device_);
    const RootLayoutRequest request{&kRoot.description, nullptr, 1};
    // Set before the call so that Release still hands layout_ back if the call throws partway. The
    // memset above makes sure it then holds no stray values.
    layoutHeld_ = true;
    compiler.CreateRootSignatureLayout(compiler.Handle(), &request, &layout_);
}

std::uint32_t CommandSignature::KernelParameterOffset(unsigned parameter) const
{
    // offsetBytes counts bytes and the entries are dwords: with 28 bytes, parameter 6 is read (24
    // < 28) and parameter 7 gives 0. That 0 looks the same as a parameter lying at offset 0.
    return layout_.offsets != nullptr && 4 * parameter < layout_.offsetBytes ? layout_.offsets[parameter] : 0;
}

// Build, record and compile must run in this order for one slot before the next begins, because
// the slots share template_ and each build overwrites it.
void CommandSignature::BuildAndCompile(const pd::D3D12DDIARG_CREATE_COMMAND_SIGNATURE& desc, const RootSignature* root)
{
    if (mesh_ || rays_) {
        return;   // their work is not generated by a kernel of ours
    }
    // A dispatch takes precedence over draws in the same description. Slots 0 and 1 differ in
    // which walker fields receive the X and Y counts.
    if (dispatch_) {
        for (unsigned slot : {0u, 1u}) {
            BuildDispatchCommandTemplate(desc, root, slot);
            RecordTemplate(slot);
            CompileCommandKernel(slot);
        }
        return;
    }
    BuildDrawCommandTemplate(desc, root, 0);
    RecordTemplate(0);
    CompileCommandKernel(0);
    // Slot 2 comes in addition to slot 0, so a draw signature with root arguments has both
    // templates.
    if (rootArguments_) {
        BuildDrawCommandTemplate(desc, root, 2);
        RecordTemplate(2);
        CompileCommandKernel(2);
    }
}

void CommandSignature::RecordTemplate(unsigned index)
{
    CommandKernelSlot& slot = slots_[index];
    // The write offset is the template's size. A lone 15-dword walker gives 60 bytes and a
    // commandSize of 68; with a KernelRootSize of 100, parameterSize is 128 + 60 = 188.
    const std::uint32_t bytes = template_.offset;
    slot.templateData.assign(template_.Data(), template_.Data() + bytes);
    slot.commandSize = bytes + kCommandPadding;
    // The template copy lands at L rounded up to 32: the block holds it whole.
    slot.parameterSize = Align(KernelRootSize(), 32) + bytes;
    slot.inY = index == 1;
}

void CommandSignature::CompileCommandKernel(unsigned index)
{
    CommandKernelSlot& slot = slots_[index];
    const kernels::PlaceholderBlob program =
        dispatch_ ? kernels::CommandSignatureProgramA : kernels::CommandSignatureProgramB;
    const std::uint32_t kind = dispatch_ ? kDispatchKind : kDrawKind;
    // What the compiler learns of the slot: the kind, the slot, the template's size and the patches.
    const std::uint32_t request[4] = {kind, index, static_cast<std::uint32_t>(slot.templateData.size()),
                                      static_cast<std::uint32_t>(slot.templateList.size() + slot.rootList.size())};
    if (slot.needsCompile) {
        std::memset(&slot.kernel, 0, sizeof slot.kernel);
        // Marked before the call so that Release looks at the record even after a throw. The
        // memset keeps firstOutputWord at 0 until the compiler writes it, and Release skips a
        // record with 0 there.
        slot.compiled = true;
        CompilerOf(*device_).CallSlot44(program.data, nullptr, request, &layout_, &slot.kernel);
        slot.needsCompile = false;
    }
    const CompiledKernelInfo& info = slot.kernel.info;
    if (info.kernelCode == nullptr || info.kernelSize == 0) {
        Throw(E_FAIL);   // a kernel that writes nothing would make every later call run nothing
    }
    // Must be read before the encoder receives the cursor. The code below relies on the descriptor
    // lying at this offset: with 100 bytes used it is 128.
    const std::uint32_t at = Align(dynamicState_.used, 64);
    EncodeComputeDispatchState(slot.dispatch.packets, dynamicState_, info);
    // Without a CPU mapping the address stays null, and FinishCommandSignature then skips patching
    // the descriptor.
    slot.dispatch.descriptor = {dynamicState_.cpuBase != nullptr ? dynamicState_.cpuBase + at : nullptr,
                                dynamicState_.chunk.gpuAddress + at, at, dynamicState_.tag};
    CalcComputeUrbAllocation(slot.dispatch.packets, *device_, kConfigCompute, info);
}

void CommandSignature::FinishCommandSignature()
{
    // Slots that were not compiled take no room, so the offsets below close up: for a draw
    // signature k1 is 0 and slot 2 follows slot 0 directly.
    auto size = [this](unsigned i) { return slots_[i].compiled ? Align(slots_[i].kernel.info.kernelSize, 64) : 0u; };
    const std::uint32_t k0 = size(0), k1 = size(1), k2 = size(2);
    // The kernels lie in the order 0, 1, 2 with 512 bytes left behind them. With mesh or rays no
    // kernel exists and the block is those 512 bytes.
    kernelBlock_ = device_->KernelPool().AcquireChunk(k2 + 512 + k1 + k0);
    auto place = [this](unsigned i, std::uint32_t offset) {
        CommandKernelSlot& slot = slots_[i];
        if (!slot.compiled) {
            return;
        }
        const std::uint64_t address = kernelBlock_.gpuAddress + offset;
        if (auto* descriptor = reinterpret_cast<std::uint32_t*>(slot.dispatch.descriptor.cpuAddress)) {
            // The descriptor could not hold the kernel's address until the block existed. Its low
            // six bits are kept and the rest of the dword takes the address's low half; the
            // offsets are multiples of 64.
            descriptor[0] = (descriptor[0] & kLow6) | (static_cast<std::uint32_t>(address) & ~kLow6);
        }
        slot.dispatch.packets.frontEndState[1] &= kFrontEndKeptBits;
        if (std::byte* cpu = kernelBlock_.Cpu()) {
            std::memcpy(cpu + offset, slot.kernel.info.kernelCode, slot.kernel.info.kernelSize);
        }
    };
    place(0, 0);
    if (dispatch_ || rays_) {
        place(1, k0);
    } else if (rootArguments_) {
        place(2, k0 + k1);
    }
}

// Runs from the constructor's catch or from the destructor, so it has to cope with any stage of
// construction: each part is tested for being held, and the compiler may be null.
void CommandSignature::Release() noexcept
{
    auto* compiler = device_->GetAdapter().Compiler();
    for (CommandKernelSlot& slot : slots_) {
        if (slot.compiled && slot.kernel.info.firstOutputWord != 0 && compiler != nullptr) {
            try {
                compiler->CallSlot45(&slot.kernel);
            } catch (...) {
                // The signature goes either way; the compiler keeps what it could not release.
            }
        }
        slot.compiled = false;
    }
    if (layoutHeld_ && compiler != nullptr) {
        layoutHeld_ = false;
        try {
            compiler->CallSlot40(&layout_);
        } catch (...) {
            // As above.
        }
    }
    if (!kernelBlock_.Empty()) {
        device_->KernelPool().Release(ChunkRelease::PagePool, kernelBlock_, false);
    }
    // The template chunk goes back to its pool before the pool frees its chunks, and the cursor
    // lets go of its chunk before chunkPool_ is destroyed.
    if (!template_.chunk.Empty()) {
        hostPool_.ReleaseHostChunk(template_.chunk);
    }
    hostPool_.ReleaseAllHostChunks();
    dynamicState_.ReleaseForGood(ChunkRelease::GpuOnly);
    chunkPool_.Destroy();
}

}  // namespace VANTO
