/*
 * Builds, runs and splits pipeline library blobs through the device-core table of the one
 * FuzzDevice of the process. An Objects on the stack owns what one call creates and destroys it on
 * every return path, so no library or state is carried into the next input. CreateFromLibrary
 * takes a blob through load, state creation and serialising, while WrittenLibraryBlob starts from
 * fresh states and keeps the serialised bytes. LibraryBlobOf and PipelineBlobsOf need no device
 * and are inverses over the same layout, with offsets counted from the end of the record table.
 */
#include "support/PipelineLibraries.h"

#include "Mutations.h"

#include "core/Core.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/PipelineArgs.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace fuzz {

namespace {

namespace sh = ddi::shape;

// Slots in the device-core table. Call casts the entry to the shape named beside the slot without
// checking it, so slot and shape must change together.
constexpr unsigned kCreateLibrary = 86;
constexpr unsigned kDestroyLibrary = 87;
constexpr unsigned kAddToLibrary = 88;
constexpr unsigned kSerializedSize = 89;
constexpr unsigned kSerialize = 90;
constexpr unsigned kCreateState = 34;
constexpr unsigned kDestroyState = 35;
// Bounds the work of one input, since the blob's count word can claim up to 0xFFFFFFFF entries.
constexpr std::uint32_t kMaxCreates = 4;

// Fields not set here stay zero, so the state comes from no library unless the caller fills in
// hPipelineLibrary and LibraryIndex.
ddi::D3D12DDIARG_CREATE_PIPELINE_STATE StateArgs(FuzzDevice& device, bool compute)
{
    ddi::D3D12DDIARG_CREATE_PIPELINE_STATE args{};
    args.hRootSignature = device.Root();
    if (compute) {
        args.hComputeShader = device.ComputeShader();
    } else {
        args.hVertexShader = device.VertexShader();
        args.Word8 = 0xFFFFFFFF;  // the sample mask
        args.Words12[2] = 1;      // one render target
        args.Words12[3] = 28;     // of format 28
        args.SampleCount = 1;
    }
    return args;
}

// Library and pipeline-state objects the runtime keeps for one input, destroyed with it.
struct Objects {
    explicit Objects(FuzzDevice& d) : device(d) {}
    ~Objects()
    {
        // States go first, while the libraries they were created from or added to still exist. A
        // handle the driver never filled is skipped.
        for (HandleMemory& state : states) {
            if (state.Made()) {
                device.Call<sh::DestroyPipelineState>(kDestroyState, state.As<ddi::D3D12DDI_HPIPELINESTATE>());
            }
        }
        for (HandleMemory* library : {&loaded, &written}) {
            if (library->Made()) {
                device.Call<sh::DestroyPipelineLibrary>(kDestroyLibrary, library->As<ddi::D3D12DDI_HPIPELINELIBRARY>());
            }
        }
    }

    // A null blob asks for an empty library. Otherwise the driver gets a pointer into the vector,
    // which the caller keeps alive as long as this object. Success is read from the handle memory,
    // not from the call's result.
    bool CreateLibrary(HandleMemory& library, const std::vector<std::uint8_t>* blob)
    {
        const ddi::D3D12DDIARG_CREATE_PIPELINE_LIBRARY args{blob != nullptr ? static_cast<std::uint32_t>(blob->size()) : 0,
                                                            blob != nullptr ? blob->data() : nullptr};
        device.Call<sh::CreatePipelineLibrary>(kCreateLibrary, &args, library.As<ddi::D3D12DDI_HPIPELINELIBRARY>());
        return library.Made();
    }

    // A failed create still leaves its entry in states; later steps tell it apart with Made.
    HandleMemory& CreateState(const ddi::D3D12DDIARG_CREATE_PIPELINE_STATE& args)
    {
        HandleMemory& state = states.emplace_back();
        device.Call<sh::CreatePipelineState>(kCreateState, &args, state.As<ddi::D3D12DDI_HPIPELINESTATE>(),
                                             ddi::D3D12DDI_HRTPIPELINESTATE{runtimeState});
        return state;
    }

    // A library of the states made, serialised into exactly the size it asks for.
    std::vector<std::uint8_t> Serialised()
    {
        if (!CreateLibrary(written, nullptr)) {
            return {};
        }
        std::uint32_t index = 0;
        for (HandleMemory& state : states) {
            if (state.Made()) {
                // The index advances only for states that were made, so the library's indices have
                // no gaps.
                device.Call<sh::AddPipelineStateToLibrary>(kAddToLibrary, written.As<ddi::D3D12DDI_HPIPELINELIBRARY>(),
                                                           state.As<ddi::D3D12DDI_HPIPELINESTATE>(), index++);
            }
        }
        std::vector<std::uint8_t> bytes(
            device.Call<sh::GetSerializedLibrarySize>(kSerializedSize, written.As<ddi::D3D12DDI_HPIPELINELIBRARY>()));
        if (VANTO::Failed(device.Call<sh::SerializeLibrary>(kSerialize, written.As<ddi::D3D12DDI_HPIPELINELIBRARY>(),
                                                            static_cast<void*>(bytes.data())))) {
            return {};
        }
        return bytes;
    }

    FuzzDevice& device;
    HandleMemory loaded;
    HandleMemory written;
    std::deque<HandleMemory> states;  // handle memory does not move while its object lives
    std::uint32_t runtimeState[4] = {};
};

}  // namespace

std::vector<std::uint8_t> LibraryBlobOf(const std::vector<std::vector<std::uint8_t>>& pipelines)
{
    // Two pipelines of 10 and 6 bytes give a 20-byte head (4 + 8 * 2), offsets 0 and 10, and 36
    // bytes in all.
    std::vector<std::uint8_t> blob(4 + 8 * pipelines.size());
    const auto count = static_cast<std::uint32_t>(pipelines.size());
    std::memcpy(blob.data(), &count, 4);
    std::uint32_t offset = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t record[2] = {0x1000 + i, offset};
        std::memcpy(blob.data() + 4 + 8 * i, record, sizeof record);
        offset += static_cast<std::uint32_t>(pipelines[i].size());
    }
    for (const auto& pipeline : pipelines) {
        blob.insert(blob.end(), pipeline.begin(), pipeline.end());
    }
    return blob;
}

void CreateFromLibrary(const std::vector<std::uint8_t>& blob, std::uint8_t compute)
{
    FuzzDevice& device = FuzzDevice::Get();
    Objects objects(device);
    if (!objects.CreateLibrary(objects.loaded, &blob)) {
        return;
    }
    // A blob shorter than four bytes reads as count 0, so no state is created.
    const auto count = LoadAt<std::uint32_t>(blob, 0);
    for (std::uint32_t index = 0; index < std::min(count, kMaxCreates); ++index) {
        // Bit 0 belongs to entry 0: compute = 5 makes entries 0 and 2 compute and the others
        // graphics.
        ddi::D3D12DDIARG_CREATE_PIPELINE_STATE args = StateArgs(device, compute >> index & 1);
        args.hPipelineLibrary = objects.loaded.As<ddi::D3D12DDI_HPIPELINELIBRARY>();
        args.LibraryIndex = index;
        objects.CreateState(args);
    }
    // The bytes are dropped; the call is made to run the driver's add, size and serialise entries
    // on the loaded states.
    objects.Serialised();
}

std::vector<std::uint8_t> WrittenLibraryBlob()
{
    FuzzDevice& device = FuzzDevice::Get();
    Objects objects(device);
    objects.CreateState(StateArgs(device, false));
    objects.CreateState(StateArgs(device, true));
    std::vector<std::uint8_t> blob = objects.Serialised();
    // The records name the states by their handle memory's address: the same values in every run.
    const auto count = LoadAt<std::uint32_t>(blob, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Only the first word of each record changes; the offset after it stays as the driver
        // wrote it. An empty blob has count 0 and is returned as it is.
        StoreAt<std::uint32_t>(blob, 4 + 8 * std::size_t{i}, 0x1000 + i);
    }
    return blob;
}

std::vector<std::vector<std::uint8_t>> PipelineBlobsOf(const std::vector<std::uint8_t>& library)
{
    const auto count = LoadAt<std::uint32_t>(library, 0);
    // Widened before multiplying: in 32 bits a count of 0x20000000 would wrap the table size to 0
    // and let the check below pass.
    const std::size_t data = 4 + 8 * std::size_t{count};
    std::vector<std::vector<std::uint8_t>> blobs;
    for (std::uint32_t i = 0; i < count && data <= library.size(); ++i) {
        const auto from = LoadAt<std::uint32_t>(library, 8 + 8 * std::size_t{i});
        // An entry ends where the next begins, and the last at the end of the blob. With offsets 0
        // and 10 in 36 bytes, data is 20 and the ranges are 0 to 10 and 10 to 16.
        const auto to = i + 1 < count ? LoadAt<std::uint32_t>(library, 16 + 8 * std::size_t{i})
                                      : static_cast<std::uint32_t>(library.size() - data);
        // Entries with descending offsets or an end past the blob are skipped, so a result's
        // position can differ from its entry index. Equal offsets give an empty blob.
        if (from <= to && data + to <= library.size()) {
            blobs.emplace_back(library.begin() + static_cast<std::ptrdiff_t>(data + from),
                               library.begin() + static_cast<std::ptrdiff_t>(data + to));
        }
    }
    return blobs;
}

}  // namespace fuzz
