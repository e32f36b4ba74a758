// The platform pieces the forms use: error report, message seam, cursor, hint, tabs, buttons,
// OS version record.
#include "platform/Application.h"
#include "platform/Cursor.h"
#include "platform/DialogSeam.h"
#include "platform/Dialogs.h"
#include "platform/FormPlacement.h"
#include "platform/Widgets.h"
#include "platform/WindowsVersion.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTabBar>
#include <QToolTip>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Each thrown message is expected to come back as one error box whose text gains a full stop only
// when it lacks one, so "Already ends." is shown unchanged and the empty message stays empty.
TEST(ErrorReportTest, EscapedExceptionIsShownAndTheProgramGoesOn) {
    Application->SetTitle("Zelcfg");
    // The seam records each box instead of showing it, and it must exist before the calls so that
    // their boxes land in it.
    TDialogSeam seam;
    const struct {
        const char *thrown, *shown;
    } cases[] = {
        {"Unable to write to /x/Zelcfg.Ini", "Unable to write to /x/Zelcfg.Ini."},
        {"Already ends.", "Already ends."},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The lambda always throws, so DeliverWithErrorReport must catch and report the exception
        // and return false rather than let it escape the loop.
        const bool delivered =
            DeliverWithErrorReport([&]() -> bool { throw std::runtime_error(c.thrown); });
        EXPECT_FALSE(delivered);
    }
    // A handler that returns normally has its result passed through and adds no box, which is why
    // the count below equals the number of thrown cases.
    EXPECT_TRUE(DeliverWithErrorReport([] { return true; }));
    ASSERT_EQ(seam.Boxes().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TDialogRecord& box = seam.Boxes()[i];
        EXPECT_EQ(box.source, TDialogRecord::Source::ErrorReport);
        EXPECT_EQ(box.kind, mtError);
        // The caption is the application title set at the top of the test.
        EXPECT_EQ(box.caption, "Zelcfg");
        EXPECT_EQ(box.text, cases[i].shown);
        EXPECT_EQ(box.buttons, std::vector<TMsgDlgBtn>{mbOK});
    }
}

TEST(DialogSeamTest, AnswersInOrderThenTheDefaultButton) {
    Application->SetTitle("Zelflash");
    TDialogSeam seam;
    // Only one answer is queued: the first dialog takes mrNo, and the later ones fall back to
    // their default button, Yes for the Yes/No pair and OK when it is alone.
    seam.Answer(mrNo);
    EXPECT_EQ(MessageDlg("a", mtWarning, {mbYes, mbNo}, 0), mrNo);
    EXPECT_EQ(MessageDlg("b", mtWarning, {mbYes, mbNo}, 0), mrYes);
    EXPECT_EQ(MessageDlg("c", mtError, {mbOK}, 0), mrOk);
    ShowMessage("Update complete");
    ASSERT_EQ(seam.Boxes().size(), 4u);
    const TDialogRecord& plain = seam.Boxes()[3];
    EXPECT_EQ(plain.source, TDialogRecord::Source::ShowMessage);
    // ShowMessage records no dialog kind and no sound, unlike MessageDlg.
    EXPECT_FALSE(plain.kind.has_value());
    EXPECT_EQ(plain.caption, "Zelflash");
    EXPECT_EQ(plain.text, "Update complete");
    EXPECT_EQ(plain.sound, "");
    EXPECT_TRUE(seam.Sounds().empty());

    // A nested seam takes over and gives back.
    {
        // A second seam takes over the recording while it lives; once it is destroyed the outer
        // one records again, so "d" is not counted there and "e" brings it to five.
        TDialogSeam inner;
        MessageDlg("d", mtInformation, {mbOK}, 0);
        EXPECT_EQ(inner.Boxes().size(), 1u);
    }
    MessageDlg("e", mtInformation, {mbOK}, 0);
    EXPECT_EQ(seam.Boxes().size(), 5u);
}

TEST(MsgDlgTest, DefaultAndCancelButtonsAndResults) {
    EXPECT_EQ(MsgDlgDefaultButton({mbYes, mbNo}), mbYes);
    EXPECT_EQ(MsgDlgDefaultButton({mbOK, mbCancel}), mbOK);
    // The cancel button is Cancel when present, otherwise No, otherwise the only button, as the
    // OK-only case shows.
    EXPECT_EQ(MsgDlgCancelButton({mbYes, mbNo}), mbNo);
    EXPECT_EQ(MsgDlgCancelButton({mbYes, mbNo, mbCancel}), mbCancel);
    EXPECT_EQ(MsgDlgCancelButton({mbOK}), mbOK);
    EXPECT_EQ(MsgDlgButtonResult(mbOK), 1);
    EXPECT_EQ(MsgDlgButtonResult(mbYes), 6);
    EXPECT_EQ(MsgDlgButtonResult(mbNo), 7);
    // The set lists its buttons in a fixed order, not the order given: No, Yes, OK comes back as
    // Yes, No, OK.
    EXPECT_EQ((TMsgDlgButtons{mbNo, mbYes, mbOK}.List()),
              (std::vector<TMsgDlgBtn>{mbYes, mbNo, mbOK}));
}

TEST(ScreenCursorTest, HourglassAndBack) {
    EXPECT_EQ(Screen->Cursor(), crDefault);
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    // The hourglass is expected to be set as the application's override cursor with the wait
    // shape.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Saving and restoring the hourglass itself keeps it (nested waits).
    const TCursor saved = Screen->Cursor();
    // Setting the hourglass again and then restoring the saved hourglass must leave the wait shape
    // in place, so an inner wait that saves and restores does not drop the outer one.
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(saved);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    // Going back to the default removes the override altogether rather than just changing its
    // shape.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(HintTest, ActivateHintShowsTheHintUnderTheCursorAtOnce) {
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    QLabel box("Register as a Foreign Device", &window);
    box.setGeometry(10, 10, 150, 20);
    // VclText turns the carriage-return line break into the newline the tooltip text check
    // expects.
    box.setToolTip(VclText("Tick If Corvia Unit Needs to Register\rItself With A BBMD"));
    window.show();
    const QPoint at = box.mapToGlobal(QPoint(5, 5));
    // The hint is expected to be visible straight after the call, with no hover delay, for the
    // point over the label.
    Application->ActivateHint(at);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "Tick If Corvia Unit Needs to Register\nItself With A BBMD");
    // Hidden so that no tooltip carries over into later tests.
    QToolTip::hideText();
}

TEST(PageControlTest, TabsHideAndHighlight) {
    TPageControl pages;
    QWidget net, g50, conn;
    net.setObjectName("Net_Tab");
    pages.addTab(&net, "Network Settings");
    pages.addTab(&g50, "G50 Settings");
    pages.addTab(&conn, "Choose Connection");
    EXPECT_FALSE(TabHighlighted(&net));
    // The free function finds the page control that holds the page; a highlighted tab's text
    // colour must then differ from an unhighlighted tab's.
    SetTabHighlighted(&net, true);
    EXPECT_TRUE(TabHighlighted(&net));
    EXPECT_TRUE(pages.Highlighted(&net));
    EXPECT_FALSE(pages.Highlighted(&g50));
    EXPECT_NE(pages.tabBar()->tabTextColor(0), pages.tabBar()->tabTextColor(1));
    SetTabHighlighted(&net, false);
    EXPECT_FALSE(pages.Highlighted(&net));
    EXPECT_EQ(pages.tabBar()->tabTextColor(0), pages.tabBar()->tabTextColor(1));

    SetTabVisible(&g50, false);
    EXPECT_FALSE(TabVisible(&g50));
    EXPECT_TRUE(TabVisible(&conn));
    // Hiding a tab keeps its page, so the control still counts three.
    EXPECT_EQ(pages.count(), 3) << "a hidden tab keeps its page";
    SetTabVisible(&g50, true);
    EXPECT_TRUE(pages.TabVisible(&g50));

    QWidget loose;
    EXPECT_FALSE(TabHighlighted(&loose));
    // A widget outside any page control is ignored, so the flag stays false.
    SetTabHighlighted(&loose, true); // no page control: nothing happens
    EXPECT_FALSE(TabHighlighted(&loose));
}

TEST(BitBtnTest, CaptionLinesAndGlyphLayout) {
    TBitBtn button;
    // The carriage return becomes a newline in the caption, and the button shows text only until a
    // glyph is set.
    button.SetCaption("Find Installed\rCOM Ports");
    EXPECT_EQ(button.Caption(), "Find Installed\nCOM Ports");
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextOnly);
    QPixmap glyph(16, 16);
    glyph.fill(Qt::green);
    button.SetGlyph(QIcon(glyph));
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // With a glyph, the default layout puts the text under the icon; blGlyphLeft puts it beside.
    button.setGlyphLayout(TBitBtn::blGlyphLeft);
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.click();
    EXPECT_EQ(clicks, 1);
}

// The border must keep each widget's window type, add the title, menu, close and fixed-size hints,
// never allow maximise, allow minimise only with SystemMenuMinimise, and pin both min and max
// size.
TEST(FixedBorderTest, KeepsTheWindowTypeAndHoldsThePresentSize) {
    QDialog dialog;
    QMainWindow main;
    const struct {
        QWidget* window;
        Qt::WindowType type;
        TBorderIcons icons;
        bool minimise;
    } cases[] = {
        {&dialog, Qt::Dialog, TBorderIcons::SystemMenu, false},
        {&main, Qt::Window, TBorderIcons::SystemMenuMinimise, true},
    };
    for (const auto& c : cases) {
        // Resized first, because the present size, 225 by 137, is what SetFixedBorder freezes.
        c.window->resize(225, 137);
        SetFixedBorder(c.window, c.icons);
        const Qt::WindowFlags flags = c.window->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, c.type);
        for (Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint,
                                    Qt::WindowCloseButtonHint, Qt::MSWindowsFixedSizeDialogHint})
            EXPECT_TRUE(flags & hint) << hint;
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), c.minimise);
        EXPECT_EQ(c.window->minimumSize(), QSize(225, 137));
        EXPECT_EQ(c.window->maximumSize(), QSize(225, 137));
    }
}

TEST(WindowsVersionTest, FixedRecordOfAVersionSixNtSystem) {
    TOSVersionInfo info;
    info.dwOSVersionInfoSize = 148;
    // With this size value the call succeeds and fills an NT record of major version 6 with its
    // service-pack string; a different size value makes it fail.
    ASSERT_TRUE(GetVersionEx(info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(std::strcmp(info.szCSDVersion, "Service Pack 1"), 0);
    TOSVersionInfo wrong;
    wrong.dwOSVersionInfoSize = 156;
    EXPECT_FALSE(GetVersionEx(wrong));
}

} // namespace
