#include "platform/runtime/AdapterInfoBlock.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform::runtime {

namespace {

template <typename T>
T Load(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Store(std::uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

void CheckField(std::uint32_t offset, std::uint32_t width)
{
    if (offset + width > ddi::kAdapterRecordSize) {
        throw std::out_of_range("AdapterRecord field beyond the record's 5068 bytes");
    }
}

const char kRuntimeAdapterTag = 0;

}  // namespace

std::uint8_t AdapterRecordView::Get8(std::uint32_t offset) const
{
    CheckField(offset, 1);
    return bytes_[offset];
}

std::uint32_t AdapterRecordView::Get32(std::uint32_t offset) const
{
    CheckField(offset, 4);
    return Load<std::uint32_t>(bytes_ + offset);
}

std::uint64_t AdapterRecordView::Get64(std::uint32_t offset) const
{
    CheckField(offset, 8);
    return Load<std::uint64_t>(bytes_ + offset);
}

void AdapterRecordView::Set8(std::uint32_t offset, std::uint8_t value)
{
    CheckField(offset, 1);
    bytes_[offset] = value;
}

void AdapterRecordView::Set32(std::uint32_t offset, std::uint32_t value)
{
    CheckField(offset, 4);
    Store(bytes_ + offset, value);
}

void AdapterRecordView::Set64(std::uint32_t offset, std::uint64_t value)
{
    CheckField(offset, 8);
    Store(bytes_ + offset, value);
}

void AdapterRecordView::SetBit32(std::uint32_t offset, unsigned bit, bool on)
{
    const std::uint32_t mask = 1u << bit;
    const std::uint32_t v = Get32(offset);
    Set32(offset, on ? (v | mask) : (v & ~mask));
}

AddressRange AdapterRecordView::Range(std::uint32_t index) const
{
    if (index >= ddi::kAdapterAddressRangeCount) {
        throw std::out_of_range("GPU address-range index above 10");
    }
    const std::uint32_t at = ddi::AdapterRecordField::AddressRanges + index * ddi::kAdapterAddressRangeSize;
    return {Get64(at), Get64(at + 8)};
}

void AdapterRecordView::SetRange(std::uint32_t index, AddressRange range)
{
    if (index >= ddi::kAdapterAddressRangeCount) {
        throw std::out_of_range("GPU address-range index above 10");
    }
    const std::uint32_t at = ddi::AdapterRecordField::AddressRanges + index * ddi::kAdapterAddressRangeSize;
    Set64(at, range.base);
    Set64(at + 8, range.end);
}

AdapterInfoBlock::AdapterInfoBlock(std::uint32_t count)
    : bytes_(ddi::AdapterRecordOffset(std::max<std::uint32_t>(count, 4)), 0)
{
    SetStamp(ddi::kAdapterInfoStamp);
    SetCount(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Record(i).ApplyRyl9Defaults();
    }
}

std::uint32_t AdapterInfoBlock::Stamp() const
{
    return Load<std::uint32_t>(bytes_.data() + ddi::kAdapterInfoStampOffset);
}

void AdapterInfoBlock::SetStamp(std::uint32_t stamp)
{
    Store(bytes_.data() + ddi::kAdapterInfoStampOffset, stamp);
}

std::uint32_t AdapterInfoBlock::Count() const
{
    return Load<std::uint32_t>(bytes_.data() + ddi::kAdapterInfoCountOffset);
}

void AdapterInfoBlock::SetCount(std::uint32_t count)
{
    Store(bytes_.data() + ddi::kAdapterInfoCountOffset, count);
}

AdapterRecordView AdapterInfoBlock::Record(std::uint32_t index)
{
    if (ddi::AdapterRecordOffset(index + 1) > bytes_.size()) {
        throw std::out_of_range("AdapterRecord index beyond the block");
    }
    return AdapterRecordView(bytes_.data() + ddi::AdapterRecordOffset(index));
}

const void* DefaultRuntimeAdapterHandle()
{
    return &kRuntimeAdapterTag;
}

ddi::D3D12DDIARG_OPENADAPTER MakeOpenAdapterArgs(AdapterInfoBlock& info,
                                                 const ddi::D3DDDI_ADAPTERCALLBACKS* adapterCallbacks,
                                                 ddi::D3D12DDI_ADAPTERFUNCS* adapterFuncs,
                                                 const void* runtimeAdapter)
{
    ddi::D3D12DDIARG_OPENADAPTER args{};
    args.hRTAdapter.handle = runtimeAdapter;
    args.hAdapter.pDrvPrivate = info.Data();
    args.pAdapterCallbacks = adapterCallbacks;
    args.pAdapterFuncs = adapterFuncs;
    return args;
}

}  // namespace platform::runtime
