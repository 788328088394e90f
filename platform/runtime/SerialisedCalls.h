// The runtime calls the entries of one command queue one at a time, and those of one command list too
// (an application records a list on one thread at a time): the driver's queue and list entries take no
// lock of their own. SerialiseCalls turns a table the driver filled into one whose entries do what the
// runtime does around each call: hold the lock of the object named by the call's first argument (its
// handle memory) for as long as the driver's entry runs. Calls on different objects run side by side.
#pragma once

#include "platform/ddi/DdiTypes.h"

#include <cstdint>
#include <vector>

namespace platform::runtime {

// A command-list table (type 1, direct or bundle) or a command-queue table (type 2) of the interface
// version given, as FillDdiTable filled it; other tables are left alone. The entries call the ones the
// driver gave in the latest table serialised of the same type and variant (one set is served at a
// time); null entries stay null.
void SerialiseCalls(std::uint32_t tableType, std::uint32_t variant, std::uint64_t version,
                    std::vector<ddi::DdiFunction>& entries);

}  // namespace platform::runtime
