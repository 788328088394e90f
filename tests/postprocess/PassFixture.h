// A device whose post-processing passes are on, created through the runtime stand-in on an adapter
// whose saved table fill is the doubles' wrapper (PartDoubles.h); presented targets and direct command
// lists made through the device's DDI tables; and a readable trace of what a part recorded on a list.
#pragma once

#include "PartDoubles.h"

#include "resources/ResourceFixture.h"

#include "commands/CommandList.h"
#include "entry/device/Device.h"
#include "platform/ddi/ChildArgs.h"
#include "platform/ddi/CommandListShapes.h"
#include "platform/kernel/Module.h"
#include "resources/postprocess/AntiAliasingPass.h"
#include "resources/postprocess/SharpeningPass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace passtest {

using namespace restest;
using platform::runtime::RuntimeDevice;

// Interface in the high 32 bits and build in the low 32, the form DdiTableSize is given to size a
// table.
inline constexpr std::uint64_t kNewestVersion = (std::uint64_t{kNewestInterface} << 32) | RuntimeDevice::kNewestBuild;
inline constexpr std::uint64_t kPartVersion = (std::uint64_t{0xC0032} << 32) | RuntimeDevice::kNewestBuild;
inline constexpr std::uint32_t kFormatSrgb = 29;         // R8G8B8A8_UNORM_SRGB
inline constexpr std::uint32_t kFormat10Bit = 24;        // R10G10B10A2_UNORM
inline constexpr std::uint32_t kQueue3D = 0x1;

// The defaults turn on both passes with the doubles in place; a test changes only what it is
// about.
struct Options {
    bool antiAliasing = true;
    bool sharpening = true;
    std::uint32_t aaMode = 2;        // control-panel word 9; 1: the pass replaces multisampling
    std::uint32_t sharpenMode = 1;   // word 12
    std::uint32_t strength = 50;     // word 13, percent
    bool d3d9On12 = false;
    std::uint32_t formatSupport = 0;
    bool driverTables = false;       // the parts call the driver's own entries, no doubles
};

// A direct list with its allocator and recorder.
struct ListObjects {
    // The driver objects live in this handle memory, and the address of runtimeList is the list's
    // runtime handle, so the struct must stay where it is from MakeList to DestroyList.
    HandleMemory allocator;
    HandleMemory recorder;
    HandleMemory list;
    int runtimeList = 0;
    ddi::D3D12DDI_HCOMMANDLIST Handle() { return {list.Address()}; }
    VANTO::CommandListRyl9& Object() { return *static_cast<VANTO::CommandListRyl9*>(list.Object()); }
};

class PassFixture : public ResourceFixture {
protected:
    // The adapter opens; a first device of the runtime fills its command-list table (whose handle the
    // parts name); then the device with the passes, with the doubles in its parts' tables.
    void OpenPasses(const Options& options = {})
    {
        OpenAdapter();
        {
            // The first device exists only inside this scope, so it is gone before the device with
            // the passes is created.
            std::unique_ptr<RuntimeDevice> first = CreateDevice();
            std::vector<ddi::DdiFunction> entries;
            ASSERT_EQ(runtime.FillTable(ddi::TableType::CommandList, entries,
                                        platform::runtime::DdiTableSize(ddi::TableType::CommandList, kNewestVersion), 0,
                                        {&runtimeListTable}),
                      S_OK);
        }
        // Everything from here to the choice of fill has to be in place before CreatePassDevice,
        // since the parts are built while the device is created.
        VANTO::Adapter& adapter = Adapter();
        adapter.InPlaceParts().antiAliasing = options.antiAliasing;
        adapter.InPlaceParts().sharpening = options.sharpening;
        // A pass that is off gets mode 0 as well: with antiAliasing false, word 9 becomes 0 even
        // though aaMode is still 2.
        adapter.ControlPanel().SetWord(9, options.antiAliasing ? options.aaMode : 0);
        adapter.ControlPanel().SetWord(12, options.sharpening ? options.sharpenMode : 0);
        adapter.ControlPanel().SetWord(13, options.strength);
        if (options.d3d9On12) {
            platform::SetProcessModuleList({u"app.exe", u"d3d9on12.dll"});
        }
        doubles.formatSupport = options.formatSupport;
        if (options.driverTables) {
            // With the driver's fill in the saved entry no double sees a call, so the records stay
            // empty, Trace returns nothing and the live count stays 0.
            adapter.InPlaceParts().savedFillEntry = reinterpret_cast<ddi::DdiFunction>(runtime.Functions().pfnFillDdiTable);
        } else {
            doubles.Install(adapter, runtime.Functions().pfnFillDdiTable, core.Table());
        }
        CreatePassDevice();
    }

    // Can be called again to replace the device. The tables the fixture calls through are filled
    // anew each time, but names registered for an earlier device's objects stay in the map, so
    // NameDeviceParts has to follow again.
    void CreatePassDevice()
    {
        // The old device goes first, and the call log is cleared after it, so that the count taken
        // below covers the creation of the new device and nothing of the old one's end.
        runtimeDevice.reset();
        core.ClearCalls();
        runtimeDevice = std::make_unique<RuntimeDevice>(host, kNewestInterface);
        ASSERT_EQ(runtimeDevice->Create(), S_OK);
        // Has to be read here: the table fills below could add calls of their own, and the final
        // ClearCalls wipes the log.
        commandListCallbacksDuringCreation = core.CallCount(C::pfnSetCommandListDDITableCb);
        ASSERT_EQ(runtime.FillTable(ddi::TableType::DeviceCore, table,
                                    platform::runtime::DdiTableSize(ddi::TableType::DeviceCore, kNewestVersion)),
                  S_OK);
        ASSERT_EQ(runtime.FillTable(ddi::TableType::CommandList, lists,
                                    platform::runtime::DdiTableSize(ddi::TableType::CommandList, kNewestVersion)),
                  S_OK);
        // The baseline is taken once the device is complete, so allocations made during its
        // creation, the parts' included, are not counted as a test's own.
        deviceAllocations = kmd.Live().allocations;
        kernel.ClearCalls();
        core.ClearCalls();
    }

    void TearDown() override
    {
        // The base class goes first, so that fakes destroyed in its tear-down are already off the
        // count when it is checked.
        ResourceFixture::TearDown();
        EXPECT_EQ(doubles.LiveFakes(), 0) << "fake objects left behind";
    }

    // The driver object in a child's handle memory.
    template <typename T>
    static T& ObjectAt(void* handle)
    {
        // Word 0 of the handle memory holds the object's address, hence the double indirection. It
        // works on driver objects only: a fake's word 0 is the handle's own address, so T would be
        // read from the handle memory itself.
        return **static_cast<T**>(handle);
    }

    // The tests treat null as the answer for a part that was not built, so check the result before
    // using it.
    VANTO::DeviceInPlaceObjectA* PartA() { return Dev().InPlacePartA(); }
    VANTO::DeviceInPlaceObjectB* PartB() { return Dev().InPlacePartB(); }

    // A swap-chain texture.
    HRESULT MakeTarget(Committed& target, std::uint32_t width, std::uint32_t height, std::uint32_t format,
                       std::uint16_t arraySize = 1)
    {
        const auto heap = HeapDesc(0, 0, ddi::kHeapFlagPrimary);
        auto desc = TextureDesc(width, height, format);
        desc.depthOrArraySize = arraySize;
        desc.flags = 0x1;   // render target
        return Create(&heap, &target.heap, &desc, &target.resource);
    }
    static VANTO::ResourceInPlaceObjectA* PartAOf(const Committed& target) { return target.Resource().InPlaceObjectA(); }
    static VANTO::ResourceInPlaceObjectB* PartBOf(const Committed& target) { return target.Resource().InPlaceObjectB(); }

    // The order matters: the list names the allocator, and the reset names the recorder, which
    // must already have the allocator as its target. All objects get the same queue flags. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void MakeList(ListObjects& l, std::uint32_t queueFlags = kQueue3D)
    {
        const ddi::D3D12DDIARG_CREATECOMMANDALLOCATOR allocatorArgs{queueFlags, 1};
        const ddi::D3D12DDIARG_CREATECOMMANDRECORDER recorderArgs{queueFlags, 1};
        ASSERT_EQ(Call<sh::CreateCommandAllocator>(30, &allocatorArgs, ddi::D3D12DDI_HCOMMANDALLOCATOR{l.allocator.Address()}),
                  S_OK);
        ASSERT_EQ(Call<sh::CreateCommandRecorder>(93, &recorderArgs, ddi::D3D12DDI_HCOMMANDRECORDER{l.recorder.Address()}),
                  S_OK);
        Call<sh::CommandRecorderSetCommandPoolAsTarget>(95, ddi::D3D12DDI_HCOMMANDRECORDER{l.recorder.Address()},
                                                        ddi::D3D12DDI_HCOMMANDALLOCATOR{l.allocator.Address()});
        const ddi::D3D12DDIARG_CREATECOMMANDLIST listArgs{0, queueFlags, {l.allocator.Address()}, {nullptr}, 1};
        ASSERT_EQ(Call<sh::CreateCommandList>(37, &listArgs, l.Handle(), ddi::D3D12DDI_HRTCOMMANDLIST{&l.runtimeList}),
                  S_OK);
        // The list starts recording once bound through its recorder.
        const ddi::D3D12DDIARG_RESETCOMMANDLIST reset{{l.recorder.Address()}, {nullptr}, 0, 0, 0};
        ListEntry<sh::ResetCommandList>(1)(l.Handle(), &reset);
    }
    void DestroyList(ListObjects& l)
    {
        // The list goes before the recorder and allocator it was recorded through.
        Call<sh::DestroyCommandList>(38, l.Handle());
        Call<sh::DestroyCommandRecorder>(94, ddi::D3D12DDI_HCOMMANDRECORDER{l.recorder.Address()});
        Call<sh::DestroyCommandAllocator>(31, ddi::D3D12DDI_HCOMMANDALLOCATOR{l.allocator.Address()});
    }
    void Close(ListObjects& l) { ListEntry<sh::CloseCommandList>(0)(l.Handle()); }

    template <typename Shape>
    ddi::Pfn<Shape> ListEntry(unsigned slot)
    {
        // `lists` is empty until CreatePassDevice fills it, and `at` throws on a slot beyond its
        // end.
        return reinterpret_cast<ddi::Pfn<Shape>>(lists.at(slot));
    }

    // What closing a new list with the target handed to the passes records.
    std::vector<std::string> RunOnce(Committed& target)
    {
        // Trace picks calls by the list's address, and a new list may sit at the address of an
        // earlier one, so old calls must be dropped first or they would show up in this trace.
        doubles.ClearListCalls();
        ListObjects list;
        MakeList(list);
        VANTO::CollectForPostProcessing(list.Object(), ddi::D3D12DDI_HRESOURCE{target.resource.Address()});
        Close(list);
        std::vector<std::string> trace = Trace(list);
        DestroyList(list);
        return trace;
    }

    // The CPU handle of descriptor `index` of a CBV/SRV/UAV heap.
    std::uint32_t Descriptor(void* heap, std::uint32_t index)
    {
        // The result is start + index * descriptor size, so with a size of 32 descriptor 3 lies at
        // start + 96. It is kept to 32 bits to match ViewCall::descriptor.
        const auto start =
            static_cast<std::uint32_t>(Call<sh::GetCpuDescriptorHandleForHeapStart>(46, ddi::D3D12DDI_HDESCRIPTORHEAP{heap}));
        return start + index * Call<sh::GetDescriptorSizeInBytes>(45, ddi::DescriptorHeapType::CbvSrvUav);
    }
    // The view written last at a descriptor (a new heap may reuse a destroyed one's addresses).
    std::optional<ViewCall> ViewWrittenAt(std::uint32_t descriptor)
    {
        const std::vector<ViewCall> views = doubles.Views();
        for (auto it = views.rbegin(); it != views.rend(); ++it) {
            if (it->descriptor == descriptor) {
                return *it;
            }
        }
        return std::nullopt;
    }

    // ---- Reading what a part recorded ----

    void Name(const void* handle, const std::string& name) { names[reinterpret_cast<std::uintptr_t>(handle)] = name; }
    // The names of a device part's programs ("aa0" .. "aa7", "sh0" .. "sh3"), root signatures and the
    // control buffer and command signature.
    void NameDeviceParts()
    {
        // A part that is off is null and gives no names.
        if (VANTO::DeviceInPlaceObjectA* a = PartA()) {
            for (unsigned i = 0; i < 8; ++i) {
                // The name belongs to the pipeline handle, which is what a pipeline-binding call
                // carries, not to the shader.
                Name(a->Pipeline(i).pipeline, "aa" + std::to_string(i));
            }
            Name(a->RootSignature(), "aaRoot");
            Name(a->ControlBuffer(), "control");
            Name(a->CommandSignature(), "signature");
        }
        if (VANTO::DeviceInPlaceObjectB* b = PartB()) {
            for (unsigned i = 0; i < 4; ++i) {
                Name(b->Pipeline(i).pipeline, "sh" + std::to_string(i));
            }
            Name(b->RootSignature(), "shRoot");
        }
    }
    void NameTarget(const Committed& target)
    {
        using W = VANTO::ResourceInPlaceObjectA;
        // The key must be the same address a barrier carries in its pDrvPrivate, or the target
        // shows up as "?".
        Name(target.resource.bytes.data(), "target");
        if (W* a = PartAOf(target)) {
            // The index is cast to W::Working, so these names must follow the order of that
            // enumeration and there must be at least kWorkingResources of them.
            const char* working[] = {"edges", "candidates", "locations", "items", "heads"};
            for (unsigned i = 0; i < W::kWorkingResources; ++i) {
                Name(a->WorkingResource(static_cast<W::Working>(i)), working[i]);
            }
            Name(a->DescriptorHeap(), "aaHeap");
        }
        if (VANTO::ResourceInPlaceObjectB* b = PartBOf(target)) {
            Name(b->Intermediate(), "intermediate");
            Name(b->DescriptorHeap(), "shHeap");
        }
    }
    std::string NameOf(std::uint64_t handle) const
    {
        // Null is told apart from a handle nobody named, so a missing argument reads "null" and an
        // unexpected object reads "?" in a failed comparison.
        if (handle == 0) {
            return "null";
        }
        auto it = names.find(static_cast<std::uintptr_t>(handle));
        return it != names.end() ? it->second : "?";
    }
    static std::string Hex(std::uint64_t v)
    {
        // A 64-bit value has at most 16 hex digits, so 24 characters always hold it with its
        // terminator.
        char text[24];
        std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
        return text;
    }
    // Turns one logged call into one line of text, reading the values in the order in which the
    // doubles in PartDoubles.cpp store them. Resource states, table addresses and root constants
    // are in hex, counts and offsets in decimal; a change here must be matched in the expected
    // slices below.
    std::string Describe(const ListCall& call) const
    {
        const auto& v = call.values;
        switch (call.slot) {
        case 4:
            return "dispatch " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
        case 16:
            return "indirect " + NameOf(v[0]) + " " + std::to_string(v[1]) + " " + NameOf(v[2]) + " " +
                   std::to_string(v[3]) + " " + NameOf(v[4]) + " " + std::to_string(v[5]);
        case 17: {
            std::string text = "barrier";
            for (const ddi::D3D12DDI_RESOURCE_BARRIER& b : call.barriers) {
                // "barrier" has 7 characters, so the first record is set off by a space and each
                // later one by a comma, as in "barrier U edges, U heads".
                text += text.size() > 7 ? ", " : " ";
                if (b.Type == ddi::BarrierType::Transition) {
                    const auto& t = b.Transition;
                    text += "T " + NameOf(reinterpret_cast<std::uintptr_t>(t.hResource.pDrvPrivate)) + " " +
                            std::to_string(t.Subresource) + " " + Hex(t.StateBefore) + "->" + Hex(t.StateAfter);
                } else {
                    // Whatever is not a transition is printed as an unordered-access barrier; no
                    // other type has a form of its own.
                    text += "U " + NameOf(reinterpret_cast<std::uintptr_t>(b.UAV.hResource.pDrvPrivate));
                }
            }
            return text;
        }
        case 29:
            return "pipeline " + NameOf(v[0]);
        case 30:
            // Only the first heap is named; the count before it shows whether there were more.
            return "heaps " + std::to_string(v[0]) + " " + NameOf(v[1]);
        case 31:
            return "root " + NameOf(v[0]);
        case 33:
            return "table " + std::to_string(v[0]) + " " + Hex(v[1]);
        case 35:
            return "constant " + std::to_string(v[0]) + " " + Hex(v[1]) + " " + std::to_string(v[2]);
        }
        // Reached for a slot without a text of its own, so a newly added double still appears in
        // the trace, by number.
        return "slot " + std::to_string(call.slot);
    }
    // What the parts recorded on a list, in order.
    std::vector<std::string> Trace(ListObjects& l)
    {
        std::vector<std::string> out;
        // The log holds the calls of all lists; keeping just this list's leaves them in the order
        // they were made.
        for (const ListCall& call : doubles.ListCalls()) {
            if (call.list == l.list.Address()) {
                out.push_back(Describe(call));
            }
        }
        return out;
    }

    // The anti-aliasing pass over one slice, programs by output kind.
    static std::vector<std::string> AntiAliasingSlice(std::uint32_t slice, unsigned processing, unsigned apply,
                                                      std::uint32_t groupsX, std::uint32_t groupsY)
    {
        const std::string s = std::to_string(slice);
        // The slice's state goes 0, 40, 8 and back to 0, so it ends as it began. Program aa7 runs
        // before each indirect dispatch, with a barrier on the control buffer between the two,
        // because that buffer supplies the indirect arguments. `processing` and `apply` choose the
        // programs of the two indirect steps: 2 and 5 give "pipeline aa2" and "pipeline aa5".
        return {"barrier T target " + s + " 0->40",
                "pipeline aa0",
                "dispatch " + std::to_string(groupsX) + " " + std::to_string(groupsY) + " 1",
                "barrier U edges, U heads, U edges, U control",
                "pipeline aa7",
                "dispatch 2 1 1",
                "barrier U control",
                "pipeline aa" + std::to_string(processing),
                "indirect signature 1 control 0 null 0",
                "barrier U locations, U items, U heads, U control",
                "pipeline aa7",
                "dispatch 1 2 1",
                "barrier U control",
                "barrier T target " + s + " 40->8",
                "pipeline aa" + std::to_string(apply),
                "indirect signature 1 control 0 null 0",
                "barrier U target",
                "barrier T target " + s + " 8->0"};
    }
    static std::vector<std::string> SharpeningSlice(std::uint32_t slice, unsigned program, std::uint32_t groupsX,
                                                    std::uint32_t groupsY)
    {
        const std::string s = std::to_string(slice);
        const std::string dispatch = "dispatch " + std::to_string(groupsX) + " " + std::to_string(groupsY) + " 1";
        // Both dispatches have the same group counts: the first runs the given program, the second
        // is always sh1. The intermediate goes from 8 to 40 for the second and back to 8 at the
        // end, so the next slice finds it in the state this one did.
        return {"barrier T target " + s + " 0->40",
                "pipeline sh" + std::to_string(program),
                dispatch,
                "barrier U intermediate",
                "barrier T target " + s + " 40->8, T intermediate 0 8->40",
                "pipeline sh1",
                dispatch,
                "barrier U target",
                "barrier T target " + s + " 8->0, T intermediate 0 40->8"};
    }

    // Refers to the one set in the process, so answers and records carry over from one OpenPasses
    // to the next unless a test changes or clears them.
    PartDoubles& doubles = PartDoubles::Get();
    // The value is never used; only the address matters, so it has to stay valid as long as the
    // parts may name it.
    int runtimeListTable = 0;   // its address is the runtime's command-list table handle
    std::size_t commandListCallbacksDuringCreation = 0;
    std::vector<ddi::DdiFunction> lists;
    std::map<std::uintptr_t, std::string> names;
};

}  // namespace passtest
