#include "platform/kernel/StructuredException.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace platform {
namespace {

TEST(StructuredException, GuardTurnsFaultsIntoFailureOrIgnoresThem)
{
    struct Case {
        FaultMode mode;
        bool raise;
        bool result;
    };
    const Case cases[] = {
        {FaultMode::Fail, false, true},
        {FaultMode::Fail, true, false},
        {FaultMode::Ignore, false, true},
        {FaultMode::Ignore, true, true},
    };
    for (const auto& c : cases) {
        bool after = false;
        bool ran = RunGuarded(c.mode, [&] {
            if (c.raise) {
                RaiseFault();
            }
            after = true;
        });
        EXPECT_EQ(ran, c.result);
        EXPECT_EQ(after, !c.raise);  // the fault ends the call where it is raised
    }
}

TEST(StructuredException, OtherExceptionsPassThroughTheGuard)
{
    EXPECT_THROW(RunGuarded(FaultMode::Ignore, [] { throw std::runtime_error("not a fault"); }), std::runtime_error);
    EXPECT_THROW(RunGuarded(FaultMode::Fail, [] { throw 42; }), int);
}

TEST(StructuredException, FaultCarriesItsCode)
{
    try {
        RaiseFault();
    } catch (const StructuredException& e) {
        EXPECT_EQ(e.Code(), kFaultAccessViolation);
    }
}

}  // namespace
}  // namespace platform
