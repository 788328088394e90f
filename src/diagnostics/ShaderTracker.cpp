#include "diagnostics/ShaderTracker.h"

#include "core/Exception.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

ShaderTracker::ShaderTracker(std::string folder, std::string_view name, std::uint32_t reportInterval)
    : folder_(std::move(folder)), reportInterval_(reportInterval)
{
    if (name.size() > kMaxNameLength) {
        Throw(E_INVALIDARG);
    }
    std::memcpy(name_, name.data(), name.size());
}

ShaderTracker::~ShaderTracker()
{
    // A destructor cannot pass a failure on: reports that cannot be written are lost.
    try {
        FlushReports(0xFFFFFFFFu, true);
        std::lock_guard lock(mutex_);
        shaders_.clear();
    } catch (...) {
    }
}

void ShaderTracker::RecordShader(std::uint32_t instanceKey, const ShaderHash128& hash,
                                 const RootConstantInfo* constants, std::uint32_t count, std::uint32_t frame)
{
    std::lock_guard lock(mutex_);
    ShaderTrackingEntry* entry;
    if (auto found = shaders_.find(hash); found == shaders_.end()) {
        auto made = std::make_unique<ShaderTrackingEntry>();
        made->folder = &folder_;
        made->hash = hash;
        if (count != 0 && constants != nullptr) {
            made->constants.assign(constants, constants + count);
        }
        // Only the parts of the address that the constant's type uses are kept.
        for (RootConstantInfo& constant : made->constants) {
            if (constant.type == root_constant_type::k32BitConstants) {
                constant.ConstantBufferOffsetInBytes = 0;
                constant.TableOffsetInBytes = 0;
            } else if (constant.type == root_constant_type::kConstantBufferView) {
                constant.TableOffsetInBytes = 0;
            }
        }
        made->instances.emplace(instanceKey, ShaderInstanceRecord{});
        made->FrameCreated = frame;
        entry = made.get();
        shaders_.emplace(hash, std::move(made));
    } else {
        entry = found->second.get();
        auto [instance, added] = entry->instances.try_emplace(instanceKey);
        if (!added) {
            ++instance->second.activeCount;
        }
        entry->dirty = true;
    }
    if (!entry->pending) {
        if (pendingTail_ == nullptr) {
            pendingHead_ = entry;
        } else {
            pendingTail_->pendingNext = entry;
        }
        pendingTail_ = entry;
        entry->pending = true;
        ++pendingCount_;
    }
    ++baseShaderCreateCount_;
    reportDirty_ = true;
}

void ShaderTracker::FlushReports(std::uint32_t frame, bool force)
{
    std::lock_guard lock(mutex_);
    if (!force && reportInterval_ > 1 && frame % reportInterval_ != 0) {
        return;
    }
    // Each entry leaves the list before its files are written, so a failure leaves the list whole.
    while (ShaderTrackingEntry* entry = pendingHead_) {
        pendingHead_ = entry->pendingNext;
        if (pendingHead_ == nullptr) {
            pendingTail_ = nullptr;
        }
        entry->pendingNext = nullptr;
        entry->pending = false;
        --pendingCount_;
        WriteTrackingInfo(*entry);
        entry->dirty = false;
    }
    if (reportDirty_) {
        WriteShaderReportCsv();
        reportDirty_ = false;
    }
}

ShaderTrackingEntry* ShaderTracker::Entry(const ShaderHash128& hash) const
{
    const auto found = shaders_.find(hash);
    return found != shaders_.end() ? found->second.get() : nullptr;
}

}  // namespace VANTO
