// The version block an executable carries from the build (zel_version_info) and its queries.
#include "platform/VersionInfo.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// The block is read from the running test executable itself. Another file, such as /bin/sh,
// reports size 0, so every query here reads the program's own block.
TEST(VersionBlockTest, BuildGivesTheExecutableItsBlock) {
    const QString exe = QCoreApplication::applicationFilePath();
    ASSERT_NE(ProgramVersionBlock(), nullptr);
    EXPECT_GT(GetFileVersionInfoSize(exe), 0u);
    EXPECT_EQ(GetFileVersionInfoSize("/bin/sh"), 0u) << "only the program's own file";

    TVersionBlock block;
    ASSERT_TRUE(GetFileVersionInfo(exe, block));
    TVersionValue value;
    // Paths work with or without the leading backslash. The hex key and the string name match in
    // any letter case, as the queries below show.
    ASSERT_TRUE(VerQueryValue(block, "\\VarFileInfo\\Translation", value));
    ASSERT_EQ(value.translations->size(), 1u);
    EXPECT_EQ(value.translations->front().language, 0x0809);
    EXPECT_EQ(value.translations->front().codePage, 0x04E4);

    ASSERT_TRUE(VerQueryValue(block, "StringFileInfo\\080904E4\\FileVersion", value));
    EXPECT_EQ(*value.text, "1.2.3.45");
    ASSERT_TRUE(VerQueryValue(block, "\\StringFileInfo\\080904e4\\legalcopyright", value));
    EXPECT_EQ(*value.text, QString::fromUtf8("© Test \"quoted\" text"));
    EXPECT_FALSE(VerQueryValue(block, "StringFileInfo\\080904E4\\Comments", value))
        << "a string not given is absent";

    ASSERT_TRUE(VerQueryValue(block, "\\", value));
    EXPECT_EQ(value.fixedInfo->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(value.fixedInfo->dwFileVersionLS, 0x0003002Du);
    EXPECT_EQ(value.fixedInfo->dwFileFlagsMask, VS_FFI_FILEFLAGSMASK);
    EXPECT_EQ(value.fixedInfo->dwFileFlags, VS_FF_PRERELEASE);
}

} // namespace
