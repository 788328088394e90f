// A layout-library client that lays out buffer requests: the object's main size is the request's
// width rounded up to the client's granularity. Counts what it made and what came back.
#pragma once

#include "FakeLayoutObject.h"

#include "resources/LayoutClient.h"
#include "resources/LayoutRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        object->Set(RI::kOffSystemMemory, request->systemMemoryAddress);
        const std::uint64_t size = (request->width + granularity - 1) / granularity * granularity;
        object->Size(static_cast<std::uint64_t>(static_cast<std::int64_t>(size) + sizeAdjust));
        object->pages64K = uses64KPages;
        RI* info = object->InfoPtr();
        objects_[info] = std::move(object);
        return info;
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
