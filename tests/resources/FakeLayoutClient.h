// A layout-library client that lays out buffer requests: the object's main size is the request's
// width rounded up to the client's granularity. Counts what it made and what came back.
#pragma once

#include "FakeLayoutObject.h"

#include "resources/LayoutClient.h"
#include "resources/LayoutRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace test {

class FakeLayoutClient final : public VANTO::LayoutClient {
public:
    VANTO::LayoutClient* Client() { return this; }

    std::uint64_t granularity = 4096;
    bool uses64KPages = false;
    bool failNext = false;
    std::size_t failRequest = ~std::size_t{0};   // the request of this index (from 0) cannot be laid out
    std::int64_t sizeAdjust = 0;   // added to the laid-out size (a library that answers too little)
    std::vector<bool> reserveAnswers;   // operation 97's answers in turn; true once they run out
    std::uint64_t reservedAddress = 0;  // the address a reservation gives its layout
    std::vector<VANTO::ResourceInfo*> reserved;         // layouts of operations 97 and 98, in call order
    std::vector<VANTO::ResourceInfo*> released;

    std::size_t Live()
    {
        std::lock_guard lock(mutex_);
        return objects_.size();
    }
    std::vector<VANTO::LayoutRequest> Requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t Destroyed()
    {
        std::lock_guard lock(mutex_);
        return destroyed_;
    }
    bool IsLive(const VANTO::ResourceInfo* info)
    {
        std::lock_guard lock(mutex_);
        return objects_.count(const_cast<VANTO::ResourceInfo*>(info)) == 1;
    }
    // The object behind a layout the client made, to shape it further.
    FakeLayoutObject& Object(const VANTO::ResourceInfo* info)
    {
        std::lock_guard lock(mutex_);
        return *objects_.at(const_cast<VANTO::ResourceInfo*>(info));
    }
    // A layout made outside any request (an auxiliary surface a test sets up by hand).
    VANTO::ResourceInfo* Make(std::uint64_t size)
    {
        VANTO::LayoutRequest request{};
        request.resourceType = 6;
        request.width = size;
        return CreateLayout(&request);
    }

    // What the later operations saw and answer.
    std::vector<VANTO::LayoutResidencyNotice> notices;
    std::vector<std::vector<const VANTO::ResourceInfo*>> noticeObjects;   // each notice's list, copied
    std::vector<VANTO::LayoutUnmapBlock> unmaps;
    std::int32_t mapAnswer = 0;
    std::uint64_t mapAddress = 0x123450000;
    std::uint32_t tileModeFactor = 3;
    std::vector<VANTO::LayoutMappingRange> mappingRanges;   // given to every layout made from a request
    std::uint32_t textureFlags0 = 0;                        // added to flag word 0 of every texture layout

    using RI = VANTO::ResourceInfo;

    RI* CreateLayout(const VANTO::LayoutRequest* request) override
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(*request);
        if (failNext || requests_.size() - 1 == failRequest) {
            failNext = false;
            return nullptr;
        }
        auto object = std::make_unique<FakeLayoutObject>();
        object->Set(RI::kOffType, request->resourceType);
        object->Set(RI::kOffFormat, request->formatCode);
        for (unsigned i = 0; i < 4; ++i) {
            object->Flags(i, request->flags[i]);
        }
        object->Set(RI::kOffUsage, request->usageCode);
        object->Set(RI::kOffWidth, static_cast<std::uint32_t>(request->width));
        object->Set(RI::kOffHeight, request->height);
        object->Set(RI::kOffDepth, request->depth);
        object->Set(RI::kOffHighestMip, request->maxLod);
        object->Set(RI::kOffArraySize, request->arraySize);
        object->Set(RI::kOffSamplePattern, request->samplePattern);
        object->Set(RI::kOffSampleCount, request->sampleCount);
        object->Set(RI::kOffBaseAlignment, std::max<std::uint32_t>(request->baseAlignment, 4096));
        object->Set(RI::kOffSystemMemory, request->systemMemoryAddress);
        const std::uint64_t size = (request->width + granularity - 1) / granularity * granularity;
        object->Size(static_cast<std::uint64_t>(static_cast<std::int64_t>(size) + sizeAdjust));
        object->pages64K = uses64KPages;
        object->mappingRanges = mappingRanges;
        if (request->resourceType != 6) {
            object->Flags(0, request->flags[0] | textureFlags0);
        }
        RI* info = object->InfoPtr();
        objects_[info] = std::move(object);
        return info;
    }

    RI* CreateLayoutFromPrivateData(const void* image) override
    {
        std::lock_guard lock(mutex_);
        auto object = std::make_unique<FakeLayoutObject>();
        // The fields behind the table pointer and before the object's own pointers.
        std::memcpy(reinterpret_cast<unsigned char*>(object.get()) + sizeof(void*),
                    static_cast<const unsigned char*>(image) + sizeof(void*), RI::kOffContext - sizeof(void*));
        object->pages64K = uses64KPages;
        RI* info = object->InfoPtr();
        objects_[info] = std::move(object);
        return info;
    }

    std::int32_t MapLayoutMemory(const VANTO::LayoutMapRequest* request) override
    {
        for (std::uint8_t i = 0; i < request->count; ++i) {
            request->addresses[i] = mapAddress + 0x10000 * i;
        }
        return mapAnswer;
    }
    std::int32_t UnmapLayoutMemory(const VANTO::LayoutUnmapBlock* block) override
    {
        unmaps.push_back(*block);
        return mapAnswer;
    }
    void NotifyResidency(const VANTO::LayoutResidencyNotice* notice) override
    {
        notices.push_back(*notice);
        noticeObjects.emplace_back();
        if (notice->objects != nullptr) {
            noticeObjects.back().assign(notice->objects, notice->objects + notice->count);
        }
    }
    void GetTileModeFactor(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t* result) override
    {
        *result = tileModeFactor;
    }
    bool ReserveLayoutAddress(std::uint32_t, VANTO::Device*, void*, void*, RI* info, VANTO::LayoutServiceCallback,
                              std::uint32_t) override
    {
        std::lock_guard lock(mutex_);
        const bool answer = reserved.size() < reserveAnswers.size() ? reserveAnswers[reserved.size()] : true;
        reserved.push_back(info);
        if (answer) {
            auto& object = *objects_.at(info);
            object.Flags(1, info->Flags(1) | 0x8);
            object.Set(RI::kOffReservedAddress, reservedAddress);
        }
        return answer;
    }
    void ReleaseLayoutAddress(std::uint32_t, VANTO::Device*, void*, void*, RI* info, VANTO::LayoutServiceCallback,
                              std::uint32_t) override
    {
        std::lock_guard lock(mutex_);
        released.push_back(info);
    }

    void DestroyLayout(RI* info) override
    {
        std::lock_guard lock(mutex_);
        if (objects_.erase(info) == 1) {
            ++destroyed_;
        } else {
            ADD_FAILURE() << "layout object destroyed twice or never made";
        }
    }

    // Operation 19: the library format codes the client calls planar.
    std::vector<std::uint32_t> planarFormats;
    bool IsPlanarFormat(std::uint32_t formatCode) override
    {
        return std::find(planarFormats.begin(), planarFormats.end(), formatCode) != planarFormats.end();
    }

private:
    std::mutex mutex_;
    std::map<RI*, std::unique_ptr<FakeLayoutObject>> objects_;
    std::vector<VANTO::LayoutRequest> requests_;
    std::size_t destroyed_ = 0;
};

}  // namespace test
