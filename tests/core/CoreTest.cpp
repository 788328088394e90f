/*
 * Checks that ThrowIfFailed hands back a success code, even S_FALSE, unchanged and throws a
 * failure as an Exception carrying its code.
 */
#include "core/Exception.h"

#include <gtest/gtest.h>

namespace {

TEST(Core, ThrowIfFailedPassesSuccessAndThrowsFailure)
{
    EXPECT_EQ(VANTO::ThrowIfFailed(VANTO::S_FALSE), VANTO::S_FALSE);
    try {
        VANTO::ThrowIfFailed(VANTO::E_OUTOFMEMORY);
        FAIL() << "no throw";
    } catch (const VANTO::Exception& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.Result()), 0x8007000Eu);
    }
}

}  // namespace
