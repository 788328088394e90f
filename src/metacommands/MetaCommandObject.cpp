// The metacommand object: its common part, its construction in the handle memory by kind, and its
// destruction with the release of every kernel record it built.
#include "metacommands/MetaCommand.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/ChildObject.h"
#include "entry/device/Device.h"
#include "metacommands/MetaCommandSupport.h"
#include "pipeline/CompileRequestSerialisation.h"

#include <cstdlib>

namespace VANTO {

namespace {

// The records a kind's object holds, in the order they go.
template <typename Fn>
void ForEachRecord(ConvolutionMetaCommand& m, Fn&& fn)
{
    // These overloads drive both construction and destruction. A kernel record added to an object
    // must be added here as well, or it is neither initialised nor released.
    fn(m.ConvKernel);
    fn(m.ReorderKernel);
    fn(m.PaddingKernel);
    fn(m.CopyKernel);
    fn(m.Expand2ColKernel);
    fn(m.MaskKernel);
    fn(m.WinogradParamsKernel);
}
template <typename Fn>
void ForEachRecord(GemmMetaCommand& m, Fn&& fn)
{
    fn(m.GemmKernel);
    fn(m.GemmCopyKernel);
}
template <typename Fn>
void ForEachRecord(PoolingMetaCommand& m, Fn&& fn)
{
    fn(m.PoolingKernel);
}
template <typename Fn>
void ForEachRecord(MvnMetaCommand& m, Fn&& fn)
{
    fn(m.MvnKernel);
}
template <typename Fn>
void ForEachRecord(LstmMetaCommand& m, Fn&& fn)
{
    // All six are visited whatever the direction, so release also meets records that no build has
    // filled.
    fn(m.LstmFirstGemmKernel);
    fn(m.LstmLaterGemmKernel);
    fn(m.LstmFirstEltForwardKernel);
    fn(m.LstmFirstEltBackwardKernel);
    fn(m.LstmLaterEltForwardKernel);
    fn(m.LstmLaterEltBackwardKernel);
}

// Construction: the common part, the back pointer and the device's handle; every record starts zero
// (InitMlKernelRecord), as do the descriptions and words (their initialisers).
template <typename T>
T& CreateObject(Device& device, std::uint32_t kind, void* handle)
{
    T& object = CreateInHandle<T>(handle, kind, device);
    object.HandleMemory = handle;
    // Only object types that declare a DeviceHandle member get it; for the others this statement
    // is dropped at compile time.
    if constexpr (requires { object.DeviceHandle; }) {
        object.DeviceHandle = device.HandleMemory();
    }
    ForEachRecord(object, [](MlKernelRecord& record) { InitMlKernelRecord(record); });
    return object;
}

template <typename T>
void DestroyObject(void* handle)
{
    // The handle memory holds a pointer to the object, hence the double indirection. The records
    // go first because releasing them needs the object and its device, which DestroyInHandle ends.
    T& object = **static_cast<T**>(handle);
    ForEachRecord(object, [&](MlKernelRecord& record) { ReleaseMlKernelRecord(record, *object.device, object); });
    DestroyInHandle<T>(handle);
}

}  // namespace

// ---- The host-chunk list ----

HostChunkList::~HostChunkList() { Clear(); }

void HostChunkList::Clear()
{
    std::lock_guard lock(mutex_);
    ReleaseRecords();
}

// Takes no lock itself: Clear and Reset call it with mutex_ held. Clearing the list invalidates
// its iterators, so cursor_ is set back to the end.
void HostChunkList::ReleaseRecords()
{
    for (BufferChunk& record : records_) {
        if (pool_ != nullptr) {
            pool_->ReleaseHostChunk(record);
        }
    }
    records_.clear();
    cursor_ = records_.end();
}

// Moves the list to a pool and leaves it with exactly one fresh chunk, the cursor on it. Chunks
// that are not empty are first retired to the old pool, then all records are released there, so
// pool_ may change only afterwards. On the first call pool_ is null and there is nothing to give
// back.
void HostChunkList::Reset(MemoryPool& pool)
{
    {
        std::lock_guard lock(mutex_);
        for (BufferChunk& record : records_) {
            if (pool_ != nullptr && !record.Empty()) {
                pool_->Retire(record);
            }
        }
        ReleaseRecords();
    }
    pool_ = &pool;
    records_.push_back(pool.AcquireHostChunk(0));
    cursor_ = std::prev(records_.end());
}

std::size_t HostChunkList::Count()
{
    std::lock_guard lock(mutex_);
    return records_.size();
}

// ---- The object ----

MetaCommand::MetaCommand(std::uint32_t kind, Device& owner)
    : Pool(&owner.Memory(), false, this), Kind(kind), device(&owner)
{
    // Pool is already constructed by the initialiser list, so the list can draw its first chunk
    // from it here.
    HostChunks.Reset(Pool);
    BuildPipelineSelectBlock(PipelineSelect, HardwarePipeline::Compute, owner);
}

// The list's records give their chunks back, then the pool releases every host chunk it holds.
MetaCommand::~MetaCommand()
{
    // Must precede the pool's release, as the records go back to that pool. The list's own
    // destructor clears again later and finds nothing left.
    HostChunks.Clear();
    Pool.ReleaseAllHostChunks();
}

ConvolutionMetaCommand& CreateConvolutionMetaCommandObject(Device& device, std::uint32_t kind, void* handle)
{
    // The kind is passed through because V1 and the later kind share this type and differ only in
    // the stored number.
    return CreateObject<ConvolutionMetaCommand>(device, kind, handle);
}

GemmMetaCommand& CreateGemmMetaCommandObject(Device& device, std::uint32_t kind, void* handle)
{
    return CreateObject<GemmMetaCommand>(device, kind, handle);
}

PoolingMetaCommand& CreatePoolingMetaCommandObject(Device& device, std::uint32_t kind, void* handle)
{
    return CreateObject<PoolingMetaCommand>(device, kind, handle);
}

MvnMetaCommand& CreateMvnMetaCommandObject(Device& device, void* handle)
{
    return CreateObject<MvnMetaCommand>(device, MetaCommandKind::MeanVarianceNormalization, handle);
}

LstmMetaCommand& CreateLstmMetaCommandObject(Device& device, void* handle)
{
    LstmMetaCommand& object = CreateObject<LstmMetaCommand>(device, MetaCommandKind::Lstm, handle);
    // CreateLstmMetaCommandKernels sets these four again after copying the runtime's block; here
    // they give the object a defined state before that.
    object.LstmFirstStepDesc.firstStep = 1;
    object.LstmLaterStepDesc.firstStep = 0;
    object.LstmFirstStepDesc.reversePass = 0;
    object.LstmLaterStepDesc.reversePass = 0;
    return object;
}

void DestroyMetaCommandObject(void* handle)
{
    const MetaCommand* object = *static_cast<MetaCommand**>(handle);
    if (object == nullptr) {
        return;   // a creation that failed before the object existed
    }
    namespace K = MetaCommandKind;
    // The stored kind selects the concrete type, so it must match the type the object was created
    // as. A wrong pairing would walk the wrong records and run the wrong destructor.
    switch (object->Kind) {
    case K::ConvolutionV1:
    case K::Convolution:
        DestroyObject<ConvolutionMetaCommand>(handle);
        return;
    case K::GemmV1:
    case K::Gemm:
        DestroyObject<GemmMetaCommand>(handle);
        return;
    case K::PoolingV1:
    case K::Pooling:
        DestroyObject<PoolingMetaCommand>(handle);
        return;
    case K::MeanVarianceNormalization:
        DestroyObject<MvnMetaCommand>(handle);
        return;
    case K::Lstm:
        DestroyObject<LstmMetaCommand>(handle);
        return;
    case K::DStorageCustom:
        return;   // nothing of the driver's
    default:
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
}

void ReleaseMlKernelRecord(MlKernelRecord& record, Device& device, MetaCommand& metaCommand)
{
    // Exactly one branch runs, chosen by where the kernel came from: the record's own cache entry
    // if loaded, else the nested one if loaded, else the front end's compile output.
    if (record.cacheEntry.request.requestFlags == request_flag::kLoaded) {
        FreeCompileRequestParts(record.cacheEntry.request);
    } else if (record.buildState.kelpCacheEntry.request.requestFlags == request_flag::kLoaded) {
        FreeCompileRequestParts(record.buildState.kelpCacheEntry.request);
    } else {
        // The front end keeps the kernel; the offset table and the patch tokens it handed over.
        metaCommand.device->GetAdapter().OclFrontEnd().FreeCompileOutput(&record.compiledKernel,
                                                                         &record.argumentLayout);
        // Freed only after FreeCompileOutput, which receives the structures that hold these
        // pointers. std::free ignores null, so a record without these arrays passes.
        std::free(record.argumentLayout.offsets);
        std::free(record.compiledKernel.patchTokens);
    }
    // Drops the pointers just freed, so the record no longer refers to them.
    record.compiledKernel = {};
    record.argumentLayout = {};
    // The chunks come from the device's kernel pool, not the metacommand's own, and go back
    // whichever branch ran.
    ChunkPool& pool = device.KernelPool();
    pool.ReleaseChunk(record.dispatchTemplate.kernelChunk, true);
    pool.ReleaseChunk(record.dispatchTemplate.scratchChunk, true);
}

}  // namespace VANTO
