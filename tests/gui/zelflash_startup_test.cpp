// Zelflash's start-up: settings file, port, caption by model, the embedded image, and the port
// dialog, on the real main window under the offscreen platform.
#include "BuildSettings.h"
#include "gui/ZelflashHarness.h"

#include <QComboBox>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zelflash_test;

// With no settings file, start-up writes one holding port 1 and opens COM1 without any message
// box. Start is left enabled, while Load File stays hidden and Close Connection stays disabled.
TEST(ZelflashStartup, NoSettingsFileCreatesItAndOpensCom1) {
    Harness h;
    auto& form = h.Start();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.PanelText(0), " Port: COM1");
    EXPECT_EQ(form.FCommPortNo, 1);
    // IniText returns the settings file as raw bytes. It is streamed on failure so that a mismatch
    // prints the whole file.
    const QByteArray ini = h.IniText();
    EXPECT_TRUE(ini.contains("[Options]")) << ini.constData();
    EXPECT_TRUE(ini.contains("Comms_Port=1")) << ini.constData();
    EXPECT_TRUE(h.Dialogs().Boxes().empty());
    EXPECT_TRUE(form.Button6->isEnabled());
    EXPECT_FALSE(form.LoadFile1->isVisible());
    EXPECT_FALSE(form.CloseConnection1->isEnabled());
    // SlaveBaudRate reads the rate back from the pty's slave side, so this checks the rate the
    // line was really set to, not a field of the component.
    EXPECT_EQ(h.Pty().SlaveBaudRate(), 115200u);
}

TEST(ZelflashStartup, WindowCentredOnTheScreenInTheFormsFont) {
    Harness h;
    auto& form = h.Start();
    // Placement is measured against the screen's available area, not the whole screen.
    const QRect area = form.screen()->availableGeometry();
    const QRect outer = form.frameGeometry();
    // Centring can only be judged when the window is narrower than the available area.
    ASSERT_GT(area.width(), outer.width());
    // The frame is not known before the first show; it may shift the centre by half its size.
    const QSize frame = outer.size() - form.size();
    // Worked tolerance: a frame adding 16 px of width and 40 px of height allows a Manhattan
    // distance of (16 + 40) / 2 + 2 = 30 px between the two centres.
    EXPECT_LE((outer.center() - area.center()).manhattanLength(),
              (frame.width() + frame.height()) / 2 + 2)
        << outer.x() << "," << outer.y();
    // The font is checked on the form itself, as set when the window is built.
    EXPECT_EQ(form.font().family(), "MS Sans Serif");
    EXPECT_EQ(form.font().pointSize(), 8);
}

TEST(ZelflashStartup, Com3FromTheSettingsFile) {
    Harness h;
    PtyPair com3;
    // SetPort maps a port number to a device path. COM3 gets a fresh pty, and COM1 gets a path
    // that cannot open, so a start that fell back to COM1 would show up as a message box.
    h.SetPort(3, com3.SlavePath());
    h.SetPort(1, "/nonexistent/com1");
    // The leading zero is accepted: "03" is read as port 3.
    ASSERT_TRUE(h.WriteIni("[Options]\nComms_Port=03\n"));
    auto& form = h.Start();
    EXPECT_EQ(form.PanelText(0), " Port: COM3");
    EXPECT_EQ(com3.SlaveBaudRate(), 115200u);
    // Saved again after the port opened: the value is rewritten as the program writes it.
    EXPECT_TRUE(h.IniText().contains("Comms_Port=3\n")) << h.IniText().constData();
    EXPECT_TRUE(h.Dialogs().Boxes().empty());
}

TEST(ZelflashStartup, SettingOutsideCom1ToCom8IsUsedUnchanged) {
    // The port opened is the value's low byte + 1 (0 gives COM256); the panel shows the value.
    const struct {
        const char* setting;
        int port;
        const char* panel;
    } cases[] = {{"12", 12, " Port: COM12"}, {"0", 256, " Port: COM0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Harness h;
        PtyPair line;
        // Only the computed port is backed by a pty, and COM1 cannot open, so a clean start proves
        // the value-to-port mapping.
        h.SetPort(c.port, line.SlavePath());
        h.SetPort(1, "/nonexistent/com1");
        ASSERT_TRUE(h.WriteIni(QByteArray("[Options]\nComms_Port=") + c.setting + "\n"));
        auto& form = h.Start();
        EXPECT_EQ(form.PanelText(0), c.panel);
        EXPECT_EQ(line.SlaveBaudRate(), 115200u);
        EXPECT_TRUE(h.Dialogs().Boxes().empty());
        // The port dialog then preselects no item, whatever it showed before.
        CommSelFrm->ComboBox1->setCurrentIndex(3);
        // -2 is never a combo index, so it also reveals a callback that did not run.
        int shown = -2;
        // The zero-delay timer fires inside the event loop that runs while the dialog is open. It
        // reads the preselection there and closes the dialog with Cancel.
        QTimer::singleShot(0, [&] {
            shown = CommSelFrm->ComboBox1->currentIndex();
            CommSelFrm->done(mrCancel);
        });
        // trigger returns only after the queued callback has closed the dialog, so the value is
        // read before the check below.
        form.CommsPort1->trigger();
        EXPECT_EQ(shown, -1);
    }
}

// Skipped unless the embedded image has model 5109 and version 105, because the caption is derived
// from those two values.
TEST(ZelflashStartup, DefaultBuildCaption) {
    if (buildsettings::FirmwareModel != 5109 || buildsettings::FirmwareVersion != 105)
        GTEST_SKIP() << "built with another image";
    Harness h;
    auto& form = h.Start();
    EXPECT_EQ(form.windowTitle(), "Corvia Marlo Firmware Update v1.05");
    EXPECT_EQ(Application->Title(), "Corvia Marlo Firmware Update v1.05");
    EXPECT_EQ(form.FExpectedModelNo, 5109);
    // 0xBFFF is the end that processor 2525 gets in the processor table below.
    EXPECT_EQ(form.FProgramEnd, 0xBFFFu);
}

TEST(ZelflashStartup, CaptionAndExpectedModelByModel) {
    struct Case {
        std::uint16_t model, version;
        const char* caption;
        std::uint16_t expected;
    };
    // The version is shown in hundredths: 105 gives v1.05, 7 gives v0.07 and 1234 gives v12.34.
    // Three models expect a unit reporting 5105, while a model missing from the table (4242)
    // expects itself and gets an empty caption.
    const Case cases[] = {
        {5109, 105, "Corvia Marlo Firmware Update v1.05", 5109},
        {5111, 105, "Tessock Repetitive Testing Module FW v1.05", 5105},
        {5106, 100, "Tessock Vasko Firmware Update v1.00", 5105},
        {5107, 7, "Tessock Rondel Firmware Update v0.07", 5105},
        {5110, 1234, "Corvia Tobin v12.34", 5110},
        {5105, 105, "", 5105}, // in the table, without a caption
        {4242, 105, "", 4242},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Harness h;
        // A stale title is set first, so an empty caption only passes if start-up overwrote the
        // title.
        Application->SetTitle("left from before");
        // Resources builds the embedded resource set from model, processor and version. Processor
        // 2525 is fixed so that only model and version vary.
        auto& form = h.Start(Resources(c.model, 2525, c.version));
        EXPECT_EQ(form.windowTitle(), c.caption);
        EXPECT_EQ(Application->Title(), c.caption);
        EXPECT_EQ(form.FModelNo, c.model);
        EXPECT_EQ(form.FExpectedModelNo, c.expected);
        EXPECT_EQ(form.FFirmwareVersion, c.version);
    }
}

TEST(ZelflashStartup, ProgramEndByProcessor) {
    const std::pair<std::uint16_t, std::uint32_t> cases[] = {
        {2525, 0xBFFF}, {2620, 0xFFFF}, {4321, 0x1FFF}, {6622, 0xFFFF}, {1234, 0}};
    for (auto [processor, end] : cases) {
        Harness h;
        auto& form = h.Start(Resources(5109, processor));
        EXPECT_EQ(form.FProcessorNo, processor);
        EXPECT_EQ(form.FProgramEnd, end) << processor;
    }
}

// A 1000-byte image is copied to offset 0 and the rest of the 65536-byte buffer is zero. Every row
// is still flagged, so a short image does not reduce the rows written.
TEST(ZelflashStartup, ShortImageFillsFromTheStartAndFlagsEveryRow) {
    Harness h;
    const QByteArray part = TestImage(1000);
    auto& form = h.Start(Resources(5109, 2525, 105, part));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(form.FImage.data());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(bytes[i], std::uint8_t(part[i])) << i;
    for (int i = 1000; i < 65536; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    for (bool used : form.FRowUsed)
        EXPECT_TRUE(used);
}

TEST(ZelflashStartup, EmbeddedImageIsLoadedAsStored) {
    Harness h;
    auto& form = h.Start();
    // The same "HFILE" resource is read independently, and all 65536 bytes must match what
    // start-up stored.
    TResourceStream image("HFILE");
    std::vector<std::uint8_t> expected(65536);
    // Read returns the number of bytes read. Fewer than 65536 would leave zeros at the end of the
    // buffer and weaken the comparison.
    ASSERT_EQ(image.Read(expected.data(), 65536), 65536);
    EXPECT_EQ(std::memcmp(form.FImage.data(), expected.data(), 65536), 0);
}

// An unopenable COM1 gives a single plain message: no dialog kind, no sound, an empty port panel,
// and Start still enabled.
TEST(ZelflashStartup, PortFailingAtStartShowsThePlainBox) {
    Harness h;
    h.SetPort(1, "/nonexistent/com1");
    auto& form = h.Start();
    ASSERT_EQ(h.Dialogs().Boxes().size(), 1u);
    const TDialogRecord& box = h.Dialogs().Boxes()[0];
    EXPECT_EQ(box.source, TDialogRecord::Source::ShowMessage);
    EXPECT_FALSE(box.kind.has_value());
    EXPECT_TRUE(box.sound.isEmpty());
    EXPECT_EQ(box.text, "Unable To Open Comms Port. Please Select Another.");
    EXPECT_TRUE(h.Dialogs().Sounds().empty());
    EXPECT_EQ(form.PanelText(0), "");
    EXPECT_TRUE(form.Button6->isEnabled());
    // Unlike the missing-resource case, the component exists, so later Start and port commands
    // have an object to act on.
    ASSERT_NE(form.FComms, nullptr) << "the component stays, closed";
}

TEST(ZelflashStartup, MissingResourceIsReportedAndTheWindowStays) {
    Harness h;
    auto resources = Resources(5109);
    // Removing the "KP_NUM" resource makes start-up fail partway. The failure goes through the
    // error-report path and names the resource.
    resources.erase("KP_NUM");
    auto& form = h.Start(resources);
    ASSERT_EQ(h.Dialogs().Boxes().size(), 1u);
    EXPECT_EQ(h.Dialogs().Boxes()[0].source, TDialogRecord::Source::ErrorReport);
    EXPECT_TRUE(h.Dialogs().Boxes()[0].text.contains("KP_NUM"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.FComms, nullptr) << "the steps after the failure did not run";
    EXPECT_EQ(form.FResStream, nullptr);
    // Without a component, Start and the port command do nothing (and do not crash).
    form.Button6->click();
    form.CommsPort1->trigger();
    // processEvents lets any work queued by the click or trigger run before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.Button6->isEnabled());
    // The empty log shows Start returned without writing even its first step line.
    EXPECT_EQ(form.ListBox1->count(), 0);
}

namespace {

// Answers the port dialog once it shows: chooses the item and presses the button's result.
void AnswerPortDialog(int item, int result) {
    // The answer is queued to run once the dialog's event loop spins, so it must be set up before
    // trigger. An item of -1 clears the selection.
    QTimer::singleShot(0, [item, result] {
        CommSelFrm->ComboBox1->setCurrentIndex(item);
        CommSelFrm->done(result);
    });
}

} // namespace

TEST(ZelflashStartup, PortDialogChoosesAnotherPort) {
    Harness h;
    PtyPair com2;
    h.SetPort(2, com2.SlavePath());
    auto& form = h.Start();
    // The item index is the port number minus one: item 1 opens COM2 here, and item 4 is COM5 in
    // the next test.
    AnswerPortDialog(1, mrOk);
    form.CommsPort1->trigger();
    EXPECT_EQ(form.PanelText(0), " Port: COM2");
    EXPECT_EQ(form.FCommPortNo, 2);
    EXPECT_TRUE(h.IniText().contains("Comms_Port=2"));
    EXPECT_EQ(com2.SlaveBaudRate(), 115200u);
    EXPECT_TRUE(h.Dialogs().Boxes().empty());

    // Cancel discards the chosen item, even when it differs from the current port.
    AnswerPortDialog(4, mrCancel);
    form.CommsPort1->trigger();
    EXPECT_EQ(form.FCommPortNo, 2) << "Cancel changes nothing";

    AnswerPortDialog(-1, mrOk);
    form.CommsPort1->trigger();
    EXPECT_EQ(form.FCommPortNo, 2) << "Ok without a port changes nothing";
    EXPECT_EQ(form.PanelText(0), " Port: COM2");
    EXPECT_TRUE(h.Dialogs().Boxes().empty());
}

TEST(ZelflashStartup, PortDialogWithAFailingPortReopensThePreviousOne) {
    Harness h;
    h.SetPort(5, "/nonexistent/com5");
    auto& sim = h.Sim();
    // With the simulator already in boot mode, COM1's pty answers boot frames without any
    // boot-entry request.
    sim.StartInBootMode();
    auto& form = h.Start();
    // Records from start-up are cleared, so the single box counted below comes from the dialog.
    h.Dialogs().Clear();
    AnswerPortDialog(4, mrOk);
    form.CommsPort1->trigger();

    ASSERT_EQ(h.Dialogs().Boxes().size(), 1u);
    const TDialogRecord& box = h.Dialogs().Boxes()[0];
    // This failure goes through MessageDlg with an error kind, one OK button and the error sound.
    // That differs from the plain ShowMessage used at start-up, and its text differs too.
    EXPECT_EQ(box.source, TDialogRecord::Source::MessageDlg);
    EXPECT_EQ(box.kind, mtError);
    EXPECT_EQ(box.text, "Unable To Open Comm Port.");
    EXPECT_EQ(box.buttons, std::vector<TMsgDlgBtn>{mbOK});
    EXPECT_EQ(box.sound, "dialog-error");
    EXPECT_EQ(form.PanelText(0), " Port: COM1");
    EXPECT_EQ(form.FCommPortNo, 1);
    EXPECT_TRUE(h.IniText().contains("Comms_Port=1"));
    // The previous port is open again: the boot loader on COM1 answers.
    EXPECT_EQ(form.ReadModelNumber(), 5109u);
}
