// A device on the in-process compiler and front-end stand-ins for the ML kernel builds, and the release
// of what a built record holds: a record found in the cache holds the parts its read allocated; a
// compiled one the front end's kernel (entry 3) and the offset table and patch tokens it handed over.
#pragma once

#include "pipeline/CompilerFixture.h"

#include "mlss/MlKernelCache.h"
#include "pipeline/CompileRequestSerialisation.h"
#include "platform/ddi/CallbackTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace mltest {

namespace fe = platform::siblings::front_end;
namespace C = platform::ddi::CoreLayerCallback;

// A packed field's value: gtest would bind a reference to it.
template <typename T>
T Copy(T value)
{
    return value;
}

class MlKernelDevice : public pipelinetest::CompilerFixture {
protected:
    void SetUp() override
    {
        TheCompiler();
        runtimeDevice_ = CreateDevice();
    }
    void TearDown() override
    {
        for (auto& record : records_) {
            Release(*record);
        }
        records_.clear();
        runtimeDevice_.reset();
        EXPECT_EQ(fe::State().LiveOutputs(), 0u) << "every kernel the front end made was given back";
        CompilerFixture::TearDown();
    }

    VANTO::Device& TheDevice() { return DeviceOf(*runtimeDevice_); }
    void SetProductFamily(std::uint32_t family)
    {
        GetAdapter().Record().SetU32(platform::ddi::AdapterRecordField::ProductFamily, family);
    }

    // A record the fixture releases at the end.
    VANTO::MlKernelRecord& NewRecord()
    {
        records_.push_back(std::make_unique<VANTO::MlKernelRecord>());
        return *records_.back();
    }

    std::vector<platform::runtime::ShaderCacheValueStore::Call> Calls(unsigned position) const
    {
        return host.valueStore.Calls(position);
    }

    void Release(VANTO::MlKernelRecord& record)
    {
        if (record.cacheEntry.request.requestFlags == VANTO::request_flag::kLoaded) {
            VANTO::FreeCompileRequestParts(record.cacheEntry.request);
        } else if (record.buildState.kelpCacheEntry.request.requestFlags == VANTO::request_flag::kLoaded) {
            VANTO::FreeCompileRequestParts(record.buildState.kelpCacheEntry.request);
        } else {
            GetAdapter().OclFrontEnd().FreeCompileOutput(&record.compiledKernel, &record.argumentLayout);
            std::free(record.argumentLayout.offsets);
            std::free(record.compiledKernel.patchTokens);
        }
        record.compiledKernel = {};
        record.argumentLayout = {};
    }

private:
    std::unique_ptr<test::rt::RuntimeDevice> runtimeDevice_;
    std::vector<std::unique_ptr<VANTO::MlKernelRecord>> records_;
};

}  // namespace mltest
