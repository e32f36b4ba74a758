// The dotted-quad parser that reads back the saved unit address.
#include "link/ModbusTcp.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* Text;
    bool Valid;
    std::array<std::int32_t, 4> Octets; // checked only when valid
};

TEST(ParseIpAddress, EdgeCases) {
    const ParseCase cases[] = {
        {"1.2.3.4", true, {1, 2, 3, 4}}, // exactly 7 characters
        {"192.168.1.1", true, {192, 168, 1, 1}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"010.001.000.099", true, {10, 1, 0, 99}}, // leading zeros are decimal
        {"   10.0.0.1", true, {10, 0, 0, 1}},      // leading spaces
        {"10. 0.0.1", true, {10, 0, 0, 1}},        // a part that begins with spaces
        {"10.0.0.  1", true, {10, 0, 0, 1}},
        {"00000000000000000001.2.3.4", true, {1, 2, 3, 4}},
        {"10 .0.0.1", false, {}}, // a space after the digits
        {"10.0.0.1 ", false, {}}, // a trailing space
        {"10.0.0. ", false, {}},  // a part of spaces only
        {"256.1.1.1", false, {}},
        {"1.256.1.1", false, {}},
        {"1.1.256.1", false, {}},
        {"1.1.1.256", false, {}},
        {"1..2.3.4", false, {}}, // an empty part
        {".1.2.3.4", false, {}},
        {"1.2.3.4.", false, {}},
        {"1.2.3.4.5", false, {}}, // four dots
        {"1.2.34567", false, {}}, // two dots
        {"12345678", false, {}},  // no dot
        {"1.2.3.x4", false, {}},  // a letter anywhere
        {"a1.2.3.4", false, {}},
        {"1.2.3.4a", false, {}},
        {"1.2.3.-4", false, {}},
        {"1.2.3.+4", false, {}},
        {"1.2.3.99999999999", false, {}}, // too large for 32 bits
        {"1.2.3.4294967297", false, {}},  // would wrap to 1
        {"1.2.3.4\t", false, {}},
        {"1.2.3.", false, {}}, // 6 characters or fewer
        {"1.2.34", false, {}},
        {"", false, {}},
        {"       ", false, {}},
    };
    for (const auto& c : cases) {
        std::array<std::int32_t, 4> octets{-7, -7, -7, -7};
        EXPECT_EQ(ParseIpAddress(QString::fromUtf8(c.Text), octets), c.Valid) << c.Text;
        if (c.Valid) {
            EXPECT_EQ(octets, c.Octets) << c.Text;
        }
    }
}

TEST(ParseIpAddress, OnlyAsciiDigitsCount) {
    std::array<std::int32_t, 4> octets{};
    // Arabic-Indic digit one in the last part.
    EXPECT_FALSE(ParseIpAddress(QString::fromUtf8("1.2.3.\u0661"), octets));
    // Full-width stop in place of a dot.
    EXPECT_FALSE(ParseIpAddress(QString::fromUtf8("1.2.3\uFF0E4"), octets));
}

TEST(ParseIpAddress, ShortTextIsRefusedWhateverItHolds) {
    std::array<std::int32_t, 4> octets{-7, -7, -7, -7};
    EXPECT_FALSE(ParseIpAddress("1.2.3.", octets));
    // Rejected before any part is converted.
    EXPECT_EQ(octets, (std::array<std::int32_t, 4>{-7, -7, -7, -7}));
}

} // namespace
