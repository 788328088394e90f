// The stand-in library's layout objects and what they reach: the library context and the platform
// interface, shared by every layout of one client.
#pragma once

#include "resources/LayoutRequest.h"
#include "resources/ResourceInfo.h"

#include <array>
#include <cstdint>
#include <vector>

namespace platform::siblings::layout {

class LibraryState {
public:
    // platformRecord: the client's LayoutPlatformRecord.
    explicit LibraryState(const std::uint8_t* platformRecord);
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    const void* Context() const { return context_.data(); }
    const VANTO::LayoutPlatform* Platform() const { return &platform_; }
    VANTO::ResourceInfo::FormatFacts Facts(std::uint32_t format) const;

private:
    class PlatformInterface final : public VANTO::LayoutPlatform {
    public:
        explicit PlatformInterface(const std::uint8_t* record) : record_(record) {}
        const void* GetAddressingRecord() const override { return addressing_.data(); }
        const void* GetPlatformRecord() const override { return record_; }
        const void* GetTilingRecord() const override { return tiling_.data(); }
        bool IsMultiPlaneFormat(std::uint32_t format) const override;

    private:
        const std::uint8_t* record_;
        std::array<std::uint8_t, 72> addressing_{};   // 48-bit addresses
        std::array<std::uint8_t, 64> tiling_{};       // the older tiling rules
    };
    class CachePolicy final : public VANTO::LayoutCachePolicy {
    public:
        std::uint32_t GetPolicy(const VANTO::ResourceInfo* resource, std::uint32_t usage) const override;
    };

    PlatformInterface platform_;
    CachePolicy policy_;
    std::vector<VANTO::ResourceInfo::FormatFacts> facts_;
    std::vector<std::uint8_t> context_;
};

class StandInLayout final : public VANTO::ResourceInfo {
public:
    // Null when the request cannot be laid out.
    static StandInLayout* Create(const VANTO::LayoutRequest& request, const LibraryState& library);
    // The layout of a shared allocation, from the image its creator kept as private driver data.
    static StandInLayout* FromImage(const void* image, const LibraryState& library);
    ~StandInLayout() = default;

    std::uint32_t GetQPitchRows() const override { return Read<std::uint32_t>(kOffSliceRows); }
    void GetRenderOffset(VANTO::LayoutOffsetRequest* request) const override;
    bool NextMappingRange(VANTO::LayoutMappingRange* range) const override;
    bool Uses64KPages() const override { return uses64KPages_; }
    bool Uses2MPages() const override { return false; }
    void PackedMips(std::uint32_t* mips, std::uint32_t* tiles) const override;
    std::uint32_t GetMipWidth(std::uint32_t mip) const override;
    std::uint32_t GetMipHeight(std::uint32_t mip) const override;
    std::uint32_t GetMipDepth(std::uint32_t mip) const override;
    void Describe(std::uint64_t blockAddress) const override;

    // Operations 97 and 98 of the client.
    void MarkReserved(bool reserved);

private:
    StandInLayout() = default;
    // Rows above a mip level within one slice.
    std::uint32_t RowsBefore(std::uint32_t mip) const;

    std::uint32_t elementHeight_ = 1;
    bool uses64KPages_ = false;
};

}  // namespace platform::siblings::layout
