// The state-object description of the create and add-to DDIs in the 32-bit layout, and the subobject
// descriptions the driver reads. Words whose runtime meaning the driver does not need keep neutral
// names: the state-object hash reads them by position.
#pragma once

#include "platform/ddi/DdiHandles.h"

#include <cstddef>
#include <cstdint>

namespace platform::ddi {

// Subobject types.
inline constexpr std::uint32_t kSubobjectStateObjectConfig = 0;
inline constexpr std::uint32_t kSubobjectGlobalRootSignature = 1;
inline constexpr std::uint32_t kSubobjectLocalRootSignature = 2;
inline constexpr std::uint32_t kSubobjectNodeMask = 3;
inline constexpr std::uint32_t kSubobjectDxilLibrary = 5;
inline constexpr std::uint32_t kSubobjectExistingCollection = 6;
inline constexpr std::uint32_t kSubobjectShaderConfig = 9;
inline constexpr std::uint32_t kSubobjectPipelineConfig = 10;
inline constexpr std::uint32_t kSubobjectHitGroup = 11;
inline constexpr std::uint32_t kSubobjectExportSummary = 0x100000;

struct D3D12DDI_STATE_SUBOBJECT {
    std::uint32_t Type;
    const void* pDesc;
};
static_assert(sizeof(D3D12DDI_STATE_SUBOBJECT) == 8);

struct D3D12DDI_STATE_OBJECT_DESC {
    std::uint32_t Type;
    std::uint32_t NumSubobjects;
    const D3D12DDI_STATE_SUBOBJECT* pSubobjects;
};
static_assert(sizeof(D3D12DDI_STATE_OBJECT_DESC) == 12);

// The add-to description: a state-object description, then the state object it grows from.
struct D3D12DDI_ADD_TO_STATE_OBJECT_DESC {
    D3D12DDI_STATE_OBJECT_DESC Description;
    D3D12DDI_HSTATEOBJECT hExistingStateObject;
};
static_assert(sizeof(D3D12DDI_ADD_TO_STATE_OBJECT_DESC) == 16);

struct D3D12DDI_EXPORT_DESC {
    const char16_t* Name;
    const char16_t* ExportToRename;
    std::uint32_t Flags;
};
static_assert(sizeof(D3D12DDI_EXPORT_DESC) == 12);

struct D3D12DDI_STATE_OBJECT_CONFIG {
    std::uint32_t Flags;
};

struct D3D12DDI_ROOT_SIGNATURE_SUBOBJECT {
    D3D12DDI_HROOTSIGNATURE hRootSignature;
};

struct D3D12DDI_DXIL_LIBRARY_DESC {
    const void* pShaderBytecode;
    std::uint32_t BytecodeLength;   // bytes
    std::uint32_t NumExports;
    const D3D12DDI_EXPORT_DESC* pExports;
};
static_assert(sizeof(D3D12DDI_DXIL_LIBRARY_DESC) == 16);

struct D3D12DDI_EXISTING_COLLECTION_DESC {
    D3D12DDI_HSTATEOBJECT hExistingCollection;
    std::uint32_t NumExports;
    const D3D12DDI_EXPORT_DESC* pExports;
};
static_assert(sizeof(D3D12DDI_EXISTING_COLLECTION_DESC) == 12);

// The shader and pipeline configurations: two words each.
struct D3D12DDI_RAYTRACING_CONFIG {
    std::uint32_t Words[2];
};

struct D3D12DDI_HIT_GROUP_DESC {
    const char16_t* HitGroupExport;
    std::uint32_t Type;
    const char16_t* AnyHitShaderImport;
    const char16_t* ClosestHitShaderImport;
    const char16_t* IntersectionShaderImport;
    std::uint32_t Word5;
};
static_assert(sizeof(D3D12DDI_HIT_GROUP_DESC) == 24);

struct D3D12DDI_EXPORT_SUMMARY_ENTRY {
    const char16_t* Name;
    const char16_t* Word1Name;
    std::uint32_t Word2;
    std::uint32_t Word3;
    std::uint32_t Word4;
};
static_assert(sizeof(D3D12DDI_EXPORT_SUMMARY_ENTRY) == 20);

struct D3D12DDI_EXPORT_SUMMARY_DESC {
    std::uint32_t NumEntries;
    const D3D12DDI_EXPORT_SUMMARY_ENTRY* pEntries;
    std::uint32_t Word2;
};
static_assert(sizeof(D3D12DDI_EXPORT_SUMMARY_DESC) == 12);

}  // namespace platform::ddi
