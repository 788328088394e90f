// The device's frame capture: its frame steps, the capture of a readback heap into a 24-bit bitmap file
// and its part of the device's teardown, on a device of the runtime stand-in.
#include "resources/ResourceFixture.h"

#include "core/Exception.h"
#include "diagnostics/FrameCapture.h"
#include "diagnostics/ShaderTracker.h"
#include "platform/ddi/SyncArgs.h"
#include "platform/kernel/FileTestHooks.h"
#include "platform/kernel/Folder.h"
#include "platform/windows/Keyboard.h"
#include "platform/windows/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

namespace restest {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kHotkey = 0x7B;   // F12
// The capture gets this made-up handle, which the fake kernel driver never created. The teardown
// tests compare destroyed handles with it to tell the capture's synchronization object from the
// device's others.
constexpr std::uint32_t kSyncObject = 0x5A5A;

// Handle memory as whatever enables the capture must give it: from malloc, freed by the teardown.
HandleMemory* MallocHandleMemory() { return new (std::malloc(sizeof(HandleMemory))) HandleMemory; }

// Each test starts with an open device, an empty output folder and a disabled capture that still
// has no readback heap. GiveImage supplies the heap when a test needs one.
class FrameCaptureTest : public ResourceFixture {
protected:
    void SetUp() override
    {
        // The capture belongs to the device, so the device has to be open before Capture() can be
        // used.
        Open();
        ASSERT_EQ(platform::CreateFolder(std::string_view("C:\\frames")), platform::ERROR_SUCCESS);
        // The prefix is joined to the file name without a separator, so the closing backslash
        // belongs to it: with the name frame_5 the path becomes C:\frames\frame_5.bmp.
        Capture().outputPrefix = u"C:\\frames\\";
        Capture().syncObject = kSyncObject;
    }
    // Two outcomes are possible. If the device is still here, the test still owns the handle
    // memory and frees it below. If the test destroyed the device and reset runtimeDevice, nothing
    // is freed here, because an enabled capture's handles went with the device.
    void TearDown() override
    {
        platform::ClearKeyStates();
        platform::ClearFileFailures();
        // A capture the test did not hand to the device's teardown is taken back here.
        if (runtimeDevice != nullptr) {
            // Left enabled, the capture would take one more frame step during the device's
            // teardown and release handles that are freed just below.
            Capture().enabled = false;
        }
        if (runtimeDevice != nullptr && heap_ != nullptr) {
            Destroy(heap_, resource_);
            std::free(heap_);
            std::free(resource_);
            // The capture holds plain addresses into the memory just freed, so they are cleared
            // before the device goes.
            Capture().readbackHeap = nullptr;
            Capture().readbackResource = nullptr;
        }
        // The base comes last because destroying the heap above still needs the device.
        ResourceFixture::TearDown();
    }

    VANTO::FrameCapture& Capture() { return Dev().Capture(); }

    // A readback heap of the given size holding the image's pixels, handed to the capture.
    void GiveImage(std::int32_t width, std::int32_t height, std::uint32_t format, const Bytes& pixels,
                   std::uint64_t heapBytes = 0x10000)
    {
        // Both handles come from malloc because an enabled capture's teardown frees them; memory
        // from new would not match that release.
        heap_ = MallocHandleMemory();
        resource_ = MallocHandleMemory();
        const auto heapDesc = HeapDesc(heapBytes, 1);
        auto desc = BufferDesc(heapBytes);
        ASSERT_EQ(Create(&heapDesc, heap_, &desc, resource_), S_OK);
        void* data = nullptr;
        // The pixels go in through the device's own map entry, slot 57, which is one of the two
        // entries the capture later uses itself.
        ASSERT_EQ(Call<sh::MapHeap>(57, ddi::D3D12DDI_HHEAP{heap_->Address()}, &data), S_OK);
        if (!pixels.empty()) {
            std::memcpy(data, pixels.data(), pixels.size());
        }
        // The heap is left unmapped, so a MapCount of 0 after a capture means that the capture
        // undid its own mapping.
        Call<sh::UnmapHeap>(58, ddi::D3D12DDI_HHEAP{heap_->Address()});
        VANTO::FrameCapture& c = Capture();
        c.width = width;
        c.height = height;
        c.format = format;
        c.readbackHeap = heap_->Address();
        c.readbackResource = resource_->Address();
        // Filling the heap made map and unmap calls of its own. Dropping them lets tests expect
        // counts such as zero locks or one unlock from the capture alone.
        kernel.ClearCalls();
    }
    std::uint32_t MapCount() { return static_cast<VANTO::Heap*>(heap_->Object())->MapCount(); }

    static fs::path Linux(const std::string& windowsPath) { return *platform::ToLinuxPath(windowsPath); }
    // A file that cannot be opened reads as empty, so a missing bitmap shows up as a wrong size in
    // the caller's check.
    static Bytes ReadFile(const std::string& windowsPath)
    {
        std::ifstream in(Linux(windowsPath), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Copies size bytes into a zeroed word, so a two-byte header field comes back without its
    // neighbour's bytes. The caller must have checked that the file reaches at + size.
    static std::uint32_t Word(const Bytes& b, std::size_t at, std::size_t size = 4)
    {
        std::uint32_t value = 0;
        std::memcpy(&value, b.data() + at, size);
        return value;
    }
    // Counts the entries directly inside the output folder. A subfolder counts as one and its
    // files are not seen.
    static std::size_t Frames()
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(Linux("C:\\frames")), {}));
    }
    std::vector<platform::runtime::CallbackCall> Waits() { return kernel.Calls(K::pfnWaitForSynchronizationObjectFromCpuCb); }

    HandleMemory* heap_ = nullptr;
    HandleMemory* resource_ = nullptr;
};

TEST_F(FrameCaptureTest, BitmapFilesHoldTheHeadersAndPaddedRowsTopFirst)
{
    struct Case {
        std::int32_t width, height;
        std::size_t size;
    };
    // The size is 54 header bytes plus height times the padded row. 1x1 has 3 bytes padded to 4,
    // giving 58; 4x2 has two rows of 12, giving 78; 3x1 has 9 padded to 12, giving 66. A zero side
    // leaves the headers alone.
    const Case cases[] = {{1, 1, 58}, {4, 2, 78}, {0, 3, 54}, {2, 0, 54}, {3, 1, 66}};
    for (const Case& c : cases) {
        Bytes pixels(std::size_t(c.width) * c.height * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Values start at 1, and the largest image has 24 bytes, so no pixel byte is zero and
            // none can be mistaken for row filler.
            pixels[i] = static_cast<std::uint8_t>(i + 1);
        }
        Capture().WriteBitmapFile(u"image", c.width, c.height, pixels);
        const Bytes file = ReadFile("C:\\frames\\image.bmp");
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        // This one must stop the test, since the header reads below index into the file without a
        // bounds check.
        ASSERT_EQ(file.size(), c.size) << what;
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Word(file, 2), c.size) << what;
        EXPECT_EQ(Word(file, 6), 0u);
        EXPECT_EQ(Word(file, 10), 54u);
        EXPECT_EQ(Word(file, 14), 40u);
        EXPECT_EQ(static_cast<std::int32_t>(Word(file, 18)), c.width);
        EXPECT_EQ(static_cast<std::int32_t>(Word(file, 22)), -c.height) << "rows stored top first";
        EXPECT_EQ(Word(file, 26, 2), 1u);
        EXPECT_EQ(Word(file, 28, 2), 24u);
        EXPECT_EQ(Word(file, 30), 0u);
        EXPECT_EQ(Word(file, 34), 0u);
        EXPECT_EQ(Word(file, 38), 72u);
        EXPECT_EQ(Word(file, 42), 72u);
        EXPECT_EQ(Word(file, 46), 0u);
        EXPECT_EQ(Word(file, 50), 0u);
        // Each row: its pixels, then zero filler to a multiple of 4.
        const std::size_t rowBytes = (std::size_t(c.width) * 3 + 3) & ~std::size_t(3);
        for (std::int32_t y = 0; y < c.height; ++y) {
            const std::size_t row = 54 + y * rowBytes;
            for (std::size_t i = 0; i < rowBytes; ++i) {
                // In the 3x1 image, bytes 0 to 8 of the row must match the pixels and bytes 9 to
                // 11 must be zero.
                const std::uint8_t expected = i < std::size_t(c.width) * 3 ? pixels[y * c.width * 3 + i] : 0;
                EXPECT_EQ(file[row + i], expected) << what << " row " << y << " byte " << i;
            }
        }
    }
}

TEST_F(FrameCaptureTest, PixelsBecomeBlueGreenRedWhateverTheirFormat)
{
    // Both stored forms describe the same pixel. Format 87 already has the file's byte order,
    // while format 28 has its first and third bytes exchanged, so the capture must swap them to
    // reach 10, 20, 30.
    for (const std::uint32_t format : {87u, 28u}) {
        const Bytes stored = format == 87 ? Bytes{10, 20, 30, 40} : Bytes{30, 20, 10, 40};
        GiveImage(1, 1, format, stored);
        // The frame number is printed as a signed value, so 0xFFFFFFFF ends up in the name as -1.
        Capture().CaptureFrame(0xFFFFFFFFu);
        const Bytes file = ReadFile("C:\\frames\\frame_-1.bmp");
        ASSERT_EQ(file.size(), 58u);
        // The stored fourth byte, 40, is dropped. The zero in its place is the filler that brings
        // a 3-byte row to 4.
        EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{10, 20, 30, 0})) << format;
        EXPECT_EQ(MapCount(), 0u) << "unmapped again";
        Destroy(heap_, resource_);
        std::free(heap_);
        std::free(resource_);
        // The next round makes a new heap, and after the last round the null stops TearDown from
        // destroying and freeing the same memory again.
        heap_ = resource_ = nullptr;
    }
}

TEST_F(FrameCaptureTest, StepsCountFramesAndCaptureTheSelectedOnes)
{
    Bytes pixels(4 * 2 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i);
    }
    GiveImage(4, 2, 28, pixels);
    VANTO::FrameCapture& c = Capture();
    c.enabled = true;
    c.hotkey = kHotkey;
    // The key is reported as pressed, yet a step taken while the counter is 0 must neither look at
    // it nor capture; it just moves the counter to 1.
    platform::ScriptKeyStates(kHotkey, {1});
    c.AdvanceFrame();
    EXPECT_EQ(c.frameCounter, 1u);
    EXPECT_EQ(c.lastKeyState, 0) << "the first step samples no key";
    EXPECT_TRUE(Waits().empty());

    // The first step left the scripted press unread. Without this the next step could capture
    // because of the key rather than the selected frame.
    platform::ClearKeyStates();
    c.frameCounter = 5;
    c.selectedFrames = {5};
    c.AdvanceFrame();
    EXPECT_EQ(c.frameCounter, 6u);
    const Bytes file = ReadFile("C:\\frames\\frame_5.bmp");
    ASSERT_EQ(file.size(), 78u);
    // The stored bytes are 0, 1, 2, 3 and then 4, 5, 6, 7. Exchanging first and third and dropping
    // the fourth gives 2, 1, 0 and 6, 5, 4.
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 60), (Bytes{2, 1, 0, 6, 5, 4}));
    const auto waits = Waits();
    ASSERT_EQ(waits.size(), 1u);
    const auto wait = waits[0].BlockAs<ddi::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU>();
    EXPECT_EQ(waits[0].First(), static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Dev().RuntimeDeviceHandle())));
    EXPECT_EQ(wait.ObjectCount, 1u);
    // Addresses are compared because the block points at the capture's own fields. The counter has
    // since moved to 6, so reading the value through the pointer now would not show what was
    // waited for.
    EXPECT_EQ(wait.ObjectHandleArray, &c.syncObject);
    EXPECT_EQ(wait.FenceValueArray, &c.frameCounter);
    EXPECT_EQ(wait.hAsyncEvent, nullptr);
    EXPECT_EQ(wait.Flags, 0u);
    EXPECT_EQ(MapCount(), 0u);
}

TEST_F(FrameCaptureTest, AHotkeyCapturesOnceWhileHeldAndASelectedFrameOnce)
{
    GiveImage(1, 1, 87, Bytes{1, 2, 3, 4});
    VANTO::FrameCapture& c = Capture();
    c.enabled = true;
    // Starting at 1 gets past the step at counter 0, which samples no key.
    c.frameCounter = 1;
    c.hotkey = kHotkey;
    // Steps 1-5: down, still down, up, down (only the pressed bit) on a selected frame, still down.
    platform::ScriptKeyStates(kHotkey, {std::int16_t(0x8000), std::int16_t(0x8000), 0, 1, 1});
    // Step 1 sees the state go from 0 to 0x8000 and captures frame 1. Step 2 sees it held and does
    // nothing, and step 3 sees it released. Step 4 is both a new press and selected frame 4, yet
    // captures once. Step 5 still reads 1 and does nothing.
    c.selectedFrames = {4};
    for (int i = 0; i < 5; ++i) {
        c.AdvanceFrame();
    }
    EXPECT_EQ(Waits().size(), 2u);
    for (const char* name : {"frame_1.bmp", "frame_4.bmp"}) {
        EXPECT_TRUE(fs::exists(Linux(std::string("C:\\frames\\") + name))) << name;
    }
    EXPECT_EQ(Frames(), 2u);
    EXPECT_EQ(c.lastKeyState, 1);
    EXPECT_EQ(c.frameCounter, 6u);
}

TEST_F(FrameCaptureTest, WhatTheHeapDoesNotHoldIsRefusedBeforeAnythingIsMapped)
{
    VANTO::FrameCapture& c = Capture();
    c.enabled = true;
    c.frameCounter = 3;
    c.selectedFrames = {3};
    // Each refusal must leave the counter at 3. That also keeps frame 3 selected, so the same
    // lambda can be run again for the next bad setting.
    auto refused = [&](const char* what) {
        try {
            c.AdvanceFrame();
            ADD_FAILURE() << what << ": captured";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), E_INVALIDARG) << what;
        }
        EXPECT_EQ(c.frameCounter, 3u) << what << ": the counter stays";
        EXPECT_EQ(kernel.CallCount(K::pfnLock2Cb), 0u) << what << ": nothing mapped";
        EXPECT_EQ(Frames(), 0u) << what;
    };
    refused("no readback resource");
    // Rows take 64 * 4 = 256 bytes, so 0x4000 bytes would hold 64 of them. The row count below is
    // taken from the heap's real size, in case the heap was made larger than asked.
    GiveImage(64, 64, 87, Bytes{}, 0x4000);
    // Rows of 64 pixels that fill the heap exactly, as large as it was made.
    const auto rows = static_cast<std::int32_t>(static_cast<VANTO::Heap*>(heap_->Object())->Bytes() / 256);
    c.height = rows + 1;
    refused("one row more than the heap holds");
    c.height = -1;
    refused("a negative height");
    // The height returns to a valid value so that the negative width is the one thing left to
    // refuse.
    c.height = 64;
    c.width = -64;
    refused("a negative width");
    // 0x10000 times 0x10000 is 2^32 pixels, a count that becomes 0 in 32 bits and would then seem
    // to fit. It is refused with another exception type than the cases above, still before any
    // lock.
    c.width = 0x10000;
    c.height = 0x10000;
    EXPECT_THROW(c.CaptureFrame(3), std::length_error);
    EXPECT_EQ(kernel.CallCount(K::pfnLock2Cb), 0u);
    // The counterpart to the refusals: an image that fills the heap to its last byte is accepted.
    // Its 192-byte output rows are a multiple of 4 and need no filler.
    c.width = 64;
    c.height = rows;
    c.CaptureFrame(3);
    EXPECT_EQ(ReadFile("C:\\frames\\frame_3.bmp").size(), 54u + 64u * 3 * rows);
}

TEST_F(FrameCaptureTest, AFailedMapIsThrownAndAnUnopenableFileStillUnmaps)
{
    GiveImage(1, 1, 87, Bytes{1, 2, 3, 4});
    kernel.AnswerOnce(K::pfnLock2Cb, S_OK);   // answered without the driver: no address
    try {
        Capture().CaptureFrame(1);
        ADD_FAILURE() << "captured without a mapping";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(e.Result(), VANTO::kLockWithoutAddress);
    }
    EXPECT_EQ(MapCount(), 0u);
    EXPECT_EQ(kernel.CallCount(K::pfnUnlock2Cb), 0u) << "nothing to unmap";

    // Opening any path with frame_ in it now fails. The capture gives up the file without
    // throwing, and by then the heap has been mapped, so it must be unmapped as well.
    platform::InjectFileFailure(platform::FileOp::Open, platform::ERROR_ACCESS_DENIED, u"frame_");
    EXPECT_NO_THROW(Capture().CaptureFrame(2));
    EXPECT_EQ(Frames(), 0u);
    EXPECT_EQ(MapCount(), 0u);
    // The single unlock belongs to the second capture, since the first never got a mapping.
    EXPECT_EQ(kernel.CallCount(K::pfnUnlock2Cb), 1u);
}

TEST_F(FrameCaptureTest, AMissingMapOrUnmapEntryIsAFailureBeforeAnythingIsMapped)
{
    GiveImage(1, 1, 87, Bytes{1, 2, 3, 4});
    auto& table = Adapter().InternalDeviceCoreTable();
    for (const unsigned slot : {57u, 58u}) {
        SCOPED_TRACE(slot);
        // One entry at a time is taken out and kept. Slot 58 matters as much as 57: if its absence
        // were noticed after the map, the mapping could not be undone.
        const ddi::DdiFunction kept = std::exchange(table.at(slot), nullptr);
        try {
            Capture().CaptureFrame(1);
            ADD_FAILURE() << "captured without the entry";
        } catch (const VANTO::Exception& e) {
            EXPECT_EQ(e.Result(), VANTO::E_FAIL);
        }
        // Put back before the checks, so the next round is missing its own slot alone.
        table.at(slot) = kept;
        EXPECT_EQ(kernel.CallCount(K::pfnLock2Cb), 0u) << "nothing mapped";
        EXPECT_EQ(MapCount(), 0u);
        EXPECT_EQ(Frames(), 0u);
    }
}

TEST_F(FrameCaptureTest, AMissingPrefixFolderIsMadeOneLevelDeep)
{
    GiveImage(1, 1, 87, Bytes{1, 2, 3, 4});
    Capture().outputPrefix = u"C:\\frames\\new\\";
    Capture().CaptureFrame(7);
    EXPECT_EQ(ReadFile("C:\\frames\\new\\frame_7.bmp").size(), 58u);
    // Here two levels are missing. The capture creates neither and does not throw, so the frame is
    // simply not written.
    Capture().outputPrefix = u"C:\\frames\\a\\b\\";
    EXPECT_NO_THROW(Capture().CaptureFrame(8));
    EXPECT_FALSE(fs::exists(Linux("C:\\frames\\a")));
}

TEST_F(FrameCaptureTest, AnEnabledCaptureStepsAndReleasesItsObjectsAtTeardown)
{
    GiveImage(1, 1, 87, Bytes{1, 2, 3, 4});
    VANTO::FrameCapture& c = Capture();
    c.enabled = true;
    c.frameCounter = 5;
    c.selectedFrames = {5};
    // The wait, then the heap's release, then the capture's synchronization object.
    auto deallocations = [&] { return core.CallCount(C::Deallocate) + kernel.CallCount(K::pfnDeallocate2Cb); };
    std::size_t atWait = 0;
    std::size_t atDestroy = 0;
    int waits = 0;
    // The handler notes how many deallocations had happened when the wait came, which fixes the
    // wait's place in the order checked at the end.
    kernel.SetHandler(K::pfnWaitForSynchronizationObjectFromCpuCb, [&](const platform::runtime::CallbackCall&) {
        atWait = deallocations();
        ++waits;
        return S_OK;
    });
    kernel.SetHandler(K::pfnDestroySynchronizationObjectCb, [&](const platform::runtime::CallbackCall& call) {
        const auto& args = *call.Block<ddi::D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT>();
        // The device destroys other synchronization objects too. Those go on to the fake driver,
        // which made them; the made-up handle is answered here.
        if (args.hSyncObject != kSyncObject) {
            return kmd.DestroySynchronizationObject(args);
        }
        atDestroy = deallocations();
        EXPECT_EQ(waits, 1);
        return S_OK;
    });
    runtimeDevice->Destroy();
    // With the pointer null, TearDown leaves the handle memory alone, which the device's teardown
    // has already freed.
    runtimeDevice.reset();
    EXPECT_EQ(ReadFile("C:\\frames\\frame_5.bmp").size(), 58u);
    EXPECT_EQ(kmd.Live().allocations, 0u) << "the heap went with the device";
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(atDestroy, atWait + 1) << "the heap's allocation went between the wait and the fence";
}

TEST_F(FrameCaptureTest, ADisabledCaptureTouchesNothingAtTeardown)
{
    Capture().frameCounter = 5;
    Capture().selectedFrames = {5};
    // Frame 5 is selected, so a capture here would show that the teardown ignored the enabled
    // flag.
    runtimeDevice->Destroy();
    runtimeDevice.reset();
    EXPECT_TRUE(kernel.Calls(K::pfnWaitForSynchronizationObjectFromCpuCb).empty());
    for (const auto& call : kernel.Calls(K::pfnDestroySynchronizationObjectCb)) {
        EXPECT_NE(call.BlockAs<ddi::D3DDDICB_DESTROYSYNCHRONIZATIONOBJECT>().hSyncObject, kSyncObject);
    }
}

TEST_F(FrameCaptureTest, AFailingStepStillLetsTheTrackersWriteTheirReports)
{
    ASSERT_EQ(platform::CreateFolder(std::string_view("C:\\stats")), platform::ERROR_SUCCESS);
    Dev().Tracker(5) = std::make_unique<VANTO::ShaderTracker>("C:\\stats", "Compute", 0);
    Dev().Tracker(5)->RecordShader(1, VANTO::ShaderHash128{}, nullptr, 0, 0);
    Capture().enabled = true;   // no readback resource: the step throws
    Capture().frameCounter = 2;
    Capture().selectedFrames = {2};
    // The exception from the step must stay inside Destroy: if it escaped, the test would fail
    // here, before the report is looked for.
    runtimeDevice->Destroy();
    runtimeDevice.reset();
    EXPECT_TRUE(fs::exists(Linux("C:\\stats\\Compute_ShaderReport.csv")));
    EXPECT_EQ(Frames(), 0u);
}

}  // namespace
}  // namespace restest
