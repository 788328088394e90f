// Every test process runs below a fresh VANTO_ROOT and without "LocalAppData", so no test reads or
// writes outside its own temporary folder. A submission the fake kernel driver refused fails the
// process unless the test took the error. One process runs one case: a test program asked for more
// (started directly, without a filter naming one case) runs each selected case in a process of its own,
// as CTest does.
#include "platform/runtime/FakeKernelDriver.h"
#include "support/CaseProcesses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class RefusedSubmissions : public testing::Environment {
public:
    void TearDown() override
    {
        for (const std::string& error : platform::runtime::FakeKernelDriver::UnclaimedSubmissionErrors()) {
            ADD_FAILURE() << "the fake kernel driver refused a submission: " << error;
        }
    }
};

int RunHere()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "vanto-test-XXXXXX").string();
    char* dir = mkdtemp(tmpl.data());
    if (dir == nullptr) {
        return 2;
    }
    setenv("VANTO_ROOT", dir, 1);
    unsetenv("LocalAppData");
    unsetenv("LOCALAPPDATA");
    testing::AddGlobalTestEnvironment(new RefusedSubmissions);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    // The arguments as given, for the processes of the cases; each gets its own filter.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--gtest_filter=", 0) != 0) {
            arguments.emplace_back(argv[i]);
        }
    }
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const std::vector<std::string> cases = test::SelectedCases();
    if (cases.size() <= 1) {
        return RunHere();
    }
    return test::RunCasesInOwnProcesses(std::filesystem::read_symlink("/proc/self/exe").string(), arguments, cases);
}
