// Reading a stored pipeline blob (from an application's library or a cached-blob create) into the
// record its construction takes. Blobs come from applications and disk: the kind, every offset, length,
// count and sample count is checked against the blob's end and its records, stored heap sizes must
// hold the records and are cut to what the driver's sizing gives them, the sections must lie where
// the writer puts them, and every packet image that binding would copy into a command buffer must
// open its own packet at its own length; a blob that fails is not read further.
// The reader's buffers go with it; the construction copies or takes over what it keeps.
#pragma once

#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/PipelineConstruction.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VANTO {

// The kind word of a blob of at least a header; false when it is shorter.
bool StoredBlobKind(const void* blob, std::uint32_t size, std::uint32_t& kind);

class StoredGraphicsBlob {
public:
    StoredGraphicsBlob() = default;
    ~StoredGraphicsBlob();
    StoredGraphicsBlob(const StoredGraphicsBlob&) = delete;
    StoredGraphicsBlob& operator=(const StoredGraphicsBlob&) = delete;

    // False, holding nothing, when the blob is not a whole graphics blob.
    bool Read(const void* blob, std::uint32_t size);

    CachedGraphicsBlob cached;

private:
    void Release() noexcept;

    std::array<std::vector<std::uint8_t>, 5> records_;
};

class StoredComputeBlob {
public:
    StoredComputeBlob() = default;
    // The kernel record's parts, unless a construction took them over.
    ~StoredComputeBlob();
    StoredComputeBlob(const StoredComputeBlob&) = delete;
    StoredComputeBlob& operator=(const StoredComputeBlob&) = delete;

    bool Read(const void* blob, std::uint32_t size);

    CachedComputeBlob cached;
};

}  // namespace VANTO
