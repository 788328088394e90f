// A shader-statistics tracker of one pipeline stage: every base shader that pipeline-state creation
// records, with the root constants it reads, how often each shader instance was created and its
// derivatives; written as two CSV reports below the tracker's folder and a text file per shader. A
// device starts with no tracker in any of its fifteen slots; nothing in the driver makes one.
#pragma once

#include "diagnostics/RootConstantInfo.h"
#include "profiles/ShaderOverrideTables.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace VANTO {

struct ShaderInstanceRecord {
    std::uint16_t activeCount = 1;              // counts modulo 65536
    std::vector<std::uint64_t> derivatives;     // one per derivative of the instance; only its length is read
};

// One constant of a derivative.
struct SpecializedConstant {
    std::uint32_t type = 0;
    std::uint32_t RootSignatureBufferOffsetInBytes = 0;
    std::uint32_t ConstantBufferOffsetInBytes = 0;
    std::uint32_t TableOffsetInBytes = 0;
    std::uint32_t value = 0;
};

// A variant of a base shader specialised on constant values. Nothing in the driver makes one yet; the
// reports print whatever the records hold.
struct ShaderDerivativeRecord {
    std::uint64_t constantHash = 0;             // also the name of its text file
    std::vector<std::uint64_t> hashes;
    std::uint32_t FirstFrame = 0;
    std::uint32_t LastFrame = 0;
    std::uint32_t FrameCreated = 0;
    std::uint32_t RefCount = 0;
    std::uint32_t InstanceCount = 0;
    bool dirty = false;                         // its text file is due
    std::vector<SpecializedConstant> constants;
};

// One tracked base shader.
struct ShaderTrackingEntry {
    const std::string* folder = nullptr;        // the tracker's; the tracker outlives its entries
    ShaderHash128 hash;
    std::vector<RootConstantInfo> constants;
    std::unordered_map<std::uint64_t, std::unique_ptr<ShaderDerivativeRecord>> derivatives;
    std::unordered_map<std::uint32_t, ShaderInstanceRecord> instances;
    bool dirty = true;                          // its text files are due
    std::uint32_t FrameCreated = 0;
    ShaderTrackingEntry* pendingNext = nullptr;
    bool pending = false;
};

class ShaderTracker {
public:
    static constexpr std::size_t kMaxNameLength = 63;

    // The folder receives every file of the tracker (no trailing backslash); the name, of at most 63
    // characters (E_INVALIDARG otherwise), starts the two CSV file names; an interval of 0 or 1 lets
    // every flush write.
    ShaderTracker(std::string folder, std::string_view name, std::uint32_t reportInterval);
    // Writes the final reports; file-system failures and a failure to write are not reported.
    ~ShaderTracker();
    ShaderTracker(const ShaderTracker&) = delete;
    ShaderTracker& operator=(const ShaderTracker&) = delete;

    // One shader built for a stage: the instance key is the identity of the stage's record, the
    // constants are copied for a shader seen the first time, the frame is the device's present count.
    void RecordShader(std::uint32_t instanceKey, const ShaderHash128& hash, const RootConstantInfo* constants,
                      std::uint32_t count, std::uint32_t frame);
    // Writes the due files: always when forced, otherwise on frames that are multiples of the interval.
    void FlushReports(std::uint32_t frame, bool force);

    // For inspection while no other thread uses the tracker.
    ShaderTrackingEntry* Entry(const ShaderHash128& hash) const;
    std::uint32_t PendingCount() const { return pendingCount_; }
    bool ReportDirty() const { return reportDirty_; }
    std::uint32_t BaseShaderCreateCount() const { return baseShaderCreateCount_; }

private:
    // Called with the mutex held.
    void WriteShaderReportCsv();
    void WriteShaderReportRow(const ShaderTrackingEntry& entry, std::ostream& out);
    void WriteTrackingInfo(const ShaderTrackingEntry& entry);
    void WriteDerivativeHashes(ShaderDerivativeRecord& record, const std::string& folder);

    std::mutex mutex_;
    std::unordered_map<ShaderHash128, std::unique_ptr<ShaderTrackingEntry>, ShaderHash128Hasher> shaders_;
    std::string folder_;
    char name_[kMaxNameLength + 1] = {};
    ShaderTrackingEntry* pendingHead_ = nullptr;
    ShaderTrackingEntry* pendingTail_ = nullptr;
    std::uint32_t pendingCount_ = 0;
    std::uint32_t baseShaderCreateCount_ = 0;
    std::uint32_t baseShaderDeleteCount_ = 0;
    std::uint32_t shaderDerivativeCreateCount_ = 0;
    std::uint32_t reportInterval_ = 0;
    bool reportDirty_ = false;
};

// The hash as 32 lowercase hexadecimal digits: bytes 8-15 then bytes 0-7, each read little-endian.
void WriteShaderHash(std::ostream& out, const ShaderHash128& hash);
// Both halves zero-padded to 16 digits, high first; leaves the stream in hexadecimal with '0' as fill.
void WriteHex128(std::ostream& out, std::uint64_t high, std::uint64_t low);

}  // namespace VANTO
