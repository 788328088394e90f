// Fixtures end by expecting that the fake kernel driver refused none of their submissions (the test
// program also fails at its end for errors nobody took).
#pragma once

#include "platform/runtime/FakeKernelDriver.h"

#include <gtest/gtest.h>

namespace test {

inline void ExpectNoRefusedSubmissions(const platform::runtime::FakeKernelDriver& kmd)
{
    for (const std::string& error : kmd.SubmissionErrors()) {
        ADD_FAILURE() << "the fake kernel driver refused a submission: " << error;
    }
}

}  // namespace test
