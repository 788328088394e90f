#include "platform/windows/WideString.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(WideString, ValidTextRoundTrips)
{
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"C:\\Orvex", u"C:\\Orvex"},
        {"\xC3\xA4", u"\u00E4"},                 // two bytes
        {"\xE2\x82\xAC", u"\u20AC"},             // three bytes
        {"\xF0\x9F\x98\x80", u"\U0001F600"},     // four bytes: a surrogate pair
        {"a\xF4\x8F\xBF\xBFz", u"a\U0010FFFFz"}, // the last code point
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(WideString, MalformedInputBecomesReplacementCharacters)
{
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"\xC0\xAE\xC0\xAE", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong "..": never a dot
        {"\xE2\x28\xA1/", u"\uFFFD(\uFFFD/"},               // bad continuation keeps the next character
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"ab\xE2\x82", u"ab\uFFFD\uFFFD"},                  // cut short
        {"\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    }
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");  // lone surrogate
}

TEST(WideString, NamesCompareWithoutAsciiCaseOnly)
{
    EXPECT_TRUE(EqualsNoCase(u"LocalAppData", u"LOCALAPPDATA"));
    EXPECT_TRUE(EqualsNoCase("ZTC32.DLL", "ztc32.dll"));
    EXPECT_FALSE(EqualsNoCase(u"ztc32.dll", u"ztc32.dl"));
    EXPECT_FALSE(EqualsNoCase(u"\u00C4", u"\u00E4"));  // outside ASCII, case matters
    EXPECT_EQ(ToLowerAscii(u"Software\\ORVEX\u00C4"), u"software\\orvex\u00C4");
    EXPECT_EQ(ToLowerAscii("AbC@[`{"), "abc@[`{");
}

}  // namespace
}  // namespace platform
