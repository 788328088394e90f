// The driver's object behind a metacommand handle: a common part (its host memory pool and list of
// host chunks, its kind, the prepared switch to the compute pipeline, the device) and a part per kind
// with the normalised create description and the records of the kernels it runs. The runtime's handle
// memory holds the object's address in word 0; the object's last field points back to it.
#pragma once

#include "commands/PipelineSelectBlock.h"
#include "metacommands/CreateDescriptions.h"
#include "mlss/LstmKernels.h"
#include "mlss/MlKernelRecord.h"
#include "platform/ddi/DdiHandles.h"
#include "resources/memory/ChunkPool.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

namespace VANTO {

class Device;

// Host chunks for command data: the pool they come from, their records and the current one.
class HostChunkList {
public:
    HostChunkList() = default;
    ~HostChunkList();
    HostChunkList(const HostChunkList&) = delete;
    HostChunkList& operator=(const HostChunkList&) = delete;

    // Every chunk that holds memory goes back to its pool, every record is released; then the list
    // holds one record of a size-0 chunk from pool, the cursor on it.
    void Reset(MemoryPool& pool);
    // Every record released; the list is empty.
    void Clear();
    std::size_t Count();

private:
    void ReleaseRecords();

    MemoryPool* pool_ = nullptr;
    std::list<BufferChunk> records_;
    std::list<BufferChunk>::iterator cursor_ = records_.end();
    std::mutex mutex_;
};

struct MetaCommand {
    MetaCommand(std::uint32_t kind, Device& device);
    ~MetaCommand();
    MetaCommand(const MetaCommand&) = delete;
    MetaCommand& operator=(const MetaCommand&) = delete;

    MemoryPool Pool;
    HostChunkList HostChunks;
    std::uint32_t Kind;
    PipelineSelectBlock PipelineSelect;   // the compute pipeline's
    Device* device;
};

// The mask kernel's record, its six mask fields and its option string.
struct MaskKernelSlot : MlKernelRecord {
    std::uint32_t MaskSize = 0;
    std::uint32_t MaskXStart = 0;
    std::uint32_t MaskXEnd = 0;
    std::uint32_t MaskYStart = 0;
    std::uint32_t MaskYEnd = 0;
    std::uint32_t MaskOutputOffset = 0;
    std::string options;
};

// Kinds 0 and 3.
struct ConvolutionMetaCommand : MetaCommand {
    using MetaCommand::MetaCommand;
    void* DeviceHandle = nullptr;
    MlKernelRecord ReorderKernel;
    MlKernelRecord PaddingKernel;
    MlKernelRecord CopyKernel;
    ConvolutionKernelRecord ConvKernel;
    MlKernelRecord Expand2ColKernel;
    MaskKernelSlot MaskKernel;
    MlKernelRecord WinogradParamsKernel;
    std::uint64_t ReorderedFilterSize = 0;
    std::uint64_t Expand2ColBufferSize = 0;
    ConvolutionDesc Desc{};
    std::uint32_t FilterPrepared = 0;
    void* HandleMemory = nullptr;
};

// Kinds 1 and 4.
struct GemmMetaCommand : MetaCommand {
    using MetaCommand::MetaCommand;
    void* DeviceHandle = nullptr;
    GemmDesc Desc{};
    MlKernelRecord GemmKernel;
    MlKernelRecord GemmCopyKernel;   // for managed operands
    std::uint32_t GemmOperandsSwapped = 0;
    void* HandleMemory = nullptr;
};

// Kinds 2 and 6.
struct PoolingMetaCommand : MetaCommand {
    using MetaCommand::MetaCommand;
    void* DeviceHandle = nullptr;
    PoolingDesc Desc{};
    std::uint32_t PoolingKernelForm = 0;   // 2: a kernel of three buffers
    MlKernelRecord PoolingKernel;
    void* HandleMemory = nullptr;
};

// Kind 5.
struct MvnMetaCommand : MetaCommand {
    using MetaCommand::MetaCommand;
    void* DeviceHandle = nullptr;
    MvnDesc Desc{};
    MlKernelRecord MvnKernel;
    void* HandleMemory = nullptr;
};

// Kind 7: one description copy for the first time step, one for the later ones.
struct LstmMetaCommand : MetaCommand {
    using MetaCommand::MetaCommand;
    LstmKernelDesc LstmFirstStepDesc{};
    MlKernelRecord LstmFirstGemmKernel;
    MlKernelRecord LstmFirstEltForwardKernel;
    MlKernelRecord LstmFirstEltBackwardKernel;
    LstmKernelDesc LstmLaterStepDesc{};
    MlKernelRecord LstmLaterGemmKernel;
    MlKernelRecord LstmLaterEltForwardKernel;
    MlKernelRecord LstmLaterEltBackwardKernel;
    void* HandleMemory = nullptr;
};

// The object of a kind in the handle memory: handle words 0-2 zeroed, the object (16-byte aligned) in
// word 0, its back pointer set, every record and description zero. A null handle is E_INVALIDARG, no
// memory E_OUTOFMEMORY (word 0 then stays 0).
ConvolutionMetaCommand& CreateConvolutionMetaCommandObject(Device& device, std::uint32_t kind, void* handle);
GemmMetaCommand& CreateGemmMetaCommandObject(Device& device, std::uint32_t kind, void* handle);
PoolingMetaCommand& CreatePoolingMetaCommandObject(Device& device, std::uint32_t kind, void* handle);
MvnMetaCommand& CreateMvnMetaCommandObject(Device& device, void* handle);
LstmMetaCommand& CreateLstmMetaCommandObject(Device& device, void* handle);

// The object in word 0 by its kind: its records released, its pool emptied, freed, word 0 cleared.
// Nothing in word 0 frees nothing; a kind no creation writes is DXGI_ERROR_UNSUPPORTED, nothing freed.
void DestroyMetaCommandObject(void* handle);

// What a built record holds goes back: a kernel found in the cache its read's parts, a compiled one to
// the compiler front end; then its code and scratch chunks to the device's kernel pool. A zero record
// releases nothing.
void ReleaseMlKernelRecord(MlKernelRecord& record, Device& device, MetaCommand& metaCommand);

// Device-core slots 102 and 103. Each calls the video DLL's entry of its slot itself.
HRESULT DdiCreateMetaCommand(Device& device, platform::ddi::GUID guid, std::uint32_t nodeMask, const void* params,
                             std::size_t paramsSize, platform::ddi::D3D12DDI_HMETACOMMAND driverHandle,
                             platform::ddi::D3D12DDI_HRTMETACOMMAND runtimeHandle);
void DdiDestroyMetaCommand(Device& device, platform::ddi::D3D12DDI_HMETACOMMAND driverHandle);

}  // namespace VANTO
