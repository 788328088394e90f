// The process-wide registry of the library's kernels: id to record, with each kernel's embedded text,
// identity, lowest render-core family and capability mask.
#pragma once

#include "mlss/MlssTypes.h"

#include <cstdint>
#include <map>
#include <string>

namespace MLSS {

struct KernelRegistryRecord {
    const char* source = nullptr;   // not owned
    std::uint32_t sourceLength = 0; // line ends counted as two, plus the NUL
    std::uint64_t sourceHash = 0;   // fixed identity of the text; heads every shader key
    std::uint32_t reserved = 0;
    std::uint32_t minRenderCoreFamily = 0;
    std::uint32_t id = 0;
    std::string name;
    std::string entry;              // nothing reads it
    MlssCapabilityMask capabilities{};
};

// Looking an id up with operator[] inserts an empty record: a lookup never fails.
using KernelRegistry = std::map<std::uint32_t, KernelRegistryRecord>;

// The registry the shaders look their kernels up in.
KernelRegistry& GetKernelRegistry();

// Registers the built-in records the adapter's render-core family allows (all of them for a null
// adapter); a forced kernel id in the context admits only that one of the forced-capable kernels.
void BuildKernelRegistry(KernelRegistry& registry, const VANTO::Adapter* adapter, const MlssContext& context);

KernelRegistryRecord MakeKernelRegistryRecord(std::string name, std::string entry, std::uint32_t id,
                                              const char* source, std::uint32_t sourceLength,
                                              std::uint64_t sourceHash, std::uint32_t reserved,
                                              std::uint32_t minRenderCoreFamily, const std::uint8_t* capabilities);

// Copies the numbers and the mask and moves the strings (the source's are left empty).
KernelRegistryRecord& AssignKernelRegistryRecord(KernelRegistryRecord& target, KernelRegistryRecord& source);

}  // namespace MLSS
