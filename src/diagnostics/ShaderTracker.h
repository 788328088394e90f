// A shader-statistics tracker of a device: it writes its final report when deleted. The trackers come
// with the diagnostics; a device starts with none.
#pragma once

namespace VANTO {

class ShaderTracker {
public:
    virtual ~ShaderTracker() = default;
};

}  // namespace VANTO
