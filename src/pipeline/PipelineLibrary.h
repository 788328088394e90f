// The driver's object behind a pipeline-library handle. A library made from an application's blob
// points into that blob (which the application keeps alive): its entry table, its loaded entries
// and its data area of pipeline blobs. Entries added since are kept in the index map until the
// library is serialised. The runtime serialises calls on one library, so it takes no lock.
//
// Blob (the driver's part): u32 N, N records {u32 pipeline-state handle, u32 offset of its blob in
// the data area}, the data area; the video DLL's part follows.
#pragma once

#include "core/Core.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>
#include <unordered_map>

namespace VANTO {

class Device;
class PipelineState;

struct LibraryEntry {
    std::uint32_t pipelineState;   // the pipeline-state handle memory's address
    std::uint32_t offset;          // of its blob in the data area
};
static_assert(sizeof(LibraryEntry) == 8);

// A stored pipeline blob and the bytes of the data area from its start on.
struct LibraryBlob {
    const std::uint8_t* data = nullptr;
    std::uint32_t bytes = 0;
};

class alignas(16) PipelineLibrary {
public:
    // args: D3D12DDIARG_CREATE_PIPELINE_LIBRARY. A blob too short for its own entry count is
    // E_INVALIDARG.
    PipelineLibrary(Device& device, const void* args, void* handleMemory);

    std::uint32_t BlobLength() const { return blobLength_; }
    std::uint32_t LoadedCount() const { return loadedCount_; }
    const std::unordered_map<std::uint64_t, LibraryEntry>& Entries() const { return entries_; }
    // The blob of a loaded entry; an index the library did not load is E_INVALIDARG.
    LibraryBlob LoadedBlob(std::uint32_t index) const;

    // Keeps the first entry under an index.
    void Add(std::uint32_t pipelineState, std::uint32_t index);
    // A pipeline state created for an index: the entry now names it (inserted when missing).
    void RecordEntry(std::uint32_t index, void* pipelineState);
    // What Serialize writes: the loaded part and each added entry's record and blob. An index from the
    // loaded count to the map's size - 1 that is missing, or whose pipeline state is null, is
    // E_INVALIDARG.
    std::uint32_t SerializedSize();
    // Writes the driver's part at destination and answers where it ends.
    std::uint8_t* Serialize(std::uint8_t* destination);

    void* HandleMemory() const { return handleMemory_; }

private:
    const LibraryEntry& AddedEntry(std::uint32_t index);

    std::uint32_t blobLength_ = 0;
    const std::uint8_t* dataArea_ = nullptr;
    const LibraryEntry* entryTable_ = nullptr;
    std::uint32_t loadedCount_ = 0;
    std::unordered_map<std::uint64_t, LibraryEntry> entries_;
    void* handleMemory_;
};

// Which pipeline state stands for an entry's. Sizing takes the alternative (a background rebuild's
// replacement, or a linked state's) when the state may have one and its link is complete, and sets the
// link flag for the choice; writing follows the flag, so a build finishing between the two cannot make
// the blob outgrow the size the runtime was given.
PipelineState& PipelineForSizing(PipelineState& state);
PipelineState& PipelineForWriting(PipelineState& state);

}  // namespace VANTO
