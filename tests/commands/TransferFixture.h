// Resolves, tile copies and tile mappings over the surface-operation fixture: the list's resolve, copy
// and tile-copy pairs are scripted doubles, and what a list recorded after its tag is read back through
// the command-stream reader as short lines ("Flush c0c", "IdentificationNoop 300001", packet names).
#pragma once

#include "ScriptedTransferPairs.h"
#include "SurfaceOperationsFixture.h"

#include <cstdio>
#include <string>

namespace test {

class TransferOperations : public SurfaceOperations {
protected:
    void TearDown() override
    {
        transfers.reset();
        SurfaceOperations::TearDown();
    }

    static std::vector<std::string> Lines(const std::vector<DecodedPacket>& work)
    {
        std::vector<std::string> lines;
        for (const DecodedPacket& p : work) {
            const std::string_view name = p.Name();
            if (name == "EntryAllocation") {
                continue;
            }
            std::string line(name);
            if (name == "Flush" || name == "IdentificationNoop") {
                char text[16];
                std::snprintf(text, sizeof text, " %x", name == "Flush" ? p.dwords[1] : p.dwords[0] & 0x3FFFFF);
                line += text;
            }
            lines.push_back(line);
        }
        return lines;
    }
    // The four tags of one scripted call.
    static std::vector<std::string> Tags(std::uint32_t kind, std::uint32_t call = 0)
    {
        std::vector<std::string> tags;
        for (std::uint32_t piece = 0; piece < 4; ++piece) {
            char text[40];
            std::snprintf(text, sizeof text, "IdentificationNoop %x", ScriptedTransferPairs::Tag(kind, call, piece));
            tags.push_back(text);
        }
        return tags;
    }
    static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    static platform::ddi::D3D12DDIARG_CREATERESOURCE Texture(std::uint32_t format, std::uint32_t samples = 1,
                                                             std::uint32_t width = 64, std::uint32_t height = 64,
                                                             std::uint16_t mips = 1, std::uint16_t slices = 1)
    {
        auto desc = platform::runtime::Texture2DResource(format, 0x1, width, height, samples);
        desc.mipLevels = mips;
        desc.depthOrArraySize = slices;
        return desc;
    }

    std::optional<ScriptedTransferPairs> transfers{std::in_place};
};

}  // namespace test
