// An adapter opened through the driver's export linked into the test. The test program does not live
// in the driver's folder, so the record asks for the sibling libraries by bare name.
#pragma once

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/OpenAdapter.h"
#include "platform/kernel/Module.h"
#include "platform/runtime/RuntimeAdapter.h"

#include <gtest/gtest.h>

namespace entrytest {

namespace ddi = platform::ddi;
namespace F = platform::ddi::AdapterRecordField;

class AdapterFixture : public ::testing::Test {
protected:
    AdapterFixture() { runtime.Record().SetBit32(F::SiblingFolderWord, 10, false); }

    void Open() { ASSERT_EQ(runtime.Open(), VANTO::S_OK); }

    VANTO::AdapterEntry& Entry() { return *static_cast<VANTO::AdapterEntry*>(runtime.Handle().pDrvPrivate); }
    VANTO::Adapter& Adapter() { return *Entry().adapter; }

    platform::runtime::RuntimeAdapter runtime{&OpenAdapter_Ryl9};
};

// The newest version and the oldest one of each interface the tests name.
constexpr std::uint64_t Version(std::uint32_t interface, std::uint32_t build)
{
    return ddi::MakeInterfaceVersion(interface, build);
}

}  // namespace entrytest
