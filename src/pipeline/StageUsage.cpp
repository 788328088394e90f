#include "pipeline/StageUsage.h"

#include "diagnostics/ShaderTracker.h"
#include "entry/device/Device.h"
#include "pipeline/RecordBytes.h"
#include "pipeline/RootSignature.h"
#include "pipeline/ShaderObject.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace VANTO {

// Root constants come in the layout of the compiler's 39-byte binding descriptions.
static_assert(sizeof(RootConstantInfo) == kBindingDescriptionBytes);

namespace {

constexpr std::uint32_t kDataStatic = 8;   // D3D12_ROOT_DESCRIPTOR_FLAG / DESCRIPTOR_RANGE_FLAG_DATA_STATIC
constexpr std::uint32_t kLargestFrame = 0xFFFFFFFF;

bool IsRootDescriptor(std::uint32_t type) { return type >= 2 && type <= 4; }   // CBV, SRV, UAV

// The register a root parameter declares: a root descriptor's or constants' shader register, a
// table's first range's base register.
bool ParameterRegister(const RootSignature::Parameter& parameter, std::uint32_t& reg)
{
    if (parameter.ParameterType == 0) {
        if (parameter.DescriptorTable.NumDescriptorRanges == 0 || parameter.DescriptorTable.pDescriptorRanges == nullptr) {
            return false;
        }
        reg = parameter.DescriptorTable.pDescriptorRanges[0].BaseShaderRegister;
        return true;
    }
    reg = parameter.ParameterType == 1 ? parameter.Constants.ShaderRegister : parameter.Descriptor.ShaderRegister;
    return true;
}

bool DeclaredStatic(const BindingEntry& entry, const RootSignature::Parameter& parameter)
{
    if (entry.kind == binding_kind::kRootDescriptor) {
        return IsRootDescriptor(parameter.ParameterType) && (parameter.Descriptor.Flags & kDataStatic) != 0;
    }
    if (entry.kind == binding_kind::kDescriptorTable && parameter.ParameterType == 0) {
        const std::uint32_t range = entry.TableOffset() / 4;
        return range < parameter.DescriptorTable.NumDescriptorRanges &&
               (parameter.DescriptorTable.pDescriptorRanges[range].Flags & kDataStatic) != 0;
    }
    return false;
}

// The entry a description of this kind merges into, or null.
BindingEntry* MergeTarget(std::list<BindingEntry>& entries, std::uint32_t kind, const std::uint32_t (&words)[3])
{
    for (BindingEntry& entry : entries) {
        if (entry.kind != kind) {
            continue;
        }
        if (kind == binding_kind::kShared ||
            (kind == binding_kind::kRootDescriptor && entry.words[0] == words[0]) ||
            (kind == binding_kind::kDescriptorTable && entry.words[0] == words[0] && entry.words[2] == words[2])) {
            return &entry;
        }
    }
    return nullptr;
}

void Collect(const PipelineDeviceValues& values, BindingDescriptions descriptions, StageUsageRecord& record)
{
    for (std::uint32_t i = 0; i < descriptions.count; ++i) {
        const std::uint8_t* description = descriptions.data + std::size_t{i} * kBindingDescriptionBytes;
        const std::uint32_t kind = ReadAt<std::uint32_t>(description, 0);
        if ((kind == binding_kind::kShared && values.bindingTracking[1] == 0) ||
            (kind == binding_kind::kDescriptorTable && values.bindingTracking[0] == 0)) {
            continue;
        }
        std::uint32_t words[3] = {ReadAt<std::uint32_t>(description, 4), ReadAt<std::uint32_t>(description, 8),
                                  ReadAt<std::uint32_t>(description, 12)};
        if (kind <= binding_kind::kRootDescriptor) {
            words[1] = 0;
        }
        if (kind == binding_kind::kShared) {
            words[0] = 0;
        }
        if (kind == binding_kind::kShared || kind == binding_kind::kRootDescriptor) {
            words[2] = 0;
        }
        if (kind <= binding_kind::kRootDescriptor && MergeTarget(record.collected, kind, words) != nullptr) {
            continue;
        }
        BindingEntry& entry = record.collected.emplace_back();
        entry.kind = kind;
        std::copy(std::begin(words), std::end(words), entry.words);
        entry.position = static_cast<std::uint32_t>(record.collected.size() - 1);
    }
    if (record.collected.size() > kMaxUsageEntries) {
        throw std::length_error("list too long");
    }
    record.entries.assign(std::make_move_iterator(record.collected.begin()), std::make_move_iterator(record.collected.end()));
    record.collected.clear();
    if (record.entries.empty()) {
        record.mayGrow = 0;
    }
}

void MarkDeclaredStatic(StageUsageRecord& record, const RootSignature* root)
{
    if (root == nullptr) {
        return;
    }
    for (BindingEntry& entry : record.entries) {
        for (const RootSignature::Parameter& parameter : root->Parameters()) {
            std::uint32_t reg = 0;
            if (!ParameterRegister(parameter, reg) || reg != entry.Register()) {
                continue;
            }
            if (DeclaredStatic(entry, parameter)) {
                MarkStaticBindings(entry);
            }
            break;   // the first parameter with the register decides
        }
    }
}

void RetireEntry(BindingEntry& entry, std::uint32_t frameValue)
{
    std::sort(entry.pairs.begin(), entry.pairs.end(),
              [](const UsagePair& a, const UsagePair& b) { return a.first < b.first; });
    std::erase_if(entry.pairs, [frameValue](const UsagePair& pair) { return pair.first < frameValue; });
    if (frameValue == kLargestFrame) {
        entry.isStatic = 1;
    }
}

}  // namespace

void MarkStaticBindings(BindingEntry& entry) { RetireEntry(entry, kLargestFrame); }

void RetireUsage(StageUsageRecord& record, std::uint32_t frameValue)
{
    std::lock_guard lock(record.mutex);
    bool allStatic = !record.entries.empty();
    for (BindingEntry& entry : record.entries) {
        RetireEntry(entry, frameValue);
        allStatic = allStatic && entry.isStatic != 0;
    }
    record.final = allStatic ? 1 : 0;
}

void RecordStageUsage(Device& device, std::uint32_t stageCode, BindingDescriptions descriptions,
                      const ShaderObject* shader, const RootSignature* root, std::unique_ptr<StageUsageRecord>& usage,
                      std::unique_ptr<StageIdentityRecord>& identity, std::uint32_t& trackedStageMask)
{
    PipelineDeviceValues& values = device.PipelineValues();
    if (shader == nullptr || stageCode >= kUsageStageCodes ||
        values.trackerSlots[stageCode] == PipelineDeviceValues::kUntracked || descriptions.count == 0 ||
        descriptions.data == nullptr) {
        return;
    }
    // A record that cannot be had leaves the stage untracked; it does not fail the pipeline.
    std::unique_ptr<StageUsageRecord> builtUsage(new (std::nothrow) StageUsageRecord);
    std::unique_ptr<StageIdentityRecord> builtIdentity(new (std::nothrow) StageIdentityRecord);
    usage.reset();
    identity.reset();
    if (builtUsage == nullptr || builtIdentity == nullptr) {
        return;
    }
    builtUsage->shaderHash = shader->ShaderHash();
    builtUsage->stageCode = stageCode;
    builtUsage->deviceWordMinusOne = values.usageWord - 1;
    Collect(values, descriptions, *builtUsage);
    builtIdentity->shaderHash = shader->ShaderHash();
    builtIdentity->stageCode = stageCode;
    usage = std::move(builtUsage);
    identity = std::move(builtIdentity);
    trackedStageMask |= 1u << stageCode;
    if (usage->final == 0) {
        MarkDeclaredStatic(*usage, root);
    }
    RetireUsage(*usage, values.trackerSlots[stageCode]);
    if (ShaderTracker* tracker = device.Tracker(stageCode).get(); tracker != nullptr) {
        // The record's identity keys the shader instance; stages carry no root-constant list yet.
        tracker->RecordShader(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(usage.get())),
                              usage->shaderHash, nullptr, 0, device.PresentCounter().load());
    }
}

}  // namespace VANTO
