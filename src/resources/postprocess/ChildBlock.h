// The handle memory of a part's children (shaders, pipeline states, root signature, heaps and
// resources, descriptor heaps, command signature), carved in creation order from one private block.
// A part builds in two passes over the same steps: the first, on a sizing block, asks every private
// size and creates nothing; the second builds into a block of the summed size.
#pragma once

#include <cstddef>
#include <memory>

namespace VANTO::postprocess {

// The private block itself: 16-byte aligned, freed with its owner.
struct PrivateBlockDelete {
    void operator()(std::byte* block) const;
};
using PrivateBlock = std::unique_ptr<std::byte, PrivateBlockDelete>;
// Null when the memory cannot be had.
PrivateBlock AllocatePrivateBlock(std::size_t size);

class ChildBlock {
public:
    // A sizing block.
    ChildBlock() = default;
    // A building block over `size` bytes.
    ChildBlock(std::byte* memory, std::size_t size) : memory_(memory), size_(size) {}

    bool Building() const { return memory_ != nullptr; }
    // The next child's handle memory of `bytes` (null while sizing). A size below the driver's 12-byte
    // record, or a build that asks more than the sizing pass did, fails its step (E_FAIL).
    void* Take(std::size_t bytes);
    std::size_t Used() const { return used_; }

private:
    std::byte* memory_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
};

// Both passes of a part's build: `steps` runs on a sizing block, then, in a private block of the size
// it summed (kept in `block`), on a building block. False when the block cannot be had; a failing step
// throws, and the caller tears down what was made.
template <typename Steps>
bool BuildInTwoPasses(PrivateBlock& block, Steps&& steps)
{
    ChildBlock sizing;
    steps(sizing);
    block = AllocatePrivateBlock(sizing.Used());
    if (block == nullptr) {
        return false;
    }
    ChildBlock building(block.get(), sizing.Used());
    steps(building);
    return true;
}

// A part just placed in its memory, kept when `build` succeeds; otherwise (false, or a throw) it is
// destroyed, having torn down what it made, and null is answered.
template <typename Part, typename Build>
Part* KeepIfBuilt(Part* part, Build&& build)
{
    bool built = false;
    try {
        built = build();
    } catch (...) {
        built = false;
    }
    if (!built) {
        Part::Destroy(part);
        return nullptr;
    }
    return part;
}

}  // namespace VANTO::postprocess
