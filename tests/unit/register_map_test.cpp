// Encodings of the Zelmo's register tables, checked against register values written out by hand.
#include "core/RegisterMap.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelcfg;

namespace {

TEST(RegisterMap, UnitsAndFunctionCodes) {
    EXPECT_EQ(DeviceTable, 0x13);
    EXPECT_EQ(NetworkTable, 0x14);
    EXPECT_EQ(RuntimeTable, 0x15);
    EXPECT_EQ(BACnetObjectTable, 0x16);
    EXPECT_EQ(NameTable, 0x1A);
    EXPECT_EQ(FnReadRegisters, 0x6B);
    EXPECT_EQ(FnWriteRegisters, 0x6D);
    EXPECT_EQ(FnWriteRegister, 0x67);
    EXPECT_EQ(FnWriteMac, 0x68);
    EXPECT_EQ(FnKeepAlive, 0x6C);
    EXPECT_EQ(RestartCommandValue, buildsettings::RestartCommandValue);
    EXPECT_EQ(NetworkLockValue, buildsettings::NetworkLockValue);
}

TEST(RegisterMap, ObjectNameRegisters) {
    // Each object name record takes ten registers, so object n starts at (n - 1) * 10: object 100
    // starts at 990 and its record ends at 999.
    EXPECT_EQ(ObjectNameRegister(1), 0);
    EXPECT_EQ(ObjectNameRegister(2), 10);
    EXPECT_EQ(ObjectNameRegister(100), 990);
    EXPECT_EQ(ObjectNameRegister(100) + ObjectNameCount - 1, 999);
}

TEST(RegisterMap, DiagnosticsBlockLeavesRoomForPollStateAndSwitches) {
    // The transmit buffer states must end at 37, below the poll-state register, and the bit-switch
    // register must be the last one of the diagnostics block.
    EXPECT_EQ(TxBufferStateRegister + MaxTxBuffers - 1, 37);
    EXPECT_LT(TxBufferStateRegister + MaxTxBuffers - 1, G50PollStateRegister);
    EXPECT_EQ(BitSwitchRegister, DiagnosticsCount - 1);
}

struct ObjectIdCase {
    std::uint32_t instance;
    DeviceObjectIdRecord regs;
};

// The instance fills the low 6 bits of the second register and all of the third: 1234567 is
// 0x12D687, which gives 0x0212 and 0xD687.
TEST(RegisterMap, DeviceObjectIdEncodes) {
    const ObjectIdCase cases[] = {
        {0, {0x0C04, 0x0200, 0x0000}},       {1, {0x0C04, 0x0200, 0x0001}},
        {65535, {0x0C04, 0x0200, 0xFFFF}},   {65536, {0x0C04, 0x0201, 0x0000}},
        {1234567, {0x0C04, 0x0212, 0xD687}}, {4194302, {0x0C04, 0x023F, 0xFFFE}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDeviceObjectId(c.instance), c.regs) << c.instance;
        EXPECT_EQ(DecodeDeviceObjectId(c.regs), c.instance) << c.instance;
    }
}

TEST(RegisterMap, DeviceObjectIdDecodeIgnoresTagAndObjectType) {
    // Decoding keeps only the low 6 bits of the second register and the whole third register, so
    // the first register and the upper bits are dropped: 0xFFC0 with 0x0000 decodes to 0.
    const ObjectIdCase cases[] = {
        {4194303, {0x0C04, 0x023F, 0xFFFF}},
        {4194303, {0x0000, 0xFFFF, 0xFFFF}}, // any object type, any tag
        {0x010002, {0x1234, 0x0401, 0x0002}},
        {0, {0x0C04, 0xFFC0, 0x0000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeDeviceObjectId(c.regs), c.instance);
}

TEST(RegisterMap, DeviceNameEncodes) {
    struct Case {
        std::string name;
        DeviceNameRecord regs;
    };
    // Registers are packed high byte first. Byte 1 holds the name length plus one for the
    // character-set byte 2, and the characters start at byte 3, so "Zelmo" gives 0x06 and puts 'Z'
    // in the low half of the second register.
    const Case cases[] = {
        {"", {0x0701, 0x0000, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"A", {0x0702, 0x0041, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Zelmo", {0x0706, 0x005A, 0x656C, 0x6D6F, 0, 0, 0, 0, 0, 0, 0}},
        {"ABCDEFGHIJKLMNOPQRS", // 19 characters fill bytes 3 to 21 exactly
         {0x0714, 0x0041, 0x4243, 0x4445, 0x4647, 0x4849, 0x4A4B, 0x4C4D, 0x4E4F, 0x5051, 0x5253}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDeviceName(c.name), c.regs) << c.name;
        EXPECT_EQ(DecodeDeviceName(c.regs), c.name) << c.name;
    }
}

TEST(RegisterMap, DeviceNameTooLongIsCutToTheRecord) {
    // Characters past the 19th are dropped, so a 23-character name encodes like its first 19.
    EXPECT_EQ(EncodeDeviceName("ABCDEFGHIJKLMNOPQRSTUVW"), EncodeDeviceName("ABCDEFGHIJKLMNOPQRS"));
}

TEST(RegisterMap, DeviceNameDecodesFromItsLengthByte) {
    struct Case {
        DeviceNameRecord regs;
        std::string name;
    };
    // Decoding takes the length byte minus one, capped at the 19 stored characters. Lengths 0 and
    // 1 both give an empty name, and the tag and character-set bytes are never checked.
    const Case cases[] = {
        {{0x0700, 0x0041, 0x4243, 0, 0, 0, 0, 0, 0, 0, 0}, ""},   // length 0
        {{0x0701, 0x0041, 0x4243, 0, 0, 0, 0, 0, 0, 0, 0}, ""},   // length 1: character set only
        {{0x0703, 0x0041, 0x4243, 0, 0, 0, 0, 0, 0, 0, 0}, "AB"}, // bytes after the length ignored
        {{0xFF03, 0xFF41, 0x4243, 0, 0, 0, 0, 0, 0, 0, 0}, "AB"}, // tag and character set ignored
        {{0x07FF, 0x0041, 0x4243, 0x4445, 0x4647, 0x4849, 0x4A4B, 0x4C4D, 0x4E4F, 0x5051, 0x5253},
         "ABCDEFGHIJKLMNOPQRS"}, // claims more than the record holds
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeDeviceName(c.regs), c.name);
}

TEST(RegisterMap, DeviceNameKeepsBytesAsEntered) {
    // No conversion takes place: 0xE9 is the sixth byte, so it lands in the high half of regs[3],
    // and decoding returns the same bytes.
    const std::string latin1 = "Caf\xE9";
    const auto regs = EncodeDeviceName(latin1);
    EXPECT_EQ(regs[3], 0xE900);
    EXPECT_EQ(DecodeDeviceName(regs), latin1);
}

TEST(RegisterMap, ObjectNameEncodes) {
    struct Case {
        std::string name;
        ObjectNameRecord regs;
    };
    // Byte 0 holds the length with no character-set byte and the characters follow, so "AB" packs
    // as 0x0241, 0x4200.
    const Case cases[] = {
        {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"AB", {0x0241, 0x4200, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Room_1", {0x0652, 0x6F6F, 0x6D5F, 0x3100, 0, 0, 0, 0, 0, 0}},
        {"ABCDEFGHIJKLMNOPQRS",
         {0x1341, 0x4243, 0x4445, 0x4647, 0x4849, 0x4A4B, 0x4C4D, 0x4E4F, 0x5051, 0x5253}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeObjectName(c.name), c.regs) << c.name;
        EXPECT_EQ(DecodeObjectName(c.regs), c.name) << c.name;
    }
    EXPECT_EQ(EncodeObjectName("ABCDEFGHIJKLMNOPQRSTUV"), EncodeObjectName("ABCDEFGHIJKLMNOPQRS"));
}

TEST(RegisterMap, ObjectNameLengthAbove19ReadsTheStoredCharacters) {
    // A length above 19 reads only the 19 stored characters, while length 1 stops after one even
    // though more bytes are present.
    const ObjectNameRecord regs{0xFF41, 0x4243, 0x4445, 0x4647, 0x4849,
                                0x4A4B, 0x4C4D, 0x4E4F, 0x5051, 0x5253};
    EXPECT_EQ(DecodeObjectName(regs), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(DecodeObjectName({0x0141, 0x4243, 0, 0, 0, 0, 0, 0, 0, 0}), "A");
}

TEST(RegisterMap, VersionLabel) {
    struct Case {
        std::uint16_t model, version;
        const char* text;
    };
    // The model is padded to at least four digits, and the version splits into hundreds and a
    // two-digit remainder: 121 gives v1.21 and 5 gives v0.05.
    const Case cases[] = {
        {5102, 121, "KP5102 v1.21"},       {5102, 5, "KP5102 v0.05"}, {5102, 99, "KP5102 v0.99"},
        {5102, 1000, "KP5102 v10.00"},     {7, 130, "KP0007 v1.30"},  {0, 0, "KP0000 v0.00"},
        {65535, 65535, "KP65535 v655.35"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionLabel(c.model, c.version), QString::fromLatin1(c.text));
}

TEST(RegisterMap, MacLabelIsUpperCaseHex) {
    EXPECT_EQ(MacLabel({0, 0x1A, 0x0A, 0xFF, 10, 1}), QStringLiteral("00:1A:0A:FF:0A:01"));
    EXPECT_EQ(MacLabel({0, 0, 0, 0, 0, 0}), QStringLiteral("00:00:00:00:00:00"));
}

TEST(RegisterMap, OctetText) {
    EXPECT_EQ(OctetText(7), QStringLiteral("007"));
    EXPECT_EQ(OctetText(0), QStringLiteral("000"));
    EXPECT_EQ(OctetText(255), QStringLiteral("255"));
    // Octets are padded to three digits, but wider values are kept whole.
    EXPECT_EQ(OctetText(1000), QStringLiteral("1000"));
}

TEST(RegisterMap, LockAndFlagRules) {
    // Configuration is refused only for the exact lock value, and a flag is on only when it is
    // exactly 1.
    EXPECT_TRUE(NetworkConfigAllowed(0));
    EXPECT_TRUE(NetworkConfigAllowed(1));
    EXPECT_TRUE(NetworkConfigAllowed(static_cast<std::uint16_t>(NetworkLockValue + 1)));
    EXPECT_FALSE(NetworkConfigAllowed(NetworkLockValue));
    EXPECT_EQ(NetworkConfigLockValue(true), 0);
    EXPECT_EQ(NetworkConfigLockValue(false), NetworkLockValue);
    EXPECT_TRUE(FlagIsOn(1));
    EXPECT_FALSE(FlagIsOn(0));
    EXPECT_FALSE(FlagIsOn(2));
    EXPECT_FALSE(FlagIsOn(0xFFFF));
}

} // namespace
