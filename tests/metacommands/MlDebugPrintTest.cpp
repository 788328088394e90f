/*
 * Checks that text given to the MlDebugPrint functions reaches an installed sink with its
 * arguments as 32-bit words, and goes nowhere without one. Capture is the sink; it appends to the
 * shared vector printed, which the tests read afterwards. A sink stays set until it is replaced,
 * so each test that installs one removes it again.
 */
#include "metacommands/MlDebugPrint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mctest {
namespace {

struct Printed {
    std::string text;
    std::vector<std::uint32_t> words;
};
std::vector<Printed> printed;

void Capture(const std::string& text, std::span<const std::uint32_t> words)
{
    // Copies the words, because a span only refers to the caller's memory.
    printed.push_back({text, {words.begin(), words.end()}});
}

TEST(MlDebugPrint, WithoutASinkTheTextIsOnlyReleased)
{
    VANTO::MlDebugPrintArgs2("Given Desc.Mode=%d.", 1, 0);
}

TEST(MlDebugPrint, ASinkSeesTheTextAndItsArgumentWordsInOrder)
{
    VANTO::SetMlDebugPrintSink(Capture);
    VANTO::MlDebugPrintArgs0("none");
    VANTO::MlDebugPrintArgs1("one %d", 7);
    VANTO::MlDebugPrintArgs3("three", 1, 2, 3);
    VANTO::MlDebugPrintArgs10("ten", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    VANTO::SetMlDebugPrintSink(nullptr);
    // Sent after the sink is gone, so the count stays at four.
    VANTO::MlDebugPrintArgs1("after", 1);
    ASSERT_EQ(printed.size(), 4u);
    EXPECT_EQ(printed[0].text, "none");
    EXPECT_TRUE(printed[0].words.empty());
    EXPECT_EQ(printed[1].words, std::vector<std::uint32_t>{7});
    EXPECT_EQ(printed[2].words, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(printed[3].text, "ten");
    EXPECT_EQ(printed[3].words.size(), 10u);
    EXPECT_EQ(printed[3].words.back(), 10u);
}

// Values go as a variadic call would pass them: 64-bit values and floats (as doubles) in two words,
// low first; truth values and texts in one.
TEST(MlDebugPrint, ValuesTakeTheWordsOfTheirType)
{
    // Drops entries left by an earlier test.
    printed.clear();
    VANTO::SetMlDebugPrintSink(Capture);
    const std::string name = "FLOAT16";
    VANTO::MlDebugPrint("%d %f %d %s", std::uint64_t(0x100000002), 1.0f, true, name);
    VANTO::SetMlDebugPrintSink(nullptr);
    ASSERT_EQ(printed.size(), 1u);
    // 0x100000002 gives 2, 1; 1.0 as a double gives 0, 0x3FF00000.
    const std::vector<std::uint32_t> expected = {2, 1, 0, 0x3FF00000, 1,
                                                 std::uint32_t(reinterpret_cast<std::uintptr_t>(name.c_str()))};
    EXPECT_EQ(printed[0].words, expected);
}

}  // namespace
}  // namespace mctest
