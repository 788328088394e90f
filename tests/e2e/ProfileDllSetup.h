// The application-profile DLL stand-in set up as an installation would: the library copied below C:\,
// the running application made vanto_demo, its registry values encrypted under the deployment's key,
// and a signature the trust policy accepts.
#pragma once

#include "profiles/ProfileTexts.h"

#include "platform/kernel/Module.h"
#include "platform/security/Trust.h"
#include "platform/windows/Paths.h"

#include <filesystem>

namespace e2e {

inline constexpr const char* kProfileDllPath = "C:\\Orvex\\Profiles\\ztprax32.dll";

inline void InstallProfileStandIn(const profiletest::KeyBytes& key)
{
    using namespace profiletest;
    const std::filesystem::path folder = platform::VantoRoot() + "/C/Orvex/Profiles";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(VANTO_LIB_DIR "/ztprax32.so", folder / "ztprax32.so",
                               std::filesystem::copy_options::overwrite_existing);
    platform::SetExecutablePath(u"C:\\Games\\vanto_demo.exe");
    SetKeySetting(key);
    CreatedKey app(platform::HKEY_CURRENT_USER, "SOFTWARE\\ORVEX\\ZTFX\\DPRAX\\" + Encrypt(key, "vanto_demodx1232bit"));
    app.Set(Encrypt(key, "PraxDllStatus"), platform::REG_SZ, Encrypt(key, "1"));
    app.Set(Encrypt(key, "PraxDllFullPath"), platform::REG_SZ, Encrypt(key, kProfileDllPath));
    platform::SetFileTrust(u"C:\\Orvex\\Profiles\\ztprax32.dll", {true, "Orvex Corporation, US"});
}

}  // namespace e2e
