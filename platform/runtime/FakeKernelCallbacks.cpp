// Which callback position each operation of the fake kernel driver serves.
#include "platform/runtime/FakeKernelDriver.h"

#include "core/Core.h"

namespace platform::runtime {

namespace {

namespace K = ddi::KernelCallback;
namespace C = ddi::CoreLayerCallback;

// A handler that hands the position's block to fn, or rejects a call without one.
template <typename Block, typename Fn>
CallbackHandler Serve(Fn fn)
{
    // The null check comes before fn, so the operations can take their block by reference. fn also
    // receives the call itself, because some callbacks carry a handle beside the block, which the
    // block does not repeat.
    return [fn](const CallbackCall& call) -> ddi::HRESULT {
        Block* block = call.Block<Block>();
        return block != nullptr ? fn(*block, call) : VANTO::E_INVALIDARG;
    };
}

}  // namespace

// Each handler captures this and forwards to one operation; several operations serve a position in
// both tables. The type given to Serve must be the argument block that belongs to the position,
// since that type decides how the call's block is read.
void FakeKernelDriver::Attach(KernelCallbackTable& kernel, CoreLayerCallbackTable& coreLayer)
{
    using namespace ddi;
    // The false selects the older allocation-info array, whose entries carry no priority, so these
    // allocations are recorded with priority 0.
    kernel.SetHandler(K::pfnAllocateCb, Serve<D3DDDICB_ALLOCATE>([this](auto& b, auto&) { return Allocate(b, false); }));
    kernel.SetHandler(K::pfnDeallocate2Cb, Serve<D3DDDICB_DEALLOCATE2>([this](auto& b, auto&) { return Deallocate(b); }));
    // The mapping and the residency callback refuse an unknown paging queue, so
    // pfnCreatePagingQueueCb has to be served before either can succeed.
    kernel.SetHandler(K::pfnMapGpuVirtualAddressCb,
                      Serve<D3DDDI_MAPGPUVIRTUALADDRESS>([this](auto& b, auto&) { return MapGpuVirtualAddress(b); }));
    // Only the block can name the paging queue here: the second parameter of MakeResident defaults
    // to 0, a handle no queue has, so a block without a queue is answered E_INVALIDARG.
    kernel.SetHandler(K::pfnMakeResidentCb, Serve<D3DDDI_MAKERESIDENT>([this](auto& b, auto&) { return MakeResident(b); }));
    kernel.SetHandler(K::pfnEvictCb, Serve<D3DDDICB_EVICT>([this](auto& b, auto&) { return Evict(b); }));
    // Locks nest by count, so each successful lock needs its own unlock through the next position
    // before the CPU range is given up.
    kernel.SetHandler(K::pfnLock2Cb, Serve<D3DDDICB_LOCK2>([this](auto& b, auto&) { return Lock(b); }));
    kernel.SetHandler(K::pfnUnlock2Cb, Serve<D3DDDICB_UNLOCK2>([this](auto& b, auto&) { return Unlock(b); }));
    kernel.SetHandler(K::pfnUpdateAllocationPropertyCb,
                      Serve<D3DDDI_UPDATEALLOCPROPERTY>([this](auto& b, auto&) { return UpdateAllocationProperty(b); }));
    kernel.SetHandler(K::pfnCreatePagingQueueCb,
                      Serve<D3DDDI_CREATEPAGINGQUEUE>([this](auto& b, auto&) { return CreatePagingQueue(b); }));
    kernel.SetHandler(K::pfnDestroyPagingQueueCb,
                      Serve<D3DDDI_DESTROYPAGINGQUEUE>([this](auto& b, auto&) { return DestroyPagingQueue(b); }));
    kernel.SetHandler(K::pfnCreateSynchronizationObject2Cb, Serve<D3DDDICB_CREATESYNCHRONIZATIONOBJECT2>(
                                                                [this](auto& b, auto&) { return CreateSynchronizationObject(b); }));
    kernel.SetHandler(K::pfnDestroySynchronizationObjectCb, Serve<D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT>(
                                                                [this](auto& b, auto&) { return DestroySynchronizationObject(b); }));
    // This is the wait in which the calling thread may sleep until a fence value arrives; the GPU
    // waits below run at once and only count a value not reached yet.
    kernel.SetHandler(K::pfnWaitForSynchronizationObjectFromCpuCb, Serve<D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU>(
                                                                       [this](auto& b, auto&) { return WaitFromCpu(b); }));
    kernel.SetHandler(K::pfnWaitForSynchronizationObjectFromGpuCb, Serve<D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMGPU>(
                                                                       [this](auto& b, auto&) { return WaitFromGpu(b); }));
    kernel.SetHandler(K::pfnSignalSynchronizationObjectFromGpu2Cb, Serve<D3DDDICB_SIGNALSYNCHRONIZATIONOBJECTFROMGPU2>(
                                                                       [this](auto& b, auto&) { return SignalFromGpu(b); }));
    // The call's first argument is kept as the context's creator, which ContextsOf later matches.
    // It goes through uintptr_t so that the integer has pointer width before it becomes a HANDLE.
    kernel.SetHandler(K::pfnCreateContextVirtualCb, Serve<D3DDDICB_CREATECONTEXTVIRTUAL>([this](auto& b, const CallbackCall& call) {
                          return CreateContext(b, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(call.First())));
                      }));
    kernel.SetHandler(K::pfnDestroyContextCb,
                      Serve<D3DDDICB_DESTROYCONTEXT>([this](auto& b, auto&) { return DestroyContext(b); }));
    // The escape's first argument is passed on because it is recorded beside the device named in
    // the block; the two can differ.
    kernel.SetHandler(K::pfnEscapeCb, Serve<D3DDDICB_ESCAPE>([this](auto& b, const CallbackCall& call) {
                          return Escape(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(call.First())), b);
                      }));
    kernel.SetHandler(K::SetDisplayMode,
                      Serve<D3DDDICB_SETDISPLAYMODE>([this](auto& b, auto&) { return SetDisplayMode(b); }));
    kernel.SetHandler(K::pfnCreateHwQueueCb, Serve<D3DDDICB_CREATEHWQUEUE>([this](auto& b, auto&) { return CreateHwQueue(b); }));
    kernel.SetHandler(K::pfnSubmitCommandCb, Serve<D3DDDICB_SUBMITCOMMAND>([this](auto& b, auto&) { return SubmitCommand(b); }));
    kernel.SetHandler(K::pfnSubmitCommandToHwQueueCb,
                      Serve<D3DDDICB_SUBMITCOMMANDTOHWQUEUE>([this](auto& b, auto&) { return SubmitToHwQueue(b); }));
    kernel.SetHandler(K::pfnSubmitWaitForSyncObjectsToHwQueueCb, Serve<D3DDDICB_SUBMITWAITFORSYNCOBJECTSTOHWQUEUE>(
                                                                     [this](auto& b, auto&) { return WaitOnHwQueue(b); }));
    kernel.SetHandler(K::pfnSubmitSignalSyncObjectsToHwQueueCb, Serve<D3DDDICB_SUBMITSIGNALSYNCOBJECTSTOHWQUEUE>(
                                                                    [this](auto& b, auto&) { return SignalOnHwQueue(b); }));
    // A report comes before the submission it describes and is held until that submission arrives,
    // so the order of the two calls matters.
    kernel.SetHandler(K::SubmissionTagReport, Serve<D3DDDICB_REPORTSUBMISSIONTAGS>(
                                                  [this](auto& b, auto&) { return ReportSubmissionTags(b); }));

    // The core layer allocates for interface versions from 0xC0014 on, batches residency, offers and
    // reclaims, and creates contexts for queues the runtime names.
    coreLayer.SetHandler(C::Allocate, Serve<D3DDDICB_ALLOCATE>([this](auto& b, auto&) { return Allocate(b, true); }));
    // Both tables work on the same allocation map, so an allocation made through one can be freed
    // through the other.
    coreLayer.SetHandler(C::Deallocate, Serve<D3DDDICB_DEALLOCATE2>([this](auto& b, auto&) { return Deallocate(b); }));
    // The second argument names the paging queue and counts only when the block's own handle is 0.
    // With 0 in the block and 0x20000001 as the argument, the first paging queue made is used.
    coreLayer.SetHandler(C::MakeResident, Serve<D3DDDI_MAKERESIDENT>([this](auto& b, const CallbackCall& call) {
                             return MakeResident(b, call.args.at(1));
                         }));
    // Evicting only clears the resident flags and signals no paging fence, so no queue is
    // forwarded.
    coreLayer.SetHandler(C::Evict, Serve<D3DDDICB_EVICT>([this](auto& b, auto&) { return Evict(b); }));
    coreLayer.SetHandler(C::Offer, Serve<D3DDDICB_OFFERALLOCATIONS>([this](auto& b, auto&) { return Offer(b); }));
    // The paging queue comes as the second argument here too; a reclaim answered E_PENDING takes
    // its fence value from that queue.
    coreLayer.SetHandler(C::Reclaim, Serve<D3DDDICB_RECLAIMALLOCATIONS>([this](auto& b, const CallbackCall& call) {
                             return Reclaim(b, call.args.at(1));
                         }));
    // Same operation as the kernel table's, so contexts from both tables share one handle range
    // and one map; only the creator tells them apart.
    coreLayer.SetHandler(C::CreateContext, Serve<D3DDDICB_CREATECONTEXTVIRTUAL>([this](auto& b, const CallbackCall& call) {
                             return CreateContext(b, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(call.First())));
                         }));
    coreLayer.SetHandler(C::CreateHwQueue, Serve<D3DDDICB_CREATEHWQUEUE>([this](auto& b, auto&) { return CreateHwQueue(b); }));
}

}  // namespace platform::runtime
