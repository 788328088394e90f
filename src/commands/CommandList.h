// The command list: the driver object behind a runtime command-list handle. It owns one command buffer
// per pipeline mode and the state buffers recording writes into, the segments that keep the order of
// the work across the modes, its timing records, the mode tracker and the flags the recording
// operations share. A list records on one thread at a time and takes no lock of its own; its buffers'
// mutexes guard only the return of their chunks.
//
// Lifecycle: created unbound; bound to a recorder's allocator by the first reset (or at creation);
// recording; closed, when its segments form one chain of batches for submission; then reset (a new
// object at the same handle) or destroyed. Recording into a list that is not bound, or after it was
// closed, is refused with E_FAIL: nothing can reach the batch it already closed. An allocator destroyed
// before the list takes its chunks and detaches it: it records and executes nothing more until reset.
#pragma once

#include "commands/AllocatorBindings.h"
#include "commands/BarrierFlushRecord.h"
#include "commands/CommandBuffer.h"
#include "commands/GeneratedCommandBuffer.h"
#include "commands/CommandListFwd.h"
#include "commands/CommandSegment.h"
#include "commands/ComputeKernelState.h"
#include "commands/DrawState.h"
#include "commands/FixedFunctionState.h"
#include "commands/ListMemory.h"
#include "commands/MlDispatchCache.h"
#include "commands/PendingTransitions.h"
#include "commands/PipelineModeTracker.h"
#include "commands/PostProcessing.h"
#include "commands/RecordedCalls.h"
#include "commands/ReservedSpace.h"
#include "commands/RootArguments.h"
#include "commands/StageConstants.h"
#include "commands/StateBuffer.h"
#include "commands/SubmissionProgress.h"
#include "commands/SurfaceStateBuffer.h"
#include "commands/TimingRecord.h"
#include "pipeline/PipelineDescriptionBlock.h"
#include "platform/ddi/CallbackTables.h"
#include "platform/ddi/CopyArgs.h"
#include "platform/ddi/DdiHandles.h"
#include "platform/ddi/ResolveTileArgs.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace VANTO {

class Adapter;
class CommandRecorder;
class Device;
class PipelineState;
struct PipelineSelectBlock;
class Resource;
struct BlitRect;
struct CopyBox;
struct CopyPlaneRecord;
struct DepthStencilDescriptor;
struct RenderTargetDescriptor;
struct SurfaceState;
struct WholeRenderTargetClearOp;

// The list's current pipeline binding: the bound pipeline states and whether they changed since the
// mode tracker last prepared a mode.
struct PipelineBindingRecord {
    PipelineState* graphics = nullptr;
    PipelineState* compute = nullptr;
    std::uint8_t stateChanged = 0;
};

// The last variant decision: the key's hash, the pipeline it was made for and the variant chosen.
struct VariantDecision {
    std::uint64_t hash = 0;
    PipelineState* pipeline = nullptr;
    PipelineState* variant = nullptr;
};

// Flags and locations the recording operations set and read.
struct RecordingState {
    std::uint32_t hardwarePipeline = 0;                 // the pipeline selected last: 0 3D, 1 compute
    std::optional<ReservedSpace> lastConfigWrite;       // the last write of the configuration register
    std::uint8_t frontEndStateInvalid = 0;
    std::uint8_t computeRootArgumentsDirty = 0;
    std::uint8_t metaCommandEntered = 0;                // read and cleared by metacommand execution
    std::uint8_t interfaceDescriptorDue = 0;            // set by indirect execution
    std::optional<ReservedSpace> lastFrontEndState;     // the compute dispatch's packets
    std::optional<ReservedSpace> lastDescriptorLoad;
    std::optional<ReservedSpace> lastWalker;
    PipelineState* boundPipelineState = nullptr;        // set by pipeline binding
    VariantDecision variantCache;
    PipelineExtensionRecord variantKey;                 // the last draw's variant key
    void* stateObject = nullptr;                        // SetPipelineState1
    const PipelineSelectBlock* lastPipelineBlock = nullptr;   // the select block written last
    std::optional<ReservedSpace> vertexElements;        // the last vertex-elements packet and its elements
    std::uint32_t vertexElementCount = 0;
    std::optional<ReservedSpace> primitiveLocation;     // the last primitive packet
    std::uint8_t interfaceDescriptorWritten = 0;
    std::uint8_t pipelineModeByte = 0;                  // the bound graphics pipeline's mode byte
    std::uint8_t sampleCountPending = 0;
    std::uint8_t constantsDirty = 0;                    // stage constants or graphics root arguments changed
    std::uint8_t rootArgumentsInUse = 0;                // written packets point at the graphics root arguments
    std::uint32_t stageMask = 0;                        // the bound graphics pipeline's stages
    std::uint32_t previousStageMask = 0;
    std::optional<ReservedSpace> pixelOutputCopy;       // the last copy of the pipeline's pixel-output packet
    std::uint8_t traitsWorkaroundActive = 0;            // the draw-state flush
    std::uint32_t pipelineTraits = 0;
    std::uint32_t lastPipelineTraits = 0;
    std::optional<std::uint8_t> stencilReference;       // the depth-stencil reference record
    std::optional<ReservedSpace> depthStencilState;     // the list's copy of the pipeline's packet
    std::uint8_t samplePatternChanged = 0;
    std::uint8_t predicationActive = 0;
    std::uint64_t metricsMarker = 0;                    // the metrics library's marker value
    std::uint32_t metricsOverride = 0;                  // and its override value
    std::uint64_t queryOperations = 0;                  // the metrics library's, EndQuery's, ResolveQueryData's
    std::uint32_t viewInstanceMask = 0;                 // SetViewInstanceMask; a bundle's replay clears it
    BarrierFlushRecord barrierFlushes;                  // the cache work of the current barrier call
    ComputeKernelState compute;                         // the compute dispatch's descriptors and data
    MlDispatchCache mlDispatch;                         // the metacommand kernels' media state
};

// The ExecuteCommandLists call a queue last saw a list in, and the list's place in it. The queue is
// named by its serial number, never reused, so a queue made where a destroyed one was sees no stamp of it.
struct ExecutionStamp {
    std::uint64_t queue = 0;
    std::uint64_t call = 0;
    std::uint32_t index = 0;
};

// What submission reads of a closed list and sets on it.
struct ListSubmissionFlags {
    std::uint8_t chainStart = 0;        // its chain's first submission carries the chain-start kind
    std::uint8_t variantContext = 0;    // modes 0 and 1 run on their record's variant context
    std::uint8_t patchListMarker = 0;   // the queue keeps the list on its pending patch list
    ExecutionStamp stamp;
};

template <typename Traits>
class CommandList;

template <>
class alignas(16) CommandList<AdapterTraits_Ryl9> {
public:
    static constexpr unsigned kModeBuffers = 5;
    static constexpr unsigned kRenderTargetSlots = 8;
    // queueFlags bits.
    static constexpr std::uint32_t kQueue3D = 0x1;
    static constexpr std::uint32_t kQueueCompute = 0x2;
    static constexpr std::uint32_t kQueueCopy = 0x4;

    // Constructs the list unbound (CreateCommandListState allocates it and binds when asked), with the
    // memory its handle kept from the list before it (new memory when none).
    CommandList(Device& device, std::uint32_t type, void* handleMemory,
                platform::ddi::D3D12DDI_HRTCOMMANDLIST runtimeHandle, std::uint32_t queueFlags,
                std::uint64_t listIdentifier, std::uint32_t creationFlags,
                std::unique_ptr<ListMemory> memory = nullptr);
    ~CommandList();
    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;

    // Attaches every buffer to its pool of the recorder's allocator, begins the mode segments and
    // writes the initial state. E_INVALIDARG when the recorder has no allocator
    // (none set, or it was destroyed).
    void Bind(CommandRecorder& recorder);
    // Gives every chunk back to its pool; the list is destroyed by the caller.
    void ReleaseResources();
    // After ReleaseResources: the memory the list's handle keeps for the list rebuilt there, with the
    // list's timing records; the list keeps none and is destroyed next.
    std::unique_ptr<ListMemory> ReleaseMemory();
    // Under the allocator bindings' lock: the open segments are dropped and every buffer's chunks go
    // back to their pools. With detach (the allocator is going) the buffers also forget their pools and
    // the list keeps nothing that points into its chunks.
    void ReturnChunks(bool detach);

    // Every recording operation first switches to the mode its work needs.
    void SwitchPipelineMode(PipelineMode mode);
    // The current mode's buffer and segment, switching to mode 0 when the list has no mode.
    CommandBuffer& CurrentCommandBuffer();
    CommandSegment& CurrentModeSlot();

    // Ends the recording: one chain of batches from the first segment, every open segment dropped.
    void Close();
    // Enters protected content for a session, or leaves it (null session).
    void SetProtectedMode(platform::ddi::D3D12DDI_HPROTECTEDRESOURCESESSION session);

    Device& GetDevice() const { return *device_; }
    Adapter& GetAdapter() const;
    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* Callbacks() const { return callbacks_; }
    platform::ddi::D3D12DDI_HRTCOMMANDLIST RuntimeHandle() const { return runtimeHandle_; }
    void* HandleMemory() const { return handleMemory_; }
    platform::ddi::D3D12DDI_HCOMMANDLIST Handle() const { return {handleMemory_}; }

    std::uint32_t Type() const { return type_; }
    std::uint32_t QueueFlags() const { return queueFlags_; }
    std::uint64_t ListIdentifier() const { return listIdentifier_; }
    std::uint32_t CreationFlags() const { return creationFlags_; }
    std::uint32_t FrameNumber() const { return frameNumber_; }
    std::uint32_t PresentCount() const { return presentCount_; }
    // Set by the metrics library through SetCommandListMetricsValue.
    std::uint32_t MetricsValue() const { return metricsValue_; }
    void SetMetricsValue(std::uint32_t value) { metricsValue_ = value; }
    CommandRecorder* Recorder() const { return recorder_; }
    bool IsBound() const { return recorder_ != nullptr; }
    bool IsClosed() const { return phase_ == Phase::Closed; }
    // E_FAIL unless the list is bound and records (not closed, not detached).
    void RequireRecording() const;

    PipelineMode CurrentMode() const { return currentMode_; }
    CommandBuffer& ModeBuffer(PipelineMode mode) { return modeBuffers_[ModeIndex(mode)]; }
    CommandBuffer& ModeBuffer(unsigned index) { return modeBuffers_[index]; }
    const std::pmr::list<CommandSegment>& Segments() const { return segmentList_; }
    // One entry per mode switch; after close the chain that submission walks starts at the first.
    const std::pmr::vector<CommandSegment*>& ModeOrder() const { return modeOrder_; }
    CommandSegment* ModeSegment(PipelineMode mode) const { return modeSegment_[ModeIndex(mode)]; }
    PipelineModeTracker& ModeTracker() { return modeTracker_; }

    CommandBuffer& AuxiliaryCommandBuffer() { return auxiliaryCommandBuffer_; }
    StateBuffer& TimingBuffer() { return timingBuffer_; }
    SurfaceStateBuffer& SurfaceStates() { return surfaceStateBuffer_; }
    StateBuffer& BindingStateBuffer() { return bindingStateBuffer_; }
    StateBuffer& BlendStateBuffer() { return indirectStateBuffer_; }
    StateBuffer& IndirectStateBuffer() { return indirectStateBuffer_; }
    StateBuffer& DynamicStateBuffer() { return dynamicStateBuffer_; }
    StateBuffer& RootArgumentBuffer() { return rootArgumentBuffer_; }
    StateBuffer& GeneralStateBuffer() { return generalStateBuffer_; }
    GeneratedCommandBuffer& GeneratedCommands() { return generatedCommands_; }
    const std::pmr::vector<TimingRecord>& TimingRecords() const { return timingRecords_; }
    std::pmr::vector<TimingRecord>& TimingRecords() { return timingRecords_; }
    TimingRecord& NewestTimingRecord() { return timingRecords_.back(); }
    // A bundle's recording (empty in every other list).
    RecordedCalls& Recorded() { return recordedCalls_; }
    const RecordedCalls& Recorded() const { return recordedCalls_; }

    PipelineBindingRecord& Binding() { return *bindingRecord_; }
    RecordingState& State() { return state_; }
    RootArgumentState& RootArguments() { return rootArguments_; }
    StageConstantState& StageConstants() { return stageConstants_; }
    FixedFunctionState& FixedFunction() { return fixedFunction_; }
    DrawState& Draw() { return drawState_; }
    PendingTransitions& Pending() { return pendingTransitions_; }
    // The presented resources the driver's post-processing passes run on when the list closes.
    PostProcessingSet& PostProcessing() { return postProcessing_; }
    std::optional<ReservedSpace>& StateBaseAddressLocation() { return stateBaseAddressLocation_; }
    const std::array<std::uint32_t, 16>& RenderTargetSlot(unsigned slot) const { return renderTargetSlots_[slot]; }

    // Resources handed to the device's tracking objects at close.
    void TrackResource(Resource* resource) { trackedResources_.insert(resource); }
    const std::pmr::unordered_set<Resource*>& TrackedResources() const { return trackedResources_; }
    // Each present auxiliary record of every tracked resource goes to the device's tracking objects;
    // only on a 3D list, and not while a hand-over runs.
    void HandOverTrackedResources();
    bool HandingOver() const { return handingOver_ != 0; }

    // The hierarchical-depth operation (subresource 0xFFFFFFFF: all of them) and the auxiliary-surface
    // operation on a resource, through the blit engine; ApplyHizOp answers the encoder's result.
    std::uint32_t ApplyHizOp(Resource& resource, std::uint32_t subresource, std::uint32_t operation,
                             std::uint32_t extra);
    void ResolveAuxSurface(Resource& resource, std::uint32_t subresource, bool partial, bool full, bool discard);

    // Clears through the blit engine. Render targets clear the whole view without a kernel when they can,
    // depth-stencil views take the fast hierarchical-depth clear when they can; the depth clears answer
    // the encoder's result.
    void ClearRenderTargetView(const RenderTargetDescriptor& view, const float (&colour)[4], std::uint32_t rectCount,
                               const BlitRect* rects);
    void ClearRenderTargetViewWhole(WholeRenderTargetClearOp& op);
    void ClearRenderTargetViewKernel(const RenderTargetDescriptor& view, const std::uint32_t (&colour)[4],
                                     std::uint32_t rectCount, const BlitRect* rects);
    void ClearDepthStencilView(const DepthStencilDescriptor& view, std::uint32_t flags, std::uint8_t stencil,
                               std::uint32_t rectCount, const BlitRect* rects, float depth);
    std::uint32_t ClearDepthStencilViewFast(const DepthStencilDescriptor& view, std::uint32_t flags,
                                            std::uint8_t stencil, std::uint32_t rectCount, const BlitRect* rects,
                                            float depth);
    std::uint32_t ClearDepthStencilViewGeneral(const DepthStencilDescriptor& view, std::uint32_t flags,
                                               std::uint8_t stencil, std::uint32_t rectCount, const BlitRect* rects,
                                               float depth);
    void ClearUnorderedAccessViewUint(const SurfaceState& view, const std::uint32_t (&values)[4],
                                      const BlitRect* rects, std::uint32_t rectCount);
    void ClearUnorderedAccessViewFloat(const SurfaceState& view, const float (&values)[4], const BlitRect* rects,
                                       std::uint32_t rectCount);

    // Copies: through the blit engine, except the atomic copy and the immediate writes, which the list
    // writes itself. A null resource behind a handle copies nothing.
    void CopyTextureRegion(const platform::ddi::D3D12DDI_TEXTURE_COPY_LOCATION& dst,
                           const platform::ddi::D3D12DDI_TEXTURE_COPY_DESCRIPTOR& dstDesc, std::uint32_t dstX,
                           std::uint32_t dstY, std::uint32_t dstZ,
                           const platform::ddi::D3D12DDI_TEXTURE_COPY_LOCATION& src,
                           const platform::ddi::D3D12DDI_TEXTURE_COPY_DESCRIPTOR& srcDesc, const CopyBox* srcBox);
    void ResourceCopy(Resource* dst, Resource* src);
    void CopyResourcePlane(const CopyPlaneRecord& dst, const CopyPlaneRecord& src);
    void CopyBufferRegion(Resource* dst, std::uint64_t dstOffset, Resource* src, std::uint64_t srcOffset,
                          std::uint64_t bytes);
    void AtomicCopyBuffer(Resource* dst, std::uint64_t dstOffset, Resource* src, std::uint64_t srcOffset,
                          std::uint64_t width);
    void WriteBufferImmediate(std::uint32_t count, const void* parameters, const std::uint32_t* modes);
    // Resolves (commands/ListResolves.cpp): the routes of the two entries and the three ways they take.
    void ResolveSubresource(Resource& dst, std::uint32_t dstSub, Resource& src, std::uint32_t srcSub,
                            std::uint32_t format);
    void ResolveSubresourceRegion(Resource& dst, std::uint32_t dstSub, std::uint32_t dstX, std::uint32_t dstY,
                                  Resource& src, std::uint32_t srcSub, const platform::ddi::D3D12_RECT* rect,
                                  std::uint32_t format, std::uint32_t mode);
    void ResolveWithKernel(Resource& dst, std::uint32_t dstSub, std::uint32_t dstX, std::uint32_t dstY, Resource& src,
                           std::uint32_t srcSub, const platform::ddi::D3D12_RECT* rect, std::uint32_t format,
                           std::uint32_t mode, bool region);
    void ResolveDecompress(Resource& dst, std::uint32_t dstSub, std::uint32_t dstX, std::uint32_t dstY, Resource& src,
                           std::uint32_t srcSub, const platform::ddi::D3D12_RECT* rect, std::uint32_t format,
                           std::uint32_t mode);
    void ResolveAsCopy(Resource& dst, std::uint32_t dstSub, std::uint32_t dstX, std::uint32_t dstY, Resource& src,
                       std::uint32_t srcSub, const platform::ddi::D3D12_RECT* rect);
    // Tile copies (commands/TileCopies.cpp): one tile-copy blit per 64 KB tile between a tiled resource
    // and a buffer.
    void CopyTiles(Resource& tiled, const platform::ddi::D3D12_TILED_RESOURCE_COORDINATE& start,
                   const platform::ddi::D3D12_TILE_REGION_SIZE& size, Resource& buffer, std::uint64_t bufferOffset,
                   std::uint32_t flags);

    // The device fence value the list's work depends on (folded in by binding and close).
    std::uint64_t DependencyStamp() const { return dependencyStamp_; }
    void FoldDependency(std::uint64_t value) { dependencyStamp_ = value > dependencyStamp_ ? value : dependencyStamp_; }
    // Each draw, dispatch, indirect execution and metacommand execution takes the counter as its index.
    std::uint64_t TakeCommandIndex() { return commandCounter_++; }
    std::uint64_t CommandCounter() const { return commandCounter_; }
    ListSubmissionFlags& SubmissionFlags() { return submissionFlags_; }
    // The newest submission that ran the list: its links and batch ends are rewritten only after it.
    SubmissionMark& LastSubmission() { return lastSubmission_; }
    const ListSubmissionFlags& SubmissionFlags() const { return submissionFlags_; }
    bool ComputeUsed() const { return computeUsed_ != 0; }
    bool Protected() const { return protectedFlag_ != 0; }

private:
    // Detached: the allocator went first and took the chunks.
    enum class Phase : std::uint8_t { Recording, Closing, Closed, Detached };

    template <typename Fn>
    void ForEachBuffer(Fn&& fn);
    void BeginModeSegment(PipelineMode mode);
    void EmitInitialState();
    void CloseModeSegment();
    void ChainSegments();
    void DropOpenModeSegments();
    void ResetComputeStateAtClose();
    void FoldPagingFences();
    bool HasMetaCommandMode() const;

    Device* device_;
    const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* callbacks_;
    platform::ddi::D3D12DDI_HRTCOMMANDLIST runtimeHandle_;
    // Before every member that takes memory from it; null once released for the next list.
    std::unique_ptr<ListMemory> memory_;
    std::array<CommandBuffer, kModeBuffers> modeBuffers_;
    CommandBuffer auxiliaryCommandBuffer_;
    StateBuffer timingBuffer_{GrowthRules::kTimingBuffer};
    SurfaceStateBuffer surfaceStateBuffer_;
    StateBuffer stateBufferA_;
    StateBuffer bindingStateBuffer_{GrowthRules::kCommandChunk};
    StateBuffer indirectStateBuffer_{GrowthRules::kInterfaceDescriptorChunk};
    StateBuffer indirectStateBuffer2_;
    StateBuffer stateBufferB_;
    StateBuffer dynamicStateBuffer_{GrowthRules::kDynamicStateChunk};
    StateBuffer rootArgumentBuffer_{GrowthRules::kStateChunk};
    StateBuffer generalStateBuffer_{GrowthRules::kCommandChunk};
    GeneratedCommandBuffer generatedCommands_;   // the general indirect calls' generated commands
    StateBuffer stateBufferC_;
    StateBuffer stateBufferD_;
    StateBuffer stateBufferE_;
    CommandRecorder* recorder_ = nullptr;
    std::shared_ptr<AllocatorBindings> allocatorBindings_;   // of the allocator the buffers take from
    AllocatorBindings::Hook bindingHook_{this};
    std::pmr::list<CommandSegment> segmentList_;         // stable: the slots and modeOrder point into it
    std::array<CommandSegment*, kModeBuffers> modeSegment_{};
    std::pmr::vector<CommandSegment*> modeOrder_;
    PipelineMode currentMode_ = PipelineMode::None;
    std::pmr::vector<TimingRecord> timingRecords_;
    RecordedCalls recordedCalls_;
    PipelineBindingRecord baseBinding_;
    PipelineBindingRecord* bindingRecord_ = &baseBinding_;
    std::array<std::array<std::uint32_t, 16>, kRenderTargetSlots> renderTargetSlots_{};
    PendingTransitions pendingTransitions_;
    PostProcessingSet postProcessing_;
    std::uint32_t frameNumber_ = 0;
    std::uint32_t presentCount_ = 0;
    std::uint32_t metricsValue_ = 0;
    std::pmr::unordered_set<Resource*> trackedResources_;
    std::uint8_t handingOver_ = 0;                       // the hand-over's re-entry guard
    PipelineModeTracker modeTracker_{*this};
    std::optional<ReservedSpace> stateBaseAddressLocation_;
    std::uint64_t dependencyStamp_ = 0;
    std::uint32_t type_;
    std::uint32_t queueFlags_;
    std::uint64_t listIdentifier_;
    std::uint32_t creationFlags_;
    std::uint64_t commandCounter_ = 0;
    std::uint8_t computeUsed_ = 0;
    std::uint8_t protectedFlag_ = 0;
    ListSubmissionFlags submissionFlags_;
    SubmissionMark lastSubmission_;
    Phase phase_ = Phase::Recording;
    RecordingState state_;
    RootArgumentState rootArguments_;
    StageConstantState stageConstants_;
    FixedFunctionState fixedFunction_;
    DrawState drawState_;
    void* handleMemory_;                                 // back pointer to the runtime's handle memory
};

// CreateCommandListState: zeroes the first three words of the handle memory, allocates the list
// (16-byte aligned; E_OUTOFMEMORY), stores it there with the back pointer, constructs it and, given a
// recorder handle, binds it. A null handle memory is E_INVALIDARG.
// RebuildCommandListState: what a reset of a bound list does. The list gives its resources back and is
// destroyed; a new one with its device, type, runtime handle and queue flags and the reset's identifier
// and creation flags is built at its handle as CreateCommandListState builds one, in the memory the
// handle keeps (the object memory of the list before the last, and the pool of its containers and
// nodes). Only when no object memory is kept is it allocated (E_OUTOFMEMORY: the handle keeps no list).
CommandListRyl9* CreateCommandListState(Device& device, std::uint32_t type, void* handleMemory,
                                        platform::ddi::D3D12DDI_HRTCOMMANDLIST runtimeHandle,
                                        platform::ddi::D3D12DDI_HCOMMANDRECORDER recorder, std::uint32_t queueFlags,
                                        std::uint32_t identifierLow, std::uint32_t identifierHigh,
                                        std::uint32_t creationFlags);

CommandListRyl9* RebuildCommandListState(CommandListRyl9& list, platform::ddi::D3D12DDI_HCOMMANDRECORDER recorder,
                                         std::uint32_t identifierLow, std::uint32_t identifierHigh,
                                         std::uint32_t creationFlags);

// ReleaseResources, then the object is freed; the handle memory keeps its word.
void DestroyCommandListState(CommandListRyl9* list) noexcept;

// Hands the runtime the list's DDI table: the adapter's direct table for type 0, its bundle-recording
// table for type 1.
void SetCommandListDdiTable(const CommandListRyl9& list, platform::ddi::D3D12DDI_HRTTABLE table);
void SetCommandListDdiTable(const CommandListRyl9& list);

}  // namespace VANTO
