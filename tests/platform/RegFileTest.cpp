#include "platform/registry/Registry.h"
#include "platform/windows/Paths.h"
#include "platform/windows/WideString.h"

#include "RegistryValues.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace platform::test;

void WriteRegistryFile(const std::string& text)
{
    WriteText(VantoRoot() + "/registry.reg", text);
    ResetRegistry();
}

RegistryKey OpenOrFail(RegistryKey root, std::string_view path)
{
    RegistryKey key = 0;
    EXPECT_EQ(OpenRegistryKey(root, path, KEY_READ, key), ERROR_SUCCESS) << path;
    return key;
}

TEST(RegFile, ValuesOfEachTypeLoadFromTheTextFormat)
{
    WriteRegistryFile(
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; the control panel's key\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Orvex\\Display\\ztfxcui\\3D]\r\n"
        "@=\"default\"\r\n"
        "\"text\"=\"C:\\\\Orvex \\\"quoted\\\"\"\r\n"
        "\"count\"=dword:0000001f\r\n"
        "\"short\"=dword:7\r\n"
        "\"global\"=hex:01,02,\\\r\n"
        "  ff,00\r\n"
        "\"big\"=hex(b):08,07,06,05,04,03,02,01\r\n"
        "\"path\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
        "\"list\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n"
        "\"empty\"=hex:\r\n"
        "\"gone\"=\"x\"\r\n"
        "\"gone\"=-\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\ORVEX\\ZTFX\\DPRAX\\App]\r\n"
        "\"PraxDllStatus\"=\"1\"\r\n"
        "[HKEY_CURRENT_USER\\Software\\Old\\Inner]\r\n"
        "\"v\"=dword:1\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Old]\r\n");
    EXPECT_EQ(GetRegistryLoadStatus().error, ERROR_SUCCESS);
    RegistryKey key = OpenOrFail(HKEY_LOCAL_MACHINE, "Software\\Orvex\\Display\\ztfxcui\\3D");
    const ValueCase cases[] = {
        {"", REG_SZ, std::string("default\0", 8)},
        {"text", REG_SZ, std::string("C:\\Orvex \"quoted\"\0", 18)},
        {"count", REG_DWORD, std::string("\x1F\0\0\0", 4)},
        {"short", REG_DWORD, std::string("\x07\0\0\0", 4)},
        {"global", REG_BINARY, std::string("\x01\x02\xFF\x00", 4)},
        {"big", REG_QWORD, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
        {"path", REG_EXPAND_SZ, std::string("%TEMP%\0", 7)},
        {"list", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
        {"empty", REG_BINARY, ""},
    };
    ExpectValues(key, cases);
    std::uint32_t size = 0;
    EXPECT_EQ(QueryRegistryValue(key, "gone", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    CloseRegistryKey(key);

    key = OpenOrFail(HKEY_CURRENT_USER, "Software\\Orvex\\ztfx\\dprax\\app");
    const ValueCase app[] = {{"praxdllstatus", REG_SZ, std::string("1\0", 2)}};
    ExpectValues(key, app);
    CloseRegistryKey(key);
    RegistryKey old = 0;
    EXPECT_EQ(OpenRegistryKey(HKEY_CURRENT_USER, "Software\\Old", KEY_READ, old), ERROR_FILE_NOT_FOUND);
    CloseRegistryKey(OpenOrFail(HKEY_CURRENT_USER, "Software"));
}

TEST(RegFile, Utf16ExportsLoad)
{
    const std::string text = "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\\xC3\x84]\r\n"
                             "\"n\"=\"\xE2\x82\xAC\"\r\n";
    std::u16string units = u"\uFEFF" + Utf8ToUtf16(text);
    std::string bytes;
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    WriteRegistryFile(bytes);
    ASSERT_EQ(GetRegistryLoadStatus().error, ERROR_SUCCESS);
    RegistryKey key = OpenOrFail(HKEY_CURRENT_USER, "Software\\\xC3\x84");
    const ValueCase cases[] = {{"n", REG_SZ, std::string("\xE2\x82\xAC\0", 4)}};
    ExpectValues(key, cases);
    CloseRegistryKey(key);
}

TEST(RegFile, MalformedFilesGiveAClearErrorAndAnEmptyTree)
{
    struct Case {
        std::string body;  // after a good key section on lines 1 and 2
        int line;
        std::string says;
    };
    const Case cases[] = {
        {"[HKEY_LOCAL_MACHINE\\Software\\B", 3, "closing ']'"},
        {"\"x\"=dword:123456789", 3, "1 to 8 hexadecimal digits"},
        {"\"x\"=dword:", 3, "1 to 8 hexadecimal digits"},
        {"\"x\"=hex:01,0g", 3, "\"0g\" is not a byte"},
        {"\"x\"=hex:01,", 3, "is not a byte"},
        {"\"x\"=hex(zz):00", 3, "hex(type)"},
        {"\"x\"=hex;00", 3, "expected ':'"},
        {"\"x\"=\"abc", 3, "without its closing quote"},
        {"\"x\"=\"a\\q\"", 3, "neither"},
        {"\"x\"=\"a\" b", 3, "after the string's closing quote"},
        {"\"x\" \"y\"", 3, "expected '='"},
        {"\"x\"=12", 3, "neither \"text\""},
        {"[HKEY_USERS\\x]", 3, "unknown root key \"HKEY_USERS\""},
        {"[-HKEY_CURRENT_USER]", 3, "root key cannot be deleted"},
        {"[]", 3, "without a key"},
        {"garbage", 3, "neither a [key] section"},
        {"\n\"x\"=hex:01,\\\n  zz", 4, "\"zz\" is not a byte"},  // a continued line counts from its start
        {"[-HKEY_CURRENT_USER\\Software\\A]\n\"x\"=dword:1", 4, "outside a [key] section"},
    };
    for (const auto& c : cases) {
        WriteRegistryFile("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Software\\A]\n" + c.body + "\n");
        RegistryLoadStatus status = GetRegistryLoadStatus();
        EXPECT_EQ(status.error, ERROR_BADDB) << c.body;
        EXPECT_EQ(status.message.rfind("registry.reg line " + std::to_string(c.line) + ": ", 0), 0u) << status.message;
        EXPECT_NE(status.message.find(c.says), std::string::npos) << status.message;
        RegistryKey key = 0;
        EXPECT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\A", KEY_READ, key), ERROR_FILE_NOT_FOUND) << c.body;
    }
}

TEST(RegFile, HeaderIsRequired)
{
    for (std::string text : {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n", "", "; only a comment\n"}) {
        WriteRegistryFile(text);
        RegistryLoadStatus status = GetRegistryLoadStatus();
        EXPECT_EQ(status.error, ERROR_BADDB);
        EXPECT_NE(status.message.find("Windows Registry Editor Version 5.00"), std::string::npos) << status.message;
    }
}

TEST(RegFile, NoFileMeansAnEmptyRegistry)
{
    ResetRegistry();
    EXPECT_EQ(GetRegistryLoadStatus().error, ERROR_SUCCESS);
    RegistryKey key = 0;
    EXPECT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software", KEY_READ, key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateRegistryKey(HKEY_LOCAL_MACHINE, "Software", KEY_READ, key), ERROR_SUCCESS);  // tests fill it
    CloseRegistryKey(key);
}

}  // namespace
}  // namespace platform
