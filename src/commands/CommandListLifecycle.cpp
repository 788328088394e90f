// Creating a command list, binding it to an allocator, its initial state and its teardown.
#include "commands/CommandList.h"

#include "commands/CommandAllocator.h"
#include "commands/CommandRecorder.h"
#include "commands/PacketWriters.h"
#include "commands/PipelineSwitchPackets.h"
#include "commands/Predication.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "platform/ddi/DeviceShapes.h"

#include <cstring>
#include <new>

namespace VANTO {

namespace {

using List = CommandListRyl9;

// The first placeholder surface state: every render-target slot starts as one.
constexpr std::uint32_t kNullSurfaceDw0 = 0xE31D4000;
constexpr std::uint32_t kNullSurfaceDw7 = 0x09770000;

constexpr std::uint32_t kInitialConfigRegister = 0x7008;
constexpr std::uint32_t kInitialConfig = 0x1B000000;
constexpr std::uint32_t kInitialConfigScaled = 0x1B001000;
constexpr std::uint32_t kInitialFlush = 0x00100000;

// The surface-state buffer's first chunk is taken at binding: it holds the placeholder surface states,
// and the state-base-address packet of the first mode switch points at it.
constexpr std::uint32_t kPlaceholderSurfaceStateBytes = 5 * 64;

}  // namespace

// The buffers in the order binding attaches them, with the allocator pool each takes its chunks from
// and the attribute word its nodes carry.
template <typename Fn>
void List::ForEachBuffer(Fn&& fn)
{
    static constexpr std::uint32_t kModeAttributes[kModeBuffers] = {2, 3, 4, 5, 8};
    for (unsigned i = 0; i < kModeBuffers; ++i) {
        fn(modeBuffers_[i], 0u, kModeAttributes[i]);
    }
    fn(auxiliaryCommandBuffer_, 10u, 6u);
    fn(timingBuffer_, 3u, 0u);
    fn(surfaceStateBuffer_, 4u, 0u);
    fn(stateBufferA_, 5u, 0u);
    fn(bindingStateBuffer_, 6u, 0u);
    fn(indirectStateBuffer_, 1u, 0u);
    fn(indirectStateBuffer2_, 1u, 0u);
    fn(stateBufferB_, 2u, 0u);
    fn(dynamicStateBuffer_, 7u, 0u);
    fn(rootArgumentBuffer_, 8u, 0u);
    fn(generalStateBuffer_, 9u, 0u);
    fn(generatedCommands_, 13u, 2u);
    fn(stateBufferC_, 14u, 0u);
    fn(stateBufferD_, 15u, 0u);
    fn(stateBufferE_, 16u, 0u);
}

List::CommandList(Device& device, std::uint32_t type, void* handleMemory,
                  platform::ddi::D3D12DDI_HRTCOMMANDLIST runtimeHandle, std::uint32_t queueFlags,
                  std::uint64_t listIdentifier, std::uint32_t creationFlags, std::unique_ptr<ListMemory> memory)
    : device_(&device),
      adapter_(&device.GetAdapter()),
      callbacks_(device.CoreCallbacks()),
      runtimeHandle_(runtimeHandle),
      memory_(memory != nullptr ? std::move(memory) : std::make_unique<ListMemory>()),
      segmentList_(&memory_->Pool()),
      modeOrder_(&memory_->Pool()),
      timingRecords_(&memory_->Pool()),
      presentCount_(device.PresentCounter().load()),
      trackedResources_(&memory_->Pool()),
      type_(type),
      queueFlags_(queueFlags),
      listIdentifier_(listIdentifier),
      creationFlags_(creationFlags),
      handleMemory_(handleMemory)
{
    for (auto& slot : renderTargetSlots_) {
        slot[0] = kNullSurfaceDw0;
        slot[7] = kNullSurfaceDw7;
    }
    trackedResources_.max_load_factor(1.0f);
    trackedResources_.rehash(8);
    ForEachBuffer([this](ChunkChain& buffer, unsigned, std::uint32_t) { buffer.UseNodeMemory(memory_->Pool()); });
    // The passes record compute work: only lists that can run it carry them.
    postProcessing_.SetFlag(type == 0 && (queueFlags & (kQueue3D | kQueueCompute)) != 0 &&
                            (device.InPlacePartA() != nullptr || device.InPlacePartB() != nullptr));
}

List::~CommandList() = default;

// The metacommand segment follows the runtime having asked for metacommand support, as queues do.
bool List::HasMetaCommandMode() const { return GetAdapter().MetaCommandCapsQueried(); }

void List::Bind(CommandRecorder& recorder)
{
    AllocatorBindings* bindings = recorder.TargetBindings();
    if (bindings == nullptr) {
        Throw(E_INVALIDARG);
    }
    if (recorder_ != nullptr) {
        Throw(E_FAIL);   // a bound list is rebuilt, never bound again
    }
    CommandAllocator* const allocator = bindings->Add(bindingHook_);
    // The recorder's allocator was destroyed and no new target set: as if it had none.
    if (allocator == nullptr) {
        Throw(E_INVALIDARG);
    }
    allocatorBindings_ = allocator->Bindings();
    recorder_ = &recorder;
    commandCounter_ = 0;
    ForEachBuffer([allocator](ChunkChain& buffer, unsigned pool, std::uint32_t attributes) {
        buffer.Attach(allocator->Source(pool), attributes);
    });
    surfaceStateBuffer_.Grow(kPlaceholderSurfaceStateBytes);
    for (PipelineMode mode : {PipelineMode::ThreeD, PipelineMode::Compute, PipelineMode::Blit}) {
        BeginModeSegment(mode);
    }
    if (HasMetaCommandMode()) {
        BeginModeSegment(PipelineMode::MetaCommand);
    }
    EmitInitialState();
}

void List::BeginModeSegment(PipelineMode mode)
{
    segmentList_.emplace_back(ModeBuffer(mode), ModeIndex(mode), std::uint8_t{0});
    modeSegment_[ModeIndex(mode)] = &segmentList_.back();
}

void List::EmitInitialState()
{
    Adapter& adapter = GetAdapter();
    frameNumber_ = device_->FrameNumber();
    if (queueFlags_ == kQueueCopy) {
        for (PipelineMode mode : {PipelineMode::ThreeD, PipelineMode::Blit, PipelineMode::Compute}) {
            EmitPredicationOff(ModeBuffer(mode));
        }
        state_.predicationActive = 0;
    }
    {
        CommandRun threeD(ModeBuffer(PipelineMode::ThreeD));
        EmitRegisterWrite(threeD, kInitialConfigRegister,
                          adapter.Switches().platformScaling ? kInitialConfigScaled : kInitialConfig);
        EmitFlush(threeD, kInitialFlush);
    }
    if (adapter.Switches().workaround) {
        if ((queueFlags_ & kQueue3D) != 0) {
            EmitRegister7000Switch(*this, false);
        }
        state_.traitsWorkaroundActive = 0;
    }
    if ((creationFlags_ & kTimingFlags) != 0) {
        SwitchPipelineMode(PipelineMode::ThreeD);
        if (!timingRecords_.empty()) {
            StartTimingRecord(timingRecords_.back(), creationFlags_, adapter);
        }
    }
}

void List::ReleaseResources()
{
    pendingTransitions_.legacy.clear();
    pendingTransitions_.current.clear();
    recordedCalls_.Clear();
    if (recorder_ == nullptr) {
        return;
    }
    // The allocator returns nothing more when it went first and took the chunks.
    allocatorBindings_->Release(bindingHook_);
    allocatorBindings_.reset();
    recorder_ = nullptr;
}

std::unique_ptr<ListMemory> List::ReleaseMemory()
{
    for (TimingRecord& record : timingRecords_) {
        memory_->KeepTimingRecord(std::move(record));
    }
    timingRecords_.clear();
    return std::move(memory_);
}

void List::ReturnChunks(bool detach)
{
    for (CommandSegment*& segment : modeSegment_) {
        if (segment != nullptr) {
            segment->buffer->RewindToMark(*segment);
            segment = nullptr;
        }
    }
    modeOrder_.clear();
    segmentList_.clear();
    ChunkChain* const order[] = {
        &modeBuffers_[0],         &modeBuffers_[1],        &modeBuffers_[2],       &modeBuffers_[3],
        &auxiliaryCommandBuffer_, &modeBuffers_[4],        &timingBuffer_,         &surfaceStateBuffer_,
        &stateBufferA_,           &bindingStateBuffer_,    &indirectStateBuffer_,  &indirectStateBuffer2_,
        &stateBufferB_,           &dynamicStateBuffer_,    &rootArgumentBuffer_,   &generalStateBuffer_,
        &generatedCommands_,      &stateBufferC_,         &stateBufferE_,         &stateBufferD_,
    };
    for (ChunkChain* buffer : order) {
        if (detach) {
            buffer->Detach();
        } else {
            buffer->ReturnChunks();
        }
    }
    if (detach) {
        timingRecords_.clear();
        stateBaseAddressLocation_.reset();
        state_ = {};
        phase_ = Phase::Detached;
    }
}

CommandListRyl9* CreateCommandListState(Device& device, std::uint32_t type, void* handleMemory,
                                        platform::ddi::D3D12DDI_HRTCOMMANDLIST runtimeHandle,
                                        platform::ddi::D3D12DDI_HCOMMANDRECORDER recorder, std::uint32_t queueFlags,
                                        std::uint32_t identifierLow, std::uint32_t identifierHigh,
                                        std::uint32_t creationFlags)
{
    if (handleMemory == nullptr) {
        Throw(E_INVALIDARG);
    }
    std::memset(handleMemory, 0, 3 * sizeof(void*));
    CommandListRyl9* list = nullptr;
    try {
        list = new CommandListRyl9(device, type, handleMemory, runtimeHandle, queueFlags,
                                   (std::uint64_t{identifierHigh} << 32) | identifierLow, creationFlags);
    } catch (const std::bad_alloc&) {
        Throw(E_OUTOFMEMORY);
    }
    *static_cast<CommandListRyl9**>(handleMemory) = list;
    if (recorder.pDrvPrivate != nullptr) {
        list->Bind(GetExistingObject(recorder));
    }
    return list;
}

// A reset still builds its list in a place of its own, as it always did: the handle's first reset
// allocates it (and may fail there, leaving the handle without a list), and from then on the two places
// take turns, the new list taking the one the list before the last left.
static_assert(alignof(CommandListRyl9) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
              "kept object memory is allocated as a new-expression of the list allocates it");

CommandListRyl9* RebuildCommandListState(CommandListRyl9& list, platform::ddi::D3D12DDI_HCOMMANDRECORDER recorder,
                                         std::uint32_t identifierLow, std::uint32_t identifierHigh,
                                         std::uint32_t creationFlags)
{
    Device& device = list.GetDevice();
    const std::uint32_t type = list.Type();
    const std::uint32_t queueFlags = list.QueueFlags();
    const platform::ddi::D3D12DDI_HRTCOMMANDLIST runtimeHandle = list.RuntimeHandle();
    void* const handleMemory = list.HandleMemory();
    list.ReleaseResources();
    std::unique_ptr<ListMemory> memory = list.ReleaseMemory();
    void* const leftBehind = &list;
    list.~CommandList();
    std::memset(handleMemory, 0, 3 * sizeof(void*));
    void* place = memory->TakeObjectMemory();
    memory->KeepObjectMemory(leftBehind);
    CommandListRyl9* fresh = nullptr;
    try {
        if (place == nullptr) {
            place = ::operator new(sizeof(CommandListRyl9));
        }
        fresh = new (place) CommandListRyl9(device, type, handleMemory, runtimeHandle, queueFlags,
                                            (std::uint64_t{identifierHigh} << 32) | identifierLow, creationFlags,
                                            std::move(memory));
    } catch (const std::bad_alloc&) {
        // No list at the handle: the memory it kept goes (the old list's place with it), and the new place.
        ::operator delete(place);
        Throw(E_OUTOFMEMORY);
    }
    *static_cast<CommandListRyl9**>(handleMemory) = fresh;
    if (recorder.pDrvPrivate != nullptr) {
        fresh->Bind(GetExistingObject(recorder));
    }
    return fresh;
}

void DestroyCommandListState(CommandListRyl9* list) noexcept
{
    if (list != nullptr) {
        list->ReleaseResources();
        delete list;
    }
}

void SetCommandListDdiTable(const CommandListRyl9& list, platform::ddi::D3D12DDI_HRTTABLE table)
{
    namespace Core = platform::ddi::CoreLayerCallback;
    const auto* callbacks = list.Callbacks();
    if (callbacks == nullptr || callbacks->Entries[Core::pfnSetCommandListDDITableCb] == nullptr) {
        Throw(E_FAIL);
    }
    platform::ddi::CallbackAt<Core::pfnSetCommandListDDITableCb>(*callbacks)(list.RuntimeHandle(), table);
}

void SetCommandListDdiTable(const CommandListRyl9& list)
{
    const unsigned variant = list.Type() == 1 ? platform::ddi::CommandListVariant::Bundle
                                              : platform::ddi::CommandListVariant::Direct;
    SetCommandListDdiTable(list, list.GetAdapter().CommandListTableHandle(variant));
}

}  // namespace VANTO
