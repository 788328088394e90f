// The runtime's side of opening an adapter: the AdapterInfoBlock it prepares (stamp, count and one
// AdapterRecord per adapter, with defaults for a Ryl9 part) and the open-adapter argument block.
#pragma once

#include "platform/ddi/AdapterInfo.h"
#include "platform/ddi/AdapterInterface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::runtime {

struct AddressRange {
    std::uint64_t base;
    std::uint64_t end;  // exclusive
};

// The GPU address-range table of the default record.
const std::array<AddressRange, ddi::kAdapterAddressRangeCount>& Ryl9AddressRanges();

// One AdapterRecord inside a block; every accessor takes a byte offset and works unaligned, little-endian.
class AdapterRecordView {
public:
    explicit AdapterRecordView(std::uint8_t* bytes) : bytes_(bytes) {}

    std::uint8_t Get8(std::uint32_t offset) const;
    std::uint32_t Get32(std::uint32_t offset) const;
    std::uint64_t Get64(std::uint32_t offset) const;
    void Set8(std::uint32_t offset, std::uint8_t value);
    void Set32(std::uint32_t offset, std::uint32_t value);
    void Set64(std::uint32_t offset, std::uint64_t value);
    // Sets or clears one bit of the u32 at offset.
    void SetBit32(std::uint32_t offset, unsigned bit, bool on);

    AddressRange Range(std::uint32_t index) const;
    void SetRange(std::uint32_t index, AddressRange range);

    std::uint8_t* Bytes() { return bytes_; }

    // Writes the Ryl9 defaults over the whole record (see AdapterRecordDefaults.cpp).
    void ApplyRyl9Defaults();

private:
    std::uint8_t* bytes_;
};

class AdapterInfoBlock {
public:
    // Stamp 20280, the given count and that many default records; the memory always has room for the
    // four records the stamp stands for, so a count above one can be read without overrunning.
    explicit AdapterInfoBlock(std::uint32_t count = 1);

    std::uint8_t* Data() { return bytes_.data(); }
    std::size_t Size() const { return bytes_.size(); }

    std::uint32_t Stamp() const;
    void SetStamp(std::uint32_t stamp);
    std::uint32_t Count() const;
    void SetCount(std::uint32_t count);

    AdapterRecordView Record(std::uint32_t index = 0);

private:
    std::vector<std::uint8_t> bytes_;
};

// The address the runtime stand-in passes as its own adapter handle unless a test chooses another.
const void* DefaultRuntimeAdapterHandle();

// Field 0: the runtime adapter handle; field 1: the info block; field 2: the adapter callbacks;
// field 3: the table the driver fills.
ddi::D3D12DDIARG_OPENADAPTER MakeOpenAdapterArgs(AdapterInfoBlock& info,
                                                 const ddi::D3DDDI_ADAPTERCALLBACKS* adapterCallbacks,
                                                 ddi::D3D12DDI_ADAPTERFUNCS* adapterFuncs,
                                                 const void* runtimeAdapter = DefaultRuntimeAdapterHandle());

}  // namespace platform::runtime
