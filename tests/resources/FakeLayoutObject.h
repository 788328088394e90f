// A layout object laid out as the memory-layout library lays it out, with its context, platform
// interface and operations under the test's control.
#pragma once

#include "resources/ResourceInfo.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

class FakeLayoutObject {
public:
    using RI = VANTO::ResourceInfo;

    FakeLayoutObject()
    {
        std::memset(&object_, 0, sizeof(object_));
        context_.assign(RI::kContextSize, 0);
        platformRecord_.assign(RI::kPlatformRecordSize, 0);
        ops_[RI::kOpSliceRows] = reinterpret_cast<void*>(&SliceRows);
        ops_[RI::kOpOffsets] = reinterpret_cast<void*>(&Offsets);
        ops_[RI::kOp64KPages] = reinterpret_cast<void*>(&Pages64K);
        ops_[RI::kOp2MPages] = reinterpret_cast<void*>(&Pages2M);
        platformOps_[RI::kPlatOpAddressing] = reinterpret_cast<void*>(&Addressing);
        platformOps_[RI::kPlatOpRecord] = reinterpret_cast<void*>(&Record);
        platformOps_[RI::kPlatOpTiling] = reinterpret_cast<void*>(&Tiling);
        platformOps_[RI::kPlatOpMultiPlane] = reinterpret_cast<void*>(&MultiPlane);
        policyOps_[RI::kCachePolicyOpQuery] = reinterpret_cast<void*>(&Policy);
        platform_.table = platformOps_;
        platform_.owner = this;
        policy_.table = policyOps_;
        policy_.owner = this;
        object_.table = ops_;
        object_.owner = this;
        SetPtr(RI::kOffContext, context_.data());
        SetPtr(RI::kOffPlatform, &platform_);
        void* policy = &policy_;
        std::memcpy(context_.data() + RI::kCtxCachePolicy, &policy, sizeof(policy));
        FormatFactsTable({});
    }
    FakeLayoutObject(const FakeLayoutObject&) = delete;

    const RI& Info() const { return *reinterpret_cast<const RI*>(&object_); }
    RI* InfoPtr() { return reinterpret_cast<RI*>(&object_); }

    template <typename T>
    void Set(std::size_t offset, T value)
    {
        std::memcpy(reinterpret_cast<unsigned char*>(&object_) + offset, &value, sizeof(T));
    }
    void SetPtr(std::size_t offset, const void* p) { Set(offset, p); }
    void Flags(unsigned word, std::uint32_t value, std::size_t surface = 0) { Set(surface + RI::kOffFlags + 4 * word, value); }
    void Size(std::uint64_t value, std::size_t surface = 0) { Set(surface + RI::kOffSize, value); }

    void Feature(std::uint32_t value) { std::memcpy(context_.data() + RI::kCtxFeature, &value, 4); }
    void FormatFactsTable(std::vector<RI::FormatFacts> facts)
    {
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
        std::memcpy(platformRecord_.data() + RI::kPlatTileFacts + 32 * mode, &width, 4);
    }
    void HizFactor(std::uint8_t factor) { platformRecord_[RI::kPlatHizFactor] = factor; }
    void NewerTiling(bool on) { tiling_[56] = on ? 0x80 : 0; }
    void WideAddresses(bool on) { addressing_[68 + 2] = on ? 0x08 : 0; }   // bit 19 of the u32 at 68

    bool pages64K = false;
    bool pages2M = false;
    bool multiPlane = false;
    std::uint32_t sliceRows = 0;
    std::uint32_t policyAnswer = 0;
    std::uint32_t policyUsageSeen = 0;
    std::uint64_t standardLayoutSize = 0;
    VANTO::LayoutOffsetRequest lastRequest{};

private:
    struct Object {
        void** table;
        FakeLayoutObject* owner;   // in the library's own bytes behind the table pointer
        unsigned char rest[RI::kObjectSize - 8];
    };
    struct Interface {
        void** table;
        FakeLayoutObject* owner;
    };
    static_assert(sizeof(Object) == RI::kObjectSize);

    static FakeLayoutObject& Of(const RI* info) { return *reinterpret_cast<const Object*>(info)->owner; }
    static FakeLayoutObject& OfIf(const void* iface) { return *static_cast<const Interface*>(iface)->owner; }

    static std::uint32_t SliceRows(const RI* info) { return Of(info).sliceRows; }
    static void Offsets(const RI* info, VANTO::LayoutOffsetRequest* request)
    {
        FakeLayoutObject& self = Of(info);
        self.lastRequest = *request;
        if ((request->requestBits & 4) != 0 && request->standardLayoutOffset == ~std::uint64_t{0}) {
            request->standardLayoutOffset = self.standardLayoutSize;
        }
    }
    static bool Pages64K(const RI* info) { return Of(info).pages64K; }
    static bool Pages2M(const RI* info) { return Of(info).pages2M; }
    static const void* Addressing(const void* p) { return OfIf(p).addressing_; }
    static const void* Record(const void* p) { return OfIf(p).platformRecord_.data(); }
    static const void* Tiling(const void* p) { return OfIf(p).tiling_; }
    static bool MultiPlane(const void* p, std::uint32_t) { return OfIf(p).multiPlane; }
    static std::uint32_t Policy(const void* p, const RI*, std::uint32_t usage)
    {
        OfIf(p).policyUsageSeen = usage;
        return OfIf(p).policyAnswer;
    }

    Object object_;
    void* ops_[RI::kOpCount] = {};
    void* platformOps_[32] = {};
    void* policyOps_[8] = {};
    Interface platform_{};
    Interface policy_{};
    std::vector<unsigned char> context_;
    std::vector<unsigned char> platformRecord_;
    unsigned char tiling_[64] = {};
    unsigned char addressing_[72] = {};
    std::vector<RI::FormatFacts> facts_;
};

}  // namespace test
