// Zelcfg's main window: start-up, the factory gate, the port-search gate, the disconnected display,
// the BACnet registration box and closing.
#include "BuildSettings.h"
#include "config/Upgrade.h"
#include "dialogs/about.h"
#include "gui/DialogRun.h"
#include "gui/MainFormFixture.h"
#include "support/LoopbackAddress.h"
#include "support/PtyPair.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QTcpServer>
#include <cstring>

using zelcfg::TMainForm;

namespace {

// Swaps the case of each letter and passes other characters through unchanged.
QString SwapCase(const QString& s) {
    QString out;
    for (QChar c : s)
        out += c.isUpper() ? c.toLower() : c.toUpper();
    return out;
}

TEST_F(MainFormTest, FactoryModeNeedsTheAccessCodeAsTheFirstArgument) {
    const QString code = QString::fromUtf8(buildsettings::FactoryAccessCode);
    if (code.isEmpty()) GTEST_SKIP() << "a build without the code has no factory mode";
    // A 12-character code makes left(11) one character short and code plus x one character long;
    // neither is accepted.
    ASSERT_EQ(code.size(), 12);
    // A code of digits only has no case to swap: the row then repeats the exact code.
    const struct {
        // Each case gives the arguments and whether they open factory mode. Only the first
        // argument counts, letter case is ignored, and the length must match exactly.
        QStringList params;
        bool factory;
    } cases[] = {
        {{}, false},
        {{code}, true},
        {{SwapCase(code)}, true},
        {{code.toUpper(), "more"}, true},
        {{"other", code}, false},
        {{code.left(11)}, false},
        {{code + "x"}, false},
        {{""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.join(' ').toStdString());
        TMainForm* form = Create(c.params);
        EXPECT_EQ(form->FFactoryMode, c.factory);
        EXPECT_EQ(!Find<QWidget>("Button16")->isHidden(), c.factory) << "Set follows the mode";
        Form.reset();
    }
}

// ClassifyWindowsVersion maps a version record to a kind from 0 to 8, with 0 for records the table
// does not know; PortSearchOffered decides from the kind alone.
TEST(WindowsKindTest, RecordsAreClassifiedAsTheTableSays) {
    const struct {
        std::uint32_t platform, major, minor;
        const char* csd;
        int kind;
        bool search;
    } cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, "", 1, false},    // 95
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, "", 2, false},   // 98
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, " A", 3, false}, // 98 SE
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, "A ", 2, false}, // only the second character counts
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, "", 5, false},   // Me
        {VER_PLATFORM_WIN32_WINDOWS, 4, 20, "", 0, false},
        {VER_PLATFORM_WIN32_WINDOWS, 5, 0, "", 0, false},
        {VER_PLATFORM_WIN32_NT, 3, 51, "", 4, true},
        {VER_PLATFORM_WIN32_NT, 4, 0, "", 4, true},
        {VER_PLATFORM_WIN32_NT, 5, 0, "", 6, true}, // 2000
        {VER_PLATFORM_WIN32_NT, 5, 1, "", 7, true}, // XP
        {VER_PLATFORM_WIN32_NT, 5, 2, "", 0, false},
        {VER_PLATFORM_WIN32_NT, 6, 0, "", 8, true},
        {VER_PLATFORM_WIN32_NT, 6, 1, "", 8, true},
        {VER_PLATFORM_WIN32_NT, 7, 0, "", 0, false},
        {VER_PLATFORM_WIN32_NT, 10, 0, "", 0, false},
        {VER_PLATFORM_WIN32s, 4, 0, "", 0, false},
        {3, 6, 1, "", 0, false},
    };
    for (const auto& c : cases) {
        TOSVersionInfo info;
        info.dwOSVersionInfoSize = OSVersionInfoSize;
        info.dwPlatformId = c.platform;
        info.dwMajorVersion = c.major;
        info.dwMinorVersion = c.minor;
        std::strncpy(info.szCSDVersion, c.csd, sizeof info.szCSDVersion - 1);
        // The CSD text matters only for version 4.10 on the WINDOWS platform, where an A as its
        // second character gives kind 3 instead of 2.
        const std::uint8_t kind = zelcfg::ClassifyWindowsVersion(info);
        EXPECT_EQ(kind, c.kind) << c.platform << " " << c.major << "." << c.minor << " '" << c.csd
                                << "'";
        EXPECT_EQ(zelcfg::PortSearchOffered(kind), c.search) << int(kind);
    }
    // Across every kind, the search is offered for kinds 4 and 6 to 8 and for no other.
    for (int kind = 0; kind <= 8; ++kind)
        EXPECT_EQ(zelcfg::PortSearchOffered(kind), kind == 4 || kind >= 6) << kind;
    // This system reports a version-6 record, so the search is offered here.
    EXPECT_EQ(zelcfg::GetWindowsKind(), 8);
}

TEST_F(MainFormTest, StartUpShowsTheDisconnectedWindow) {
    TMainForm* form = Create();
    EXPECT_EQ(form->windowTitle(), "Corvia Zelmo Configuration.....");
    // The status bar's 19 pixels come off the 372-pixel client height, which leaves 353 for the
    // central widget.
    EXPECT_EQ(form->centralWidget()->size(), QSize(409, 372 - 19));
    EXPECT_EQ(Find<QWidget>("StatusBar1")->height(), 19);
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the user cannot resize it";
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);

    auto* search = Find<TBitBtn>("BitBtn4");
    EXPECT_FALSE(search->isHidden());
    EXPECT_EQ(search->Caption(), VclText("Find Installed\rCOM Ports"));

    auto* pages = Find<TPageControl>("PageControl1");
    // While disconnected, only Conn_Tab of PageControl1 is visible; it is page 3 and the current
    // one.
    for (const char* name : {"Net_Tab", "G50_Tab", "BAC_Tab", "Name_Tab", "Diag_Tab"})
        EXPECT_FALSE(pages->TabVisible(Find<QWidget>(name))) << name;
    EXPECT_TRUE(pages->TabVisible(Find<QWidget>("Conn_Tab")));
    EXPECT_EQ(pages->currentWidget(), Find<QWidget>("Conn_Tab"));
    EXPECT_EQ(pages->currentIndex(), 3);
    auto* diag = Find<TPageControl>("PageControl2");
    // On the diagnostics pages Activity_Tab is current and Monitor_Tab is hidden.
    EXPECT_EQ(diag->currentWidget(), Find<QWidget>("Activity_Tab"));
    EXPECT_FALSE(diag->TabVisible(Find<QWidget>("Monitor_Tab")));

    // FFieldEdits is indexed from 1: entry i is the edit named Edit followed by i, for i from 1 to
    // 28.
    for (int i = 1; i <= 28; ++i)
        EXPECT_EQ(form->FFieldEdits[i], Find<QLineEdit>(qPrintable(QString("Edit%1").arg(i))));
    // The activity images in index order: Image11, not Image6, is the fifth G50 image, and Image6
    // starts the BACnet row.
    const char* g50[] = {"Image2", "Image3", "Image4", "Image5", "Image11"};
    const char* bac[] = {"Image6", "Image7", "Image8", "Image9", "Image10"};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(form->FG50Images[i], Find<QLabel>(g50[i - 1]));
        EXPECT_EQ(form->FBACnetImages[i], Find<QLabel>(bac[i - 1]));
    }
    EXPECT_EQ(Find<QCheckBox>("CheckBox1")->toolTip(),
              VclText("Tick If You Want To Enable The Comparison Between\rThe Current Setting And "
                      "The New Setting.\rEnabling Prevents The G50 From Being Continuously\r"
                      "Updated With The Same Value."));
    // A new window assumes the serial link, has no serial object yet, and has none of the restart,
    // closing or reset flags set.
    EXPECT_TRUE(form->FViaSerial);
    EXPECT_FALSE(form->FRestartReq || form->FClosing || form->FResetting);
    EXPECT_EQ(form->FComms, nullptr);

    // Both timers start stopped: Timer1 at 2000 ms and Timer2 at 1000 ms.
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 2000);
    EXPECT_FALSE(form->Timer2->Enabled());
    EXPECT_EQ(form->Timer2->Interval(), 1000);
    // The first ImageList1 image is the 16 by 16 tick with transparency that ShowActivityFlags
    // shows.
    ASSERT_GE(form->ImageList1.size(), 1);
    EXPECT_EQ(form->ImageList1[0].size(), QSize(16, 16));
    EXPECT_TRUE(form->ImageList1[0].hasAlphaChannel());

    // With no connection only Exit and About can be used; the upgrade item and N2 are hidden.
    EXPECT_FALSE(Find<QAction>("CloseConnection1")->isEnabled());
    EXPECT_FALSE(Find<QAction>("SaveCurrentConfig1")->isEnabled());
    EXPECT_FALSE(Find<QAction>("CommsPort1")->isEnabled());
    EXPECT_FALSE(Find<QAction>("UpgradeFirmware1")->isVisible());
    EXPECT_FALSE(Find<QAction>("N2")->isVisible());
    EXPECT_TRUE(Find<QAction>("N1")->isSeparator());
    EXPECT_TRUE(Find<QAction>("Exit1")->isEnabled());
    EXPECT_TRUE(Find<QAction>("About1")->isEnabled());
    // Step 11's tick and untick leave the BBMD fields off and no change mark behind.
    EXPECT_FALSE(Find<QWidget>("Panel2")->isEnabled());
    EXPECT_FALSE(pages->Highlighted(Find<QWidget>("BAC_Tab")));
    EXPECT_FALSE(Find<QWidget>("Button4")->isEnabled());
    EXPECT_TRUE(Seam.Boxes().empty());
}

TEST_F(MainFormTest, FirstShownCentredOnTheScreen) {
    TMainForm* form = Create();
    // Shown for real so that the window manager gives the frame its size.
    form->show();
    const QRect area = form->screen()->availableGeometry();
    const QRect outer = form->frameGeometry();
    ASSERT_GT(area.width(), outer.width());
    // The frame is not known before the first show; it may shift the centre by half its size.
    const QSize frame = outer.size() - form->size();
    // The centre may be off by no more than half the frame's width plus height, plus 2 pixels for
    // rounding.
    EXPECT_LE((outer.center() - area.center()).manhattanLength(),
              (frame.width() + frame.height()) / 2 + 2)
        << outer.x() << "," << outer.y();
}

TEST_F(MainFormTest, ResetDisplayPutsEveryPageInItsDisconnectedState) {
    TMainForm* form = Create();
    auto* pages = Find<TPageControl>("PageControl1");
    auto* grid = Find<zelcfg::TStringGrid>("StringGrid1");
    // A connection's worth of state.
    for (int i = 1; i <= 28; ++i)
        form->FFieldEdits[i]->setText("77");
    // Every field, grid cell, box, button, tab mark, flag word, status text and bar below is moved
    // off its disconnected value, so the checks after the reset show it undoing each one.
    grid->SetRowCount(50);
    grid->SetCells(1, 1, "Boiler");
    Find<QCheckBox>("CheckBox1")->setChecked(true);
    Find<QCheckBox>("CheckBox3")->setChecked(true);
    Find<QCheckBox>("CheckBox2")->setChecked(true);
    for (const char* name : {"Button2", "Button6", "Button4", "Button10", "Label46", "Label47"})
        Find<QWidget>(name)->setEnabled(true);
    for (const char* name : {"Net_Tab", "G50_Tab", "BAC_Tab", "Name_Tab"})
        pages->SetHighlighted(Find<QWidget>(name), true);
    form->FG50Flags = 0x1F;
    form->FBACnetFlags = 0x1F;
    form->ShowActivityFlags();
    // Confirms that the flags did set a tick, so a null pixmap after the reset proves the reset
    // cleared it.
    ASSERT_FALSE(Find<QLabel>("Image11")->pixmap().isNull());
    form->StatusBar1Panels[0]->setText(" Port: COM3");
    Find<QLabel>("Label2")->setText("00:11:22:0A:0B:0C");
    Find<QLabel>("Label52")->setText("OFF");
    zelcfg::SetProgressPosition(Find<QProgressBar>("G50_Poll_State_ProgBar"), 7);
    Find<QLabel>("G50_Group_Poll_Lab")->setText("3");

    form->ResetDisplay();

    EXPECT_FALSE(form->FResetting);
    for (int i = 1; i <= 22; ++i)
        EXPECT_TRUE(form->FFieldEdits[i]->text().isEmpty()) << i;
    EXPECT_TRUE(form->FFieldEdits[27]->text().isEmpty());
    EXPECT_TRUE(form->FFieldEdits[28]->text().isEmpty());
    // The address and port come back as the defaults, with Connect on for COM1.
    EXPECT_EQ(AddressBoxes(), (QStringList{"192", "168", "001", "001"}));
    EXPECT_EQ(Find<QComboBox>("ComboBox1")->currentText(), "COM1");
    EXPECT_TRUE(Find<QWidget>("BitBtn1")->isEnabled());

    // The 106 rows are the header row, unit rows 1 to 100 with zero-padded addresses and empty
    // names, and the five system rows Sys-1 to Sys-5 with fixed names.
    ASSERT_EQ(grid->RowCount(), 106);
    EXPECT_EQ(grid->Cells(0, 0), "Address");
    EXPECT_EQ(grid->Cells(1, 0), "Name");
    EXPECT_EQ(grid->Cells(0, 1), "001");
    EXPECT_EQ(grid->Cells(1, 1), "");
    EXPECT_EQ(grid->Cells(0, 100), "100");
    EXPECT_EQ(grid->Cells(0, 101), "Sys-1");
    EXPECT_EQ(grid->Cells(0, 105), "Sys-5");
    EXPECT_EQ(grid->Cells(1, 105), "Sys_New_Setting_Compare");
    EXPECT_EQ(grid->TopRow(), 1);
    const char* sys[] = {"Sys_Mnet_State", "Sys_Forced_Off_w", "Sys_Forced_Off_r",
                         "Sys_G50_Comms_State", "Sys_New_Setting_Compare"};
    // FUnitNames uses the grid's row numbers: the system rows carry their names and the unit rows
    // none.
    for (int row = 101; row <= 105; ++row) {
        EXPECT_EQ(form->FUnitNames[row], sys[row - 101]);
        EXPECT_EQ(grid->Cells(1, row), sys[row - 101]);
    }
    for (int row = 1; row <= 100; ++row)
        EXPECT_TRUE(form->FUnitNames[row].isEmpty());
    EXPECT_EQ(Find<TBitBtn>("BitBtn3")->Caption(), VclText("Load\rDefaults"));

    EXPECT_EQ(form->StatusBar1Panels[0]->text(), " Port:");
    EXPECT_TRUE(form->StatusBar1Panels[1]->text().isEmpty());
    EXPECT_EQ(Find<QLabel>("Label2")->text(), "00:00:00:00:00:00");
    EXPECT_EQ(Find<QLabel>("Label3")->text(), "KP???? v?.??");
    EXPECT_EQ(Find<QLabel>("Label31")->text(), "Mnet...");
    EXPECT_EQ(Find<QLabel>("Label32")->text(), "G50...");
    EXPECT_EQ(zelcfg::FontColor(Find<QLabel>("Label31")), QColor(0, 0, 128));
    EXPECT_EQ(zelcfg::FontColor(Find<QLabel>("Label32")), QColor(0, 0, 128));

    for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox3"})
        EXPECT_FALSE(Find<QCheckBox>(name)->isChecked()) << name;
    // With CheckBox2 unticked, the BBMD panel and its first field are off.
    EXPECT_FALSE(Find<QWidget>("Panel2")->isEnabled());
    EXPECT_FALSE(Find<QWidget>("Edit17")->isEnabled());
    EXPECT_EQ(form->FG50Flags, 0);
    EXPECT_EQ(form->FBACnetFlags, 0);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(form->FG50Images[i]->pixmap().isNull()) << i;
        EXPECT_TRUE(form->FBACnetImages[i]->pixmap().isNull()) << i;
    }
    EXPECT_FALSE(Find<QWidget>("Label46")->isEnabled());
    EXPECT_FALSE(Find<QWidget>("Label47")->isEnabled());

    for (const char* name : {"Button2", "Button6", "Button4", "Button10"})
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    for (const char* name : {"Net_Tab", "G50_Tab", "BAC_Tab", "Name_Tab", "Conn_Tab", "Diag_Tab"})
        EXPECT_FALSE(pages->Highlighted(Find<QWidget>(name))) << name;

    EXPECT_EQ(Find<QLabel>("Label52")->text(), "?");
    EXPECT_EQ(Find<QLabel>("Label53")->text(), "?");
    EXPECT_EQ(Find<QLabel>("Label54")->text(), "Refreshing.....");
    EXPECT_EQ(Find<QLabel>("Label55")->text(), "Refreshing.....");
    auto* bar = Find<QProgressBar>("G50_Poll_State_ProgBar");
    EXPECT_EQ(bar->value(), bar->minimum()) << "position 0 shows the bar empty";
    EXPECT_EQ(Find<QLabel>("G50_Group_Poll_Lab")->text(), "??");
}

TEST_F(MainFormTest, ActivityTicksFollowTheFlagWords) {
    TMainForm* form = Create();
    // Image i follows bit i-1 of its word, so 0x0005 ticks G50 images 1 and 3 and 0x0012 ticks
    // BACnet images 2 and 5.
    form->FG50Flags = 0x0005 | 0xFFE0; // bits 0 and 2; bits 5 to 15 ignored
    form->FBACnetFlags = 0x0012;       // bits 1 and 4
    form->ShowActivityFlags();
    const bool g50[] = {true, false, true, false, false};
    const bool bac[] = {false, true, false, false, true};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(!form->FG50Images[i]->pixmap().isNull(), g50[i - 1]) << i;
        EXPECT_EQ(!form->FBACnetImages[i]->pixmap().isNull(), bac[i - 1]) << i;
    }
    // A tick is a copy of the first ImageList1 image.
    EXPECT_EQ(form->FG50Images[1]->pixmap().toImage(), form->ImageList1[0].toImage());
}

TEST_F(MainFormTest, RegistrationBoxEnablesTheBbmdFieldsAndMarksThePage) {
    TMainForm* form = Create();
    auto* pages = Find<TPageControl>("PageControl1");
    auto* box = Find<QCheckBox>("CheckBox2");
    const char* fields[] = {"Edit17", "Edit18", "Edit19", "Edit20", "Edit28"};

    // Ticking CheckBox2 turns on Panel2, the five BBMD fields and Button4, and marks BAC_Tab as
    // changed.
    box->setChecked(true);
    EXPECT_TRUE(Find<QWidget>("Panel2")->isEnabled());
    for (const char* name : fields)
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(Find<QWidget>("Button4")->isEnabled());
    EXPECT_TRUE(pages->Highlighted(Find<QWidget>("BAC_Tab")));

    // While the page's read runs the fields still follow, but nothing is marked.
    form->ResetDisplay();
    // With FGetBACnetReq set, as during the page's read, a tick only carries over to the fields:
    // there is no change mark and Button4 stays off.
    form->FGetBACnetReq = true;
    box->setChecked(true);
    EXPECT_TRUE(Find<QWidget>("Edit17")->isEnabled());
    EXPECT_FALSE(Find<QWidget>("Button4")->isEnabled());
    EXPECT_FALSE(pages->Highlighted(Find<QWidget>("BAC_Tab")));
    box->setChecked(false);
    EXPECT_FALSE(Find<QWidget>("Panel2")->isEnabled());
    for (const char* name : fields)
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
}

// EnableChildControls gives the children the parent's own enabled state, including a widget inside
// a group box within the parent.
TEST(EnableChildControlsTest, ChildrenTakeTheParentsOwnStateThroughContainers) {
    QWidget outer;
    auto* parent = new QFrame(&outer);
    auto* edit = new QLineEdit(parent);
    auto* group = new QGroupBox(parent);
    auto* inner = new QLineEdit(group);
    // isEnabled also reflects disabled ancestors; WA_ForceDisabled is set only on a widget
    // disabled in its own right.
    const auto ownEnabled = [](QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); };

    parent->setEnabled(false);
    zelcfg::EnableChildControls(parent);
    EXPECT_FALSE(ownEnabled(edit));
    EXPECT_FALSE(ownEnabled(group));
    EXPECT_FALSE(ownEnabled(inner));

    // The parent's own state counts, not the one it inherits: a disabled window around it does
    // not disable its children for good.
    parent->setEnabled(true);
    // With outer disabled, the parent's inherited state is off while its own state is on.
    outer.setEnabled(false);
    zelcfg::EnableChildControls(parent);
    EXPECT_TRUE(ownEnabled(edit));
    EXPECT_TRUE(ownEnabled(inner));
    outer.setEnabled(true);
    // Once outer is enabled again, the children are fully enabled, because nothing disabled them
    // in their own right.
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(inner->isEnabled());
}

TEST_F(MainFormTest, ExitIsRefusedWhileAConnectionIsOpen) {
    TMainForm* form = Create();
    form->show();
    // An enabled CloseConnection1 is what the window takes as an open connection.
    Find<QAction>("CloseConnection1")->setEnabled(true);

    Find<QAction>("Exit1")->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->close()) << "the close box is refused the same way";
    EXPECT_TRUE(form->isVisible());
    // One box comes from the Exit item and one from the close box, and the two are alike.
    ASSERT_EQ(Seam.Boxes().size(), 2u);
    for (const TDialogRecord& box : Seam.Boxes()) {
        EXPECT_EQ(box.kind, mtInformation);
        EXPECT_EQ(box.text, "Please close the connection before exiting the application.");
        EXPECT_EQ(box.buttons, std::vector<TMsgDlgBtn>{mbOK});
        EXPECT_EQ(box.sound, "bell");
    }

    Find<QAction>("CloseConnection1")->setEnabled(false);
    // With the item off, Exit closes the window and shows no box.
    Find<QAction>("Exit1")->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Seam.Boxes().size(), 2u);
}

// Closing the window releases both links; a serial object whose port never opened is closed
// harmlessly.
TEST_F(MainFormTest, ClosingTheWindowClosesTheLinks) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // TComport value 6 is opened below as COM7, so ZEL_COM7 names the pty; the enum value is one
    // less than the port number, as 40 is for COM41 later.
    qputenv("ZEL_COM7", pty.SlavePath().c_str());
    const LoopbackAddress address(0);
    ASSERT_TRUE(address.Ok());
    QTcpServer server;
    // Port 0 lets the system pick a free port, which serverPort reads back.
    ASSERT_TRUE(server.listen(QHostAddress(address.c_str()), 0));

    TMainForm* form = Create();
    form->show();
    form->FComms = new TVntrComms(form);
    form->FComms->CommPort = static_cast<TComport>(6);
    ASSERT_TRUE(form->FComms->Open());
    form->MBTcpClient.SetRemoteHost(address.c_str());
    form->MBTcpClient.SetRemotePort(QString::number(server.serverPort()));
    ASSERT_TRUE(form->MBTcpClient.Open());

    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->MBTcpClient.Active());
    EXPECT_NO_THROW(EXPECT_TRUE(form->FComms->Open())) << "the port was closed, so it opens again";
    form->FComms->Close();
    qunsetenv("ZEL_COM7");

    // A serial object left by a failed open.
    form->show();
    // COM41 maps to the absent file, so the open fails and the object keeps a port that never
    // opened.
    qputenv("ZEL_COM41", FDir.filePath("none").toLocal8Bit());
    form->FComms->CommPort = static_cast<TComport>(40);
    EXPECT_FALSE(form->FComms->Open());
    qunsetenv("ZEL_COM41");
    // Closing the window with that object is neither refused nor reported.
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(Seam.Boxes().empty());
}

TEST_F(MainFormTest, UpgradeMenuItemSaysItIsNotImplemented) {
    Create();
    Find<QAction>("UpgradeFirmware1")->trigger();
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].kind, mtInformation);
    EXPECT_EQ(Seam.Boxes()[0].text, "This feature has not been implemented yet.");
    EXPECT_EQ(Seam.Boxes()[0].buttons, std::vector<TMsgDlgBtn>{mbOK});
}

TEST_F(MainFormTest, AboutShowsTheAboutBoxModally) {
    TMainForm* form = Create();
    TAboutBox about(form);
    // The About item shows the dialog that AboutBox points at, here the local one.
    AboutBox = &about;
    bool shownModally = false;
    // Runs inside the About item's modal loop, so it sees the box open and modal, then ends it
    // with mrOk.
    QTimer::singleShot(0, &about, [&] {
        shownModally = about.isVisible() && about.isModal();
        about.done(mrOk);
    });
    // Ends a hung dialog after five seconds, so the test fails instead of hanging.
    QTimer::singleShot(5000, &about, [&] { about.done(99); });
    Find<QAction>("About1")->trigger();
    // Cleared before about goes out of scope, so the global never points at a destroyed dialog.
    AboutBox = nullptr;
    EXPECT_TRUE(shownModally);
    EXPECT_FALSE(about.isVisible());
}

TEST(UpgradeFormTest, CancelIsItsOnlyButton) {
    zelcfg::TUpg_Form form;
    EXPECT_EQ(form.windowTitle(), "Upgrade Firmware.....");
    EXPECT_EQ(form.Button1->text(), "Cancel");
    // ExecWith clicks Cancel once the dialog runs, and the dialog's result must be mrCancel.
    EXPECT_EQ(ExecWith(form, [&] { form.Button1->click(); }), mrCancel);
}

} // namespace
