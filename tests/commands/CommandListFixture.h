// Command lists on a device of an adapter opened through the driver's export, recording from a command
// allocator over the fake kernel driver. Closed lists are decoded from their first segment by the
// command-stream reader. Lists, allocator and pipeline-state doubles are gone before the fixture checks
// that nothing was left allocated.
#pragma once

#include "CommandFixture.h"
#include "PipelineStateDouble.h"

#include "commands/CommandList.h"
#include "commands/CommandRecorder.h"
#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/AdapterEntry.h"
#include "entry/OpenAdapter.h"
#include "entry/device/Device.h"
#include "platform/runtime/RuntimeAdapter.h"
#include "support/RefusedSubmissions.h"

#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace test {

namespace F = platform::ddi::AdapterRecordField;
using platform::runtime::DecodedPacket;
using platform::runtime::DecodedStream;

// Queue flags of a direct list and of a copy list.
inline constexpr std::uint32_t kDirect = 0x7;
inline constexpr std::uint32_t kCopy = 0x4;

class CommandListFixture : public CommandFixture {
protected:
    CommandListFixture()
    {
        runtime.Record().SetBit32(F::SiblingFolderWord, 10, false);
        EXPECT_EQ(runtime.Open(), VANTO::S_OK);
        platform::ddi::D3D12DDIARG_CREATEDEVICE_0003 args{};
        args.hRTDevice = platform::ddi::D3D12DDI_HRTDEVICE{&runtimeDevice};
        args.Interface = 0xC0050;
        args.Version = 8u << 16;
        args.pKTCallbacks = kernel.Table();
        args.p12UMCallbacks = core.Table();
        deviceMemory.assign(runtime.Functions().pfnCalcPrivateDeviceSize(runtime.Handle(), &args), 0);
        args.hDrvDevice = DeviceHandle();
        EXPECT_EQ(runtime.Functions().pfnCreateDevice(runtime.Handle(), &args), VANTO::S_OK);
        core.ClearCalls();
        allocator.emplace(&device, kDirect);
        recorder.emplace(&device, kDirect, 0, &*allocator);
        recorderMemory[0] = &*recorder;
    }

    void TearDown() override
    {
        ExpectNoRefusedSubmissions(kmd);
        for (auto& memory : listMemory) {
            VANTO::DestroyCommandListState(static_cast<VANTO::CommandListRyl9*>(memory[0]));
            memory[0] = nullptr;
        }
        pipelines.clear();
        recorder.reset();
        allocator.reset();
        pool.Destroy();
        runtime.Functions().pfnDestroyDevice(DeviceHandle());
        CommandFixture::TearDown();
    }

    VANTO::Adapter& Adapter() { return *static_cast<VANTO::AdapterEntry*>(runtime.Handle().pDrvPrivate)->adapter; }
    platform::ddi::D3D12DDI_HDEVICE DeviceHandle() { return {deviceMemory.data()}; }
    VANTO::Device& Device() { return *reinterpret_cast<VANTO::DeviceHandleRecord*>(deviceMemory.data())->device; }

    // Settings word N bit b of the adapter's record copy.
    void SetSetting(unsigned word, unsigned bit)
    {
        const std::uint32_t offset = F::SettingsBlock + 4 * word;
        Adapter().Record().SetU32(offset, Adapter().Record().U32(offset) | (1u << bit));
    }

    platform::ddi::D3D12DDI_HCOMMANDRECORDER Recorder() { return {recorderMemory}; }

    // A list in new handle memory, bound to the fixture's recorder unless told otherwise.
    VANTO::CommandListRyl9& Create(std::uint32_t queueFlags = kDirect, std::uint32_t creationFlags = 0,
                                   std::uint32_t type = 0, bool bind = true, std::uint64_t identifier = 0)
    {
        auto& memory = listMemory.emplace_back();
        runtimeLists.emplace_back();
        return *VANTO::CreateCommandListState(Device(), type, memory.data(), RuntimeHandle(runtimeLists.size() - 1),
                                              bind ? Recorder() : platform::ddi::D3D12DDI_HCOMMANDRECORDER{nullptr},
                                              queueFlags, static_cast<std::uint32_t>(identifier),
                                              static_cast<std::uint32_t>(identifier >> 32), creationFlags);
    }
    // A list on an allocator and recorder of its own, as each thread of a test records one.
    struct OwnList {
        std::optional<VANTO::CommandAllocator> allocator;
        std::optional<VANTO::CommandRecorder> recorder;
        VANTO::CommandListRyl9* list = nullptr;
    };
    void MakeOwnList(OwnList& lane)
    {
        lane.allocator.emplace(&device, kDirect);
        lane.recorder.emplace(&device, kDirect, 0, &*lane.allocator);
        lane.list = &Create(kDirect, 0, 0, false);
        lane.list->Bind(*lane.recorder);
    }
    platform::ddi::D3D12DDI_HCOMMANDLIST Handle(std::size_t index) { return {listMemory[index].data()}; }
    platform::ddi::D3D12DDI_HRTCOMMANDLIST RuntimeHandle(std::size_t index) { return {&runtimeLists[index]}; }
    VANTO::CommandListRyl9* ListAt(std::size_t index)
    {
        return static_cast<VANTO::CommandListRyl9*>(listMemory[index][0]);
    }

    VANTO::PipelineState& GraphicsPipeline()
    {
        return *pipelines.emplace_back(MakeGraphicsPipeline(source, Device()));
    }

    // The batch of a closed list, from the start of its first segment.
    DecodedStream Decode(VANTO::CommandListRyl9& list)
    {
        const VANTO::CommandSegment& first = *list.ModeOrder().at(0);
        return platform::runtime::CommandStreamReader(kmd).Read(first.startNode->GpuAddress() + first.startOffset);
    }

    // The packets of a closed stretch of one of the list's buffers, ended with a batch end.
    DecodedStream DecodeFrom(VANTO::CommandBuffer& buffer, const VANTO::ReservedSpace& start)
    {
        buffer.EmitBatchBufferEnd(*buffer.Current());
        return platform::runtime::CommandStreamReader(kmd).Read(start.gpuAddress);
    }

    static std::vector<const DecodedPacket*> All(const DecodedStream& stream, std::string_view name)
    {
        std::vector<const DecodedPacket*> found;
        for (const DecodedPacket& p : stream.packets) {
            if (p.Name() == name) {
                found.push_back(&p);
            }
        }
        return found;
    }
    // (register, value) of every single register write.
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> RegisterWrites(const DecodedStream& stream)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
        for (const DecodedPacket* p : All(stream, "RegisterWrite")) {
            for (std::size_t i = 1; i + 1 < p->dwords.size(); i += 2) {
                writes.emplace_back(p->dwords[i], p->dwords[i + 1]);
            }
        }
        return writes;
    }
    // DW1 of every flush packet, in order.
    static std::vector<std::uint32_t> Flushes(const DecodedStream& stream)
    {
        std::vector<std::uint32_t> words;
        for (const DecodedPacket* p : All(stream, "Flush")) {
            words.push_back(p->dwords[1]);
        }
        return words;
    }
    // Names without the chain packets between chunks and segments.
    static std::vector<std::string_view> Work(const DecodedStream& stream)
    {
        std::vector<std::string_view> names;
        for (const DecodedPacket& p : stream.packets) {
            if (p.Name() != "BatchStart") {
                names.push_back(p.Name());
            }
        }
        return names;
    }

    platform::runtime::RuntimeAdapter runtime{&OpenAdapter_Ryl9};
    int runtimeDevice = 0;
    std::vector<std::uint8_t> deviceMemory;
    void* recorderMemory[3] = {};
    std::optional<VANTO::CommandAllocator> allocator;
    std::optional<VANTO::CommandRecorder> recorder;
    std::deque<std::array<void*, 3>> listMemory;
    std::deque<int> runtimeLists;
    std::list<std::unique_ptr<VANTO::PipelineState>> pipelines;
};

}  // namespace test
