// Registry text files ("Windows Registry Editor Version 5.00"), as the registry stand-in loads
// $VANTO_ROOT/registry.reg at first use. A text the reader takes is then loaded for real and read the
// way the driver reads its settings: the control panel's 3D values, the profile value key, and every
// key and value of the tree by enumeration.
//
// Input: the text.
#include "FuzzTarget.h"

#include "platform/registry/RegFileParser.h"
#include "platform/registry/Registry.h"
#include "platform/windows/Paths.h"
#include "profiles/ControlPanel3DSettings.h"
#include "profiles/ProfileValueKey.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Every value below key, and the keys below it to a depth of 8.
void ReadAll(RegistryKey key, int depth)
{
    std::vector<std::uint8_t> data(256);
    for (std::uint32_t i = 0;; ++i) {
        std::string name;
        std::uint32_t type = 0;
        auto size = static_cast<std::uint32_t>(data.size());
        const Win32Error e = EnumerateRegistryValue(key, i, name, &type, data.data(), &size);
        if (e == ERROR_MORE_DATA) {
            data.resize(size);
            --i;
            continue;
        }
        if (e != ERROR_SUCCESS) {
            break;
        }
    }
    for (std::uint32_t i = 0; depth < 8; ++i) {
        std::string name;
        if (EnumerateRegistryKey(key, i, name) != ERROR_SUCCESS) {
            break;
        }
        RegistryKey child = 0;
        if (OpenRegistryKey(key, name, KEY_READ, child) == ERROR_SUCCESS) {
            ReadAll(child, depth + 1);
            CloseRegistryKey(child);
        }
    }
}

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    detail::RegistryTree tree;
    if (detail::ParseRegFile(text, tree).error != ERROR_SUCCESS) {
        return 0;
    }
    // Only a text the reader takes: a refused one would be reported on stderr at every load.
    std::ofstream(VantoRoot() + "/registry.reg", std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    ResetRegistry();
    VANTO::ControlPanel3DSettings settings;
    VANTO::ProfileValueKey::ReadSetting();
    ReadAll(HKEY_LOCAL_MACHINE, 0);
    ReadAll(HKEY_CURRENT_USER, 0);
    return 0;
}

// Texts of every form the reader knows, in UTF-8 and in UTF-16LE with its byte-order mark.
std::vector<fuzz::Seed> FuzzSeeds()
{
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string settings =
        header +
        "; the control panel's key\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Orvex\\Display\\ztfxcui\\3D]\r\n"
        "\"global\"=hex:01,00,00,00,00,00,00,00,00,00,00,00,01,00,00,00,\\\r\n"
        "  00,00,00,00,00,00,00,00,10,00,00,00,00,00,00,00,04,00,00,00\r\n"
        "\"fuzz_registry_text\"=hex:00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,\\\r\n"
        "  00,00,00,00,00,00,00,00,08,00,00,00,04,00,00,00\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VANTO]\r\n"
        "\"ProfileValueKey\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\r\n"
        "  10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f\r\n";
    const std::string types =
        header +
        "[HKEY_CURRENT_USER\\Software\\Types]\r\n"
        "@=\"default\"\r\n"
        "\"text\"=\"C:\\\\Orvex \\\"quoted\\\"\"\r\n"
        "\"count\"=dword:0000001f\r\n"
        "\"big\"=hex(b):08,07,06,05,04,03,02,01\r\n"
        "\"path\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
        "\"list\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n"
        "\"empty\"=hex:\r\n"
        "\"gone\"=\"x\"\r\n"
        "\"gone\"=-\r\n"
        "[HKEY_CURRENT_USER\\Software\\Old\\Inner]\r\n"
        "\"v\"=dword:1\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Old]\r\n";
    auto utf16 = [](const std::string& ascii) {
        fuzz::Bytes bytes{0xFF, 0xFE};
        for (char c : ascii) {
            bytes.push_back(static_cast<std::uint8_t>(c));
            bytes.push_back(0);
        }
        return bytes;
    };
    return {
        {"settings", fuzz::Bytes(settings.begin(), settings.end())},
        {"types", fuzz::Bytes(types.begin(), types.end())},
        {"types-utf16", utf16(types)},
    };
}
