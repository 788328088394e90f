// What the pipeline-blob and library-blob targets do through the create entries: a library made from a
// blob, pipeline states created from its entries (graphics or compute, with the host's shaders and root
// signature), a library of the states made serialised again, and everything destroyed; and the blobs
// the driver's own writers make, for the seeds.
#pragma once

#include "support/FuzzDevice.h"

#include <cstdint>
#include <vector>

namespace fuzz {

// A library blob of the driver's form: the count, one record {pipeline-state handle, offset} per blob,
// the blobs.
std::vector<std::uint8_t> LibraryBlobOf(const std::vector<std::vector<std::uint8_t>>& pipelines);

// Creates a library from blob, then for each of its first four entries a pipeline state (compute when
// the entry's bit of `compute` is set), serialises a library of those states and destroys it all.
void CreateFromLibrary(const std::vector<std::uint8_t>& blob, std::uint8_t compute);

// A library serialised by the driver holding a graphics and a compute pipeline state of the host, its
// records' handle values made the same in every run.
std::vector<std::uint8_t> WrittenLibraryBlob();

// The pipeline blobs of a library blob of the driver's form: each entry's bytes up to the next one's.
std::vector<std::vector<std::uint8_t>> PipelineBlobsOf(const std::vector<std::uint8_t>& library);

}  // namespace fuzz
