// The demo host's run: the runtime stand-in driving the driver through its main job, step by step,
// each step saying what it did. The demo program and its tests run it.
#pragma once

#include "platform/ddi/AdapterInterface.h"

#include <cstdio>
#include <string>

namespace demo {

struct DemoOptions {
    std::FILE* out = stdout;
    // Where every submission is written in the command-stream reader's dump form; none when empty.
    std::string dumpFile;
    // The open-adapter entry to run against; null: the export of the driver library the build made.
    platform::ddi::PFND3D12DDI_OPENADAPTER openAdapter = nullptr;
};

// 0 when every step succeeded, 1 when one failed (the steps after it do not run).
int RunDemo(const DemoOptions& options);

}  // namespace demo
