// Clears and copies on direct lists of a device, with the list's clear and copy pairs scripted: what a
// list recorded after its tag is read back through the command-stream reader, what it asked of the
// blit engine from the doubles.
#pragma once

#include "ScriptedClearCopyPairs.h"
#include "SurfaceOperationsFixture.h"

#include "entry/device/Device.h"

#include <optional>

namespace test {

class ClearCopy : public SurfaceOperations {
protected:
    void TearDown() override
    {
        scripted.reset();
        SurfaceOperations::TearDown();
    }

    // A direct list that recorded its tag; the device's scratch address, where the closing flushes write.
    VANTO::CommandListRyl9& Tagged() { return Recorded(kTag); }
    std::uint64_t Scratch() { return Device().BufferSet().GpuAddress(); }
    static std::uint64_t AddressOf(const DecodedPacket& p, unsigned low = 2)
    {
        return p.dwords[low] | std::uint64_t{p.dwords[low + 1] & 0xFFFF} << 32;
    }
    static std::vector<DecodedPacket> Named(const std::vector<DecodedPacket>& work, std::string_view name)
    {
        std::vector<DecodedPacket> found;
        for (const DecodedPacket& p : work) {
            if (p.Name() == name) {
                found.push_back(p);
            }
        }
        return found;
    }

    std::optional<ScriptedClearCopyPairs> scripted{std::in_place};
};

}  // namespace test
