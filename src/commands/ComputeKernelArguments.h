// The binding tables and buffer arguments of a compute kernel the driver launches itself, prepared
// with its dispatch data: the resources its arguments name in the bound descriptor heap get fresh
// surface states, gathered into a binding table or replaced by their base addresses.
#pragma once

#include "commands/CommandListFwd.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace VANTO {

struct ComputeKernelRecord {
    // DW4 bits 4:0 the binding-table entry count, bits 15:5 its pointer; DW5 bits 31:16 the descriptor
    // size and DW7 bits 7:0 the argument size in 32-byte units (where this code keeps them).
    std::array<std::uint32_t, 8> interfaceDescriptor{};
    std::vector<std::uint32_t> bindings;   // byte offsets of the arguments that name resources
    bool bufferOnly = true;                // cleared when a bound resource is not a buffer
};

struct KernelDispatchRecord {
    std::vector<std::uint8_t> arguments;   // the kernel's argument area
    std::uint32_t argumentSize = 0;        // bytes of it in use
};

// What the caller asks for, by the bits of flags.
namespace kernel_arguments {
inline constexpr std::uint8_t kBindingTables = 1u << 0;
inline constexpr std::uint8_t kDescriptorSize = 1u << 1;
inline constexpr std::uint8_t kOffsetsIn64ByteUnits = 1u << 2;
inline constexpr std::uint8_t kLeadingBlock = 1u << 3;   // the pairs go behind a first 32-byte block
inline constexpr std::uint8_t kEntryCount = 1u << 5;
// Argument kinds: a list of resources (replaced by their addresses), a table of them (a binding table).
inline constexpr std::uint32_t kResourceList = 2;
inline constexpr std::uint32_t kResourceTable = 3;
}  // namespace kernel_arguments

struct KernelArgumentRecord {
    std::uint8_t flags = 0;
    std::uint32_t kind = 0;
    std::array<std::pair<std::uint32_t, std::uint32_t>, 3> values{};   // (byte offset, value)
};

// A resource offset outside the bound heap is E_INVALIDARG.
void BindComputeKernelArguments(CommandListRyl9& list, ComputeKernelRecord& kernel, KernelDispatchRecord& dispatch,
                                const KernelArgumentRecord& arguments);

}  // namespace VANTO
