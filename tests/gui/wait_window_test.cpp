// The wait window centred over the main window at every show.
#include "config/MsgDisp.h"

#include "platform/Application.h"
#include "platform/FormPlacement.h"
#include "platform/Widgets.h"

#include <QFrame>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Each expected edge is pos + (outer - inner) / 2 in C++ integer division. For example, 100 + 77 /
// 2 = 138, 0 + (-77) / 2 = -38, and 50 + 210 / 2 = 155.
TEST(CentredEdgeTest, RoundsTowardZero) {
    const struct {
        int pos, outer, inner, edge;
    } cases[] = {
        {100, 415, 338, 138},    {0, 338 - 77, 338, -38}, // -77 / 2 rounds toward zero
        {0, 338 - 78, 338, -39}, {-200, 338, 338, -200},  {50, 300, 90, 155},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CentredEdge(c.pos, c.outer, c.inner), c.edge)
            << c.pos << " " << c.outer << " " << c.inner;
}

class WaitWindowTest : public testing::Test {
protected:
    // The main form is registered and shown, since the wait window centres on it.
    void SetUp() override {
        Application->SetMainForm(&FMain);
        FMain.show();
    }
    // Clears the registration so it does not point at FMain once the fixture is destroyed.
    void TearDown() override { Application->SetMainForm(nullptr); }

    // Places the main window's outer frame at the given rectangle.
    void PlaceMain(const QRect& outer) {
        // The frame margins (frame minus inner geometry) are taken off the outer rectangle, so the
        // outer frame lands exactly there.
        const QRect frame = FMain.frameGeometry(), inner = FMain.geometry();
        FMain.setGeometry(outer.adjusted(inner.left() - frame.left(), inner.top() - frame.top(),
                                         inner.right() - frame.right(),
                                         inner.bottom() - frame.bottom()));
        ASSERT_EQ(FMain.frameGeometry(), outer);
    }

    QWidget FMain;
};

TEST_F(WaitWindowTest, CentredOverTheMainWindowAtEveryShow) {
    TMsg_Frm frm(&FMain);
    const struct {
        QRect main;
        QPoint waitPos;
    } cases[] = {
        {QRect(100, 40, 415, 300), QPoint(138, 145)},
        {QRect(0, 0, 338 - 77, 90 - 77), QPoint(-38, -38)},
        {QRect(500, 300, 600, 400), QPoint(631, 455)},
    };
    for (const auto& c : cases) {
        PlaceMain(c.main);
        frm.Panel1->setText("Attempting To Connect To Corvia Unit....");
        // Every show recentres the window, so moving the main window between shows must move the
        // wait window too.
        frm.show();
        EXPECT_EQ(frm.frameGeometry().topLeft(), c.waitPos) << c.main.x() << "," << c.main.y();
        frm.hide();
    }
}

TEST_F(WaitWindowTest, StaysEnabledWhileTheMainWindowIsDisabled) {
    TMsg_Frm frm(&FMain);
    frm.Panel1->setText("Retrieving Network Settings From Corvia Unit....");
    frm.show();
    // Disabling the main window must not disable or grey the wait window or its message.
    FMain.setEnabled(false);
    EXPECT_TRUE(frm.isEnabled());
    EXPECT_TRUE(frm.Panel1->isEnabled()) << "the message must not be greyed";
    FMain.setEnabled(true);
    EXPECT_TRUE(frm.Panel1->isEnabled());
}

TEST_F(WaitWindowTest, FormAsLaidOut) {
    TMsg_Frm frm(&FMain);
    EXPECT_EQ(frm.size(), QSize(338, 90));
    EXPECT_TRUE(frm.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(frm.windowFlags() & Qt::WindowStaysOnTopHint);
    // Panel2 sits 1 pixel inside the 338 × 90 form, inside the two outline shapes.
    EXPECT_EQ(frm.Panel2->geometry(), QRect(1, 1, 336, 88));
    EXPECT_EQ(frm.Panel2->frameShadow(), QFrame::Raised);
    EXPECT_EQ(frm.Panel2->lineWidth(), 2);
    EXPECT_EQ(frm.Panel1->parentWidget(), frm.Panel2);
    EXPECT_EQ(frm.Panel1->geometry(), QRect(28, 21, 280, 46));
    EXPECT_EQ(frm.Panel1->alignment(), Qt::AlignCenter);
    EXPECT_EQ(frm.Shape1->geometry(), QRect(0, 0, 338, 90));
    EXPECT_EQ(frm.Shape1->penColor(), QColor(128, 128, 128));
    EXPECT_EQ(frm.Shape2->geometry(), QRect(1, 1, 337, 89));
    EXPECT_EQ(frm.Shape2->penColor(), QColor(Qt::black));
    EXPECT_FALSE(frm.isVisible());
}

} // namespace
