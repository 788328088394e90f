// Registry test helper: a table of expected values and its check.
#pragma once

#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace platform::test {

struct ValueCase {
    std::string name;
    std::uint32_t type;
    std::string bytes;  // as the narrow query gives them
};

inline void ExpectValues(RegistryKey key, std::span<const ValueCase> cases)
{
    for (const auto& c : cases) {
        char buf[256] = {};
        std::uint32_t type = 0;
        std::uint32_t size = sizeof(buf);
        ASSERT_EQ(QueryRegistryValue(key, c.name, &type, buf, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(std::string(buf, size), c.bytes) << c.name;
    }
}

}  // namespace platform::test
