// CreatePipelineState in every layout: the sample flag, the library path (a stored pipeline blob whose
// force-single-sample byte matches), else a compute or graphics pipeline compiled at once or left to a
// background rebuild; and the cached-blob entries of interface 0xC0002 (slots 57-60).
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/ChildBodies.h"
#include "entry/device/ChildObject.h"
#include "entry/device/Device.h"
#include "pipeline/PipelineBlob.h"
#include "pipeline/PipelineBlobReader.h"
#include "pipeline/PipelineConstruction.h"
#include "pipeline/PipelineLibrary.h"
#include "platform/ddi/PipelineArgs.h"

#include <cstdlib>
#include <cstring>

namespace VANTO::ddi {

namespace pd = platform::ddi;

namespace {

// The form of the create record that args points to. Newest and From001E take the handle memory
// from the handle argument. Oldest carries it in the record itself, and CreateInLayout gives that
// form no runtime handle, no pipeline library and no control-panel sample override.
enum class CreateLayout { Newest, From001E, Oldest };

// The fields a layout has, copied into the newest record (absent ones are 0); the oldest layout's
// handle memory comes first and every field one word later.
struct CreateRecord {
    pd::D3D12DDIARG_CREATE_PIPELINE_STATE fields{};
    // Where ConstructInHandle stores the pointer to the new object. It may still be null here,
    // because the check comes only when the construction starts.
    void* handleMemory = nullptr;
};

// Brings all three forms to one record, so the rest of the creation path reads its fields one way.
// The copies are raw 32-bit words, so each older form must stay a prefix of the newest record,
// after the oldest form's leading word.
CreateRecord ReadCreateRecord(const void* args, CreateLayout layout, pd::D3D12DDI_HPIPELINESTATE handle)
{
    RequireArgument(args != nullptr);
    CreateRecord record;
    const auto* words = static_cast<const std::uint8_t*>(args);
    switch (layout) {
    case CreateLayout::Newest:
        std::memcpy(&record.fields, words, sizeof record.fields);
        record.handleMemory = handle.pDrvPrivate;
        break;
    case CreateLayout::From001E:
        // Only the words this form has are read, because the runtime's record ends there. The
        // fields after them keep the zeros of the value-initialized record.
        std::memcpy(&record.fields, words, 4 * pd::kCreatePipelineStateWords001E);
        record.handleMemory = handle.pDrvPrivate;
        break;
    case CreateLayout::Oldest:
        // Word 0 is the handle memory, so word 1 of the runtime's record becomes word 0 of fields,
        // word 2 becomes word 1, and so on. The count is one less than the form's word count
        // because the first word is already taken.
        std::memcpy(&record.handleMemory, words, 4);
        std::memcpy(&record.fields, words + 4, 4 * (pd::kCreatePipelineStateWords0002 - 1));
        break;
    }
    return record;
}

// The view-instancing words 29-31 as the graphics constructors take them.
struct ViewInstancing {
    std::uint32_t count = 0;
    const void* locations = nullptr;
    std::uint32_t flags = 0;
};

ViewInstancing ViewInstancingOf(const pd::D3D12DDIARG_CREATE_PIPELINE_STATE& fields, CreateLayout layout)
{
    // The empty result has count 0, a null location pointer and flags 0, so later code needs no
    // special case for this form.
    if (layout == CreateLayout::Oldest) {
        return {};   // the oldest record ends before them
    }
    ViewInstancing view;
    view.count = fields.Words29[0];
    // The pointer arrives as a 32-bit word and goes through uintptr_t to become one. The array
    // behind it still belongs to the runtime and is not copied here, so it has to stay valid
    // through the create call.
    view.locations = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(fields.Words29[1]));
    view.flags = fields.Words29[2];
    return view;
}

// Collects the objects for the graphics constructors. A stage the runtime left out stays null. The
// compute shader is not among them, because CreateInLayout looks it up itself and uses it to
// choose between the two kinds of pipeline.
GraphicsPipelineObjects ObjectsOf(const pd::D3D12DDIARG_CREATE_PIPELINE_STATE& f)
{
    GraphicsPipelineObjects o;
    o.elementLayout = GetOptionalObject(f.hElementLayout);
    o.vertex = GetOptionalObject(f.hVertexShader);
    o.hull = GetOptionalObject(f.hHullShader);
    o.domain = GetOptionalObject(f.hDomainShader);
    o.geometry = GetOptionalObject(f.hGeometryShader);
    o.rasterizer = GetOptionalObject(f.hRasterizerState);
    o.pixel = GetOptionalObject(f.hPixelShader);
    // The numbers run against the letters here: shader 33 is stageX and shader 32 is stageY.
    // Swapping them would hand each shader to the other's compile and program map.
    o.stageX = GetOptionalObject(f.hShader33);
    o.stageY = GetOptionalObject(f.hShader32);
    o.blend = GetOptionalObject(f.hBlendState);
    o.depthStencil = GetOptionalObject(f.hDepthStencilState);
    o.rootSignature = GetOptionalObject(f.hRootSignature);
    return o;
}

// 1 when a multisampled pipeline's samples go to post-processing anti-aliasing, or the control panel
// forces single sampling.
std::uint8_t SampleFlag(const Device& device, const pd::D3D12DDIARG_CREATE_PIPELINE_STATE& fields, bool overrides)
{
    // A pipeline with 4 samples gives 1 here when post-processing replaces multisampling; one with
    // SampleCount 0 or 1 never does, whatever the device answers.
    const bool replaced = fields.SampleCount >= 2 && device.PostProcessAaReplacesMsaa();
    // This test does not look at the pipeline's own sample count, so a forced count of 1 gives
    // flag 1 even to a pipeline that is already single-sampled. The oldest layout passes overrides
    // as false and skips the control panel.
    const bool forced = overrides && device.GetAdapter().ControlPanel().ForcedSampleCount() == 1;
    return replaced || forced ? 1 : 0;
}

void* RuntimeHandleOf(pd::D3D12DDI_HRTPIPELINESTATE runtime) { return const_cast<void*>(runtime.handle); }

// What a library entry gives this create. An index the library did not load, or a blob written with
// another sample flag, gives nothing: the pipeline is compiled. A blob that cannot be used (its offset
// past the library's data, an unknown kind, anything that does not read whole) is E_INVALIDARG.
enum class LibraryEntryUse { Compile, Graphics, Compute };

// Fills only the blob object that matches the returned kind and leaves both as they were for
// Compile. The caller must therefore choose by the result and not by what the blobs contain.
LibraryEntryUse ReadLibraryEntry(PipelineLibrary& library, std::uint32_t index, std::uint8_t sampleFlag,
                                 StoredGraphicsBlob& graphics, StoredComputeBlob& compute)
{
    // The loaded entries are 0 to LoadedCount() - 1. With 3 loaded, index 3 is a new pipeline: it
    // is compiled and then recorded under that index by the caller.
    if (index >= library.LoadedCount()) {
        return LibraryEntryUse::Compile;
    }
    const LibraryBlob blob = library.LoadedBlob(index);
    std::uint32_t kind = 0;
    // This has to accept the blob before the flag byte is read, since a blob too short or
    // malformed is refused here.
    RequireArgument(StoredBlobKind(blob.data, blob.bytes, kind));
    // The flag changes how a pipeline is built, so a stored one fits only if it was written under
    // the same flag. If the blob holds 0 and this create computed 1, the entry is passed over
    // without an error. The test comes before the kind is looked at and so covers compute blobs
    // too.
    if (blob.data[kBlobForceSingleSampleAt] != sampleFlag) {
        return LibraryEntryUse::Compile;
    }
    if (kind == kComputeBlobKind) {
        RequireArgument(compute.Read(blob.data, blob.bytes));
        return LibraryEntryUse::Compute;
    }
    // A kind that is neither compute nor graphics fails the first half of the test, so Read never
    // sees it.
    RequireArgument(kind == kGraphicsBlobKind && graphics.Read(blob.data, blob.bytes));
    return LibraryEntryUse::Graphics;
}

// The common path of the three create entries. It normalizes the record, computes the sample flag,
// tries the library and compiles if the library has nothing to give. Errors leave as exceptions
// from the helpers and constructors; the only value returned is S_OK.
HRESULT CreateInLayout(Device& device, const void* args, pd::D3D12DDI_HPIPELINESTATE handle,
                       pd::D3D12DDI_HRTPIPELINESTATE runtime, CreateLayout layout)
{
    const CreateRecord record = ReadCreateRecord(args, layout, handle);
    const pd::D3D12DDIARG_CREATE_PIPELINE_STATE& f = record.fields;
    const bool oldest = layout == CreateLayout::Oldest;
    // Computed once and used twice: to match a library blob and as an argument of the graphics
    // compile. Both must see the same value, or a stored pipeline could differ from the one
    // compiled in its place.
    const std::uint8_t sampleFlag = SampleFlag(device, f, !oldest);
    void* const runtimeHandle = oldest ? nullptr : RuntimeHandleOf(runtime);
    ShaderObject* const compute = GetOptionalObject(f.hComputeShader);
    RootSignature* const root = GetOptionalObject(f.hRootSignature);
    const GraphicsPipelineObjects objects = ObjectsOf(f);
    const ViewInstancing view = ViewInstancingOf(f, layout);

    // The oldest form never uses a library, so the field is not even looked up for it.
    PipelineLibrary* library = oldest ? nullptr : GetOptionalObject(f.hPipelineLibrary);
    if (library != nullptr) {
        // The blobs are locals of this block, so what they decoded lasts only until the
        // construction below has returned.
        StoredGraphicsBlob graphicsBlob;
        StoredComputeBlob computeBlob;
        const LibraryEntryUse use = ReadLibraryEntry(*library, f.LibraryIndex, sampleFlag, graphicsBlob, computeBlob);
        if (use != LibraryEntryUse::Compile) {
            // The stored kind decides which constructor runs, not the presence of a compute shader
            // in the record. The shader objects and root signature from the record are passed
            // along with the blob.
            if (use == LibraryEntryUse::Compute) {
                ConstructComputeFromBlob(record.handleMemory, device, computeBlob.cached, compute, root, runtimeHandle);
            } else {
                ConstructGraphicsFromBlob(record.handleMemory, device, graphicsBlob.cached, objects, view.count,
                                          view.locations, runtimeHandle);
            }
            // Recorded only after the construction succeeded. If the constructor throws, this line
            // is not reached and the library never learns of a handle whose word 0 is clear.
            library->RecordEntry(f.LibraryIndex, record.handleMemory);
            return S_OK;
        }
    }
    // A compute shader in the record makes this a compute pipeline, and any graphics objects given
    // with it are ignored.
    if (compute != nullptr) {
        ConstructComputeCompiled(record.handleMemory, device, compute, root, runtimeHandle,
                                 GetPipelineCompileMode(device, nullptr, nullptr));
    } else {
        // The mode query takes stageY first and stageX second. The compute branch passes null for
        // both, having neither stage.
        const std::uint32_t mode = GetPipelineCompileMode(device, objects.stageY, objects.stageX);
        // The layout becomes the number that ConstructGraphicsCompiled switches on: 0 for Newest,
        // 1 for From001E and 2 for Oldest.
        ConstructGraphicsCompiled(record.handleMemory, device, f, layout == CreateLayout::Newest ? 0 : oldest ? 2 : 1,
                                  objects, view.count, view.locations, view.flags, runtimeHandle, sampleFlag, mode);
    }
    // A compiled pipeline is recorded under its index too, whether the index was not loaded or its
    // blob had another sample flag.
    if (library != nullptr) {
        library->RecordEntry(f.LibraryIndex, record.handleMemory);
    }
    return S_OK;
}

// The handle protocol with a named constructor: bytes 0-11 cleared, the object allocated 16-byte
// aligned and stored, then built; a construction that throws leaves word 0 clear.
template <typename Construct>
PipelineState& ConstructInHandle(void* handleMemory, Construct construct)
{
    // Checked before anything is allocated or written, so a null handle leaves no trace.
    RequireArgument(handleMemory != nullptr);
    std::memset(handleMemory, 0, kHandleRecordBytes);
    // If the allocation throws, word 0 is still clear from the memset and there is nothing to
    // free, which is why this stands outside the try block.
    void* memory = AllocatePipelineState();
    *static_cast<void**>(handleMemory) = memory;
    try {
        return *construct(memory);
    } catch (...) {
        *static_cast<void**>(handleMemory) = nullptr;
        // The handle word is cleared first, so it never points at freed memory. The exception then
        // goes on to the caller unchanged.
        FreePipelineState(memory);
        throw;
    }
}

}  // namespace

PipelineState& ConstructComputeFromBlob(void* handleMemory, Device& device, CachedComputeBlob& blob,
                                        ShaderObject* program, RootSignature* root, void* runtimeHandle)
{
    return ConstructInHandle(handleMemory, [&](void* memory) {
        return ConstructComputePipelineStateFromCachedBlob(memory, device, blob, program, root, runtimeHandle);
    });
}

PipelineState& ConstructGraphicsFromBlob(void* handleMemory, Device& device, const CachedGraphicsBlob& blob,
                                         const GraphicsPipelineObjects& objects, std::uint32_t viewInstanceCount,
                                         const void* viewInstanceLocations, void* runtimeHandle)
{
    return ConstructInHandle(handleMemory, [&](void* memory) {
        return ConstructGraphicsPipelineStateFromCachedBlob(memory, device, blob, objects, viewInstanceCount,
                                                            viewInstanceLocations, runtimeHandle);
    });
}

PipelineState& ConstructComputeCompiled(void* handleMemory, Device& device, ShaderObject* program, RootSignature* root,
                                        void* runtimeHandle, std::uint32_t compileMode)
{
    return ConstructInHandle(handleMemory, [&](void* memory) {
        return ConstructComputePipelineStateCompiled(memory, device, program, root, runtimeHandle, compileMode);
    });
}

PipelineState& ConstructGraphicsCompiled(void* handleMemory, Device& device,
                                         const pd::D3D12DDIARG_CREATE_PIPELINE_STATE& description, unsigned layout,
                                         const GraphicsPipelineObjects& objects, std::uint32_t viewInstanceCount,
                                         const void* viewInstanceLocations, std::uint32_t viewInstancingFlags,
                                         void* runtimeHandle, std::uint8_t sampleFlag, std::uint32_t compileMode)
{
    // The oldest layout's constructor reads its record one word further on: hand it the record as the
    // runtime laid it out.
    return ConstructInHandle(handleMemory, [&](void* memory) {
        // The case numbers come from CreateInLayout. Any value other than 0 and 1 is treated as
        // the oldest layout.
        switch (layout) {
        case 0:
            return ConstructGraphicsPipelineStateAsync(memory, device, description, objects, viewInstanceCount,
                                                       viewInstanceLocations, viewInstancingFlags, runtimeHandle,
                                                       sampleFlag, compileMode);
        case 1:
            return ConstructGraphicsPipelineStateAsync_001E(memory, device, description, objects, viewInstanceCount,
                                                            viewInstanceLocations, viewInstancingFlags, runtimeHandle,
                                                            sampleFlag, compileMode);
        default: {
            pd::D3D12DDIARG_CREATE_PIPELINE_STATE shifted{};
            // Word n of the description lands in word n + 1 of shifted, so word 3 goes to word 4.
            // Word 0 stays zero, and the last word of the description has no place left and is
            // dropped, which is why the copy is 4 bytes shorter than the record.
            std::memcpy(reinterpret_cast<std::uint8_t*>(&shifted) + 4, &description, sizeof shifted - 4);
            return ConstructGraphicsPipelineStateAsync_0002(memory, device, shifted, objects, viewInstanceCount,
                                                            viewInstanceLocations, viewInstancingFlags, runtimeHandle,
                                                            sampleFlag, compileMode);
        }
        }
    });
}

HRESULT CreatePipelineState(Device& device, const void* args, pd::D3D12DDI_HPIPELINESTATE handle,
                            pd::D3D12DDI_HRTPIPELINESTATE runtime)
{
    return CreateInLayout(device, args, handle, runtime, CreateLayout::Newest);
}

HRESULT CreatePipelineState001E(Device& device, const void* args, pd::D3D12DDI_HPIPELINESTATE handle,
                                pd::D3D12DDI_HRTPIPELINESTATE runtime)
{
    return CreateInLayout(device, args, handle, runtime, CreateLayout::From001E);
}

HRESULT CreatePipelineState0002(Device& device, const void* args)
{
    // The handle arguments are empty because this form carries its handle memory in the record and
    // has no runtime handle.
    return CreateInLayout(device, args, {}, {}, CreateLayout::Oldest);
}

// Serializes a pipeline into a heap buffer that the caller owns and gives back through
// FreeCachedBlob. The same pointer is returned and stored in *blob.
void* GetCachedBlob(pd::D3D12DDI_HPIPELINESTATE state, pd::D3D12DDI_HDEVICE device, std::size_t* size, void** blob)
{
    RequireArgument(size != nullptr && blob != nullptr);
    GetExistingObject(device);
    PipelineState& pipeline = GetExistingObject(state);
    *blob = nullptr;
    std::uint8_t* buffer = nullptr;
    std::uint32_t written = 0;
    if (pipeline.IsGraphics()) {
        // The graphics writer starts from a null buffer and hands one back through the reference.
        // That buffer must come from the malloc family, since FreeCachedBlob releases it with
        // free.
        WriteGraphicsPipelineBlob(pipeline, written, buffer, true);
        *size = GetGraphicsPipelineBlobSize(pipeline);
    } else {
        // The compute buffer is allocated here at the full blob size and zeroed, so bytes the
        // writer skips read as 0. If the allocation fails, null is returned, *blob is null and
        // *size keeps the value it had.
        buffer = static_cast<std::uint8_t*>(std::calloc(GetComputePipelineBlobSize(pipeline), 1));
        if (buffer == nullptr) {
            return nullptr;
        }
        try {
            WriteComputePipelineBlob(pipeline, written, buffer, false);
        } catch (...) {
            // The buffer has not reached the caller yet, so it has to be freed here when the
            // writer throws.
            std::free(buffer);
            throw;
        }
        *size = written;
    }
    *blob = buffer;
    return buffer;
}

void FreeCachedBlob(Device&, void* blob) { std::free(blob); }

std::size_t CalcPrivatePipelineStateFromBlobSize(std::uint32_t version, const void* description)
{
    RequireArgument(version == pd::kPipelineStateFromBlobVersion && description != nullptr);
    // Only the handle record lives in the runtime's memory; the pipeline object itself is
    // allocated separately. This must be at least the size that ConstructInHandle clears.
    return kHandleRecordBytes;
}

// Builds a pipeline from the blob alone: no shader objects, no root signature and no runtime
// handle are passed. Every argument is checked before the handle memory is touched, so a refused
// call leaves it as it was.
HRESULT CreatePipelineStateFromBlob(std::uint32_t version, const void* description, pd::D3D12DDI_HPIPELINESTATE handle)
{
    RequireArgument(version == pd::kPipelineStateFromBlobVersion && description != nullptr);
    const auto& args = *static_cast<const pd::D3D12DDIARG_CREATE_PIPELINE_STATE_FROM_BLOB_0002*>(description);
    RequireArgument(args.pBlob != nullptr && handle.pDrvPrivate != nullptr);
    Device& device = GetExistingObject(args.hDevice);
    std::uint32_t kind = 0;
    RequireArgument(StoredBlobKind(args.pBlob, args.BlobSize, kind));
    if (kind == kComputeBlobKind) {
        StoredComputeBlob blob;
        RequireArgument(blob.Read(args.pBlob, args.BlobSize));
        ConstructComputeFromBlob(handle.pDrvPrivate, device, blob.cached, nullptr, nullptr, nullptr);
    } else {
        // Nothing here gives view instances: a blob written with them is refused.
        StoredGraphicsBlob blob;
        RequireArgument(kind == kGraphicsBlobKind && blob.Read(args.pBlob, args.BlobSize));
        ConstructGraphicsFromBlob(handle.pDrvPrivate, device, blob.cached, GraphicsPipelineObjects{}, 0, nullptr,
                                  nullptr);
    }
    return S_OK;
}

}  // namespace VANTO::ddi
