// The settings file Zelcfg.Ini in the start-up directory, the port list and the port search.
#include "gui/MainFormFixture.h"
#include "platform/Application.h"
#include "support/PtyPair.h"

#include <QFileInfo>
#include <cstdlib>
#include <unistd.h>

using zelcfg::TMainForm;

namespace {

// The port list the form has before any search: COM1 to COM8.
const QStringList DesignPorts = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};

TEST_F(MainFormTest, FirstStartCreatesTheFileWithTheDefaults) {
    TMainForm* form = Create();
    EXPECT_EQ(IniLines(), (QStringList{"[Options]", "Comms_Port=1", "IP_Address=192.168.1.1"}));
    // FIniDir is the start-up directory with a trailing slash.
    EXPECT_EQ(form->FIniDir, QDir::currentPath() + "/");
    EXPECT_EQ(PortList(), DesignPorts);
    EXPECT_EQ(Find<QComboBox>("ComboBox1")->currentText(), "COM1");
    EXPECT_TRUE(Find<QWidget>("BitBtn1")->isEnabled());
    // Each octet of the address is shown zero-padded to three digits.
    EXPECT_EQ(AddressBoxes(), (QStringList{"192", "168", "001", "001"}));
    EXPECT_EQ(form->FHostAddress, "192.168.1.1");
    EXPECT_TRUE(Seam.Boxes().empty());
}

TEST_F(MainFormTest, SavedSettingsAreReadAndTheFileIsLeftAlone) {
    // Each case gives the file's text, then the port number, port list, selected text, Connect
    // state and address boxes expected after reading it. An address of three parts and a port that
    // is no number each fall back to the default. Port 0 or a negative port keeps its number but
    // leaves nothing selected and Connect off. A port outside COM1 to COM8 is appended to the list
    // and selected. A section with no keys gives both defaults.
    const struct {
        const char* file;
        int port;
        QStringList list;
        const char* selected; // "" = no selection
        bool connectEnabled;
        QStringList address;
    } cases[] = {
        {"[Options]\nComms_Port=1\nIP_Address=10.0.0\n",
         1,
         DesignPorts,
         "COM1",
         true,
         {"192", "168", "001", "001"}},
        {"[Options]\nComms_Port=abc\nIP_Address=10.1.2.3\n",
         1,
         DesignPorts,
         "COM1",
         true,
         {"010", "001", "002", "003"}},
        {"[Options]\nComms_Port=0\nIP_Address=192.168.1.1\n",
         0,
         DesignPorts,
         "",
         false,
         {"192", "168", "001", "001"}},
        {"[Options]\nComms_Port=-3\nIP_Address=192.168.1.1\n",
         -3,
         DesignPorts,
         "",
         false,
         {"192", "168", "001", "001"}},
        {"[Options]\nComms_Port=12\nIP_Address=172.16.254.9\n",
         12,
         DesignPorts + QStringList{"COM12"},
         "COM12",
         true,
         {"172", "016", "254", "009"}},
        {"[Options]\n", 1, DesignPorts, "COM1", true, {"192", "168", "001", "001"}},
        // COM8 is in the form's list already; a number above 32 is used unchanged.
        {"[Options]\nComms_Port=8\nIP_Address=192.168.1.1\n",
         8,
         DesignPorts,
         "COM8",
         true,
         {"192", "168", "001", "001"}},
        {"[Options]\nComms_Port=40\nIP_Address=192.168.1.1\n",
         40,
         DesignPorts + QStringList{"COM40"},
         "COM40",
         true,
         {"192", "168", "001", "001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // WriteIni replaces the file before each Create, so every case starts from its own text.
        WriteIni(c.file);
        TMainForm* form = Create();
        EXPECT_EQ(form->FCommPortNo, c.port);
        EXPECT_EQ(PortList(), c.list);
        EXPECT_EQ(Find<QComboBox>("ComboBox1")->currentText(), c.selected);
        EXPECT_EQ(Find<QWidget>("BitBtn1")->isEnabled(), c.connectEnabled);
        EXPECT_EQ(AddressBoxes(), c.address);
        EXPECT_EQ(IniText(), c.file) << "reading never corrects the file";
        // Drops this case's window so that the next Create builds a fresh one from the next file.
        Form.reset();
    }
    EXPECT_TRUE(Seam.Boxes().empty());
}

TEST_F(MainFormTest, PickingAPortSavesItWithTheAddressInUse) {
    WriteIni("[Options]\nComms_Port=0\nIP_Address=10.0.0\n");
    TMainForm* form = Create();
    auto* combo = Find<QComboBox>("ComboBox1");
    ASSERT_FALSE(Find<QWidget>("BitBtn1")->isEnabled());
    combo->setCurrentIndex(combo->findText("COM5"));
    // QComboBox emits activated only for a pick by the user, not for setCurrentIndex, so the test
    // emits it to run the form's select handler.
    emit combo->activated(combo->currentIndex());
    EXPECT_EQ(form->FCommPortNo, 5);
    EXPECT_TRUE(Find<QWidget>("BitBtn1")->isEnabled());
    EXPECT_EQ(IniLines(), (QStringList{"[Options]", "Comms_Port=5", "IP_Address=192.168.1.1"}));
}

TEST_F(MainFormTest, ASaveThatFailsLeavesTheConnectButtonAsItWas) {
    WriteIni("[Options]\nComms_Port=0\nIP_Address=192.168.1.1\n");
    TMainForm* form = Create();
    // A directory in the file's place cannot be written, whoever runs the test.
    ASSERT_TRUE(QFile::remove(IniPath()));
    ASSERT_TRUE(QDir().mkdir(IniPath()));
    auto* combo = Find<QComboBox>("ComboBox1");
    combo->setCurrentIndex(combo->findText("COM3"));
    // Calls the select handler so that its exception becomes an error-report box, checked below,
    // instead of escaping into the test.
    DeliverWithErrorReport([&] {
        form->ComboBox1Select(combo);
        return true;
    });
    EXPECT_EQ(form->FCommPortNo, 3) << "the port changed before the save";
    // Connect stays off as port 0 left it, even though port 3 is now set.
    EXPECT_FALSE(Find<QWidget>("BitBtn1")->isEnabled());
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].source, TDialogRecord::Source::ErrorReport);
    // The error names the file's full path.
    EXPECT_TRUE(Seam.Boxes()[0].text.contains(IniPath())) << Seam.Boxes()[0].text.toStdString();
}

// The file cannot be created at start-up: the error names it, and the window starts with the
// defaults, usable.
TEST_F(MainFormTest, AFileThatCannotBeCreatedIsReportedAndTheDefaultsAreUsed) {
    // FDir is the start-up directory; the link points into the subdirectory gone, which was never
    // made, so creating the file through the link fails.
    const QString missing = FDir.filePath("gone/Zelcfg.Ini");
    ASSERT_TRUE(QFile::link(missing, IniPath())); // a link into a directory that does not exist
    TMainForm* form = Create();
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
    EXPECT_TRUE(Seam.Boxes()[0].text.contains("Zelcfg.Ini")) << Seam.Boxes()[0].text.toStdString();
    EXPECT_EQ(form->FCommPortNo, 1);
    EXPECT_EQ(Find<QComboBox>("ComboBox1")->currentText(), "COM1");
    EXPECT_TRUE(Find<QWidget>("BitBtn1")->isEnabled());
    EXPECT_EQ(AddressBoxes(), (QStringList{"192", "168", "001", "001"}));
    // The 106 grid rows show that the display reset still ran despite the error.
    EXPECT_EQ(Find<zelcfg::TStringGrid>("StringGrid1")->RowCount(), 106) << "the reset ran";
    // Nothing was created at the link's target.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A directory of the file's name is no settings file: the start-up tries to create the file and
// reports that it cannot.
TEST_F(MainFormTest, ADirectoryInTheFilesPlaceIsReportedAtStartUp) {
    ASSERT_TRUE(QDir().mkdir(IniPath()));
    TMainForm* form = Create();
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].source, TDialogRecord::Source::ErrorReport);
    EXPECT_TRUE(Seam.Boxes()[0].text.contains(IniPath())) << Seam.Boxes()[0].text.toStdString();
    // The defaults are used: port 1, Connect on and the default address.
    EXPECT_EQ(form->FCommPortNo, 1);
    EXPECT_TRUE(Find<QWidget>("BitBtn1")->isEnabled());
    EXPECT_EQ(AddressBoxes(), (QStringList{"192", "168", "001", "001"}));
}

TEST_F(MainFormTest, AReadOnlyStartDirectoryIsReportedAndTheDefaultsAreUsed) {
    // The superuser could create the file despite the permissions, so this case cannot arise for
    // it.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    // The owner may read and enter the directory but may not create files in it.
    ASSERT_TRUE(QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::ExeOwner));
    TMainForm* form = Create();
    // Write permission comes back right after Create, before any ASSERT can return early, so the
    // fixture can still remove the directory.
    QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_TRUE(Seam.Boxes()[0].text.contains(IniPath()));
    EXPECT_EQ(form->FCommPortNo, 1);
    EXPECT_TRUE(Find<QWidget>("BitBtn1")->isEnabled());
}

// COM1, COM3 and COM12 are ptys; COM2 opens but is no terminal; every other number points at
// nothing, so the machine's own ports never count.
class PortSearchTest : public MainFormTest {
protected:
    // Every ZEL_COM1 to ZEL_COM32 first points at the absent file none in FDir; the three ptys'
    // slave paths then replace ports 1, 3 and 12.
    void SetUp() override {
        MainFormTest::SetUp();
        for (int n = 1; n <= 32; ++n)
            qputenv(qPrintable(QString("ZEL_COM%1").arg(n)), FDir.filePath("none").toLocal8Bit());
        for (std::size_t i = 0; i < std::size(FPtys); ++i) {
            ASSERT_TRUE(FPtys[i].Ok());
            qputenv(qPrintable(QString("ZEL_COM%1").arg(PtyPorts[i])),
                    FPtys[i].SlavePath().c_str());
        }
        // /dev/null opens but is no terminal, so the search must pass COM2 over.
        qputenv("ZEL_COM2", "/dev/null");
    }
    void TearDown() override {
        // Unsets all 32 mappings so none leaks into the next test.
        for (int n = 1; n <= 32; ++n)
            qunsetenv(qPrintable(QString("ZEL_COM%1").arg(n)));
        MainFormTest::TearDown();
    }
    // The port number each FPtys entry stands for, index for index.
    static constexpr int PtyPorts[3] = {1, 3, 12};
    PtyPair FPtys[3];
};

TEST_F(PortSearchTest, FindsExactlyThePresentTerminalsAndSavesNothing) {
    WriteIni("[Options]\nComms_Port=5\nIP_Address=192.168.1.1\n");
    TMainForm* form = Create();
    auto* search = Find<QAbstractButton>("BitBtn4");
    ASSERT_FALSE(search->isHidden());
    search->click();
    // The search replaces the list with the found ports only, in number order, and leaves none
    // selected.
    EXPECT_EQ(PortList(), (QStringList{"COM1", "COM3", "COM12"}));
    EXPECT_EQ(Find<QComboBox>("ComboBox1")->currentIndex(), -1);
    EXPECT_FALSE(Find<QWidget>("BitBtn1")->isEnabled());
    EXPECT_TRUE(search->isEnabled());
    // The port number drops to 0 and Connect stays off until a pick, yet the file's Comms_Port=5
    // is left alone.
    EXPECT_EQ(form->FCommPortNo, 0);
    EXPECT_EQ(IniText(), "[Options]\nComms_Port=5\nIP_Address=192.168.1.1\n");

    // A found port above COM9 is picked like any other.
    auto* combo = Find<QComboBox>("ComboBox1");
    // Index 2 is COM12, the third port found.
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    EXPECT_EQ(form->FCommPortNo, 12);
    EXPECT_TRUE(Find<QWidget>("BitBtn1")->isEnabled());
    EXPECT_EQ(IniLines(), (QStringList{"[Options]", "Comms_Port=12", "IP_Address=192.168.1.1"}));
}

// The search ends with COM32: a terminal at COM33 is not listed.
TEST_F(PortSearchTest, TheSearchRunsUpToCom32) {
    // last is mapped to COM32 and beyond to COM33, and both are real terminals.
    PtyPair last, beyond;
    ASSERT_TRUE(last.Ok() && beyond.Ok());
    qputenv("ZEL_COM32", last.SlavePath().c_str());
    qputenv("ZEL_COM33", beyond.SlavePath().c_str());
    Create();
    Find<QAbstractButton>("BitBtn4")->click();
    // TearDown unsets only ZEL_COM1 to ZEL_COM32, so COM33 is unset here.
    qunsetenv("ZEL_COM33");
    EXPECT_EQ(PortList(), (QStringList{"COM1", "COM3", "COM12", "COM32"}));
}

TEST_F(PortSearchTest, ASearchThatFindsNothingLeavesTheListEmpty) {
    // Points the three pty ports at the absent file too, so no port from 1 to 32 is a terminal.
    for (int n : PtyPorts)
        qputenv(qPrintable(QString("ZEL_COM%1").arg(n)), FDir.filePath("none").toLocal8Bit());
    TMainForm* form = Create();
    Find<QAbstractButton>("BitBtn4")->click();
    EXPECT_TRUE(PortList().isEmpty());
    EXPECT_FALSE(Find<QWidget>("BitBtn1")->isEnabled());
    EXPECT_EQ(form->FCommPortNo, 0);
    // A display reset after a search keeps the connect button off.
    form->ResetDisplay();
    EXPECT_FALSE(Find<QWidget>("BitBtn1")->isEnabled());
    EXPECT_TRUE(Seam.Boxes().empty());
}

} // namespace
