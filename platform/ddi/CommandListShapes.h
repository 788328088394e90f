// The argument lists of the command-list tables (direct and bundle), the two-entry table of type 20 and
// the command-queue table. Command-list and queue entries return nothing; the runtime learns of a
// failure through its error callbacks.
#pragma once

#include "platform/ddi/CopyArgs.h"
#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// The reset's argument record: the recorder first; the list identifier and the creation flags the
// list is rebuilt with.
struct D3D12DDIARG_RESETCOMMANDLIST {
    // The newest and the older reset both receive their record as const void* args in
    // ResetCommandList, so the compiler checks neither the record's type nor its field order, and
    // the callee has to cast to the layout its table uses. A bundle's reset differs: its second
    // argument is an allocator handle and not a pointer, so reading this record through it would
    // treat a handle as an address.
    D3D12DDI_HCOMMANDRECORDER hCommandRecorder;
    // Second word, at byte 4. The create record D3D12DDIARG_CREATECOMMANDLIST carries a field of
    // the same name and type in its fourth word, at byte 12, so the two records can't be filled or
    // read through one shared layout. Copy this value by name and not by position.
    D3D12DDI_HPIPELINESTATE hInitialPipelineState;
    // The identifier is kept as two 32-bit words because an 8-aligned 64-bit member would raise
    // the alignment of the whole record to 8. The offsets would stay the same, since byte 8 is
    // already aligned, but the size would be rounded up from 20 to 24 and the size check below
    // would fail.
    std::uint32_t ListIdentifierLow;
    // Upper half of the identifier, at byte 12. Code that joins the halves must widen this word to
    // 64 bits before shifting it, because shifting a 32-bit value by 32 is undefined in C++. For
    // example, low 5 and high 1 join to 0x100000005.
    std::uint32_t ListIdentifierHigh;
    // Last word, at byte 16. The command-list create records in ChildArgs.h have no field of this
    // name; their QueueFlags is a separate field and shouldn't be taken for this one. The list
    // type and node mask given at creation don't appear here, so a reset passes no new value for
    // either through this record.
    std::uint32_t CreationFlags;
};
// Five 4-byte words with no padding: 5 * 4 = 20. This holds only while a handle is 4 bytes wide;
// with 8-byte handles the members would take 8 + 8 + 12 = 28 bytes, padded to 32, and the build
// would stop here. D3D12DDIARG_CREATECOMMANDLIST is also 20 bytes, so the size can't tell the two
// apart: its first word is the list type where this record has the recorder, and its third is the
// allocator where this one has the low identifier word.
static_assert(sizeof(D3D12DDIARG_RESETCOMMANDLIST) == 20);
// Fixes the two handles at 8 bytes together, so the identifier starts right behind them. The size
// check alone would still pass if the identifier were moved ahead of a handle, because the total
// would stay 20. The order of the two handles between themselves is set only by their declaration,
// as swapping them changes neither the size nor either offset checked here.
static_assert(offsetof(D3D12DDIARG_RESETCOMMANDLIST, ListIdentifierLow) == 8);
// Together with the check above, this leaves exactly bytes 8 to 15 for the two identifier words,
// which puts the high one at 12. It also shows that the flags end the record, since 16 + 4 = 20 is
// the full size. A new field placed before the flags would move them and fail here; one added
// behind them would pass this line and fail the size check instead.
static_assert(offsetof(D3D12DDIARG_RESETCOMMANDLIST, CreationFlags) == 16);

}  // namespace platform::ddi

namespace platform::ddi::shape {

using Cl = D3D12DDI_HCOMMANDLIST;
using Queue = D3D12DDI_HCOMMANDQUEUE;

using CloseCommandList = void(Cl);
// The newest reset takes its arguments in a record (the recorder handle first); the older one too.
using ResetCommandList = void(Cl, const void* args);
// A bundle's reset names only its allocator; it takes the same stack as the direct reset.
using BundleResetCommandList = void(Cl, D3D12DDI_HCOMMANDALLOCATOR);
using DrawInstanced = void(Cl, std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t startVertex,
                           std::uint32_t startInstance);
using DrawIndexedInstanced = void(Cl, std::uint32_t indexCount, std::uint32_t instanceCount,
                                  std::uint32_t startIndex, std::int32_t baseVertex, std::uint32_t startInstance);
using Dispatch = void(Cl, std::uint32_t x, std::uint32_t y, std::uint32_t z);
using ClearUnorderedAccessViewUint = void(Cl, D3D12DDI_GPU_DESCRIPTOR_HANDLE, D3D12DDI_CPU_DESCRIPTOR_HANDLE,
                                          D3D12DDI_HRESOURCE, const std::uint32_t* values, std::uint32_t rectCount,
                                          const void* rects);
using ClearUnorderedAccessViewFloat = void(Cl, D3D12DDI_GPU_DESCRIPTOR_HANDLE, D3D12DDI_CPU_DESCRIPTOR_HANDLE,
                                           D3D12DDI_HRESOURCE, const float* values, std::uint32_t rectCount,
                                           const void* rects);
using ClearRenderTargetView = void(Cl, D3D12DDI_CPU_DESCRIPTOR_HANDLE, const float* color, std::uint32_t rectCount,
                                   const void* rects);
using ClearDepthStencilView = void(Cl, D3D12DDI_CPU_DESCRIPTOR_HANDLE, std::uint32_t flags, float depth,
                                   std::uint8_t stencil, std::uint32_t rectCount, const void* rects);
using DiscardResource = void(Cl, D3D12DDI_HRESOURCE, const void* region);
using CopyTextureRegion = void(Cl, const D3D12DDI_TEXTURE_COPY_LOCATION* dst, D3D12DDI_TEXTURE_COPY_DESCRIPTOR dstDesc,
                               std::uint32_t dstX, std::uint32_t dstY, std::uint32_t dstZ,
                               const D3D12DDI_TEXTURE_COPY_LOCATION* src, D3D12DDI_TEXTURE_COPY_DESCRIPTOR srcDesc,
                               const void* srcBox);
using ResourceCopy = void(Cl, D3D12DDI_HRESOURCE dst, D3D12DDI_HRESOURCE src);
using CopyTiles = void(Cl, D3D12DDI_HRESOURCE, const void* start, const void* size, D3D12DDI_HRESOURCE buffer,
                       std::uint64_t bufferOffset, std::uint32_t flags);
using CopyBufferRegion = void(Cl, D3D12DDI_BUFFER_LOCATION dst, D3D12DDI_BUFFER_LOCATION src, std::uint64_t bytes);
using ResourceResolveSubresource = void(Cl, D3D12DDI_HRESOURCE dst, std::uint32_t dstSub, D3D12DDI_HRESOURCE src,
                                        std::uint32_t srcSub, std::uint32_t format);
using ExecuteBundle = void(Cl, D3D12DDI_HCOMMANDLIST bundle);
using ExecuteIndirect = void(Cl, D3D12DDI_HCOMMANDSIGNATURE, std::uint32_t maxCount, D3D12DDI_HRESOURCE arguments,
                             std::uint64_t argumentOffset, D3D12DDI_HRESOURCE count, std::uint64_t countOffset);
using ResourceBarrier = void(Cl, std::uint32_t count, const void* barriers);
using Blt = void(Cl, const void* args);
using Present = void(Cl, Queue, const void* args, void* output, void* wait, void* sync);
// The older presents end with the 800- or 792-byte output record.
using PresentLegacy = void(Cl, Queue, const void* args, void* output);
using Query = void(Cl, D3D12DDI_HQUERYHEAP, std::uint32_t type, std::uint32_t index);  // begin and end
using ResolveQueryData = void(Cl, D3D12DDI_HQUERYHEAP, std::uint32_t type, std::uint32_t start, std::uint32_t count,
                              D3D12DDI_HRESOURCE dst, std::uint64_t dstOffset);
using SetPredication = void(Cl, D3D12DDI_HRESOURCE, std::uint64_t offset, std::uint32_t operation);
using IaSetTopology = void(Cl, std::uint32_t topology);
using RsSetViewports = void(Cl, std::uint32_t count, const void* viewports);
using RsSetScissorRects = void(Cl, std::uint32_t count, const void* rects);
using OmSetBlendFactor = void(Cl, const float* factor);
using OmSetStencilRef = void(Cl, std::uint32_t ref);
using SetPipelineState = void(Cl, D3D12DDI_HPIPELINESTATE);
using SetDescriptorHeaps = void(Cl, std::uint32_t count, const D3D12DDI_HDESCRIPTORHEAP* heaps);
using SetRootSignature = void(Cl, D3D12DDI_HROOTSIGNATURE);
using SetRootDescriptorTable = void(Cl, std::uint32_t index, D3D12DDI_GPU_DESCRIPTOR_HANDLE base);
using SetRoot32BitConstant = void(Cl, std::uint32_t index, std::uint32_t value, std::uint32_t destOffset);
using SetRoot32BitConstants = void(Cl, std::uint32_t index, std::uint32_t count, const void* values,
                                   std::uint32_t destOffset);
using SetRootBufferView = void(Cl, std::uint32_t index, std::uint64_t location);
using IaSetIndexBuffer = void(Cl, const void* view);
using IaSetVertexBuffers = void(Cl, std::uint32_t startSlot, std::uint32_t count, const void* views);
using SoSetTargets = void(Cl, std::uint32_t startSlot, std::uint32_t count, const void* views);
using OmSetRenderTargets = void(Cl, std::uint32_t count, const D3D12DDI_CPU_DESCRIPTOR_HANDLE* targets,
                                std::uint32_t singleRange, const D3D12DDI_CPU_DESCRIPTOR_HANDLE* depthStencil);
using SetMarker = void(Cl, std::uint32_t low, std::uint32_t high);
using ClearRootArguments = void(Cl);
using AtomicCopyBuffer = void(Cl, D3D12DDI_BUFFER_LOCATION dst, D3D12DDI_BUFFER_LOCATION src, std::uint64_t bytes);
using OmSetDepthBounds = void(Cl, float min, float max);
using SetSamplePositions = void(Cl, std::uint32_t samplesPerPixel, std::uint32_t pixels, const void* positions);
using ResourceResolveSubresourceRegion = void(Cl, D3D12DDI_HRESOURCE dst, std::uint32_t dstSub, std::uint32_t dstX,
                                              std::uint32_t dstY, D3D12DDI_HRESOURCE src, std::uint32_t srcSub,
                                              const void* srcRect, std::uint32_t format, std::uint32_t mode);
using SetProtectedResourceSession = void(Cl, D3D12DDI_HPROTECTEDRESOURCESESSION);
using WriteBufferImmediate = void(Cl, std::uint32_t count, const void* params, const std::uint32_t* modes);
using SetViewInstanceMask = void(Cl, std::uint32_t mask);
using MetaCommandCall = void(Cl, D3D12DDI_HMETACOMMAND, const void* data, std::size_t size);  // initialise, execute
using BuildRaytracingAccelerationStructure = void(Cl, const void* desc, std::uint32_t postbuildCount,
                                                  const void* postbuild);
using EmitRaytracingAccelerationStructurePostbuildInfo = void(Cl, const void* desc, std::uint32_t sourceCount,
                                                              const std::uint64_t* sources);
using CopyRaytracingAccelerationStructure = void(Cl, std::uint64_t dst, std::uint64_t src, std::uint32_t mode);
using SetPipelineState1 = void(Cl, D3D12DDI_HSTATEOBJECT);
using DispatchRays = void(Cl, const void* desc);
using RsSetShadingRate = void(Cl, std::uint32_t rate, const std::uint32_t* combiners);
using RsSetShadingRateImage = void(Cl, D3D12DDI_HRESOURCE);
using DispatchMesh = void(Cl, std::uint32_t x, std::uint32_t y, std::uint32_t z);
using Barrier = void(Cl, std::uint32_t groupCount, const void* groups);

// Type 20: entry 0 takes one argument record; entry 1 is the command list's Blt.
using Type20Call = void(Cl, const void* args);

// The command-queue table.
using ExecuteCommandLists = void(Queue, std::uint32_t count, const D3D12DDI_HCOMMANDLIST* lists);
using UpdateTileMappings = void(Queue, D3D12DDI_HRESOURCE, std::uint32_t regionCount, const void* starts,
                                const void* sizes, D3D12DDI_HHEAP, std::uint32_t rangeCount,
                                const std::uint32_t* rangeFlags, const std::uint32_t* heapOffsets,
                                const std::uint32_t* rangeTileCounts, std::uint32_t flags);
using CopyTileMappings = void(Queue, D3D12DDI_HRESOURCE dst, const void* dstStart, D3D12DDI_HRESOURCE src,
                              const void* srcStart, const void* size, std::uint32_t flags);
using QueueReportNoValue = void(Queue, void* output);
using QueueNoOp = void(Queue, std::uint32_t value);

}  // namespace platform::ddi::shape
