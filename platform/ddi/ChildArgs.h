// The argument records of the device-child create DDIs (queues, allocators, recorders, command lists,
// fences, element layouts, shaders, pipeline libraries) in the 32-bit layout, newest and older forms.
// The fixed-function state descriptions are in StateArgs.h.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// The DDI's input element: the element-layout encoder reads these 24 bytes.
struct D3D12DDIARG_INPUT_ELEMENT_DESC {
    std::uint32_t InputSlot;
    std::uint32_t AlignedByteOffset;
    std::uint32_t Format;
    std::uint32_t InputSlotClass;
    std::uint32_t InstanceDataStepRate;
    std::uint32_t InputRegister;
};
static_assert(sizeof(D3D12DDIARG_INPUT_ELEMENT_DESC) == 24);

struct D3D12DDIARG_CREATEELEMENTLAYOUT {
    const D3D12DDIARG_INPUT_ELEMENT_DESC* pVertexElements;
    std::uint32_t NumElements;
};
static_assert(sizeof(D3D12DDIARG_CREATEELEMENTLAYOUT) == 8);

// The depth-stencil description of the newest layout, and the sizes of the two older ones.
inline constexpr std::uint32_t kDepthStencilDescSize = 72;
inline constexpr std::uint32_t kDepthStencilDescSize000A = 68;
inline constexpr std::uint32_t kDepthStencilDescSize0002 = 60;
// The blend description of 0xC0002: eight render targets whose write-mask byte is followed by three bytes.
inline constexpr std::uint32_t kBlendDescSize0002 = 328;

// The three layouts of the shader create descriptions, by table.
enum class ShaderArgsLayout : std::uint8_t {
    Newest,   // 0xC0014 on
    NoHash,   // 0xC000A: no shader hash
    Oldest,   // 0xC0002: token stream, root signature and flags only
};

// The create description of the shader DDIs in the newest layout. Interface 0xC000A's ends after the
// library index (no shader hash); 0xC0002's is its own record below.
struct D3D12DDIARG_CREATESHADER_FIELDS {
    D3D12DDI_HROOTSIGNATURE hRootSignature;   // must be non-null for a create
    const std::uint32_t* pTokens;             // the token stream (its second word is its length in words)
    std::uint32_t StageValue;                 // hull, domain, geometry and the two newer kinds
    std::uint32_t Flags;
    const D3D12DDI_HPIPELINELIBRARY* pPipelineLibrary;   // null: no library entry
    std::uint32_t LibraryIndex;
    std::uint8_t ShaderHash[16];              // the key of the per-shader overrides
};
static_assert(sizeof(D3D12DDIARG_CREATESHADER_FIELDS) == 40);
inline constexpr std::uint32_t kCreateShaderFields000A = 24;

// A stream-output declaration entry and the fields geometry shaders with stream output add.
struct D3D12DDIARG_STREAM_OUTPUT_DECLARATION_ENTRY {
    std::uint32_t Stream;
    std::uint32_t OutputSlot;
    std::uint32_t RegisterIndex;   // 0xFFFFFFFF: a gap
    std::uint8_t RegisterMask;
    std::uint8_t Padding[3];
};
static_assert(sizeof(D3D12DDIARG_STREAM_OUTPUT_DECLARATION_ENTRY) == 16);

struct D3D12DDIARG_STREAM_OUTPUT_FIELDS {
    const D3D12DDIARG_STREAM_OUTPUT_DECLARATION_ENTRY* pOutputStreamDecl;
    std::uint32_t NumEntries;
    const std::uint32_t* pBufferStridesInBytes;
    std::uint32_t NumStrides;
    std::uint32_t RasterizedStream;
};
static_assert(sizeof(D3D12DDIARG_STREAM_OUTPUT_FIELDS) == 20);

struct D3D12DDIARG_CREATE_GEOMETRY_SHADER_WITH_STREAM_OUTPUT {
    D3D12DDIARG_CREATESHADER_FIELDS Shader;
    D3D12DDIARG_STREAM_OUTPUT_FIELDS StreamOutput;
};
static_assert(sizeof(D3D12DDIARG_CREATE_GEOMETRY_SHADER_WITH_STREAM_OUTPUT) == 60);
// 0xC000A: the stream-output fields follow the library index.
inline constexpr std::uint32_t kStreamOutputFieldsAt000A = kCreateShaderFields000A;

// 0xC0002: the token stream, the root signature and the create flags; no library entry and no shader
// hash. Geometry shaders with stream output add the stream-output fields behind them.
struct D3D12DDIARG_CREATESHADER_0002 {
    const std::uint32_t* pTokens;
    D3D12DDI_HROOTSIGNATURE hRootSignature;
    std::uint32_t Flags;
};
static_assert(sizeof(D3D12DDIARG_CREATESHADER_0002) == 12);

struct D3D12DDIARG_CREATE_GEOMETRY_SHADER_WITH_STREAM_OUTPUT_0002 {
    D3D12DDIARG_CREATESHADER_0002 Shader;
    D3D12DDIARG_STREAM_OUTPUT_FIELDS StreamOutput;
};
static_assert(sizeof(D3D12DDIARG_CREATE_GEOMETRY_SHADER_WITH_STREAM_OUTPUT_0002) == 32);

// The pipeline-library create: the application's blob, which stays valid while the library lives.
struct D3D12DDIARG_CREATE_PIPELINE_LIBRARY {
    std::uint32_t BlobLength;
    const void* pLibraryBlob;
};
static_assert(sizeof(D3D12DDIARG_CREATE_PIPELINE_LIBRARY) == 8);

struct D3D12DDIARG_CREATECOMMANDQUEUE_0050 {
    std::uint32_t QueueFlags;
    std::uint32_t NodeMask;
    std::uint32_t Flags;   // the third field: bit 0 goes to the engine contexts' private data
};
static_assert(sizeof(D3D12DDIARG_CREATECOMMANDQUEUE_0050) == 12);

// 0xC0002 and 0xC000A: the handle memory and the runtime handle come in the record.
struct D3D12DDIARG_CREATECOMMANDQUEUE_0002 {
    D3D12DDI_HCOMMANDQUEUE hDrvCommandQueue;
    D3D12DDI_HRTCOMMANDQUEUE hRTCommandQueue;
    std::uint32_t QueueFlags;
};
static_assert(sizeof(D3D12DDIARG_CREATECOMMANDQUEUE_0002) == 12);

struct D3D12DDIARG_CREATECOMMANDALLOCATOR {
    std::uint32_t QueueFlags;
    std::uint32_t NodeMask;
};
static_assert(sizeof(D3D12DDIARG_CREATECOMMANDALLOCATOR) == 8);

// 0xC0002 to 0xC001E: the handle memory first; the allocator and its recording part in one object.
struct D3D12DDIARG_CREATECOMMANDALLOCATOR_0002 {
    D3D12DDI_HCOMMANDALLOCATOR hDrvCommandAllocator;
    std::uint32_t QueueFlags;
    std::uint32_t NodeMask;
};
static_assert(sizeof(D3D12DDIARG_CREATECOMMANDALLOCATOR_0002) == 12);

struct D3D12DDIARG_CREATECOMMANDRECORDER {
    std::uint32_t QueueFlags;
    std::uint32_t NodeMask;
};
static_assert(sizeof(D3D12DDIARG_CREATECOMMANDRECORDER) == 8);

// The newest command-list create: five words the list construction takes in this order.
struct D3D12DDIARG_CREATECOMMANDLIST {
    std::uint32_t Type;   // 0 direct, 1 bundle
    std::uint32_t QueueFlags;
    D3D12DDI_HCOMMANDALLOCATOR hCommandAllocator;
    D3D12DDI_HPIPELINESTATE hInitialPipelineState;
    std::uint32_t NodeMask;
};
static_assert(sizeof(D3D12DDIARG_CREATECOMMANDLIST) == 20);

// 0xC0002 to 0xC001E: handle memory and runtime handle first, and the recorder the list is bound to.
struct D3D12DDIARG_CREATECOMMANDLIST_0002 {
    D3D12DDI_HCOMMANDLIST hDrvCommandList;
    D3D12DDI_HRTCOMMANDLIST hRTCommandList;
    D3D12DDI_HCOMMANDRECORDER hCommandRecorder;
    std::uint32_t Type;
    std::uint32_t QueueFlags;
    std::uint32_t Unused;
    D3D12DDI_HCOMMANDALLOCATOR hCommandAllocator;
    D3D12DDI_HPIPELINESTATE hInitialPipelineState;
    std::uint32_t NodeMask;
};
static_assert(sizeof(D3D12DDIARG_CREATECOMMANDLIST_0002) == 36);

// A fence's records: 24 bytes each, the u32 at byte 16 carrying the flags.
struct D3D12DDIARG_FENCE_RECORD {
    std::uint32_t Words[4];
    std::uint32_t Flags;
    std::uint32_t Reserved;
};
static_assert(sizeof(D3D12DDIARG_FENCE_RECORD) == 24 && offsetof(D3D12DDIARG_FENCE_RECORD, Flags) == 16);

struct D3D12DDIARG_CREATE_FENCE {
    std::uint32_t Count;
    const D3D12DDIARG_FENCE_RECORD* pRecords;
};
static_assert(sizeof(D3D12DDIARG_CREATE_FENCE) == 8);

}  // namespace platform::ddi
