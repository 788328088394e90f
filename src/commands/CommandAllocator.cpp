/*
 * Drives the allocator's pools from one table, kPools, whose row number is the pool number. The
 * constructor picks each pool's type from its row, and the row's kind later decides which flavour
 * of chunk Source hands out and how the destructor empties the pool. Reset only rewinds, so chunk
 * memory is destroyed nowhere but in the destructor. An index must be below kPoolCount, since the
 * array accesses do not check it.
 */
#include "commands/CommandAllocator.h"

#include "core/Exception.h"

#include <new>

namespace VANTO {

namespace {

using Kind = AllocatorPoolKind;

// The rewind order of a reset; pool 15 is left out.
constexpr std::array<unsigned, CommandAllocator::kPoolCount - 1> kResetOrder{0, 1, 2, 3, 4, 5, 6, 7, 8,
                                                                           9, 11, 12, 13, 10, 14, 16};

ChunkRelease EmptiedAs(Kind kind)
{
    switch (kind) {
    case Kind::Gpu:
        return ChunkRelease::GpuOnly;
    case Kind::GpuPagePool2:
        return ChunkRelease::PagePool2;
    case Kind::Host:
    case Kind::SubAllocation:
        return ChunkRelease::Host;
    }
    return ChunkRelease::GpuOnly;
}

}  // namespace

// Pool: kind, ChunkPool, usage word, tracking, window-less. The comments name the list buffers attached.
const std::array<AllocatorPoolSpec, CommandAllocator::kPoolCount> CommandAllocator::kPools{{
    {Kind::Gpu, true, 1, true, false},               // 0: modeBuffer 0-4
    {Kind::GpuPagePool2, true, 0, true, false},      // 1: indirectStateBuffer, indirectStateBuffer2
    {Kind::Host, true, 1, true, false},              // 2: stateBufferB
    {Kind::Gpu, true, 81, true, false},              // 3: timingBuffer
    {Kind::Gpu, true, 35, true, false},              // 4: surfaceStateBuffer
    {Kind::Gpu, true, 28, true, false},              // 5: stateBufferA
    {Kind::Gpu, true, 48, true, false},              // 6: bindingStateBuffer
    {Kind::GpuPagePool2, true, 0, true, false},      // 7: dynamicStateBuffer
    {Kind::Host, false, 0, false, false},            // 8: rootArgumentBuffer
    {Kind::Gpu, true, 73, true, false},              // 9: generalStateBuffer
    {Kind::Gpu, true, 1, true, true},                // 10: auxiliaryCommandBuffer (default-usage pool)
    {Kind::SubAllocation, false, 0, false, false},   // 11: a sub-allocation pool, no list buffer
    {Kind::Gpu, true, 35, false, false},             // 12: no list buffer
    {Kind::Gpu, true, 1, true, false},               // 13: generatedCommands
    {Kind::Host, false, 0, true, false},             // 14: stateBufferC
    {Kind::Gpu, true, 8, true, false},               // 15: stateBufferD, emptied only at destruction
    {Kind::Gpu, true, 1, false, false},              // 16: stateBufferE
}};

CommandAllocator::CommandAllocator(DeviceMemoryContext* device, std::uint32_t queueFlags) : queueFlags_(queueFlags)
{
    if (device == nullptr) {
        Throw(E_INVALIDARG);
    }
    // A throw in here leaves the constructor, so the destructor body never runs; the pools already
    // built are destroyed as members of the array.
    try {
        bindings_ = std::make_shared<AllocatorBindings>(*this);
        for (unsigned i = 0; i < kPoolCount; ++i) {
            const AllocatorPoolSpec& spec = kPools[i];
            if (spec.gpuPool) {
                // Built in place inside the variant and given this allocator's address.
                ChunkPool& pool = pools_[i].emplace<ChunkPool>(
                    device, spec.windowless ? PoolWindow::None : PoolWindow::StateRange, spec.tracking, this);
                pool.SetParameter(spec.usage);
                pool.SetPriority(0);
            } else {
                pools_[i].emplace<MemoryPool>(device, spec.tracking, this);
            }
        }
    } catch (const std::bad_alloc&) {
        Throw(E_OUTOFMEMORY);
    }
}

MemoryPool& CommandAllocator::Pool(unsigned index)
{
    if (ChunkPool* pool = GpuPool(index)) {
        return *pool;
    }
    // Throws std::bad_variant_access if the slot still holds neither pool type, as it does before
    // the constructor reaches it.
    return std::get<MemoryPool>(pools_[index]);
}

CommandAllocator::~CommandAllocator()
{
    // Lists that outlive the allocator must not give chunks back to pools that are gone.
    bindings_->DetachAll();
    // Must follow DetachAll, so that chunks the lists have just given back are rewound too. Pool
    // 15 is skipped here and meets only the loop below.
    Reset();
    // The test reads i before the decrement, so the body sees 16 down to 0 and the unsigned
    // counter ends the loop without indexing past the array.
    for (unsigned i = kPoolCount; i-- > 0;) {
        Pool(i).DestroyChunks(EmptiedAs(kPools[i].kind));
    }
}

void CommandAllocator::Reset()
{
    for (unsigned i : kResetOrder) {
        Pool(i).Rewind();
    }
}

ChunkSource CommandAllocator::Source(unsigned index)
{
    const AllocatorPoolSpec& spec = kPools[index];
    switch (spec.kind) {
    case Kind::Gpu:
        // Dereferenced without a check: every row of a Gpu or GpuPagePool2 kind must have gpuPool
        // set, or this would be a null pointer.
        return ChunkSource(*GpuPool(index), ChunkFlavour::InternalBuffer);
    case Kind::GpuPagePool2:
        return ChunkSource(*GpuPool(index), ChunkFlavour::StateChunk);
    case Kind::Host:
        // Goes through Pool because Host rows come in both types: pool 2 is a ChunkPool, pools 8
        // and 14 are plain MemoryPools.
        return ChunkSource(Pool(index), HostFlavour::HostChunk);
    case Kind::SubAllocation:
        return ChunkSource(Pool(index), HostFlavour::Suballocate);
    }
    return {};
}

}  // namespace VANTO
