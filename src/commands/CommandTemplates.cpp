// The command templates of a signature's kernel slots and their patch lists: the compute walker of a
// dispatch signature; the stage constant packets, vertex buffers, index buffer and primitive of a draw
// signature. Each build starts at the template buffer's start and leaves its template there.
#include "commands/CommandSignature.h"

#include "commands/PacketTable.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/RootSignature.h"

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace ia = indirect_argument;

constexpr std::uint32_t kRegisterWriteHeader = 0x11000001;
constexpr std::uint32_t kFlushHeader = 0x7A000004;
constexpr std::uint32_t kVertexBuffersHeader = 0x78080003;
// The low byte is a length that BuildDrawCommandTemplate replaces according to the number of
// vertex buffers.
constexpr std::uint32_t kIndexBufferHeader = 0x780A0003;
constexpr std::uint32_t kPrimitiveHeader = 0x7B000105;
constexpr std::uint32_t kIndexedAccess = 0x100;
constexpr std::uint32_t kWalkerRegister = 0x2600;
constexpr std::uint32_t kVertexBufferEnable = 1u << 14;

// Visibility of a root parameter: 0 every stage, then vertex, hull, domain, geometry, pixel.
constexpr std::uint32_t kVisibleEverywhere = 0;
// The stage constant packets in template order, with their binding-table pointer packets.
constexpr std::uint32_t kStageConstantHeaders[5] = {0x78150009, 0x78190009, 0x781A0009, 0x78160009, 0x78170009};
constexpr std::uint32_t kStageTableHeaders[5] = {0x78260000, 0x78270000, 0x78280000, 0x78290000, 0x782A0000};
constexpr unsigned kStageVertex = 0;
constexpr unsigned kStagePixel = 4;
// Same order as the inner arrays of PatchPositions::stageDwords; the two must change together.
constexpr unsigned kStageFieldDwords[5] = {1, 2, 5, 7, 9};

void WriteRegister(CommandTemplateBuffer& buffer, std::uint32_t reg, std::uint32_t value)
{
    std::uint32_t* dw = buffer.Append(3);
    dw[0] = kRegisterWriteHeader;
    dw[1] = reg;
    dw[2] = value;
}

// Takes six dwords and sets two; Append has already zeroed the other four.
void WriteFlush(CommandTemplateBuffer& buffer, std::uint32_t flags)
{
    std::uint32_t* dw = buffer.Append(6);
    dw[0] = kFlushHeader;
    dw[1] = flags;
}

// The byte offset of a root parameter's argument; the description must name a parameter the root
// signature has, and constants must stay inside theirs.
std::uint32_t RootParameterOffset(const RootSignature* root, const pd::D3D12DDI_INDIRECT_ARGUMENT_DESC& argument)
{
    // The root signature is optional at creation, so a constant or view argument without one is
    // refused here, when its patches are built.
    RequireArgument(root != nullptr);
    const std::uint32_t index = argument.Words[0];
    const auto& offsets = root->ParameterOffsets();
    // The index comes from the caller and is used on both tables, so it is checked against both
    // sizes.
    RequireArgument(index < root->Parameters().size() && index < offsets.size());
    const auto& parameter = root->Parameters()[index];
    if (argument.Type == ia::kConstant) {
        // Summed in 64 bits: 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass the test. A start
        // of 2 with 3 values ends at 5, so the parameter must have at least 5.
        const std::uint64_t end = std::uint64_t{argument.Words[1]} + argument.Words[2];
        RequireArgument(parameter.ParameterType == pd::RootParameterType::Constants &&
                        end <= parameter.Constants.Num32BitValues);
    } else {
        // A range test, which depends on the three view kinds being consecutive enumerators from
        // Cbv to Uav.
        RequireArgument(parameter.ParameterType >= pd::RootParameterType::Cbv &&
                        parameter.ParameterType <= pd::RootParameterType::Uav);
    }
    return offsets[index];
}

bool IsRootArgument(std::uint32_t type) { return type >= ia::kConstant && type <= ia::kUnorderedAccessView; }

}  // namespace

// Adds the patches that carry one root argument from the record to the root-argument block. d is
// the caller's running dword index into the record and is moved past what the argument takes.
void CommandSignature::AddRootPatches(const pd::D3D12DDI_INDIRECT_ARGUMENT_DESC& argument, const RootSignature* root,
                                      CommandKernelSlot& slot, std::uint32_t& d)
{
    const std::uint32_t offset = RootParameterOffset(root, argument);
    if (argument.Type == ia::kConstant) {
        // With the parameter at offset 16, a start of 2, two values and d at 3, the patches are
        // {24, 12} and {28, 16}, and d becomes 5.
        const std::uint32_t first = offset + 4 * argument.Words[1];
        for (std::uint32_t i = 0; i < argument.Words[2]; ++i) {
            slot.rootList.push_back({first + 4 * i, 4 * d++});
        }
        return;
    }
    // A view is a 64-bit GPU address, so it needs two patches for consecutive dwords: at offset 16
    // with d at 0 they are {16, 0} and {20, 4}.
    slot.rootList.push_back({offset, 4 * d});
    slot.rootList.push_back({offset + 4, 4 * d + 4});
    d += 2;
}

// Writes the walker and lists which record dwords fill it. The patch lists are appended to and not
// cleared, so a slot may be built just once.
void CommandSignature::BuildDispatchCommandTemplate(const pd::D3D12DDIARG_CREATE_COMMAND_SIGNATURE& desc,
                                                    const RootSignature* root, unsigned index)
{
    CommandKernelSlot& slot = slots_[index];
    template_.offset = 0;
    // With this setting the walker stands between two writes of the same register, all ones before
    // and zero after, which adds 24 bytes to the template.
    const bool bracket = device_->GetAdapter().Setting(27, 22);
    if (bracket) {
        WriteRegister(template_, kWalkerRegister, 0xFFFFFFFF);
    }
    // 12 when a register write precedes the walker, otherwise 0. The positions below are relative
    // to it, so they hold in both cases.
    const std::uint32_t walker = template_.offset;
    std::uint32_t* dw = template_.Append(15);
    dw[0] = (PacketOf(Packet::ComputeWalker).header & ~(1u << 10)) | (1u << 8);
    if (bracket) {
        WriteRegister(template_, kWalkerRegister, 0);
    }
    slot.positions.walkerDwords = {walker + 8, walker + 12, walker + 16, walker + 52, walker + 56};
    const std::uint32_t x = walker + 4 * 7, y = walker + 4 * 10, z = walker + 4 * 12;
    std::uint32_t d = 0;
    for (std::uint32_t i = 0; i < desc.NumArgumentDescs; ++i) {
        const auto& argument = desc.pArgumentDescs[i];
        if (argument.Type == ia::kDispatch) {
            // Slot 1 swaps the first two counts. With the walker at 0, slot 0 gets {28, 0}, {40,
            // 4}, {48, 8} and slot 1 gets {40, 0}, {28, 4}, {48, 8}.
            slot.templateList.push_back({index == 1 ? y : x, 4 * d});
            slot.templateList.push_back({index == 1 ? x : y, 4 * d + 4});
            slot.templateList.push_back({z, 4 * d + 8});
            d += 3;
        } else if (IsRootArgument(argument.Type)) {
            AddRootPatches(argument, root, slot, d);
        }
    }
    slot.positions.templateListLength = static_cast<std::uint32_t>(slot.templateList.size());
    slot.positions.rootListLength = static_cast<std::uint32_t>(slot.rootList.size());
}

// Emits a constant packet for each stage that some root parameter is visible to, then the optional
// binding-table pointers, and notes where the fields lie for the kernel.
void CommandSignature::BuildStageConstantTemplate(const RootSignature* root, CommandKernelSlot& slot)
{
    RequireArgument(root != nullptr);
    bool visible[5] = {};
    for (const auto& parameter : root->Parameters()) {
        const std::uint32_t v = parameter.ShaderVisibility;
        for (unsigned stage = 0; stage < 5; ++stage) {
            // Visibility 0 marks all five stages; 1 to 5 mark one stage, vertex to pixel, hence
            // the stage + 1.
            visible[stage] = visible[stage] || v == kVisibleEverywhere || v == stage + 1;
        }
    }
    const bool vertexOnly = visible[kStageVertex] && !visible[1] && !visible[2] && !visible[3] && !visible[kStagePixel];
    const std::uint32_t control = (device_->GetAdapter().Switches().constantControl & 0x7F) << 8;
    for (unsigned stage = 0; stage < 5; ++stage) {
        if (!visible[stage]) {
            continue;
        }
        const std::uint32_t at = template_.offset;
        std::uint32_t* dw = template_.Append(11);
        dw[0] = kStageConstantHeaders[stage] | control;
        if (vertexOnly) {
            // The size goes in as 32-byte units in the upper half: 64 bytes give 2 << 16. Other
            // visibility mixes leave this dword zero in the template.
            dw[1] = (rootArgumentSize_ / 32) << 16;
        }
        for (unsigned f = 0; f < 5; ++f) {
            // Offsets count from the template's start. A second packet at 44 has its fields at 48,
            // 52, 64, 72 and 80; a skipped stage keeps zeros.
            slot.positions.stageDwords[stage][f] = at + 4 * kStageFieldDwords[f];
        }
    }
    if (!device_->GetAdapter().Setting(12, 28)) {
        return;
    }
    for (unsigned stage = 0; stage < 5; ++stage) {
        if (!visible[stage]) {
            continue;
        }
        const std::uint32_t at = template_.offset;
        template_.Append(2)[0] = kStageTableHeaders[stage];
        // Just the pixel stage's pointer is noted, and bindingTables stays 0 if that stage is not
        // visible, even when other stages got a packet.
        if (stage == kStagePixel) {
            slot.positions.pixelBindingTable = at + 4;
            slot.positions.bindingTables = 1;
        }
    }
}

// Lays out the packets in a first pass and then walks the arguments again for the patches, since a
// patch needs the final offsets of the packets it targets.
void CommandSignature::BuildDrawCommandTemplate(const pd::D3D12DDIARG_CREATE_COMMAND_SIGNATURE& desc,
                                                const RootSignature* root, unsigned index)
{
    CommandKernelSlot& slot = slots_[index];
    const Adapter& adapter = device_->GetAdapter();
    template_.offset = 0;
    slot.positions.rootDescriptor = rootDescriptor_ ? 1 : 0;
    // Slot 0 leaves the stage constant packets out, which is the difference between the two draw
    // templates.
    if (index == 2 && rootArguments_) {
        BuildStageConstantTemplate(root, slot);
    }
    std::uint32_t vertexEntries = 0;
    if (vertexBuffers_) {
        if (adapter.Setting(35, 21)) {
            WriteFlush(template_, 0);
        }
        WriteFlush(template_, 0x10);
        // Skips the packet's header dword, so this is the offset of the first 16-byte vertex
        // buffer entry.
        vertexEntries = template_.offset + 4;
        std::uint32_t* dw = template_.Append(1 + 4 * vertexBufferCount_);
        // The length is the packet's dwords less two: two buffers make 36 bytes, or 9 dwords,
        // giving 7.
        dw[0] = (kVertexBuffersHeader & ~0xFFu) | ((4 + 16 * vertexBufferCount_) / 4 - 2);
        const std::uint32_t control = (adapter.Switches().vertexBufferControl & 0x7F) << 16;
        std::uint32_t entry = 0;
        for (std::uint32_t i = 0; i < desc.NumArgumentDescs; ++i) {
            if (desc.pArgumentDescs[i].Type == ia::kVertexBufferView) {
                // entry counts vertex buffer views, not arguments, so entries stay dense when
                // other arguments lie between them. Words[0] goes in from bit 26 up.
                dw[1 + 4 * entry++] = kVertexBufferEnable | (desc.pArgumentDescs[i].Words[0] << 26) | control;
            }
        }
    }
    std::uint32_t indexBuffer = 0;
    if (indexBuffer_) {
        indexBuffer = template_.offset;
        std::uint32_t* dw = template_.Append(5);
        dw[0] = kIndexBufferHeader;
        dw[1] = adapter.Switches().indexBufferControl & 0x7F;
    }
    const std::uint32_t primitive = template_.offset;
    std::uint32_t* dw = template_.Append(7);
    dw[0] = kPrimitiveHeader;
    dw[1] = indexedDraw_ ? kIndexedAccess : 0;

    auto field = [primitive](unsigned n) { return primitive + 4 * n; };
    // d is the record position in dwords. Each case must move it by what kRecordDwords in
    // CommandSignature.cpp gives the type, or the arguments after it are read from the wrong
    // place.
    std::uint32_t d = 0;
    std::uint32_t vertexEntry = 0;
    for (std::uint32_t i = 0; i < desc.NumArgumentDescs; ++i) {
        const auto& argument = desc.pArgumentDescs[i];
        auto& list = slot.templateList;
        switch (argument.Type) {
        case ia::kDraw:
            // The record holds vertex count, instance count, start vertex and start instance,
            // while the packet wants the start vertex before the instance count; hence fields 2,
            // 4, 3, 5.
            list.insert(list.end(), {{field(2), 4 * d}, {field(4), 4 * d + 4}, {field(3), 4 * d + 8},
                                     {field(5), 4 * d + 12}});
            d += 4;
            break;
        case ia::kDrawIndexed:
            // The base vertex comes fourth in the record but goes to the packet's last dword, and
            // the start instance that follows it goes to field 5.
            list.insert(list.end(), {{field(2), 4 * d}, {field(4), 4 * d + 4}, {field(3), 4 * d + 8},
                                     {field(6), 4 * d + 12}, {field(5), 4 * d + 16}});
            d += 5;
            break;
        case ia::kVertexBufferView: {
            // Views are met in the same order as in the layout loop, so the nth view patches the
            // nth entry. With the first entry at 28, the second is at 44 and its patches go to 48,
            // 52, 56 and 44.
            const std::uint32_t e = vertexEntries + 16 * vertexEntry++;
            list.insert(list.end(), {{e + 4, 4 * d}, {e + 8, 4 * d + 4}, {e + 12, 4 * d + 8}, {e, 4 * d + 12}});
            d += 4;
            break;
        }
        case ia::kIndexBufferView:
            // Three dwords are patched, but the record's view has four, so d moves by 4 and the
            // last one gets no patch.
            list.insert(list.end(), {{indexBuffer + 8, 4 * d}, {indexBuffer + 12, 4 * d + 4},
                                     {indexBuffer + 16, 4 * d + 8}});
            d += 4;
            // Counts the patches listed so far, so argument order matters: one constant buffer
            // view followed by the index buffer gives 4 * (3 + 2) = 20, and later arguments do not
            // change it.
            slot.positions.combinedLength = 4 * static_cast<std::uint32_t>(list.size() + slot.rootList.size());
            break;
        case ia::kConstant:
            AddRootPatches(argument, root, slot, d);
            break;
        case ia::kConstantBufferView:
        case ia::kShaderResourceView:
        case ia::kUnorderedAccessView: {
            // Taken before the patches are added, so it is the index of the address's low dword.
            // If two views name the same parameter, the map keeps the later index.
            const std::uint32_t first = static_cast<std::uint32_t>(slot.rootList.size());
            AddRootPatches(argument, root, slot, d);
            slot.rootDescriptors[slot.rootList[first].destination] = first;
            break;
        }
        default:
            break;   // dispatches, rays, mesh and unknown types
        }
    }
    // Counted in entries, not bytes, and taken after the loop so that arguments behind the index
    // buffer are included.
    slot.positions.templateListLength = static_cast<std::uint32_t>(slot.templateList.size());
    slot.positions.rootListLength = static_cast<std::uint32_t>(slot.rootList.size());
}

}  // namespace VANTO
