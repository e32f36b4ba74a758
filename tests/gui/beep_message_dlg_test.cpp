// BeepMessageDlg: the kind's sound first, then the box; its answers.
#include "dialogs/BeepMessageDlg.h"

#include "gui/DialogRun.h"
#include "platform/Application.h"
#include "platform/DialogSeam.h"

#include <QMessageBox>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Both answers are run, so the returned value is shown to come from the box and not from a fixed
// result.
TEST(BeepMessageDlgTest, WarningYesNoPlaysTheExclamationSoundAndReturnsTheAnswer) {
    const QString text = "Restarting The Unit Will Close This Connection.\rAre You Sure You Want "
                         "To Continue?";
    for (int answer : {mrYes, mrNo}) {
        TDialogSeam seam;
        seam.Answer(answer);
        QStringList soundsWhenShown;
        // This captures the sounds at the moment the box is shown, not after it has returned. That
        // is how the test proves the sound comes before the box rather than merely accompanying
        // it.
        seam.OnBox = [&](const TDialogRecord&) {
            soundsWhenShown = QStringList(seam.Sounds().begin(), seam.Sounds().end());
            return std::optional<int>();
        };
        EXPECT_EQ(BeepMessageDlg(text, mtWarning, TMsgDlgButtons{mbYes, mbNo}, 0), answer);
        ASSERT_EQ(seam.Boxes().size(), 1u);
        const TDialogRecord& box = seam.Boxes()[0];
        EXPECT_EQ(box.kind, mtWarning);
        EXPECT_EQ(box.caption, "Warning");
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.buttons, (std::vector<TMsgDlgBtn>{mbYes, mbNo}));
        EXPECT_EQ(box.sound, "dialog-warning");
        EXPECT_EQ(soundsWhenShown, QStringList{"dialog-warning"}) << "the sound comes first";
    }
}

// The caption of mtCustom is the application title, so the title is set first. Without it, the
// last row would have no known caption to compare against.
TEST(BeepMessageDlgTest, EachKindHasItsSoundAndCaption) {
    Application->SetTitle("Zelcfg");
    const struct {
        TMsgDlgType kind;
        const char *sound, *caption;
    } cases[] = {
        {mtWarning, "dialog-warning", "Warning"},   {mtError, "dialog-error", "Error"},
        {mtInformation, "bell", "Information"},     {mtConfirmation, "dialog-question", "Confirm"},
        {mtCustom, "dialog-information", "Zelcfg"},
    };
    for (const auto& c : cases) {
        TDialogSeam seam;
        // No answer is queued, and with a single OK button the box still answers mrOk.
        EXPECT_EQ(BeepMessageDlg("Invalid IP Address Selected.", c.kind, {mbOK}, 0), mrOk);
        ASSERT_EQ(seam.Boxes().size(), 1u);
        EXPECT_EQ(seam.Boxes()[0].sound, c.sound);
        EXPECT_EQ(seam.Boxes()[0].caption, c.caption);
        EXPECT_EQ(seam.Boxes()[0].kind, c.kind);
    }
}

TEST(BeepMessageDlgTest, PlainMessageDlgPlaysNoSound) {
    TDialogSeam seam;
    MessageBeep(MB_ICONHAND);
    BeepMessageDlg("first", mtError, {mbOK}, 0);
    MessageDlg("second", mtError, {mbOK}, 0);
    ASSERT_EQ(seam.Boxes().size(), 2u);
    EXPECT_EQ(seam.Boxes()[1].sound, "");
    EXPECT_EQ(seam.Sounds().size(), 2u);
}

// The real dialog, without the seam: its caption, icon and buttons, and what the keys answer.
QPushButton* Button(QMessageBox* box, const char* name) {
    return box->findChild<QPushButton*>(name);
}

// This builds the real QMessageBox without the seam, so the checks run on the widget itself.
TEST(MessageDialogTest, RealBoxHasTheKindsCaptionIconAndButtons) {
    auto box = CreateMessageDialog("There are changes\rOK to continue?", mtWarning,
                                   TMsgDlgButtons{mbYes, mbNo});
    EXPECT_EQ(box->windowTitle(), "Warning");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    // Carriage returns in the message come out as newlines in the box text.
    EXPECT_EQ(box->text(), "There are changes\nOK to continue?");
    ASSERT_NE(Button(box.get(), "Yes"), nullptr);
    ASSERT_NE(Button(box.get(), "No"), nullptr);
    EXPECT_EQ(Button(box.get(), "OK"), nullptr);
    // Of Yes and No, Yes is the default button, and this is what makes Enter answer mrYes in the
    // next test.
    EXPECT_EQ(box->defaultButton(), Button(box.get(), "Yes"));

    const struct {
        TMsgDlgType kind;
        QMessageBox::Icon icon;
    } icons[] = {{mtError, QMessageBox::Critical},
                 {mtInformation, QMessageBox::Information},
                 {mtConfirmation, QMessageBox::Question},
                 {mtCustom, QMessageBox::NoIcon}};
    for (const auto& c : icons)
        EXPECT_EQ(CreateMessageDialog("x", c.kind, {mbOK})->icon(), c.icon);
}

// Each row drives the box from inside its own event loop through ExecWith. Escape answers No with
// a Yes/No box, and closing the window answers mrCancel even though there is no Cancel button.
TEST(MessageDialogTest, RealBoxAnswersWithTheButtonsResults) {
    const struct {
        const char* name;
        TMsgDlgButtons buttons;
        std::function<void(QMessageBox*)> act;
        int result;
    } cases[] = {
        {"click No", {mbYes, mbNo}, [](QMessageBox* b) { Button(b, "No")->click(); }, mrNo},
        {"click Yes", {mbYes, mbNo}, [](QMessageBox* b) { Button(b, "Yes")->click(); }, mrYes},
        {"Enter", {mbYes, mbNo}, [](QMessageBox* b) { PressKey(b, Qt::Key_Return); }, mrYes},
        {"Escape", {mbYes, mbNo}, [](QMessageBox* b) { PressKey(b, Qt::Key_Escape); }, mrNo},
        {"Enter on OK", {mbOK}, [](QMessageBox* b) { PressKey(b, Qt::Key_Return); }, mrOk},
        {"close box", {mbYes, mbNo}, [](QMessageBox* b) { b->close(); }, mrCancel},
    };
    for (const auto& c : cases) {
        auto box = CreateMessageDialog("Question", mtWarning, c.buttons);
        EXPECT_EQ(ExecWith(*box, [&] { c.act(box.get()); }), c.result) << c.name;
    }
}

// Without the seam, each beep kind returns true at once, whether or not a sound could be played.
TEST(MessageDialogTest, BeepWithoutSeamReturnsAtOnce) {
    // No sound server here: silent, no error, no wait.
    for (unsigned type : {MB_OK, MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK})
        EXPECT_TRUE(MessageBeep(type));
}

} // namespace
