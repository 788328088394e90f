// A layout object laid out as the memory-layout library lays it out, with its context, platform
// interface and operations under the test's control.
#pragma once

#include "resources/ResourceInfo.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

// The base class's accessors read raw memory at fixed offsets, so the setters here write bytes
// into the object, its context block or its platform record instead of assigning members. The
// overridden operations answer from the public fields, which a test may change at any time. The
// two nested interfaces, reached through pointers stored in that memory, read the same owner.
class FakeLayoutObject final : public VANTO::ResourceInfo {
public:
    using RI = VANTO::ResourceInfo;

    FakeLayoutObject() : platform_(*this), policy_(*this)
    {
        // The first pointer-sized bytes hold the operation table and must survive. The members of
        // this class are already constructed here, so the cleared kObjectSize bytes must all lie
        // within the base part.
        std::memset(reinterpret_cast<unsigned char*>(this) + sizeof(void*), 0, RI::kObjectSize - sizeof(void*));
        // Both blocks get their full size before their addresses are handed out; resizing either
        // one later could leave the stored pointers dangling.
        context_.assign(RI::kContextSize, 0);
        platformRecord_.assign(RI::kPlatformRecordSize, 0);
        SetPtr(RI::kOffContext, context_.data());
        // The cast to the interface comes first because the address is stored untyped and read
        // back as a LayoutPlatform pointer.
        SetPtr(RI::kOffPlatform, static_cast<const VANTO::LayoutPlatform*>(&platform_));
        const VANTO::LayoutCachePolicy* policy = &policy_;
        // What is copied is the pointer's own bytes, not the policy object.
        std::memcpy(context_.data() + RI::kCtxCachePolicy, &policy, sizeof(policy));
        FormatFactsTable({});
    }
    // The object's memory holds addresses of its own context and platform members, so a copy would
    // go on using the original's.
    FakeLayoutObject(const FakeLayoutObject&) = delete;
    ~FakeLayoutObject() = default;

    const RI& Info() const { return *this; }
    RI* InfoPtr() { return this; }

    // Writes a field at its offset from the object's start (the operation table pointer stays).
    template <typename T>
    void Set(std::size_t offset, T value)
    {
        // The number of bytes written is the size of T, which is deduced from the argument, so
        // callers must pass the exact width of the field; a 64-bit value put into a 32-bit field
        // would overwrite its neighbour.
        std::memcpy(reinterpret_cast<unsigned char*>(this) + offset, &value, sizeof(T));
    }
    void SetPtr(std::size_t offset, const void* p) { Set(offset, p); }
    // The surface argument is a byte distance added to the field's offset, so another surface's
    // record inside the object can be written; word 1 of the first surface is at kOffFlags + 4.
    void Flags(unsigned word, std::uint32_t value, std::size_t surface = 0) { Set(surface + RI::kOffFlags + 4 * word, value); }
    void Size(std::uint64_t value, std::size_t surface = 0) { Set(surface + RI::kOffSize, value); }

    void Feature(std::uint32_t value) { std::memcpy(context_.data() + RI::kCtxFeature, &value, 4); }
    void FormatFactsTable(std::vector<RI::FormatFacts> facts)
    {
        // The vector is stored first, since the context receives the address of its data; pointer
        // and count are then replaced together so that they keep matching.
        facts_ = std::move(facts);
        const void* p = facts_.data();
        const std::uint32_t count = static_cast<std::uint32_t>(facts_.size());
        std::memcpy(context_.data() + RI::kCtxFormatFacts, &p, sizeof(p));
        std::memcpy(context_.data() + RI::kCtxFormatCount, &count, 4);
    }
    void Generation(std::uint32_t code) { std::memcpy(platformRecord_.data() + RI::kPlatRenderCore, &code, 4); }
    void Product(std::uint32_t code) { std::memcpy(platformRecord_.data() + RI::kPlatProduct, &code, 4); }
    void TileWidth(std::uint32_t mode, std::uint32_t width)
    {
        // Each mode has a 32-byte entry that starts with its width, so mode 2 is written 64 bytes
        // into the table.
        std::memcpy(platformRecord_.data() + RI::kPlatTileFacts + 32 * mode, &width, 4);
    }
    void HizFactor(std::uint8_t factor) { platformRecord_[RI::kPlatHizFactor] = factor; }
    void Segment(std::uint8_t segment) { context_[RI::kCtxSegment] = segment; }
    void NewerTiling(bool on) { tiling_[56] = on ? 0x80 : 0; }
    // Byte 70 is the third byte of the little-endian word at 68, and 0x08 is its bit 3, which
    // gives 2 * 8 + 3 = 19.
    void WideAddresses(bool on) { addressing_[68 + 2] = on ? 0x08 : 0; }   // bit 19 of the u32 at 68

    // Operations.
    std::uint32_t GetQPitchRows() const override { return sliceRows; }
    void GetRenderOffset(VANTO::LayoutOffsetRequest* request) const override
    {
        // The request is recorded before any field is answered, so a test sees what the caller
        // asked for, including an all-ones offset that is replaced below.
        lastRequest = *request;
        requests.push_back(*request);
        if ((request->requestBits & 4) != 0) {
            // An all-ones standard layout offset asks for the size of the whole layout. It has to
            // be examined before the next line overwrites it.
            const bool whole = request->standardLayoutOffset == ~std::uint64_t{0};
            request->standardLayoutOffset = whole ? standardLayoutSize : offsets.standardLayoutOffset;
            request->standardLayoutTileRowPitch = offsets.standardLayoutTileRowPitch;
            request->standardLayoutTileDepthPitch = offsets.standardLayoutTileDepthPitch;
        }
        // The request bits are independent: a request with bits 5 gets both the standard layout
        // and the render answers, and fields whose bit is clear keep the caller's values.
        if ((request->requestBits & 1) != 0) {
            request->renderOffset = offsets.renderOffset;
            request->xOffset = offsets.xOffset;
            request->yOffset = offsets.yOffset;
            request->zOffset = offsets.zOffset;
        }
        if ((request->requestBits & 2) != 0) {
            request->lockOffset = offsets.lockOffset;
        }
    }
    bool NextMappingRange(VANTO::LayoutMappingRange* range) const override
    {
        // The position is kept in the object and is not reset at the end, so a second walk starts
        // past the last range unless the test sets rangesWalked back to 0.
        const std::size_t i = rangesWalked++;
        if (i < mappingRanges.size()) {
            range->gpuAddressOffset = mappingRanges[i].gpuAddressOffset;
            range->allocationOffset = mappingRanges[i].allocationOffset;
            range->size = mappingRanges[i].size;
        }
        // The answer says whether another range follows, not whether this call filled one. With
        // two ranges the calls return true, then false, and both fill the range; with none, the
        // first call returns false and leaves it untouched.
        return i + 1 < mappingRanges.size();
    }
    // Levels without an entry answer 0, so a test has to fill the list for each level it reads.
    std::uint32_t GetMipWidth(std::uint32_t mip) const override { return mip < mipWidths.size() ? mipWidths[mip] : 0; }
    std::uint32_t GetMipHeight(std::uint32_t mip) const override
    {
        return mip < mipHeights.size() ? mipHeights[mip] : 0;
    }
    std::uint32_t GetMipDepth(std::uint32_t mip) const override { return mip < mipDepths.size() ? mipDepths[mip] : 0; }
    bool Uses64KPages() const override { return pages64K; }
    bool Uses2MPages() const override { return pages2M; }

    bool pages64K = false;
    bool pages2M = false;
    bool multiPlane = false;
    std::uint32_t sliceRows = 0;
    std::uint32_t policyAnswer = 0;
    // Mutable because the policy query that records the usage is const.
    mutable std::uint32_t policyUsageSeen = 0;
    std::uint64_t standardLayoutSize = 0;
    std::vector<VANTO::LayoutMappingRange> mappingRanges;
    mutable std::size_t rangesWalked = 0;
    mutable VANTO::LayoutOffsetRequest lastRequest{};
    mutable std::vector<VANTO::LayoutOffsetRequest> requests;
    VANTO::LayoutOffsetRequest offsets{};   // the answer fields every offset request gets
    std::vector<std::uint32_t> mipWidths;   // operation 22, by mip level
    std::vector<std::uint32_t> mipHeights;  // operation 23
    std::vector<std::uint32_t> mipDepths;   // operation 24

private:
    // Answers are looked up through the owner on each call, so values set after construction are
    // seen.
    class Platform final : public VANTO::LayoutPlatform {
    public:
        explicit Platform(FakeLayoutObject& owner) : owner_(owner) {}
        const void* GetAddressingRecord() const override { return owner_.addressing_; }
        const void* GetPlatformRecord() const override { return owner_.platformRecord_.data(); }
        const void* GetTilingRecord() const override { return owner_.tiling_; }
        bool IsMultiPlaneFormat(std::uint32_t) const override { return owner_.multiPlane; }

    private:
        FakeLayoutObject& owner_;
    };
    class Policy final : public VANTO::LayoutCachePolicy {
    public:
        explicit Policy(FakeLayoutObject& owner) : owner_(owner) {}
        std::uint32_t GetPolicy(const VANTO::ResourceInfo*, std::uint32_t usage) const override
        {
            owner_.policyUsageSeen = usage;
            return owner_.policyAnswer;
        }

    private:
        FakeLayoutObject& owner_;
    };

    // These two are constructed before the blocks below them, which works because their
    // constructors merely keep the reference to the owner.
    Platform platform_;
    Policy policy_;
    std::vector<unsigned char> context_;
    std::vector<unsigned char> platformRecord_;
    unsigned char tiling_[64] = {};
    // The 72 bytes end exactly with the 32-bit word at 68 that WideAddresses changes.
    unsigned char addressing_[72] = {};
    std::vector<RI::FormatFacts> facts_;
};

}  // namespace test
