// Barriers, discards and presents on direct lists of a device, over resources made through the device's
// entries. A shaped resource takes the flag word (auxiliary-surface mask) a test names, with the planes
// that mask names pointing into its own memory; its real surfaces come back before it is destroyed.
// The list's blit pairs are scripted doubles unless a test takes them out. What a list recorded after
// its tag is read back through the command-stream reader.
#pragma once

#include "ScriptedBlitPairs.h"
#include "SubmissionFixture.h"

#include "commands/ResourceBarriers.h"
#include "platform/ddi/BarrierArgs.h"
#include "resources/SurfaceRequests.h"

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace test {

class SurfaceOperations : public SubmissionFixture {
protected:
    using Barrier = platform::ddi::D3D12DDI_RESOURCE_BARRIER;
    static constexpr std::uint32_t kAll = 0xFFFFFFFF;
    static constexpr std::uint32_t kTag = 0x5A;
    // Where a shaped resource's planes lie behind its main surface, by slot.
    static constexpr std::uint64_t kPlaneOffset[VANTO::kAuxSlotCount] = {0x10000, 0x20000, 0x30000, 0x40000};

    void TearDown() override
    {
        for (auto& [resource, surfaces] : saved) {
            resource->Surfaces() = surfaces;
        }
        saved.clear();
        pairs.reset();
        SubmissionFixture::TearDown();
    }

    TestResource& Shaped(platform::ddi::D3D12DDIARG_CREATERESOURCE desc, std::uint32_t auxMask,
                         const platform::ddi::D3D12DDI_CLEAR_VALUES* clear = nullptr)
    {
        TestResource& r = MakeResource(desc, clear);
        VANTO::ResourceSurfaces& s = r.Object().Surfaces();
        saved.emplace_back(&r.Object(), s);
        s.auxMask = auxMask;
        const bool named[VANTO::kAuxSlotCount] = {
            (auxMask & VANTO::kAuxHierarchicalDepth) != 0, (auxMask & VANTO::kAuxSeparateStencil) != 0,
            (auxMask & (VANTO::kAuxMultisampleControl | VANTO::kAuxRenderTargetCompression |
                        VANTO::kAuxSurfaceCompression | VANTO::kAuxLibraryCompression)) != 0,
            (auxMask & VANTO::kAuxClearColour) != 0};
        for (unsigned slot = 0; slot < VANTO::kAuxSlotCount; ++slot) {
            s.aux[slot] = {};
            if (named[slot]) {
                s.aux[slot].chunk.layout = s.main.chunk.layout;
                s.aux[slot].chunk.gpuAddress = s.main.chunk.gpuAddress + kPlaneOffset[slot];
            }
        }
        return r;
    }
    static std::uint64_t PlaneAddress(const TestResource& r, unsigned slot)
    {
        return r.Object().GpuAddress() + kPlaneOffset[slot];
    }
    static std::uint64_t ClearColourBuffer(const TestResource& r) { return PlaneAddress(r, VANTO::kSlotClearColour); }

    static platform::ddi::D3D12DDIARG_CREATERESOURCE RenderTarget(std::uint32_t format = 28)
    {
        return platform::runtime::Texture2DResource(format, 0x1, 64, 64);
    }
    static platform::ddi::D3D12DDIARG_CREATERESOURCE DepthTarget(std::uint32_t format = 40, std::uint32_t samples = 1,
                                                                 std::uint16_t mips = 1, std::uint16_t slices = 1)
    {
        auto desc = platform::runtime::Texture2DResource(format, 0x2, 64, 64, samples);
        desc.mipLevels = mips;
        desc.depthOrArraySize = slices;
        return desc;
    }

    static Barrier Transition(TestResource* r, std::uint32_t before, std::uint32_t after,
                              std::uint32_t subresource = kAll, std::uint32_t flags = 0)
    {
        Barrier b{};
        b.Type = platform::ddi::BarrierType::Transition;
        b.Flags = flags;
        b.Transition.hResource = r != nullptr ? r->Handle() : platform::ddi::D3D12DDI_HRESOURCE{nullptr};
        b.Transition.Subresource = subresource;
        b.Transition.StateBefore = before;
        b.Transition.StateAfter = after;
        return b;
    }
    static Barrier Other(std::uint32_t type, TestResource* r, std::uint32_t flags = 0)
    {
        Barrier b{};
        b.Type = type;
        b.Flags = flags;
        b.UAV.hResource = r != nullptr ? r->Handle() : platform::ddi::D3D12DDI_HRESOURCE{nullptr};
        return b;
    }
    void Barriers(VANTO::CommandListRyl9& list, std::initializer_list<Barrier> barriers)
    {
        const std::vector<Barrier> records(barriers);
        Slot<platform::ddi::shape::ResourceBarrier>(direct, 17)(list.Handle(), static_cast<std::uint32_t>(records.size()),
                                                               records.data());
    }

    // Closes the list and answers what it recorded after its tag (no chain packets, no batch end).
    std::vector<DecodedPacket> After(VANTO::CommandListRyl9& list)
    {
        Close(list);
        const DecodedStream stream = CommandListFixture::Decode(list);
        std::vector<DecodedPacket> work;
        bool tagged = false;
        for (const DecodedPacket& p : stream.packets) {
            if (tagged && p.Name() != "BatchStart" && p.Name() != "BatchEnd") {
                work.push_back(p);
            }
            tagged = tagged || (p.Name() == "RegisterWrite" && p.dwords[1] == kTagRegister && p.dwords[2] == kTag);
        }
        EXPECT_TRUE(tagged) << "the list's tag was not found";
        return work;
    }
    static std::vector<std::uint32_t> FlushWords(const std::vector<DecodedPacket>& work)
    {
        std::vector<std::uint32_t> words;
        for (const DecodedPacket& p : work) {
            if (p.Name() == "Flush") {
                words.push_back(p.dwords[1]);
            }
        }
        return words;
    }
    static std::vector<std::string_view> NamesOf(const std::vector<DecodedPacket>& work)
    {
        std::vector<std::string_view> names;
        for (const DecodedPacket& p : work) {
            names.push_back(p.Name());
        }
        return names;
    }
    // (operation, subresource) of every hierarchical-depth request, and whether it named a range.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> HizOps() const
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ops;
        for (const ScriptedBlitPairs::HizCall& call : pairs->hiz) {
            ops.emplace_back(call.op.operation, call.op.hasRange != 0 ? call.op.firstSlice * 0x100 + call.op.firstMip : kAll);
        }
        return ops;
    }

    std::optional<ScriptedBlitPairs> pairs{std::in_place};
    std::vector<std::pair<VANTO::Resource*, VANTO::ResourceSurfaces>> saved;
};

}  // namespace test
