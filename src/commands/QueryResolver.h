// The device's query resolver: two compute programs that resolve long runs of occlusion and timestamp
// queries on the GPU (one thread per query), built on first use from embedded placeholder programs,
// and the dispatch that runs one of them inside a command list without disturbing the list's own
// compute state or its compute-shader invocation counter.
#pragma once

#include "commands/CommandListFwd.h"
#include "commands/PipelineSelectBlock.h"
#include "pipeline/BufferChunkCursor.h"
#include "pipeline/CompiledKernelInfo.h"
#include "pipeline/ComputeCompileBlock.h"
#include "resources/memory/BufferChunk.h"

#include <array>
#include <cstdint>

namespace VANTO {

class Device;

// Where the program's three constants lie in its dispatch data, and how long the constant area is.
struct ResolveConstantLayout {
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::uint32_t count = 0;
    std::uint32_t areaBytes = 0;
};

struct QueryResolveProgram {
    std::uint8_t ready = 0;
    BufferChunk kernelChunk;
    CompiledKernelInfo kernelInfo{};
    FrontEndKernelRecord description{};   // the kernel's description, from the compiled kernel
    bool described = false;               // the compiler filled the description (released with it)
    ComputeDispatchPackets packets;       // front-end state, its flush, the descriptor load, the walker
    std::array<std::uint32_t, 8> interfaceDescriptor{};
    ResolveConstantLayout constants;
};

class QueryResolver {
public:
    explicit QueryResolver(Device& device);
    // The compiler's outputs go back to it, the chunks to the device's kernel pool.
    ~QueryResolver();
    QueryResolver(const QueryResolver&) = delete;
    QueryResolver& operator=(const QueryResolver&) = delete;

    Device& GetDevice() const { return *device_; }
    const PipelineSelectBlock& ComputeSelect() const { return computeSelect_; }
    // Query type 0 (occlusion) or 2 (timestamps).
    QueryResolveProgram& Program(std::uint32_t type) { return type == 0 ? occlusion_ : timestamps_; }
    BufferChunkCursor& StateArea() { return stateArea_; }
    // The kernel layout both programs compile with, made on first use.
    std::array<std::uint8_t, 85>& Layout() { return layout_; }
    bool& HasLayout() { return hasLayout_; }

private:
    Device* device_;
    PipelineSelectBlock computeSelect_;
    BufferChunkCursor stateArea_;
    std::array<std::uint8_t, 85> layout_{};
    bool hasLayout_ = false;
    QueryResolveProgram occlusion_;
    QueryResolveProgram timestamps_;
};

// Compiles the program of a query type once per device (later calls find it ready). A compile that
// gives no kernel is E_FAIL and leaves the program unready, so the next resolve tries again.
void PrepareQueryResolveProgram(QueryResolver& resolver, std::uint32_t type);

// The program's prepared packets: its interface descriptor in the resolver's state area pointing at
// the kernel, the load, the front-end state sized for the kernel's dispatch data, the walker.
void BuildResolveProgramDispatchState(QueryResolveProgram& program, Device& device,
                                      const PipelineSelectBlock& computeSelect, BufferChunkCursor& stateArea,
                                      std::uint64_t kernelAddress);

// The program's dispatch with its source, destination and count in its dispatch data.
void DispatchQueryResolveProgram(QueryResolveProgram& program, CommandListRyl9& list, std::uint64_t source,
                                 std::uint64_t destination, std::uint32_t count, std::uint32_t groups);

// Resolves count queries of type 0 or 2 from the heap's query startIndex into destination.
void ResolveQueriesWithCompute(QueryResolver& resolver, CommandListRyl9& list, std::uint64_t heapBase,
                               std::uint32_t type, std::uint32_t startIndex, std::uint32_t count,
                               std::uint64_t destination);

}  // namespace VANTO
