#include "entry/VendorExtension.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "entry/device/ThreadRequests.h"

#include <cstring>

namespace VANTO {

namespace {

namespace F = ExtensionField;
using Outcome = RequestOutcome;

struct KindRange {
    std::uint32_t first;
    std::uint32_t last;
    RequestKindRule rule;
};

// Request kinds; every kind no row names is invalid.
constexpr KindRange kRequestKinds[] = {
    {2, 2, {Outcome::Parked, 188}},          // input elements, first layout
    {3, 3, {Outcome::Parked, 44}},           // shader compilation, first layout
    {4, 8, {Outcome::Refused, 0}},
    {14, 17, {Outcome::Refused, 0}},
    {18, 18, {Outcome::Parked, 40}},         // command queue, first layout
    {10000, 10000, {Outcome::Parked, 84}},   // input elements, second layout
    {10001, 10005, {Outcome::Refused, 0}},
    {10011, 10014, {Outcome::Refused, 0}},
    {10020, 10021, {Outcome::Refused, 0}},
    {20000, 20000, {Outcome::Parked, 40}},   // command queue, second layout
    {20001, 20001, {Outcome::Parked, 44}},   // shader compilation, second layout
    {20002, 20002, {Outcome::Parked, 44}},   // resource
};

std::uint32_t ReadU32(const std::uint8_t* record, std::uint32_t offset)
{
    std::uint32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

void WriteU32(std::uint8_t* record, std::uint32_t offset, std::uint32_t value)
{
    std::memcpy(record + offset, &value, sizeof value);
}

void WriteResult(std::uint8_t* record, HRESULT hr) { WriteU32(record, F::Result, static_cast<std::uint32_t>(hr)); }

// The adapter words the replies copy, in reply order.
constexpr std::uint32_t kReplyRecordWords[] = {RecordField::ExtensionWords + 4, RecordField::ExtensionWords,
                                               RecordField::ProductFamily, RecordField::UnitCount,
                                               RecordField::ExtensionWords + 8, RecordField::ExtensionWords + 12};

constexpr std::uint32_t kProductFamilyWithThree = 1210;

void CopyRecordWords(const AdapterRecord& adapterRecord, std::uint8_t* record, std::uint32_t at)
{
    for (std::uint32_t word : kReplyRecordWords) {
        WriteU32(record, at, adapterRecord.U32(word));
        at += 4;
    }
}

// The device's first capability query opens the interface and drops what this thread had parked.
void OpenInterface(Device& device)
{
    VendorExtensionState& state = device.VendorExtension();
    if (state.answered == 0) {
        ClearThreadRequest();
        state.answered = 1;
    }
}

}  // namespace

ExtensionMagic FindExtensionMagic(const void* magic)
{
    for (std::size_t i = 0; i < kExtensionMagics.size(); ++i) {
        if (std::memcmp(magic, kExtensionMagics[i].data(), kExtensionMagicLength) == 0) {
            return static_cast<ExtensionMagic>(i);
        }
    }
    return ExtensionMagic::None;
}

RequestKindRule RuleOfRequestKind(std::uint32_t kind)
{
    for (const KindRange& range : kRequestKinds) {
        if (kind >= range.first && kind <= range.last) {
            return range.rule;
        }
    }
    return {Outcome::Invalid, 0};
}

void AnswerCapsQuery1(Device& device, std::uint8_t* record, std::uint32_t size)
{
    RequireArgument(size >= kCapsReply1Size);
    OpenInterface(device);
    device.VendorExtension().word0 = ReadU32(record, F::Payload);
    WriteU32(record, 36, kExtensionInterfaceVersion);
    WriteU32(record, 40, kDriverBuildNumber);
    CopyRecordWords(device.GetAdapter().Record(), record, 44);
    WriteResult(record, S_OK);
}

void AnswerCapsQuery2(Device& device, std::uint8_t* record, std::uint32_t size)
{
    RequireArgument(size >= kCapsReply2Size);
    OpenInterface(device);
    VendorExtensionState& state = device.VendorExtension();
    std::memcpy(&state.value, record + F::Payload, sizeof state.value);
    state.word1 = ReadU32(record, 40);
    const AdapterRecord& adapterRecord = device.GetAdapter().Record();
    WriteU32(record, 44, adapterRecord.U32(RecordField::ProductFamily) == kProductFamilyWithThree ? 3 : 1);
    WriteU32(record, 48, 4);
    WriteU32(record, 52, 0);
    WriteU32(record, 68, kDriverBuildNumber);
    std::memcpy(record + 72, kDriverVersionString.data(), kDriverVersionString.size());
    record[72 + kDriverVersionString.size()] = 0;
    CopyRecordWords(adapterRecord, record, 104);
    WriteResult(record, S_OK);
}

void DispatchExtensionRequest(Device* device, void* memory, std::size_t bytes)
{
    RequireArgument(memory != nullptr && bytes >= F::HeaderSize);
    auto* record = static_cast<std::uint8_t*>(memory);
    const std::uint32_t kind = ReadU32(record, F::Kind);
    const ExtensionMagic magic = FindExtensionMagic(record + F::Magic);
    const std::uint32_t size = ReadU32(record, F::Size);

    if (kind == 0) {
        RequireArgument(magic == ExtensionMagic::Caps1 || magic == ExtensionMagic::Caps2);
        // The replies are written up to the size the record claims: never past the heap's memory.
        RequireArgument(device != nullptr && size <= bytes);
        if (magic == ExtensionMagic::Caps2) {
            AnswerCapsQuery2(*device, record, size);
        } else {
            AnswerCapsQuery1(*device, record, size);
        }
        return;
    }

    RequireArgument(magic == ExtensionMagic::Request1 || magic == ExtensionMagic::Request2);
    const RequestKindRule rule = RuleOfRequestKind(kind);
    if (rule.outcome == Outcome::Invalid || size > bytes) {
        WriteResult(record, E_INVALIDARG);
        Throw(E_INVALIDARG);
    }
    if (rule.outcome == Outcome::Refused || size < rule.minimumSize) {
        WriteResult(record, E_OUTOFMEMORY);
        return;
    }
    if (device != nullptr) {
        ParkThreadRequest(record, bytes);
    }
    WriteResult(record, S_OK);
}

}  // namespace VANTO
