/*
 * Creates the policy object for a configured kind and gives the policies a shared way to mark
 * records dead in the file.
 */
#include "shadercache/EvictionPolicy.h"

#include "shadercache/CacheFile.h"
#include "shadercache/LRUBucketedEvictionPolicy.h"
#include "shadercache/RandomizedBucketedEvictionPolicy.h"
#include "shadercache/ShaderHeader.h"

namespace ShaderCache::EvictionPolicy {

namespace {

template <typename Policy>
std::unique_ptr<IEvictionPolicy> Make()
{
    return std::make_unique<Policy>();
}

// By kind.
constexpr std::unique_ptr<IEvictionPolicy> (*kFactories[])() = {
    Make<NoEvictionPolicy>,
    Make<LRUBucketedEvictionPolicy>,
    Make<RandomizedBucketedEvictionPolicy>,
};

}  // namespace

std::unique_ptr<IEvictionPolicy> CreateEvictionPolicy(std::uint8_t kind)
{
    // The kind is the table index, so the factories must stay in the order of the kind constants.
    return kFactories[kind < std::size(kFactories) ? kind : kNoEviction]();
}

void IEvictionPolicy::WriteDeadFlags(std::set<std::uint64_t>& offsets, CacheFile& file)
{
    static const std::vector<std::uint8_t> dead{1};
    // Each offset is erased only after its flag is written, so if a write throws, that offset and
    // the later ones stay queued.
    for (auto it = offsets.begin(); it != offsets.end(); it = offsets.erase(it)) {
        file.Seek(CacheFile::kOriginOffset, *it + ShaderHeader::GetFlagsOffset());
        file.Write(dead, CacheFile::kOriginCurrent);
    }
}

}  // namespace ShaderCache::EvictionPolicy
