/*
 * Holds one pool buffer for the device's lifetime; destruction returns held buffers before
 * destroying the pools they came from.
 */
#include "entry/device/DeviceBufferSet.h"

namespace VANTO {

DeviceBufferSet::DeviceBufferSet(DeviceMemoryContext& memory, void* client, Device* device)
    : pool1_(&memory, PoolWindow::None, false, client, kPoolUsage, 0),
      pool2_(&memory, PoolWindow::None, false, client, kPoolUsage, 0),
      device_(device)
{
    buffer_ = pool1_.AcquireBufferChunk(kBufferSize);
    // Copied once, since the buffer is not replaced before the destructor.
    gpuAddress_ = buffer_.gpuAddress;
}

DeviceBufferSet::~DeviceBufferSet()
{
    pool1_.ReleaseBufferChunk(buffer_, true);
    if (secondMarker_ != 0) {
        pool2_.ReleaseBufferChunk(second_, true);
        secondMarker_ = 0;
    }
    pool1_.Destroy();
    pool2_.Destroy();
}

}  // namespace VANTO
