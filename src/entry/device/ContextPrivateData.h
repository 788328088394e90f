// The 96 bytes of private data the kernel-mode driver receives with every GPU context the driver makes:
// who the process is (its id, whether it is the desktop compositor) and, for queue engine contexts,
// the queue's engine block. Device creation also sends one short-lived notification context, and
// records whether the Direct3D 9-on-12 layer is in the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VANTO {

class Device;

struct ContextPrivateData {
    std::uint32_t contextArea = 0;        // 0: the queue engine block's context area
    std::uint32_t reserved4 = 0;
    std::uint32_t contextCount = 0;       // 8
    std::uint32_t processId = 0;          // 12
    std::uint8_t reserved16 = 0;
    std::uint8_t compositor = 0;          // 17
    std::uint8_t reserved18[18] = {};
    std::uint8_t one36 = 1;               // 36
    std::uint8_t reserved37[3] = {};
    std::uint32_t contextCount40 = 0;     // 40
    std::uint8_t queueFlag = 0;           // 44: bit 0 of the queue's third create field
    std::uint8_t reserved45[23] = {};
    std::uint8_t reserved68 = 0;
    std::uint8_t notification = 0;        // 69: either notification flag set (queue contexts)
    std::uint8_t reserved70[14] = {};
    std::uint32_t seven84 = 7;            // 84
    std::uint8_t reserved88[8] = {};
};
static_assert(sizeof(ContextPrivateData) == 96);
static_assert(offsetof(ContextPrivateData, processId) == 12 && offsetof(ContextPrivateData, compositor) == 17);
static_assert(offsetof(ContextPrivateData, one36) == 36 && offsetof(ContextPrivateData, contextCount40) == 40);
static_assert(offsetof(ContextPrivateData, queueFlag) == 44 && offsetof(ContextPrivateData, notification) == 69);
static_assert(offsetof(ContextPrivateData, seven84) == 84);

// "dwm.exe", then "dwmredir.dll", then "dwmcore.dll" are in the process; asked anew every time.
bool IsCompositorProcess();

// The device notification's private data: process id and compositor flag, byte 69 set.
ContextPrivateData MakeNotificationPrivateData();

// Device creation's last step: when either notification flag of the application profile is set, a
// context carrying the private data is created and destroyed at once. Its results fail nothing.
void NotifyCompositorState(Device& device);

// "d3d9on12.dll" is in the process.
bool IsD3d9On12Loaded();

}  // namespace VANTO
