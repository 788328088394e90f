// Adapters opened in process with a profile DLL set up around them: the encrypted registry values of
// the running application, the trust policy of the DLL's file and the scripted DLL registered under
// its name.
#pragma once

#include "ProfileDllDouble.h"
#include "ProfileTexts.h"
#include "entry/AdapterFixture.h"

#include "platform/kernel/Module.h"
#include "platform/security/Trust.h"
#include "profiles/ApplicationProfile.h"
#include "profiles/DynamicProfiles.h"
#include "profiles/ProfileDllTrust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace profiletest {

inline const std::string kIntegratedRoot = "SOFTWARE\\ORVEX\\ZTFX\\DPRAX";
inline const std::string kDiscreteRoot = "SOFTWARE\\ORVEX\\DZFX\\DPRAX";
inline constexpr const char* kDllPath = "C:\\Orvex\\ztprax32.dll";

class ProfileLoader : public testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetRegistry();
        platform::ResetCrypto();
        platform::ResetTrust();
        ResetScript();
        SetKeySetting(key);
        platform::SetExecutablePath(u"C:\\Games\\Game.exe");
        platform::ClearModuleCallLog();
    }
    void TearDown() override
    {
        EXPECT_EQ(platform::LiveTrustHandleCount(), 0);
        EXPECT_EQ(platform::OpenRegistryKeyCount(), 0);
        platform::ResetProcessIdentityOverrides();
    }

    // The application's encrypted status and path below root.
    void Values(const std::string& application, std::optional<std::string> status,
                std::optional<std::string> path = kDllPath, const std::string& root = kIntegratedRoot)
    {
        CreatedKey app(platform::HKEY_CURRENT_USER,
                       root + "\\" + Encrypt(key, VANTO::MakeQualifiedAppName(application)));
        if (status) {
            app.Set(Encrypt(key, "PraxDllStatus"), platform::REG_SZ, Encrypt(key, *status));
        }
        if (path) {
            app.Set(Encrypt(key, "PraxDllFullPath"), platform::REG_SZ, Encrypt(key, *path));
        }
    }
    static void TrustFile(std::string_view path, std::optional<std::string> signer = "Orvex Corporation, US")
    {
        platform::SetFileTrust(VANTO::WidenBytes(path), {true, std::move(signer)});
    }
    // The usual set-up: values for Game, a trusted file, the double registered.
    void TrustedDll(bool withParams = true)
    {
        Values("Game", "1");
        TrustFile(kDllPath);
        RegisterProfileDll(true, withParams);
    }

    // An adapter opened in process, its record first changed by setup; closed when the object goes.
    std::unique_ptr<platform::runtime::RuntimeAdapter> OpenAdapter(
        bool discrete = false, const std::function<void(platform::runtime::AdapterRecordView)>& setup = {})
    {
        auto runtime = std::make_unique<platform::runtime::RuntimeAdapter>(&OpenAdapter_Ryl9);
        runtime->Record().SetBit32(platform::ddi::AdapterRecordField::SiblingFolderWord, 10, false);
        runtime->Record().SetBit32(platform::ddi::AdapterRecordField::AdapterFlags, 6, discrete);
        if (setup) {
            setup(runtime->Record());
        }
        EXPECT_EQ(runtime->Open(), VANTO::S_OK);
        return runtime;
    }
    static VANTO::Adapter& AdapterOf(platform::runtime::RuntimeAdapter& runtime)
    {
        return *static_cast<VANTO::AdapterEntry*>(runtime.Handle().pDrvPrivate)->adapter;
    }
    static const VANTO::ApplicationProfile& ProfileOf(platform::runtime::RuntimeAdapter& runtime)
    {
        return AdapterOf(runtime).AppProfile();
    }
    static const VANTO::AdapterEntry* HandleOf(platform::runtime::RuntimeAdapter& runtime)
    {
        return static_cast<const VANTO::AdapterEntry*>(runtime.Handle().pDrvPrivate);
    }

    static int Count(const std::vector<std::string>& log, std::string_view line)
    {
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }
    static bool ProfileDllLoaded() { return platform::GetModuleHandle(kDllName) != nullptr; }

    KeyBytes key = TestKey(41);
};

}  // namespace profiletest
