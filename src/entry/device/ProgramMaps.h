// The device's compiled-program maps (eight, each under its own reader-writer lock: lookups shared,
// inserts exclusive) and the per-stage record map. Pipeline compilation decides what the keys mean;
// the device owns the maps and releases what is left in them at teardown.
#pragma once

#include "pipeline/ShaderCompiler.h"
#include "platform/kernel/ReaderWriterLock.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace VANTO {

// A compiled program: either the entry owns its three kernel-binary buffers, or the compiler owns the
// program and releases it.
struct ProgramEntry {
    bool ownsBinaries = false;
    std::array<std::vector<std::uint8_t>, 3> binaries;
    void* program = nullptr;
};

struct ProgramMap {
    std::map<std::uint64_t, ProgramEntry> entries;
    platform::ReaderWriterLock lock;
};

class ProgramMaps {
public:
    static constexpr unsigned kCount = 8;
    // The map whose entries need no release.
    static constexpr unsigned kUnreleasedMap = 6;

    explicit ProgramMaps(ShaderCompiler<AdapterTraits_Ryl9>* compiler) : compiler_(compiler) {}
    // Programs the compiler owns go back to it; owned binaries go with their entries.
    ~ProgramMaps();
    ProgramMaps(const ProgramMaps&) = delete;
    ProgramMaps& operator=(const ProgramMaps&) = delete;

    ProgramMap& Map(unsigned index) { return maps_[index]; }
    ShaderCompiler<AdapterTraits_Ryl9>* Compiler() const { return compiler_; }

private:
    std::array<ProgramMap, kCount> maps_;
    ShaderCompiler<AdapterTraits_Ryl9>* compiler_;
};

// Compiler stage records by 64-bit key: found under the shared lock, a missing key inserted under the
// exclusive lock.
class StageRecordMap {
public:
    StageRecordMap() : records_(16) { records_.max_load_factor(1.0f); }

    void* Find(std::uint64_t key);
    // The record kept for the key: the existing one, or `record` when the key was missing.
    void* Insert(std::uint64_t key, void* record);

private:
    std::unordered_map<std::uint64_t, void*> records_;
    platform::ReaderWriterLock lock_;
};

}  // namespace VANTO
