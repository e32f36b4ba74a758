/*
 * Builds the configuration tool's main window and takes it through start-up and shutdown. The
 * constructor runs setupUi, then SetUpComponents fixes the sizes and fills in the status bar,
 * timers, ticks and glyphs. It then wires the menu actions and controls to their handlers, and
 * only after that runs FormCreate, so ticks set by the program there already reach their handlers.
 * FormCreate decides factory mode and whether the port search is offered, loads the settings and
 * ends with ResetDisplay, which puts every page into its disconnected state. FResetting is set
 * across that reset so that change handlers such as BACnetChange leave the send buttons and page
 * highlights alone. Closing passes closeEvent, then FormCloseQuery, then FormClose; the destructor
 * frees the serial link.
 */
#include "config/Main1.h"

#include "BuildSettings.h"
#include "dialogs/BeepMessageDlg.h"
#include "dialogs/about.h"
#include "platform/Application.h"
#include "platform/FormPlacement.h"
#include "platform/Widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStatusBar>

namespace zelcfg {

// The destructor clears this pointer, but only while it still points at the window being
// destroyed.
TMainForm* MainForm = nullptr;

// Index 0 is unused: ResetDisplay fills grid rows 101 to 105 from entries 1 to 5, taking row - 100
// as the index.
const std::array<const char*, 6> SysRowNames = {"",
                                                "Sys_Mnet_State",
                                                "Sys_Forced_Off_w",
                                                "Sys_Forced_Off_r",
                                                "Sys_G50_Comms_State",
                                                "Sys_New_Setting_Compare"};

namespace {

const QColor clNavy(0, 0, 128);

// Draws the check mark twice on a transparent 16x16 pixmap: first a 3-wide shadow shifted one
// pixel right and down, then a 2.5-wide face on top, so the tick looks raised.
QPixmap DrawTick(const QColor& face, const QColor& shadow) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(2.5, 8.5);
    path.lineTo(6, 12);
    path.lineTo(13.5, 3.5);
    p.setPen(QPen(shadow, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path.translated(1, 1));
    p.setPen(QPen(face, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    return pm;
}

// The connect buttons' glyphs: a serial connector, and two stations on a cable.
QIcon SerialGlyph() {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(64, 64, 64), 1.5));
    p.setBrush(QColor(192, 192, 192));
    // A trapezoid shell holding two rows of pins: five at x = 6, 9, ..., 18 and four at x = 7.5,
    // ..., 16.5, so the lower row sits half a pitch inside the upper one.
    const QPointF shell[] = {{2, 7}, {22, 7}, {19, 17}, {5, 17}};
    p.drawPolygon(shell, 4);
    p.setBrush(QColor(0, 0, 128));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(6 + 3 * i, 10.5), 1, 1);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(7.5 + 3 * i, 14), 1, 1);
    return QIcon(pm);
}

QIcon NetworkGlyph() {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.drawLine(5, 20, 19, 20);
    p.drawLine(5, 14, 5, 20);
    p.drawLine(19, 14, 19, 20);
    // Stations at x = 1 and x = 15 have centres at x = 5 and x = 19, which are where the drop
    // lines above meet the cable at y = 20.
    for (int x : {1, 15}) {
        p.setBrush(QColor(0, 128, 128));
        p.drawRect(x, 4, 8, 7);
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(x + 1, 11, 6, 3);
    }
    return QIcon(pm);
}

// Containers whose children follow them (panels, group boxes, pages); not composite controls.
bool AcceptsControls(const QWidget* w) {
    // The metaobject must match exactly, so subclasses of QFrame or QWidget, such as labels and
    // line edits, are not descended into. Group boxes and their subclasses are, through
    // qobject_cast.
    const QMetaObject* mo = w->metaObject();
    return qobject_cast<const QGroupBox*>(w) || mo == &QFrame::staticMetaObject ||
           mo == &QWidget::staticMetaObject;
}

} // namespace

// Maps platform, major and minor version to a small code. On the Windows platform, major 4 gives
// 1, 2 or 3 (minor 10: 3 when szCSDVersion[1] is 'A', otherwise 2) or 5. On NT, major 5 minor 1
// gives 7 and any major 6 gives 8. Unlisted combinations, such as NT major 10, give 0.
std::uint8_t ClassifyWindowsVersion(const TOSVersionInfo& info) {
    const std::uint32_t major = info.dwMajorVersion, minor = info.dwMinorVersion;
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
        if (major != 4) return 0;
        if (minor == 0) return 1;
        if (minor == 10) return info.szCSDVersion[1] == 'A' ? 3 : 2;
        if (minor == 90) return 5;
        return 0;
    case VER_PLATFORM_WIN32_NT:
        if (major <= 4) return 4;
        if (major == 5 && minor == 0) return 6;
        if (major == 5 && minor == 1) return 7;
        if (major == 6) return 8;
        return 0;
    default:
        return 0;
    }
}

std::uint8_t GetWindowsKind() {
    TOSVersionInfo info;
    info.dwOSVersionInfoSize = OSVersionInfoSize;
    // A failed query returns 0, which PortSearchOffered rejects, so the search button stays
    // hidden.
    if (!GetVersionEx(info)) return 0;
    return ClassifyWindowsVersion(info);
}

// These are exactly the non-zero codes that the NT branch of ClassifyWindowsVersion returns; the
// other branch's codes and 0 give false.
bool PortSearchOffered(std::uint8_t kind) {
    return kind == 4 || kind == 6 || kind == 7 || kind == 8;
}

void EnableChildControls(QWidget* Parent) {
    // Parent's own state, not the one it inherits from its ancestors.
    const bool enabled = !Parent->testAttribute(Qt::WA_ForceDisabled);
    for (QObject* o : Parent->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow()) continue;
        // Each direct child widget takes Parent's own state; separate windows are skipped. A child
        // enabled here still shows disabled while an ancestor is disabled.
        child->setEnabled(enabled);
        if (AcceptsControls(child)) EnableChildControls(child);
    }
}

// Sets both roles: WindowText colours labels and Text colours edit fields. FontColor reads
// WindowText only.
void SetFontColor(QWidget* control, const QColor& color) {
    QPalette pal = control->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    control->setPalette(pal);
}

QColor FontColor(const QWidget* control) {
    return control->palette().color(QPalette::WindowText);
}

void SetProgressPosition(QProgressBar* bar, int position) {
    // Clamps into the bar's range, so with 0..100 a position of 150 shows 100 and -5 shows 0.
    bar->setValue(qBound(bar->minimum(), position, bar->maximum()));
}

TMainForm::TMainForm(const QStringList& Params, QWidget* parent)
    : QMainWindow(parent), FParams(Params) {
    setupUi(this);
    SetUpComponents();

    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(Exit1); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(About1); });
    connect(UpgradeFirmware1, &QAction::triggered, this,
            [this] { UpgradeFirmware1Click(UpgradeFirmware1); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Select(ComboBox1); });
    connect(BitBtn4, &QAbstractButton::clicked, this, [this] { BitBtn4Click(BitBtn4); });
    // Like the check box's click event, this also runs when the program changes the tick.
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(CheckBox2); });
    ConnectConnectionHandlers();
    ConnectNetworkPageHandlers();
    ConnectPingAndMacHandlers();
    ConnectBACnetPageHandlers();
    ConnectNamePageHandlers();

    // An error escaping start-up is reported; the window is still created.
    try {
        // Runs after every handler is connected, so the check-box toggles inside FormCreate reach
        // CheckBox2Click.
        FormCreate();
    } catch (...) {
        Application->HandleException();
    }
}

TMainForm::~TMainForm() {
    FormDestroy();
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::SetUpComponents() {
    // The design's client area is the central part plus the status bar; the menu bar comes on top.
    centralWidget()->setFixedSize(409, 372 - 19);
    StatusBar1->setFixedHeight(19);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    SetFixedBorder(this, TBorderIcons::SystemMenuMinimise);
    CentreOnScreen(this);

    // Panel 0 is 150 wide and the rest 50. ResetDisplay writes the port caption into panel 0.
    for (std::size_t i = 0; i < StatusBar1Panels.size(); ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFixedWidth(i == 0 ? 150 : 50);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        StatusBar1->addWidget(panel);
        StatusBar1Panels[i] = panel;
    }

    N1->setSeparator(true);
    N2->setSeparator(true);
    N2->setVisible(false);
    UpgradeFirmware1->setVisible(false);

    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    Timer1->SetInterval(2000);
    Timer2 = new TTimer(this);
    Timer2->SetEnabled(false);
    Timer2->SetInterval(1000);

    // Index 0 is the darker tick, the one ShowActivityFlags draws for set flags.
    ImageList1 = {DrawTick(QColor(0, 128, 0), QColor(0, 64, 0)),
                  DrawTick(QColor(0, 224, 0), QColor(0, 96, 0))};

    BitBtn1->SetGlyph(SerialGlyph());
    BitBtn2->SetGlyph(NetworkGlyph());

    StringGrid1->SetColCount(2);
    // ResetDisplay raises this to 106: a header row, units 1 to 100 and five system rows.
    StringGrid1->SetRowCount(105);
    StringGrid1->SetDefaultRowHeight(18);
    StringGrid1->SetColWidth(0, 64);
    StringGrid1->SetColWidth(1, 178);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    PageControl2->SetTabVisible(Monitor_Tab, false);
    // The Tx-buffer panel lies over the group's content.
    Panel1->raise();
}

void TMainForm::FormCreate() {
    // Factory mode: the first argument against the build's access code; no code, no mode.
    const QString code = QString::fromUtf8(buildsettings::FactoryAccessCode);
    // With an empty access code nothing matches, so factory mode needs both a built-in code and a
    // first argument equal to it, ignoring case.
    FFactoryMode = !FParams.isEmpty() && !code.isEmpty() &&
                   QString::compare(FParams.front(), code, Qt::CaseInsensitive) == 0;

    // The port search, offered on some systems only.
    BitBtn4->SetCaption(QStringLiteral("Find Installed\rCOM Ports"));
    BitBtn4->setVisible(false);
    // The button stays hidden unless the system code is one that PortSearchOffered accepts,
    // including when the version query fails.
    if (PortSearchOffered(GetWindowsKind())) BitBtn4->setVisible(true);

    // The settings file's directory.
    FIniDir = QDir::currentPath();
    // The trailing slash lets a file name be appended directly.
    if (!FIniDir.endsWith(QLatin1Char('/'))) FIniDir += QLatin1Char('/');

    // The factory-only Set button, and the starting state of the dispatcher and the link.
    Button16->setVisible(FFactoryMode);
    FRestartReq = false;
    FClosing = false;
    FPollFailures = 0;
    FResetting = false;
    FViaSerial = true;

    // Only "Choose Connection" shows.
    for (QWidget* page : {Net_Tab, G50_Tab, BAC_Tab, Name_Tab, Diag_Tab})
        PageControl1->SetTabVisible(page, false);
    PageControl1->setCurrentIndex(3);
    PageControl2->setCurrentWidget(Activity_Tab);

    // The edit boxes by role, as the pages' loops walk them.
    FFieldEdits = {nullptr, Edit1,  Edit2,  Edit3,  Edit4,  Edit5,  Edit6,  Edit7,  Edit8,  Edit9,
                   Edit10,  Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17, Edit18, Edit19,
                   Edit20,  Edit21, Edit22, Edit23, Edit24, Edit25, Edit26, Edit27, Edit28};

    // The activity ticks, all clear.
    FG50Images = {nullptr, Image2, Image3, Image4, Image5, Image11};
    FG50Flags = 0;
    FBACnetImages = {nullptr, Image6, Image7, Image8, Image9, Image10};
    FBACnetFlags = 0;

    // The comparison box's hint.
    CheckBox1->setToolTip(
        VclText(QStringLiteral("Tick If You Want To Enable The Comparison Between\rThe Current "
                               "Setting And The New Setting.\rEnabling Prevents The G50 From "
                               "Being Continuously\rUpdated With The Same Value.")));

    // Ticking and clearing the foreign-device box leaves Panel2 and its fields disabled.
    CheckBox2->setChecked(true);
    // toggled fires only on a change, so the second call runs CheckBox2Click with the box clear,
    // disabling Panel2 and its children. Any marks BACnetChange sets on the way are cleared by
    // ResetDisplay.
    CheckBox2->setChecked(false);

    // The settings. A file that cannot be created is reported, and start-up goes on with the
    // defaults LoadSettings has already taken, so that the window is usable.
    try {
        LoadSettings();
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }

    // A saved port above COM8 joins the list; connecting needs a port.
    if (FCommPortNo > 8) ComboBox1->addItem(QStringLiteral("COM%1").arg(FCommPortNo));
    BitBtn1->setEnabled(FCommPortNo > 0);

    // Every page in its disconnected state.
    ResetDisplay();
}

void TMainForm::ResetDisplay() {
    FResetting = true;

    for (std::size_t i = 1; i < FFieldEdits.size(); ++i)
        FFieldEdits[i]->setText(QString());

    // With an empty list, or with no saved port (index -1 clears the selection), connecting is
    // disabled. Otherwise the saved port is selected; findText gives -1 when its text is not in
    // the list.
    if (ComboBox1->count() == 0) {
        BitBtn1->setEnabled(false);
    } else if (FCommPortNo <= 0) {
        ComboBox1->setCurrentIndex(-1);
        BitBtn1->setEnabled(false);
    } else {
        ComboBox1->setCurrentIndex(ComboBox1->findText(QStringLiteral("COM%1").arg(FCommPortNo)));
        BitBtn1->setEnabled(true);
    }

    QLineEdit* const address[] = {Edit23, Edit24, Edit25, Edit26};
    for (int i = 0; i < 4; ++i)
        address[i]->setText(QString::asprintf("%.3d", FHostOctets[i]));

    Label2->setText(QStringLiteral("00:00:00:00:00:00"));
    Label3->setText(QStringLiteral("KP???? v?.??"));
    StatusBar1Panels[0]->setText(QStringLiteral(" Port:"));

    SetFontColor(Label31, clNavy);
    SetFontColor(Label32, clNavy);
    Label31->setText(QStringLiteral("Mnet..."));
    Label32->setText(QStringLiteral("G50..."));

    StringGrid1->SetRowCount(106);
    StringGrid1->SetCells(0, 0, QStringLiteral("Address"));
    StringGrid1->SetCells(1, 0, QStringLiteral("Name"));
    // FUnitNames keeps a copy of each row's name, read back from the grid so it matches the cell
    // exactly.
    for (int row = 1; row <= 100; ++row) {
        StringGrid1->SetCells(0, row, QString::asprintf("%.3d", row));
        StringGrid1->SetCells(1, row, QString());
        FUnitNames[row] = StringGrid1->Cells(1, row);
    }
    for (int row = 101; row <= 105; ++row) {
        StringGrid1->SetCells(0, row, QString::asprintf("Sys-%d", row - 100));
        StringGrid1->SetCells(1, row, QString::fromLatin1(SysRowNames[row - 100]));
        FUnitNames[row] = StringGrid1->Cells(1, row);
    }
    StringGrid1->SetTopRow(1);

    BitBtn3->SetCaption(QStringLiteral("Load\rDefaults"));

    // Clearing a ticked box runs its click handling; the change marks are ignored meanwhile.
    CheckBox1->setChecked(false);
    CheckBox2->setChecked(false);
    CheckBox3->setChecked(false);

    FG50Flags = 0;
    FBACnetFlags = 0;
    Label46->setEnabled(false);
    Label47->setEnabled(false);
    ShowActivityFlags();

    FResetting = false;

    // The send buttons and page highlights are cleared here, after FResetting is lowered, which
    // also undoes any set by earlier change handlers.
    for (QPushButton* send : {Button2, Button6, Button4, Button10})
        send->setEnabled(false);
    for (QWidget* page : {Net_Tab, G50_Tab, BAC_Tab, Name_Tab})
        PageControl1->SetHighlighted(page, false);

    Label52->setText(QStringLiteral("?"));
    Label53->setText(QStringLiteral("?"));
    Label54->setText(QStringLiteral("Refreshing....."));
    Label55->setText(QStringLiteral("Refreshing....."));

    SetProgressPosition(G50_Poll_State_ProgBar, 0);
    G50_Group_Poll_Lab->setText(QStringLiteral("??"));
}

void TMainForm::ShowActivityFlags() {
    const auto show = [this](const std::array<QLabel*, 6>& images, std::uint16_t flags) {
        for (int bit = 0; bit < 5; ++bit) {
            // The bit-to-image rule: with flags 0b00101 the first and third images get the tick
            // and the others are left blank.
            QLabel* image = images[bit + 1];
            image->clear();
            if (flags & (1u << bit)) image->setPixmap(ImageList1[0]);
            // repaint draws at once rather than queueing an update, so the ticks change even while
            // the event loop is busy.
            image->repaint();
        }
    };
    show(FG50Images, FG50Flags);
    show(FBACnetImages, FBACnetFlags);
}

void TMainForm::CheckBox2Click(QObject*) {
    Panel2->setEnabled(CheckBox2->isChecked());
    // Panel2's children follow its own state as just set, rather than being left in their earlier
    // one.
    EnableChildControls(Panel2);
    BACnetChange(CheckBox2);
}

void TMainForm::BACnetChange(QObject*) {
    // Suppressed while the BACnet settings are being fetched or the display reset, so a
    // program-made change does not mark the page as edited.
    if (FGetBACnetReq || FResetting) return;
    Button4->setEnabled(true);
    PageControl1->SetHighlighted(BAC_Tab, true);
}

void TMainForm::FormCloseQuery(bool& CanClose) {
    // Closing while a checked connection is open would leave the unit's link dangling.
    if (CloseConnection1->isEnabled()) {
        CanClose = false;
        BeepMessageDlg(
            QStringLiteral("Please close the connection before exiting the application."),
            mtInformation, TMsgDlgButtons{mbOK}, 0);
        return;
    }
    CanClose = true;
}

void TMainForm::FormClose() {
    // Both links are closed: the serial one only if it was created, the TCP client only if it is
    // active.
    if (FComms) FComms->Close();
    if (MBTcpClient.Active()) MBTcpClient.Close();
}

void TMainForm::FormDestroy() {
    delete FComms;
    FComms = nullptr;
}

// Closing the link under a running operation, or the window under a modal dialog, would leave
// the program running with no window: the operation would go on and end with its box.
bool TMainForm::RefusesCloseSilently() const {
    return !isEnabled() || FConnecting || QApplication::activeModalWidget() != nullptr;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The silent refusal comes first, so no message box is raised while an operation or a modal
    // dialog is running.
    if (RefusesCloseSilently()) {
        event->ignore();
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TMainForm::Exit1Click(QObject*) {
    // close() passes through closeEvent, so the menu item meets the same refusals as the window's
    // close button.
    close();
}

void TMainForm::About1Click(QObject*) {
    AboutBox->exec();
}

void TMainForm::UpgradeFirmware1Click(QObject*) {
    BeepMessageDlg(QStringLiteral("This feature has not been implemented yet."), mtInformation,
                   TMsgDlgButtons{mbOK}, 0);
}

} // namespace zelcfg
