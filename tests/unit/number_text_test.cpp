#include "core/NumberText.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    int expected;
};

TEST(StrToIntDef, ConvertsOrGivesTheDefault) {
    const Case cases[] = {
        {"0", 0},
        {"255", 255},
        {"007", 7},
        {"+5", 5},
        {"-1", -1},
        {"  42", 42},
        {"$FF", 255},
        {"$ff", 255},
        {"xA", 10},
        {"X1f", 31},
        {"0x10", 16},
        {"0XfF", 255},
        {"0x0", 0},
        {"00", 0},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        // refused: the default
        {"", -99},
        {"   ", -99},
        {"12 ", -99},
        {"1a", -99},
        {"abc", -99},
        {"$", -99},
        {"0x", -99},
        {"+", -99},
        {"- 5", -99},
        {"$FG", -99},
        {"2147483648", -99},
        {"$FFFFFFFF", -99},
        {"1.5", -99},
        // digits of other scripts are not digits here
        {"\u0663", -99},   // Arabic-Indic three
        {"\uFF13", -99},   // full-width three
        {"$1\u0662", -99}, // Arabic-Indic two after a hexadecimal digit
        {"1\u00B2", -99},  // superscript two
        {"\uFF04FF", -99}, // full-width dollar sign
        {"0\uFF58F", -99}, // full-width x
        {"\u22125", -99},  // minus sign, then 5
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToIntDef(QString::fromUtf8(c.text), -99), c.expected)
            << "text \"" << c.text << "\"";
}

} // namespace
