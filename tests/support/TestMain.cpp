// Every test process runs below a fresh VANTO_ROOT and without "LocalAppData", so no test reads or
// writes outside its own temporary folder. A submission the fake kernel driver refused fails the
// process unless the test took the error.
#include "platform/runtime/FakeKernelDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace

int main(int argc, char** argv)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "vanto-test-XXXXXX").string();
    char* dir = mkdtemp(tmpl.data());
    if (dir == nullptr) {
        return 2;
    }
    setenv("VANTO_ROOT", dir, 1);
    unsetenv("LocalAppData");
    unsetenv("LOCALAPPDATA");
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new RefusedSubmissions);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
