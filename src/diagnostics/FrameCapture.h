// The device's frame capture: saves a rendered frame, copied by the GPU into a CPU-readable readback
// heap, as an uncompressed 24-bit bitmap file "frame_<number>.bmp" after the output prefix. It acts
// only while enabled; the device builds it disabled and nothing in the driver enables it, so tests set
// its fields. No lock guards it: the device uses it only while it is created and destroyed.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace VANTO {

class Adapter;
class Device;

class FrameCapture {
public:
    static constexpr std::uint32_t kFormatB8G8R8A8 = 87;   // DXGI_FORMAT_B8G8R8A8_UNORM

    FrameCapture(Device& device, Adapter& adapter) : device(&device), adapter(&adapter) {}

    // One frame step: the first only starts the count; a selected or hotkey frame is waited for on its
    // fence and captured. What the capture throws passes through, the counter then unchanged.
    void AdvanceFrame();
    // Maps the readback heap, converts its 32-bit pixels to B, G, R and writes the file. E_INVALIDARG
    // without a readback resource, or for an image the readback heap does not hold; a failed map is
    // thrown with its HRESULT. Nothing is mapped before these checks.
    void CaptureFrame(std::uint32_t frame);
    // Writes the bitmap after the output prefix, making the prefix's folder (one level) when missing.
    // File-system failures are not reported.
    void WriteBitmapFile(const std::u16string& name, std::int32_t width, std::int32_t height,
                         const std::vector<std::uint8_t>& pixels);

    Device* device;
    Adapter* adapter;
    std::uint64_t frameCounter = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t format = 0;
    void* readbackHeap = nullptr;       // handle memory from malloc, freed with free at teardown
    void* readbackResource = nullptr;   // likewise
    std::uint32_t syncObject = 0;       // its fence reaches a frame's number once the frame is copied
    bool enabled = false;
    std::set<std::uint32_t> selectedFrames;
    std::u16string outputPrefix;        // a folder prefix ends with a backslash
    std::int32_t hotkey = 0;            // virtual-key code; 0: none
    std::int32_t lastKeyState = 0;
};

}  // namespace VANTO
