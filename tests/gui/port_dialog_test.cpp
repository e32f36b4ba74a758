// The port dialog: Enter cancels, Ok gives the list's index (-1 with none selected).
#include "dialogs/commsel.h"

#include "gui/DialogRun.h"
#include "platform/Application.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(PortDialogTest, EnterWithoutMovingTheFocusChoosesCancel) {
    TCommSelFrm frm;
    // Index 2 is set beforehand so the test can check that Cancel leaves it alone.
    frm.ComboBox1->setCurrentIndex(2);
    QWidget* focused = nullptr;
    // ExecWith runs the dialog modally, calls the lambda while it shows, and returns the dialog's
    // result.
    const int result = ExecWith(frm, [&] {
        focused = frm.focusWidget();
        // Return reaches the default button, which is Cancel, so the result is 2.
        PressKey(focused ? focused : &frm, Qt::Key_Return);
    });
    EXPECT_EQ(focused, frm.ComboBox1) << "the list is first in the tab order";
    EXPECT_EQ(result, 2);
    EXPECT_EQ(frm.ComboBox1->currentIndex(), 2) << "Cancel changes nothing";
}

TEST(PortDialogTest, OkGivesTheIndexAndMinusOneWithNothingSelected) {
    TCommSelFrm frm;
    EXPECT_EQ(frm.ComboBox1->currentIndex(), -1) << "no item selected at design time";
    // Ok gives 1 even when nothing is selected; the caller reads the index of -1 from the list.
    EXPECT_EQ(ExecWith(frm, [&] { frm.Button1->click(); }), 1);
    EXPECT_EQ(frm.ComboBox1->currentIndex(), -1);

    frm.ComboBox1->setCurrentIndex(4);
    EXPECT_EQ(ExecWith(frm, [&] { frm.Button1->click(); }), 1);
    EXPECT_EQ(frm.ComboBox1->currentIndex(), 4) << "the list keeps its selection";
}

TEST(PortDialogTest, EscapeDoesNothingAndTheCloseBoxCancels) {
    TCommSelFrm frm;
    bool stillShown = false;
    EXPECT_EQ(ExecWith(frm,
                       [&] {
                           // Escape must not close the dialog; it is checked as still visible, and
                           // the close box then gives the Cancel result 2.
                           PressKey(frm.ComboBox1, Qt::Key_Escape);
                           stillShown = frm.isVisible();
                           frm.close();
                       }),
              2);
    EXPECT_TRUE(stillShown);
}

TEST(PortDialogTest, CentredOnTheMainWindowWithoutAnOwner) {
    QWidget main;
    // Placed off the screen centre so that centring on the screen instead of the main window would
    // fail.
    main.setGeometry(350, 250, 400, 300); // away from the screen centre
    main.show();
    Application->SetMainForm(&main);
    TCommSelFrm frm;
    QPoint centre;
    ExecWith(frm, [&] {
        centre = frm.frameGeometry().center();
        frm.Button2->click();
    });
    // Cleared so that later tests run without a main form.
    Application->SetMainForm(nullptr);
    // Allows two pixels for rounding when halving the sizes.
    EXPECT_LE((centre - main.frameGeometry().center()).manhattanLength(), 2);
}

TEST(PortDialogTest, FormAsLaidOut) {
    TCommSelFrm frm;
    EXPECT_EQ(frm.windowTitle(), "Comm Port Selection");
    EXPECT_EQ(frm.size(), QSize(225, 137));
    EXPECT_EQ(frm.GroupBox1->title(), " Select Comms Port To Use ");
    EXPECT_EQ(frm.GroupBox1->geometry(), QRect(8, 8, 209, 89));
    EXPECT_EQ(frm.Label1->text(), "Comm Port");
    EXPECT_EQ(frm.Label1->parentWidget(), frm.GroupBox1);
    EXPECT_EQ(frm.Label1->pos(), QPoint(16, 40));
    EXPECT_EQ(frm.ComboBox1->pos(), QPoint(96, 37));
    EXPECT_EQ(frm.ComboBox1->width(), 89);
    EXPECT_FALSE(frm.ComboBox1->isEditable());
    ASSERT_EQ(frm.ComboBox1->count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(frm.ComboBox1->itemText(i), QString("COM%1").arg(i + 1));
    EXPECT_EQ(frm.Button1->text(), "&Ok");
    EXPECT_EQ(frm.Button1->geometry(), QRect(24, 104, 75, 25));
    EXPECT_EQ(frm.Button2->text(), "&Cancel");
    EXPECT_EQ(frm.Button2->geometry(), QRect(128, 104, 75, 25));
    EXPECT_TRUE(frm.Button2->isDefault());
    EXPECT_FALSE(frm.windowFlags() & Qt::WindowMinimizeButtonHint);
}

} // namespace
