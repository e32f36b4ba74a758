// The about box's texts from the program's version block.
#include "dialogs/about.h"

#include "gui/DialogRun.h"
#include "platform/VersionInfo.h"
#include "platform/Widgets.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The ten version-string keys in the order the box stores them: FVersionStrings is read from index
// 1, so FVersionStrings[i] holds the value of Keys[i - 1] and index 10 is Comments.
const QString Keys[] = {"CompanyName",    "FileDescription", "FileVersion",      "InternalName",
                        "LegalCopyright", "LegalTradeMarks", "OriginalFilename", "ProductName",
                        "ProductVersion", "Comments"};

// Builds a readable block with one translation whose table gives every key the text "<key> text",
// then overrides the three keys the labels show; flags and mask go into the fixed information, and
// the defaults mark nothing as pre-release.
TVersionBlock Block(const QString& fileVersion, std::uint32_t flags = 0,
                    std::uint32_t mask = VS_FFI_FILEFLAGSMASK) {
    TVersionBlock b;
    b.translations = {{0x0809, 0x04E4}};
    // The table is keyed by the translation's two values as four hex digits each, so the pair
    // above is found under "080904E4".
    auto& table = b.stringTables["080904E4"];
    for (const QString& key : Keys)
        table[key] = key + " text";
    table["FileDescription"] = "Zelmo configuration utility";
    table["FileVersion"] = fileVersion;
    table["LegalCopyright"] = "Copyright (C) Zelmo";
    // The fixed information is optional; it is set here so that every block starts with it, and a
    // test resets it to leave it out.
    b.fixedInfo = TFixedFileInfo{};
    b.fixedInfo->dwFileFlags = flags;
    b.fixedInfo->dwFileFlagsMask = mask;
    return b;
}

class AboutBoxTest : public testing::Test {
protected:
    // The registered pointer is to FBlock, a member of this fixture, so it is cleared before the
    // fixture goes.
    void TearDown() override { SetProgramVersionBlock(nullptr); }

    // The block is copied into FBlock before its address is registered, so the caller's block may
    // be a temporary; the box takes its texts while being constructed, and each call overwrites
    // the block an earlier box was built from.
    std::unique_ptr<TAboutBox> Create(const TVersionBlock& block) {
        FBlock = block;
        SetProgramVersionBlock(&FBlock);
        return std::make_unique<TAboutBox>();
    }

    TVersionBlock FBlock;
};

TEST_F(AboutBoxTest, VersionLineSplitsAtTheLastDot) {
    // Everything before the last dot follows "Version ", everything after it follows "  Build ";
    // with no dot the whole text is the build, as "7" shows.
    const struct {
        QString fileVersion, line;
    } cases[] = {
        {"2.3.4.5", "Version 2.3.4  Build 5"},
        {"7", "Version   Build 7"},
        {"1.2.", "Version 1.2  Build "},
        {"", "Version   Build "},
    };
    for (const auto& c : cases) {
        auto box = Create(Block(c.fileVersion));
        EXPECT_EQ(box->findChild<QLabel*>("Label2")->text(), c.line) << c.fileVersion.toStdString();
        EXPECT_EQ(box->Label1->text(), "Zelmo configuration utility");
        EXPECT_EQ(box->Label3->text(), "Copyright (C) Zelmo");
    }
}

TEST_F(AboutBoxTest, TenStringsInKeyOrder) {
    auto block = Block("1.0.0.1");
    block.stringTables["080904E4"].erase("Comments");
    auto box = Create(block);
    // Keys 2, 3 and 5 are overridden by Block and key 10 is erased, so these six keep the
    // generated texts.
    for (int i : {1, 4, 6, 7, 8, 9})
        EXPECT_EQ(box->FVersionStrings[i], Keys[i - 1] + " text") << i;
    EXPECT_EQ(box->FVersionStrings[2], "Zelmo configuration utility");
    EXPECT_EQ(box->FVersionStrings[5], "Copyright (C) Zelmo");
    EXPECT_EQ(box->FVersionStrings[3], "1.0.0.1");
    EXPECT_EQ(box->FVersionStrings[10], "N/A") << "a missing key alone reads N/A";
}

// The watermark needs fixed information with the pre-release flag set in both the flags and the
// mask; the debug flag neither shows nor hides it.
TEST_F(AboutBoxTest, WatermarkOnlyForPreReleaseFlagInsideTheMask) {
    const struct {
        const char* name;
        std::uint32_t flags, mask;
        bool fixedInfo, shown;
    } cases[] = {
        {"pre-release", VS_FF_PRERELEASE, VS_FFI_FILEFLAGSMASK, true, true},
        {"pre-release and debug", VS_FF_PRERELEASE | VS_FF_DEBUG, VS_FFI_FILEFLAGSMASK, true, true},
        {"flag outside the mask", VS_FF_PRERELEASE, VS_FFI_FILEFLAGSMASK & ~VS_FF_PRERELEASE, true,
         false},
        {"release", VS_FF_DEBUG, VS_FFI_FILEFLAGSMASK, true, false},
        {"no fixed information", VS_FF_PRERELEASE, VS_FFI_FILEFLAGSMASK, false, false},
    };
    for (const auto& c : cases) {
        auto block = Block("1.0.0.1", c.flags, c.mask);
        if (!c.fixedInfo) block.fixedInfo.reset();
        auto box = Create(block);
        EXPECT_EQ(box->findChild<QLabel*>("Image2")->isVisibleTo(box.get()), c.shown) << c.name;
    }
}

TEST_F(AboutBoxTest, OnlyTheFirstTranslationIsRead) {
    auto block = Block("2.3.4.5", VS_FF_PRERELEASE);
    // The strings live under the second translation only.
    block.translations = {{0x0407, 0x04B0}, {0x0809, 0x04E4}};
    auto box = Create(block);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(box->FVersionStrings[i], "N/A") << i;
    EXPECT_EQ(box->Label1->text(), "N/A");
    // "N/A" has no dot, so the version part is empty and the whole "N/A" lands after "Build".
    EXPECT_EQ(box->Label2->text(), "Version   Build N/A");
    EXPECT_EQ(box->Label3->text(), "N/A");
    EXPECT_TRUE(box->Image2->isVisibleTo(box.get())) << "the fixed information is still read";
}

TEST_F(AboutBoxTest, TableKeyIsUpperCaseHex) {
    // 0x040A must give "040A", with its leading zero and capital letters, for the table to be
    // found.
    auto block = Block("3.1.0.2");
    block.translations = {{0x040A, 0x04E4}};
    block.stringTables = {{"040A04E4", block.stringTables["080904E4"]}};
    auto box = Create(block);
    EXPECT_EQ(box->Label2->text(), "Version 3.1.0  Build 2");
}

TEST_F(AboutBoxTest, UnreadableBlockOrNoTranslationGivesNA) {
    auto unreadable = Block("2.3.4.5", VS_FF_PRERELEASE);
    unreadable.readFails = true;
    auto noTranslation = Block("2.3.4.5");
    noTranslation.translations.clear();
    for (const auto& block : {unreadable, noTranslation}) {
        auto box = Create(block);
        EXPECT_EQ(box->Label1->text(), "N/A");
        EXPECT_EQ(box->Label2->text(), "Version   Build N/A");
        EXPECT_EQ(box->Label3->text(), "N/A");
    }
    // The unreadable block carries the pre-release flag, so the hidden watermark shows that its
    // fixed information is not used either.
    auto box = Create(unreadable);
    EXPECT_FALSE(box->Image2->isVisibleTo(box.get())) << "an unread block is no pre-release";
}

TEST_F(AboutBoxTest, NoBlockKeepsTheDesignTexts) {
    SetProgramVersionBlock(nullptr);
    // With no block registered the labels keep their designed texts while the stored strings still
    // read "N/A".
    TAboutBox box;
    EXPECT_EQ(box.Label1->text(), "Label1");
    EXPECT_EQ(box.Label2->text(), "Label2");
    EXPECT_EQ(box.Label3->text(), "Label3");
    EXPECT_EQ(box.FVersionStrings[1], "N/A");
    EXPECT_FALSE(box.Image2->isVisibleTo(&box));
}

TEST_F(AboutBoxTest, FormAsLaidOut) {
    auto box = Create(Block("1.0.0.1"));
    EXPECT_EQ(box->windowTitle(), "About....");
    EXPECT_EQ(box->size(), QSize(337, 193));
    EXPECT_EQ(box->OKButton->text(), "OK");
    EXPECT_TRUE(box->OKButton->isDefault());
    EXPECT_EQ(box->focusWidget(), box->OKButton) << "the active control";
    EXPECT_EQ(box->OKButton->geometry(), QRect(136, 160, 65, 25));
    EXPECT_EQ(box->Label1->geometry(), QRect(99, 16, 222, 25));
    EXPECT_TRUE(box->Label1->wordWrap());
    EXPECT_EQ(box->Label2->pos(), QPoint(99, 48));
    EXPECT_EQ(box->Label3->pos(), QPoint(99, 80));
    EXPECT_EQ(box->Image1->geometry(), QRect(17, 16, 64, 64));
    EXPECT_EQ(box->Bevel2->bevelStyle(), TBevel::bsRaised);
    // The watermark lies behind everything else.
    EXPECT_EQ(box->children().indexOf(box->Image2), 0);

    // The Zelflash variant differs from the default in the picture's placement and the bevel's
    // style.
    TAboutBox flash(nullptr, TAboutBox::TAboutForm::Zelflash);
    EXPECT_EQ(flash.Image1->geometry(), QRect(17, 24, 66, 52));
    EXPECT_EQ(flash.Bevel2->bevelStyle(), TBevel::bsLowered);
}

TEST_F(AboutBoxTest, EnterClosesThroughOkAndEscapeDoesNothing) {
    auto box = Create(Block("1.0.0.1"));
    EXPECT_EQ(ExecWith(*box, [&] { PressKey(box.get(), Qt::Key_Return); }), 1);
    bool stillShown = false;
    // Escape must leave the box open, so visibility is taken before OK closes it; a result of 1
    // here therefore comes from OK.
    EXPECT_EQ(ExecWith(*box,
                       [&] {
                           PressKey(box.get(), Qt::Key_Escape);
                           stillShown = box->isVisible();
                           box->OKButton->click();
                       }),
              1);
    EXPECT_TRUE(stillShown);
}

} // namespace
