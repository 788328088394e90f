/*
 * Holds a pipeline library as a count, a table of entries and a data area of pipeline blobs, and
 * writes it out again with the added pipelines behind the loaded ones. Loaded entries take the
 * indexes from 0 up to loadedCount_, and added ones must follow without gaps. SerializedSize must
 * run before Serialize: PipelineForSizing leaves its choice in the state's link flag, and
 * PipelineForWriting reads it there. Offsets in entries count from the start of the data area.
 */
#include "pipeline/PipelineLibrary.h"

#include "core/Exception.h"
#include "entry/ddi/HandleLookup.h"
#include "pipeline/PipelineBlob.h"
#include "pipeline/PipelineState.h"
#include "platform/ddi/ChildArgs.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace VANTO {

namespace {

constexpr std::uint32_t kCountBytes = 4;

PipelineState& StateOf(const LibraryEntry& entry)
{
    void* handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(entry.pipelineState));
    return GetExistingObject(platform::ddi::D3D12DDI_HPIPELINESTATE{handle});
}

PipelineState& Alternative(PipelineState& state)
{
    // The lock covers the read of the pointer; a null alternative is refused.
    std::shared_lock lock(state.link.alternativeLock);
    PipelineState* alternative = state.link.alternative;
    RequireArgument(alternative != nullptr);
    return *alternative;
}

}  // namespace

// A zero length makes an empty library and the blob pointer is not looked at. Otherwise
// entryTable_ and dataArea_ point into the caller's blob without copying it, so the blob must
// outlive the library.
PipelineLibrary::PipelineLibrary(Device&, const void* args, void* handleMemory) : handleMemory_(handleMemory)
{
    RequireArgument(args != nullptr);
    const auto& create = *static_cast<const platform::ddi::D3D12DDIARG_CREATE_PIPELINE_LIBRARY*>(args);
    blobLength_ = create.BlobLength;
    if (blobLength_ == 0) {
        return;
    }
    // The blob is the application's: it must hold its count and its entry table.
    const auto* blob = static_cast<const std::uint8_t*>(create.pLibraryBlob);
    RequireArgument(blob != nullptr && blobLength_ >= kCountBytes);
    std::uint32_t count;
    std::memcpy(&count, blob, sizeof count);
    // Dividing instead of multiplying keeps a huge count from overflowing the check. A 100-byte
    // blob leaves 96 bytes after the count, so at most 96 divided by the entry size is accepted.
    RequireArgument(count <= (blobLength_ - kCountBytes) / sizeof(LibraryEntry));
    entryTable_ = reinterpret_cast<const LibraryEntry*>(blob + kCountBytes);
    loadedCount_ = count;
    const std::uint8_t* record = blob + kCountBytes;
    for (std::uint32_t i = 0; i < count; ++i, record += sizeof(LibraryEntry)) {
        LibraryEntry entry;
        std::memcpy(&entry, record, sizeof entry);
        entries_.emplace(i, entry);
    }
    dataArea_ = record;
}

// The length returned runs to the end of the data area, later blobs included: with 1000 data bytes
// and an offset of 600 it is 400. The blob's reader has to find its own end within that.
LibraryBlob PipelineLibrary::LoadedBlob(std::uint32_t index) const
{
    RequireArgument(index < loadedCount_);
    const std::uint32_t dataBytes = blobLength_ - kCountBytes - loadedCount_ * std::uint32_t(sizeof(LibraryEntry));
    const LibraryEntry& entry = entries_.at(index);
    RequireArgument(entry.offset < dataBytes);
    return {dataArea_ + entry.offset, dataBytes - entry.offset};
}

// An index already present keeps its old entry, whereas RecordEntry replaces the pipeline and
// creates the entry if needed.
void PipelineLibrary::Add(std::uint32_t pipelineState, std::uint32_t index)
{
    entries_.emplace(index, LibraryEntry{pipelineState, 0});
}

void PipelineLibrary::RecordEntry(std::uint32_t index, void* pipelineState)
{
    entries_[index].pipelineState = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pipelineState));
}

const LibraryEntry& PipelineLibrary::AddedEntry(std::uint32_t index)
{
    const auto found = entries_.find(index);
    RequireArgument(found != entries_.end() && found->second.pipelineState != 0);
    return found->second;
}

std::uint32_t PipelineLibrary::SerializedSize()
{
    // The loaded length already includes the count, the loaded table and its data, so only added
    // entries are sized below.
    std::uint32_t size = blobLength_ != 0 ? blobLength_ : kCountBytes;
    const auto count = static_cast<std::uint32_t>(entries_.size());
    // The entry count serves as the end index, so a gap is refused: with three loaded entries and
    // added indexes 3 and 5, the count is 5 and the lookup of 4 fails.
    for (std::uint32_t index = loadedCount_; index < count; ++index) {
        PipelineState& state = StateOf(AddedEntry(index));
        PipelineState& chosen = PipelineForSizing(state);
        size += sizeof(LibraryEntry) +
                (chosen.IsGraphics() ? GetGraphicsPipelineBlobSize(chosen) : GetComputePipelineBlobSize(chosen));
    }
    return size;
}

// The destination must have room for SerializedSize bytes, as no length is passed or checked here.
// Returns the end of the written data.
std::uint8_t* PipelineLibrary::Serialize(std::uint8_t* destination)
{
    const auto count = static_cast<std::uint32_t>(entries_.size());
    std::memcpy(destination, &count, sizeof count);
    std::uint8_t* entryCursor = destination + kCountBytes;
    std::uint8_t* dataCursor = entryCursor + std::size_t(count) * sizeof(LibraryEntry);
    std::uint32_t offset = 0;
    if (blobLength_ != 0) {
        const std::size_t loadedEntries = std::size_t(loadedCount_) * sizeof(LibraryEntry);
        const std::uint32_t dataBytes = blobLength_ - kCountBytes - std::uint32_t(loadedEntries);
        std::memcpy(entryCursor, entryTable_, loadedEntries);
        std::memcpy(dataCursor, dataArea_, dataBytes);
        entryCursor += loadedEntries;
        dataCursor += dataBytes;
        // Loaded data stays at the front of the data area, so loaded offsets remain valid although
        // the table grows. After 1000 loaded bytes the first added blob gets offset 1000, and if
        // it takes 300 the next gets 1300.
        offset = dataBytes;
    }
    for (std::uint32_t index = loadedCount_; index < count; ++index) {
        auto found = entries_.find(index);
        RequireArgument(found != entries_.end());
        LibraryEntry& entry = found->second;
        entry.offset = offset;
        std::memcpy(entryCursor, &entry, sizeof entry);
        entryCursor += sizeof entry;
        RequireArgument(entry.pipelineState != 0);
        PipelineState& state = StateOf(entry);
        PipelineState& chosen = PipelineForWriting(state);
        std::uint32_t written = 0;
        if (chosen.IsGraphics()) {
            WriteGraphicsPipelineBlob(chosen, written, dataCursor, false);
        } else {
            WriteComputePipelineBlob(chosen, written, dataCursor, false);
        }
        dataCursor += written;
        offset += written;
    }
    return dataCursor;
}

PipelineState& PipelineForSizing(PipelineState& state)
{
    // Cleared first, so that both early returns below leave the state itself chosen for writing.
    state.link.flag = 0;
    if (state.link.word == 0 && state.CompileMode() == kCompileNow) {
        return state;
    }
    std::uint32_t linkState;
    {
        std::shared_lock lock(state.link.stateLock);
        linkState = state.link.state;
    }
    if (linkState != PipelineLink::kComplete) {
        return state;
    }
    // Storing the choice keeps size and contents in step: if the link completes after sizing, the
    // flag is still 0 and the pipeline that was sized is the one written.
    state.link.flag = 1;
    return Alternative(state);
}

PipelineState& PipelineForWriting(PipelineState& state) { return state.link.flag != 0 ? Alternative(state) : state; }

}  // namespace VANTO
