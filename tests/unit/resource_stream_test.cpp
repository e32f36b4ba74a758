// TResourceStream over the resources compiled into the program, and its test seam.
#include "BuildSettings.h"
#include "platform/ResourceStream.h"

#include <gtest/gtest.h>

namespace {

// Reads the first two bytes of the named resource as a little-endian word, with the low byte
// first.
std::uint16_t Word(const QString& name) {
    TResourceStream s(name);
    std::uint8_t b[2] = {0, 0};
    EXPECT_EQ(s.Read(b, 2), 2);
    return std::uint16_t(b[0] | b[1] << 8);
}

} // namespace

TEST(ResourceStream, CarriesTheImageAndItsIdentity) {
    EXPECT_EQ(Word("FW_VER"), buildsettings::FirmwareVersion);
    EXPECT_EQ(Word("PROC_NUM"), buildsettings::FirmwareProcessor);
    EXPECT_EQ(Word("KP_NUM"), buildsettings::FirmwareModel);
    // Resource names match without regard to case.
    TResourceStream image("HFile"); // names match without regard to case
    EXPECT_EQ(image.Size(), 65536);
}

// A read past the end returns only the bytes that are left, then 0, and the position stays at the
// size.
TEST(ResourceStream, ReadStopsAtTheEnd) {
    TResourceStream s("kp_num");
    std::uint8_t b[8] = {};
    EXPECT_EQ(s.Read(b, 8), 2);
    EXPECT_EQ(s.Read(b, 8), 0);
    EXPECT_EQ(s.Position(), 2);
}

TEST(ResourceStream, MissingResourceRaises) {
    try {
        TResourceStream s("NOSUCH");
        FAIL() << "no exception";
    } catch (const EResNotFound& e) {
        EXPECT_STREQ(e.what(), "Resource NOSUCH not found");
    }
}

TEST(ResourceStream, OverrideReplacesTheProgramsResources) {
    {
        // While the override lives, only its resources exist: HFILE goes missing, and bytes 0x37,
        // 0x14 read as 0x1437. Destroying the override brings back the compiled resources.
        TResourceOverride seam({{"kp_num", QByteArray("\x37\x14", 2)}});
        EXPECT_EQ(Word("KP_NUM"), 0x1437);
        EXPECT_THROW(TResourceStream("HFILE"), EResNotFound);
    }
    EXPECT_EQ(Word("KP_NUM"), buildsettings::FirmwareModel);
}
