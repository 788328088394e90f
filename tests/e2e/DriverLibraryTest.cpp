#include "platform/runtime/DriverLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

using platform::runtime::DriverLibrary;

TEST(DriverLibrary, LoadsTheBuiltLibraryAndFindsOpenAdapter)
{
    DriverLibrary driver;
    EXPECT_NE(driver.OpenAdapter(), nullptr);
    EXPECT_EQ(driver.Symbol("OpenAdapter_Ryl9"), reinterpret_cast<void*>(driver.OpenAdapter()));
}

TEST(DriverLibrary, MissingLibraryIsAClearError)
{
    try {
        DriverLibrary driver(VANTO_LIB_DIR "/no-such-driver.so");
        FAIL() << "loaded a missing library";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-driver.so"), std::string::npos) << e.what();
    }
}

TEST(DriverLibrary, OpenAdapterIsTheOnlyExportedSymbol)
{
    std::unique_ptr<FILE, int (*)(FILE*)> nm(popen("nm -D --defined-only " VANTO_LIB_DIR "/libvanto_ryl9.so", "r"),
                                             pclose);
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, nm.get()) != nullptr) {
        std::istringstream fields(line);
        std::string address, kind, name;
        fields >> address >> kind >> name;
        names.insert(name.empty() ? kind : name);
    }
    EXPECT_EQ(names, std::set<std::string>{"OpenAdapter_Ryl9"});
}

}  // namespace
