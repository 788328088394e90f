// Every test case runs in a process of its own: call logs and process-wide counters would carry over
// from one case to the next. CTest starts one process per case; a test program started directly with
// more than one case selected starts itself once per case in the same way and reports like gtest.
#pragma once

#include <string>
#include <vector>

namespace test {

// The full names ("Suite.Name") of the cases the gtest flags select, after InitGoogleTest.
std::vector<std::string> SelectedCases();

// Runs each case as `program <arguments> --gtest_filter=<case>`, up to VANTO_JOBS (else the processor
// count) at a time, and prints each result, the output of each failed case and a summary. Returns the
// program's exit code: 0 when every case passed.
int RunCasesInOwnProcesses(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& cases);

}  // namespace test
