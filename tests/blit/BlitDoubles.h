// Layouts and a layout client for blit tests. A layout is the resource layer's fake layout object,
// shaped by the fields the blit engine reads; the client answers the blit engine's operations from
// values the test sets and records what it was asked.
#pragma once

#include "resources/FakeLayoutObject.h"
#include "resources/LayoutClient.h"
#include "resources/ResourceInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace test {

struct LayoutShape {
    std::uint32_t type = 2;
    std::uint32_t format = 0;
    std::uint32_t bitsPerElement = 32;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t depth = 1;
    std::uint32_t highestMip = 0;
    std::uint32_t arraySize = 1;
    std::uint32_t sampleCount = 1;
    std::uint32_t samplePattern = 0;
    std::uint64_t rowPitch = 0;
    std::uint32_t flags0 = 0;   // the usage flags (0x40, 0x20000000: depth-stencil sample arrangement)
    std::uint32_t flags3 = 0;   // tile flags 0x08..0x80, standard tiling 0x100, 0x200
    std::uint32_t qpitchRows = 0;
    std::uint32_t mipTailFirst = 0;
    std::uint32_t cachePolicyLowBit = 0;
    std::uint32_t hAlign = 4;   // elements and rows; 4, 8, 16 give codes 1, 2, 3 on newer platforms
    std::uint32_t vAlign = 4;
    bool standardTiling = false;   // the platform has standard tiling and tiled-resource modes
    std::uint64_t presetAddress = 0;   // 0: none
};

inline std::unique_ptr<FakeLayoutObject> MakeLayout(const LayoutShape& s)
{
    using RI = VANTO::ResourceInfo;
    auto layout = std::make_unique<FakeLayoutObject>();
    layout->Set(RI::kOffType, s.type);
    layout->Set(RI::kOffFormat, s.format);
    layout->Set(RI::kOffBitsPerElement, s.bitsPerElement);
    layout->Flags(0, s.flags0);
    layout->Flags(1, s.presetAddress != 0 ? 0x8u : 0u);
    layout->Flags(3, s.flags3);
    layout->Set(RI::kOffWidth, s.width);
    layout->Set(RI::kOffHeight, s.height);
    layout->Set(RI::kOffDepth, s.depth);
    layout->Set(RI::kOffHighestMip, s.highestMip);
    layout->Set(RI::kOffArraySize, s.arraySize);
    layout->Set(RI::kOffSampleCount, s.sampleCount);
    layout->Set(RI::kOffSamplePattern, s.samplePattern);
    layout->Set(RI::kOffRowPitch, s.rowPitch);
    layout->Set(RI::kOffMipTailFirst, s.mipTailFirst);
    layout->Set(RI::kOffCachePolicyLowBit, s.cachePolicyLowBit);
    layout->Set(RI::kOffHAlign, s.hAlign);
    layout->Set(RI::kOffVAlign, s.vAlign);
    layout->Set(RI::kOffReservedAddress, s.presetAddress);
    layout->Generation(12);
    layout->NewerTiling(s.standardTiling);
    layout->sliceRows = s.qpitchRows;
    return layout;
}

class BlitLayoutClient final : public VANTO::LayoutClient {
public:
    std::uint32_t usagePolicy = 0x15;      // every usage code
    std::uint32_t resourcePolicy = 0x2A;   // every layout
    std::uint8_t addressTypeAnswer = 1;
    std::vector<std::uint32_t> blockCompressed;
    std::vector<std::uint32_t> planar;
    std::map<std::uint32_t, std::uint32_t> surfaceFormats;   // others: the code itself

    std::vector<std::uint32_t> usagesAsked;
    std::vector<const VANTO::ResourceInfo*> layoutsAsked;
    std::vector<std::uint32_t> surfaceFormatsAsked;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> addressTypeQueries;   // (query, size)
    const void* addressTypeScratch = nullptr;

    std::uint32_t* GetCachePolicyForUsage(std::uint32_t* result, const void*, std::uint32_t usage) override
    {
        usagesAsked.push_back(usage);
        *result = usagePolicy;
        return result;
    }
    std::uint32_t* GetCachePolicyForResource(std::uint32_t* result, const VANTO::ResourceInfo* layout) override
    {
        layoutsAsked.push_back(layout);
        *result = resourcePolicy;
        return result;
    }
    std::uint8_t QueryAddressTypeFlag(std::uint32_t query, std::uint32_t size, void* scratch) override
    {
        addressTypeQueries.emplace_back(query, size);
        addressTypeScratch = scratch;
        return addressTypeAnswer;
    }
    bool IsPlanarFormat(std::uint32_t code) override { return Holds(planar, code); }
    bool IsBlockCompressedFormat(std::uint32_t code) override { return Holds(blockCompressed, code); }
    std::uint32_t GetSurfaceFormat(std::uint32_t code) override
    {
        surfaceFormatsAsked.push_back(code);
        const auto it = surfaceFormats.find(code);
        return it != surfaceFormats.end() ? it->second : code;
    }

private:
    static bool Holds(const std::vector<std::uint32_t>& codes, std::uint32_t code)
    {
        for (const std::uint32_t c : codes) {
            if (c == code) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace test
