#include "platform/registry/Registry.h"

#include "RegistryValues.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

using namespace platform::test;

RegistryKey Create(RegistryKey parent, std::string_view path)
{
    RegistryKey key = 0;
    EXPECT_EQ(CreateRegistryKey(parent, path, KEY_ALL_ACCESS, key), ERROR_SUCCESS) << path;
    return key;
}

void Set(RegistryKey key, std::string_view name, std::uint32_t type, std::string_view bytes)
{
    EXPECT_EQ(SetRegistryValue(key, name, type, bytes.data(), static_cast<std::uint32_t>(bytes.size())), ERROR_SUCCESS);
}

TEST(Registry, ValuesOfEachTypeRoundTripUnderCaseInsensitiveNames)
{
    RegistryKey key = Create(HKEY_LOCAL_MACHINE, "Software\\Orvex\\Display\\ztfxcui\\3D");
    const std::uint32_t dword = 0x1F;
    const std::uint64_t qword = 0x0102030405060708ull;
    Set(key, "global", REG_BINARY, std::string_view("\x01\x00\xFF", 3));
    Set(key, "", REG_SZ, std::string_view("default\0", 8));
    Set(key, "Path", REG_EXPAND_SZ, std::string_view("%SystemRoot%\\x\xC3\xA4\0", 17));
    Set(key, "List", REG_MULTI_SZ, std::string_view("a\0bc\0\0", 6));
    Set(key, "Count", REG_DWORD, std::string_view(reinterpret_cast<const char*>(&dword), 4));
    Set(key, "Big", REG_QWORD, std::string_view(reinterpret_cast<const char*>(&qword), 8));
    CloseRegistryKey(key);

    RegistryKey read = 0;
    ASSERT_EQ(
        OpenRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\orvex\\DISPLAY\\ztfxcui\\3d", KEY_READ | KEY_WOW64_64KEY, read),
        ERROR_SUCCESS);
    const ValueCase cases[] = {
        {"GLOBAL", REG_BINARY, std::string("\x01\x00\xFF", 3)},
        {"", REG_SZ, std::string("default\0", 8)},
        {"path", REG_EXPAND_SZ, std::string("%SystemRoot%\\x\xC3\xA4\0", 17)},  // not expanded
        {"list", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
        {"count", REG_DWORD, std::string("\x1F\0\0\0", 4)},
        {"big", REG_QWORD, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
    };
    ExpectValues(read, cases);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(QueryRegistryValue(read, "missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegistryKey none = 0;
    EXPECT_EQ(OpenRegistryKey(HKEY_CURRENT_USER, "Software\\Orvex", KEY_READ, none), ERROR_FILE_NOT_FOUND);
    CloseRegistryKey(read);
    EXPECT_EQ(OpenRegistryKeyCount(), 0);
}

TEST(Registry, QueriesFollowTheBufferRules)
{
    RegistryKey key = Create(HKEY_CURRENT_USER, "Software\\Test");
    Set(key, "v", REG_SZ, std::string_view("0123456789\0", 11));
    char buf[64] = {};
    std::uint32_t type = 0;
    std::uint32_t size = 4;
    EXPECT_EQ(QueryRegistryValue(key, "v", &type, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(buf[0], 0);  // nothing written
    size = 0;
    EXPECT_EQ(QueryRegistryValue(key, "v", nullptr, nullptr, &size), ERROR_SUCCESS);  // size only
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(QueryRegistryValue(key, "v", &type, buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "0123456789");
    EXPECT_EQ(QueryRegistryValue(key, "v", &type, buf, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QueryRegistryValue(key, "v", &type, nullptr, nullptr), ERROR_SUCCESS);  // type only
    EXPECT_EQ(type, REG_SZ);
    CloseRegistryKey(key);
}

TEST(Registry, EnumerationAndKeyInfo)
{
    RegistryKey root = Create(HKEY_CURRENT_USER, "SOFTWARE\\ORVEX\\ZTFX\\DPRAX");
    for (const char* sub : {"zeta", "Alpha", "beta"}) {
        CloseRegistryKey(Create(root, sub));
    }
    Set(root, "second", REG_DWORD, std::string_view("\1\0\0\0", 4));
    Set(root, "a", REG_SZ, std::string_view("\xE6\x97\xA5\0", 4));  // 3 UTF-8 bytes, 1 UTF-16 unit

    std::string name;
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; EnumerateRegistryKey(root, i, name) == ERROR_SUCCESS; ++i) {
        keys.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(EnumerateRegistryKey(root, 3, name), ERROR_NO_MORE_ITEMS);

    std::uint32_t type = 0;
    char data[8];
    std::uint32_t size = sizeof(data);
    ASSERT_EQ(EnumerateRegistryValue(root, 0, name, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(name, "second");  // creation order
    EXPECT_EQ(type, REG_DWORD);
    size = sizeof(data);
    ASSERT_EQ(EnumerateRegistryValue(root, 1, name, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data, size), std::string("\xE6\x97\xA5\0", 4));
    EXPECT_EQ(EnumerateRegistryValue(root, 2, name, &type, data, &size), ERROR_NO_MORE_ITEMS);

    RegistryKeyInfo info;
    ASSERT_EQ(QueryRegistryKeyInfo(root, info), ERROR_SUCCESS);
    EXPECT_EQ(info.subKeys, 3u);
    EXPECT_EQ(info.maxSubKeyLength, 5u);
    EXPECT_EQ(info.values, 2u);
    EXPECT_EQ(info.maxValueNameLength, 6u);
    EXPECT_EQ(info.maxValueDataSize, 4u);
    CloseRegistryKey(root);
}

TEST(Registry, AccessRightsAndDeletion)
{
    RegistryKey writable = Create(HKEY_LOCAL_MACHINE, "Software\\A\\B");
    Set(writable, "v", REG_DWORD, std::string_view("\0\0\0\0", 4));
    RegistryKey readOnly = 0;
    ASSERT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\A\\B", KEY_READ, readOnly), ERROR_SUCCESS);
    EXPECT_EQ(SetRegistryValue(readOnly, "v", REG_DWORD, "\1\0\0\0", 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteRegistryValue(readOnly, "v"), ERROR_ACCESS_DENIED);
    RegistryKey child = 0;
    EXPECT_EQ(CreateRegistryKey(readOnly, "C", KEY_ALL_ACCESS, child), ERROR_ACCESS_DENIED);
    RegistryKey queryOnly = 0;
    ASSERT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software", KEY_QUERY_VALUE, queryOnly), ERROR_SUCCESS);
    std::string name;
    EXPECT_EQ(EnumerateRegistryKey(queryOnly, 0, name), ERROR_ACCESS_DENIED);

    EXPECT_EQ(DeleteRegistryKey(HKEY_LOCAL_MACHINE, "Software\\A"), ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(DeleteRegistryKey(HKEY_LOCAL_MACHINE, "Software\\a\\b"), ERROR_SUCCESS);
    std::uint32_t size = 0;
    EXPECT_EQ(QueryRegistryValue(readOnly, "v", nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(DeleteRegistryKey(HKEY_LOCAL_MACHINE, "Software\\A\\B"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteRegistryValue(queryOnly, "none"), ERROR_ACCESS_DENIED);
    for (RegistryKey k : {writable, readOnly, queryOnly}) {
        EXPECT_EQ(CloseRegistryKey(k), ERROR_SUCCESS);
    }
    EXPECT_EQ(CloseRegistryKey(writable), ERROR_INVALID_HANDLE);
    EXPECT_EQ(QueryRegistryValue(0x1234, "v", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST(Registry, HooksInjectFailuresLogCallsAndReset)
{
    CloseRegistryKey(Create(HKEY_LOCAL_MACHINE, "Software\\Orvex\\Display\\ztfxcui\\3D"));
    CloseRegistryKey(Create(HKEY_LOCAL_MACHINE, "Software\\Orvex\\Other"));
    ClearRegistryCallLog();
    InjectRegistryFailure(RegistryOp::Open, ERROR_ACCESS_DENIED, "Orvex\\Display");
    RegistryKey key = 0;
    EXPECT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Orvex\\Display\\ztfxcui\\3D", KEY_READ, key),
              ERROR_ACCESS_DENIED);
    ASSERT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Orvex\\Other", 0x20119, key), ERROR_SUCCESS);
    std::uint32_t size = 0;
    QueryRegistryValue(key, "global", nullptr, nullptr, &size);
    CloseRegistryKey(key);
    const std::vector<std::string> expected = {
        "open HKEY_LOCAL_MACHINE\\Software\\Orvex\\Display\\ztfxcui\\3D 0x20019 -> 5",
        "open HKEY_LOCAL_MACHINE\\Software\\Orvex\\Other 0x20119",
        "query HKEY_LOCAL_MACHINE\\Software\\Orvex\\Other global -> 2",
        "close HKEY_LOCAL_MACHINE\\Software\\Orvex\\Other",
    };
    EXPECT_EQ(RegistryCallLog(), expected);

    ResetRegistry();
    EXPECT_TRUE(RegistryCallLog().empty());
    EXPECT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Orvex\\Other", KEY_READ, key), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace platform
