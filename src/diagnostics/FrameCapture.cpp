#include "diagnostics/FrameCapture.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"
#include "platform/ddi/CallbackTables.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/ddi/SyncArgs.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileStatus.h"
#include "platform/kernel/Folder.h"
#include "platform/windows/Keyboard.h"
#include "platform/windows/WideString.h"
#include "resources/Heap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace sh = platform::ddi::shape;
namespace K = pd::KernelCallback;

// The driver's own heap DDIs in the adapter's copy of its device-core table.
constexpr unsigned kMapHeapSlot = 57;
constexpr unsigned kUnmapHeapSlot = 58;

#pragma pack(push, 1)
struct BitmapFileHeader {
    std::uint8_t bfType[2];
    std::uint32_t bfSize;
    std::uint16_t bfReserved1;
    std::uint16_t bfReserved2;
    std::uint32_t bfOffBits;
};
struct BitmapInfoHeader {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapFileHeader) == 14 && sizeof(BitmapInfoHeader) == 40);

constexpr std::uint32_t kHeadersSize = sizeof(BitmapFileHeader) + sizeof(BitmapInfoHeader);
// The resolution the files carry, in place of the usual 2835 pixels per metre.
constexpr std::int32_t kPixelsPerMeter = 72;

template <typename Shape>
platform::ddi::Pfn<Shape> CoreEntry(Adapter& adapter, unsigned slot)
{
    const auto& table = adapter.InternalDeviceCoreTable();
    if (slot >= table.size() || table[slot] == nullptr) {
        Throw(E_FAIL);
    }
    return reinterpret_cast<platform::ddi::Pfn<Shape>>(table[slot]);
}

// The mapping goes again however the capture ends.
struct HeapMapping {
    platform::ddi::Pfn<sh::UnmapHeap> unmap;
    pd::D3D12DDI_HDEVICE device;
    pd::D3D12DDI_HHEAP heap;
    ~HeapMapping() { unmap(device, heap); }
};

}  // namespace

void FrameCapture::AdvanceFrame()
{
    if (frameCounter == 0) {
        frameCounter = 1;
        return;
    }
    const auto frame = static_cast<std::uint32_t>(frameCounter);
    bool selected = !selectedFrames.empty() && selectedFrames.count(frame) != 0;
    if (hotkey != 0) {
        const std::int32_t state = platform::GetAsyncKeyState(hotkey);
        // A key held over several steps captures once, on the first.
        if (lastKeyState == 0 && state != 0) {
            selected = true;
        }
        lastKeyState = state;
    }
    if (selected) {
        const pd::D3DDDI_DEVICECALLBACKS* callbacks = device->KernelCallbacks();
        if (callbacks != nullptr && callbacks->Entries[K::pfnWaitForSynchronizationObjectFromCpuCb] != nullptr) {
            const pd::D3DDDICB_WAITFORSYNCHRONIZATIONOBJECTFROMCPU wait{1, &syncObject, &frameCounter, nullptr, 0};
            pd::CallbackAt<K::pfnWaitForSynchronizationObjectFromCpuCb>(*callbacks)(device->RuntimeDeviceHandle(), &wait);
        }
        CaptureFrame(frame);
    }
    ++frameCounter;
}

void FrameCapture::CaptureFrame(std::uint32_t frame)
{
    if (readbackResource == nullptr) {
        Throw(E_INVALIDARG);
    }
    // The image is read from the heap only within the heap.
    const Heap& heap = GetExistingObject(pd::D3D12DDI_HHEAP{readbackHeap});
    if (width < 0 || height < 0) {
        Throw(E_INVALIDARG);
    }
    const std::uint64_t pixelCount = std::uint64_t(std::uint32_t(width)) * std::uint32_t(height);
    if (pixelCount * 3 > 0x7FFFFFFFu) {
        throw std::length_error("frame capture: image too large");
    }
    if (pixelCount * 4 > heap.Bytes()) {
        Throw(E_INVALIDARG);
    }
    const pd::D3D12DDI_HDEVICE deviceHandle{device->HandleMemory()};
    const pd::D3D12DDI_HHEAP heapHandle{readbackHeap};
    const auto map = CoreEntry<sh::MapHeap>(*adapter, kMapHeapSlot);
    const auto unmap = CoreEntry<sh::UnmapHeap>(*adapter, kUnmapHeapSlot);
    void* data = nullptr;
    if (const HRESULT hr = map(deviceHandle, heapHandle, &data); Failed(hr)) {
        Throw(hr);
    }
    const HeapMapping mapping{unmap, deviceHandle, heapHandle};
    if (data == nullptr) {
        Throw(E_FAIL);
    }
    const std::u16string name = u"frame_" + platform::Utf8ToUtf16(std::to_string(static_cast<std::int32_t>(frame)));

    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(pixelCount * 3));
    const auto* source = static_cast<const std::uint8_t*>(data);
    const bool bgra = format == kFormatB8G8R8A8;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = source + 4 * (std::size_t(width) * y + x);
            if (bgra) {
                pixels.insert(pixels.end(), {pixel[0], pixel[1], pixel[2]});
            } else {
                pixels.insert(pixels.end(), {pixel[2], pixel[1], pixel[0]});
            }
        }
    }
    WriteBitmapFile(name, width, height, pixels);
}

void FrameCapture::WriteBitmapFile(const std::u16string& name, std::int32_t width, std::int32_t height,
                                   const std::vector<std::uint8_t>& pixels)
{
    if (outputPrefix.size() + name.size() > 0x7FFFFFFEu) {
        throw std::length_error("frame capture: path too long");
    }
    const std::u16string path = outputPrefix + name + u".bmp";
    if (platform::GetFileAttributes(outputPrefix) == platform::kInvalidFileAttributes) {
        platform::CreateFolder(outputPrefix);
    }
    const std::uint32_t columns = width > 0 ? std::uint32_t(width) : 0;
    const std::uint32_t rows = height > 0 ? std::uint32_t(height) : 0;
    const std::uint32_t rowBytes = (columns * 3 + 3) & ~3u;
    std::vector<std::uint8_t> image(std::size_t(rowBytes) * rows, 0);
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::size_t from = std::size_t(y) * columns * 3;
        const std::size_t count = from < pixels.size() ? std::min<std::size_t>(columns * 3, pixels.size() - from) : 0;
        if (count != 0) {
            std::memcpy(image.data() + std::size_t(y) * rowBytes, pixels.data() + from, count);
        }
    }

    platform::FileOpenOptions options;
    options.access = platform::kFileAccessWrite;
    options.share = 0;
    options.disposition = platform::FileDisposition::CreateAlways;
    platform::FileHandle file = platform::kInvalidFileHandle;
    if (platform::OpenFile(path, options, file) != platform::ERROR_SUCCESS) {
        return;
    }
    const BitmapFileHeader fileHeader{{'B', 'M'}, kHeadersSize + rowBytes * rows, 0, 0, kHeadersSize};
    const BitmapInfoHeader infoHeader{sizeof(BitmapInfoHeader), width, -height, 1, 24, 0, 0,
                                      kPixelsPerMeter, kPixelsPerMeter, 0, 0};
    std::uint32_t written = 0;
    platform::WriteFileAt(file, 0, &fileHeader, sizeof fileHeader, written);
    platform::WriteFileAt(file, sizeof fileHeader, &infoHeader, sizeof infoHeader, written);
    platform::WriteFileAt(file, kHeadersSize, image.data(), static_cast<std::uint32_t>(image.size()), written);
    platform::CloseFile(file);
}

}  // namespace VANTO
