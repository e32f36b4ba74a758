// Closing the main window while something runs in it: the close is refused without a word and
// the running operation ends as if none had come; once idle, the window closes as usual.
#include "gui/ZelmoFormFixture.h"

#include "dialogs/about.h"

#include <QCloseEvent>

namespace {

class CloseDuringOperationTest : public ZelmoFormTest {
protected:
    void SetUp() override {
        ZelmoFormTest::SetUp();
        CreateForm();
        Form->show();
        ASSERT_TRUE(WaitUntil([this] { return Form->isVisible(); }, 2000));
        // Each box records whether the main window was still there when it came.
        Seam.OnBox = [this](const TDialogRecord&) -> std::optional<int> {
            FBoxesWithWindow += Form && Form->isVisible() ? 1 : 0;
            return std::nullopt;
        };
    }
    int FBoxesWithWindow = 0;
};

// The close box and File/Exit, each during one of the two checks of a silent unit.
TEST_F(CloseDuringOperationTest, AClosingDuringTheSerialUnitCheckIsRefused) {
    Sim.AddFault({.Kind = zelsim::FaultKind::NoReply, .Times = 0});
    int closesRefused = 0;
    During(1000, [&] { closesRefused += Form->close() ? 0 : 1; });
    During(6500, [&] {
        Form->Exit1->trigger();
        closesRefused += Form->isVisible() ? 1 : 0;
    });
    ConnectSerial();

    EXPECT_EQ(closesRefused, 2);
    EXPECT_EQ(Sim.Requests().size(), 2u) << "the check ran to its end";
    ASSERT_EQ(Seam.Boxes().size(), 1u) << "a refused close shows nothing";
    EXPECT_EQ(Seam.Boxes()[0].text, "No Reply From Unit. Terminating Connection...");
    EXPECT_EQ(FBoxesWithWindow, 1);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(ShowsChooseConnection());
    EXPECT_TRUE(Form->isEnabled());
    EXPECT_EQ(Form->FComms, nullptr);

    // Idle again: the window closes.
    EXPECT_TRUE(Form->close());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Seam.Boxes().size(), 1u);
}

// While a modal dialog runs (here the about box), the main window does not go from under it.
TEST_F(CloseDuringOperationTest, AClosingUnderAModalDialogIsRefused) {
    AboutBox = new TAboutBox(Form.get());
    bool closed = true;
    QTimer::singleShot(50, AboutBox, [&] {
        closed = Form->close();
        AboutBox->done(1);
    });
    QTimer::singleShot(5000, AboutBox, [] { AboutBox->done(99); });
    Form->About1Click(Form->About1);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Seam.Boxes().empty());
    EXPECT_TRUE(Form->close());
    AboutBox = nullptr; // the form owns it
}

} // namespace
