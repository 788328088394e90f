/*
 * Hands out committed pages from one reserved address range, tracked per kind as a list of blocks
 * in address order that covers the kind without gaps. Create reserves the range and lays one free
 * block over each kind; Allocate splits a free block and commits its pages, Free decommits them
 * and joins free neighbours. The mutex guards block lists and free sizes once the pool is built.
 * Allocate and Free never empty a list, which KindBase relies on.
 */
#include "resources/memory/VirtualPagePool.h"

#include "core/Exception.h"
#include "platform/kernel/VirtualMemory.h"

#include <iterator>

namespace VANTO {

namespace {

std::uint32_t RoundToPage(std::uint32_t size)
{
    // The sum is taken in 64 bits so that it cannot wrap. 5000 gives 8192; 0xFFFFF001 would round
    // up to 2^32, which does not fit, and gives 0, a value Allocate refuses.
    const std::uint64_t rounded = (std::uint64_t{size} + VirtualPagePool::kPage - 1) & ~std::uint64_t{VirtualPagePool::kPage - 1};
    return rounded > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(rounded);
}

std::uint32_t AddressOf(void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }
void* PointerOf(std::uint32_t address) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)); }

}  // namespace

std::unique_ptr<VirtualPagePool> VirtualPagePool::CreateOneKind() { return Create({kTotal}); }
std::unique_ptr<VirtualPagePool> VirtualPagePool::CreateTwoKinds() { return Create({kTwoKindFirst, kTwoKindSecond}); }

std::uint32_t VirtualPagePool::InitSizes(std::initializer_list<std::uint32_t> sizes)
{
    kinds_.clear();
    std::uint32_t sum = 0;
    for (std::uint32_t size : sizes) {
        Kind& kind = kinds_.emplace_back();
        kind.capacity = RoundToPage(size);
        kind.freeSize = kind.capacity;
        sum += kind.capacity;
    }
    return sum;
}

std::unique_ptr<VirtualPagePool> VirtualPagePool::Create(std::initializer_list<std::uint32_t> sizes)
{
    std::unique_ptr<VirtualPagePool> pool(new VirtualPagePool());
    pool->InitSizes(sizes);
    if (platform::ReserveMemory(pool->total_, pool->reservation_) != platform::ERROR_SUCCESS ||
        pool->reservation_ == nullptr) {
        Throw(E_OUTOFMEMORY);
    }
    std::uint32_t address = AddressOf(pool->reservation_);
    for (Kind& kind : pool->kinds_) {
        // Kinds lie end to end in index order; Free's search for the owning kind depends on these
        // rising addresses.
        kind.blocks.push_back({address, kind.capacity, true});
        address += kind.capacity;
    }
    return pool;
}

VirtualPagePool::~VirtualPagePool()
{
    if (reservation_ != nullptr) {
        platform::ReleaseMemory(reservation_);
    }
}

std::uint32_t VirtualPagePool::Allocate(std::uint32_t size, unsigned kindIndex)
{
    const std::uint32_t rounded = RoundToPage(size);
    if (rounded == 0 || kindIndex >= kinds_.size()) {
        return 0;
    }
    std::uint32_t address = 0;
    {
        std::lock_guard lock(mutex_);
        Kind& kind = kinds_[kindIndex];
        // Enough free bytes in total do not mean that one block fits: two separate 4 KB holes pass
        // this test for 8 KB, and the scan below finds neither large enough.
        if (kind.freeSize < rounded) {
            return 0;
        }
        // From the top: the large remainder sits there, so holes low in the range are kept for later.
        auto found = kind.blocks.end();
        for (auto it = kind.blocks.end(); it != kind.blocks.begin();) {
            --it;
            if (it->free && it->size >= rounded) {
                found = it;
                break;
            }
        }
        if (found == kind.blocks.end()) {
            return 0;
        }
        address = found->address;
        if (found->size == rounded) {
            found->free = false;
        } else {
            // The allocation takes the low end: 8 KB from a 64 KB block at A leaves 56 KB free at
            // A + 0x2000. Inserting into a std::list keeps found valid.
            kind.blocks.insert(found, Block{address, rounded, false});
            found->address += rounded;
            found->size -= rounded;
        }
        kind.freeSize -= rounded;
    }
    // Pages that cannot be committed would fault at the first write: the block goes back and the
    // caller sees the pool as exhausted.
    if (platform::CommitMemory(PointerOf(address), rounded) != platform::ERROR_SUCCESS) {
        // Free locks the mutex itself and std::mutex is not recursive, so this call must stay
        // outside the locked scope above.
        Free(address);
        return 0;
    }
    return address;
}

void VirtualPagePool::Free(std::uint32_t address)
{
    if (address == 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    Kind* kind = nullptr;
    for (Kind& candidate : kinds_) {
        // Picks the first kind that ends above the address. In the two-kind pool, base + 0x800000
        // is exactly the end of kind 0 and so falls to kind 1.
        if (std::uint64_t{KindBase(candidate)} + candidate.capacity > address) {
            kind = &candidate;
            break;
        }
    }
    if (kind == nullptr || address < KindBase(*kind)) {
        return;
    }
    auto block = kind->blocks.begin();
    while (block != kind->blocks.end() && block->address != address) {
        ++block;
    }
    // A block given back twice would count its pages as free twice.
    if (block == kind->blocks.end() || block->free) {
        return;
    }
    block->free = true;
    // Counted and decommitted before merging: afterwards the size would include neighbours whose
    // bytes are already in freeSize.
    kind->freeSize += block->size;
    platform::DecommitMemory(PointerOf(block->address), block->size);
    if (block != kind->blocks.begin()) {
        auto before = std::prev(block);
        if (before->free) {
            // The freed block takes over its neighbour's range, so its own iterator stays valid
            // for the merge upwards. Joining both sides on each call keeps two free blocks from
            // lying next to each other.
            block->address = before->address;
            block->size += before->size;
            kind->blocks.erase(before);
        }
    }
    auto after = std::next(block);
    if (after != kind->blocks.end() && after->free) {
        block->size += after->size;
        kind->blocks.erase(after);
    }
}

std::uint32_t VirtualPagePool::Base()
{
    std::lock_guard lock(mutex_);
    // Splits and merges do not move this address: a split leaves the lower part where it was, and
    // a merge keeps the lower start.
    return kinds_.empty() ? 0 : KindBase(kinds_.front());
}

std::uint32_t VirtualPagePool::FreeSize(unsigned kind)
{
    std::lock_guard lock(mutex_);
    return kind < kinds_.size() ? kinds_[kind].freeSize : 0;
}

std::vector<VirtualPagePool::Block> VirtualPagePool::Blocks(unsigned kind)
{
    std::lock_guard lock(mutex_);
    if (kind >= kinds_.size()) {
        return {};
    }
    return {kinds_[kind].blocks.begin(), kinds_[kind].blocks.end()};
}

}  // namespace VANTO
