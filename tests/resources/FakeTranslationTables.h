// A translation-table manager that hands out consecutive ranges of the window it is asked for and
// records every request.
#pragma once

#include "platform/ddi/ResourceArgs.h"
#include "resources/TranslationTableManager.h"

#include <cstring>
#include <vector>

namespace test {

// ReserveGpuVirtualAddress is the one call that answers with data, while the others only record
// the request or count the call and report success.
class FakeTranslationTables final : public VANTO::TranslationTableManager {
public:
    VANTO::HRESULT ReserveGpuVirtualAddress(std::uint32_t, void* request, std::uint32_t) override
    {
        auto& reserve = *static_cast<platform::ddi::D3DDDI_RESERVEGPUVIRTUALADDRESS*>(request);
        // Recorded before the outputs are written, so the stored entry keeps VirtualAddress and
        // PagingFenceValue as the caller passed them. The results go into the caller's own block.
        reserves.push_back(reserve);
        reserve.VirtualAddress = reserve.MinimumAddress + next;
        reserve.PagingFenceValue = ++fence;
        // Rounds the size up to 64 KB: 0x10001 bytes advance the offset by 0x20000. This happens
        // even when reserveAnswer is a failure.
        next += (reserve.Size + 0xFFFF) / 0x10000 * 0x10000;
        return reserveAnswer;
    }
    VANTO::HRESULT MapGpuVirtualAddress(void* request, std::uint32_t) override
    {
        maps.push_back(*static_cast<const VANTO::TranslationTableMapRequest*>(request));
        return VANTO::S_OK;
    }
    VANTO::HRESULT UpdateGpuVirtualAddress(std::uint32_t, const VANTO::TranslationTableRemoval* block,
                                           std::uint32_t) override
    {
        removals.push_back(*block);
        return VANTO::S_OK;
    }
    VANTO::HRESULT Settle(std::uint32_t, std::uint32_t) override
    {
        ++settles;
        return VANTO::S_OK;
    }

    std::vector<platform::ddi::D3DDDI_RESERVEGPUVIRTUALADDRESS> reserves;
    std::vector<VANTO::TranslationTableMapRequest> maps;
    std::vector<VANTO::TranslationTableRemoval> removals;
    int settles = 0;
    VANTO::HRESULT reserveAnswer = VANTO::S_OK;
    // Offset added to the MinimumAddress of whichever request comes next, so requests with
    // different minimums still share one running offset.
    std::uint64_t next = 0;
    std::uint64_t fence = 0;
};

}  // namespace test
