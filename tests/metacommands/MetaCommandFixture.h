// A device created through the runtime stand-in with the video DLL stand-in taking part, its
// metacommand slots recording when asked, and the device-core table in hand: tests call the
// metacommand DDIs through the entries the runtime gets.
#pragma once

#include "device/DeviceFixture.h"

#include "metacommands/MetaCommandSupport.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/MetaCommandArgs.h"
#include "platform/runtime/DdiTableSizes.h"
#include "platform/siblings/ztd12dxva32/VideoStandIn.h"

#include <gtest/gtest.h>

#include <vector>

namespace mctest {

namespace ddi = platform::ddi;
namespace sh = platform::ddi::shape;
namespace rt = platform::runtime;
namespace F = platform::ddi::AdapterRecordField;
namespace video = platform::siblings::video;
using VANTO::DXGI_ERROR_UNSUPPORTED;
using VANTO::E_INVALIDARG;
using VANTO::HRESULT;
using VANTO::S_OK;

// The index is not checked, so kind must lie inside the table. The result refers to the table's
// own entry, not to a copy.
inline const ddi::GUID& GuidOf(unsigned kind) { return VANTO::GetMetaCommandGuidTable()[kind]; }

inline constexpr ddi::GUID kUnknownGuid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

struct DeviceOptions {
    std::uint32_t interface = test::kNewestInterface;
    bool metaCommands = true;      // feature bit 0x100 of the record word at 732
    bool videoSlots = false;       // the video stand-in fills slots 99 to 103
    std::size_t videoPrivateSize = 0;
};

// A test calls Open first: until then device is null and table is empty, so the DDI helpers have
// nothing to call. An ASSERT that fails in Open returns from Open alone, and the test body still
// goes on.
class MetaCommandDevice : public test::DeviceFixture {
protected:
    void Open(const DeviceOptions& options = {})
    {
        if (!options.metaCommands) {
            // Clears this one bit and leaves every other interface bit set, so a difference in
            // behaviour comes from the metacommand feature alone.
            runtime.Record().Set32(F::InterfaceBits, ddi::kAllInterfaceBits & ~VANTO::kMetaCommandFeatureBit);
        }
        runtime.Record().Set8(F::NoVideoByte, 0);
        videoModule_ = platform::LoadModule("ztd12dxva32.dll");
        ASSERT_NE(videoModule_, nullptr);
        // The slots are chosen before the device is created and before any table is filled, so the
        // choice already holds when the video table is asked for.
        StandIn<video::UseMetaCommandSlotsFn>(video::kUseMetaCommandSlotsEntry)(options.videoSlots,
                                                                                 options.videoPrivateSize);
        device = CreateDevice(options.interface);
        ASSERT_TRUE(device->Created());
        const std::uint64_t negotiated =
            ddi::MakeInterfaceVersion(options.interface, rt::RuntimeDevice::kNewestBuild >> 16);
        ASSERT_EQ(runtime.FillTable(ddi::TableType::DeviceCore, table,
                                    platform::runtime::DdiTableSize(ddi::TableType::DeviceCore, negotiated)),
                  S_OK);
        std::vector<ddi::DdiFunction> videoTable;   // asking for a video table opens the video DLL
        ASSERT_EQ(runtime.FillTable(4, videoTable, 64), S_OK);
        // Drops the calls made during creation and table filling, so that Reported returns only
        // what the test itself caused.
        host.coreLayer.ClearCalls();
    }

    void TearDown() override
    {
        device.reset();
        if (runtime.IsOpen()) {
            runtime.Close();
        }
        if (videoModule_ != nullptr) {
            StandIn<video::UseMetaCommandSlotsFn>(video::kUseMetaCommandSlotsEntry)(0, 0);
            platform::FreeModule(videoModule_);
        }
    }

    // Puts the device handle in front of args and calls through the type Shape gives. The cast
    // checks nothing, so Shape must be the one that belongs to slot; a slot past the table throws
    // from at().
    template <typename Shape, typename... A>
    auto Call(unsigned slot, A... args)
    {
        return reinterpret_cast<ddi::Pfn<Shape>>(table.at(slot))(device->Handle(), args...);
    }

    HRESULT Enumerate(std::uint32_t* count, ddi::D3D12DDI_META_COMMAND_DESC* descs)
    {
        return Call<sh::EnumerateMetaCommands>(99, count, static_cast<void*>(descs));
    }
    HRESULT Parameters(const ddi::GUID& guid, std::uint32_t stage, std::uint32_t* count,
                       ddi::D3D12DDI_META_COMMAND_PARAMETER_DESC* descs)
    {
        return Call<sh::EnumerateMetaCommandParameters>(100, guid, stage, count, static_cast<void*>(descs));
    }
    // The size passed is fixed at 8 bytes, that of paramsWord, so another params pointer must also
    // refer to 8 bytes.
    std::size_t PrivateSize(const ddi::GUID& guid, const void* params = &paramsWord)
    {
        return Call<sh::CalcPrivateMetaCommandSize>(101, guid, 1u, params, std::size_t(8));
    }

    // The calls the video stand-in's metacommand slots recorded.
    std::vector<video::MetaCommandCall> VideoCalls()
    {
        // Asked twice: with no buffer the entry returns the number of calls, which sizes the
        // vector that the second call fills.
        auto calls = StandIn<video::MetaCommandCallsFn>(video::kMetaCommandCallsEntry);
        std::vector<video::MetaCommandCall> out(calls(nullptr, 0));
        calls(out.data(), std::uint32_t(out.size()));
        return out;
    }

    // The HRESULTs the device reported through its error callback.
    std::vector<std::uint32_t> Reported()
    {
        std::vector<std::uint32_t> out;
        for (const auto& call : host.coreLayer.Calls(ddi::CoreLayerCallback::pfnSetErrorCb)) {
            out.push_back(call.args.at(1));
        }
        return out;
    }

    std::unique_ptr<rt::RuntimeDevice> device;
    std::vector<ddi::DdiFunction> table;
    // Static because a default argument, as in PrivateSize, cannot name a non-static member.
    static inline std::uint64_t paramsWord = 0;

private:
    template <typename Fn>
    Fn StandIn(const char* entry)
    {
        auto fn = reinterpret_cast<Fn>(platform::GetProcAddress(videoModule_, entry));
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
        EXPECT_NE(fn, nullptr) << entry;
        return fn;
    }

    platform::ModuleHandle videoModule_ = nullptr;
};

}  // namespace mctest
