// Zelcfg's main window: the connection page, the Network, G50, BACnet, Unit Names and Diagnostics
// pages, the menus, the status bar and the two timers of the request dispatcher.
#pragma once

#include "link/VntrComms.h"
#include "platform/Cursor.h"
#include "platform/MouseEvents.h"
#include "platform/TcpClient.h"
#include "platform/Timer.h"
#include "platform/WindowsVersion.h"
#include "ui_Main1.h"

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QStringList>

#include <array>
#include <cstdint>
#include <span>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPainter;
class QProgressBar;
class QRect;

namespace zelcfg {

// The fixed names of the name grid's system rows 101 to 105 (index 1..5).
extern const std::array<const char*, 6> SysRowNames;

// Classifies a version record: 1 Win95, 2 Win98, 3 Win98 SE, 4 NT 4 or older, 5 Me, 6 2000,
// 7 XP, 8 version 6 systems, 0 anything else.
std::uint8_t ClassifyWindowsVersion(const TOSVersionInfo& info);
// The running system's kind; 0 when the version query fails.
std::uint8_t GetWindowsKind();
// The port search is offered on these kinds only.
bool PortSearchOffered(std::uint8_t kind);

// Every child of Parent takes Parent's own Enabled state, down through the containers.
void EnableChildControls(QWidget* Parent);

// A label's (or any control's) font colour.
void SetFontColor(QWidget* control, const QColor& color);
QColor FontColor(const QWidget* control);
// A progress bar's position, held within its range as the platform's bar does.
void SetProgressPosition(QProgressBar* bar, int position);

class TMainForm : public QMainWindow, public Ui::TMainForm {
    Q_OBJECT
public:
    // Params: the command-line arguments after the program's name. The settings file is looked
    // for in the current directory.
    explicit TMainForm(const QStringList& Params, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Non-visual components.
    TTimer* Timer1; // diagnostics poll cadence
    TTimer* Timer2; // request dispatcher
    TTcpClient MBTcpClient;
    QList<QPixmap> ImageList1;                 // 16 x 16; image 0 is the tick
    std::array<QLabel*, 2> StatusBar1Panels{}; // the status bar's two panels

    // Own fields.
    bool FFactoryMode = false;
    QString FIniDir;
    TVntrComms* FComms = nullptr;
    int FCommPortNo = 0;
    std::array<QLineEdit*, 29> FFieldEdits{}; // 1..28
    std::array<int, 7> FMacOctets{};          // 1..6
    bool FViaSerial = false;
    QString FHostAddress;
    std::array<std::int32_t, 4> FHostOctets{};
    TCursor FSavedCursor = crDefault;
    std::array<QString, 106> FUnitNames; // by grid row, 1..105
    bool FGetNetworkReq = false;
    bool FSendNetworkReq = false;
    bool FGetG50Req = false;
    bool FSendG50Req = false;
    bool FGetBACnetReq = false;
    bool FSendBACnetReq = false;
    bool FGetNamesReq = false;
    bool FSendNamesReq = false;
    bool FPollReq = false;
    bool FRestartReq = false;
    bool FClosing = false;
    bool FSetMACReq = false;
    std::uint16_t FG50Flags = 0;
    std::array<QLabel*, 6> FG50Images{}; // 1..5
    std::uint16_t FBACnetFlags = 0;
    std::array<QLabel*, 6> FBACnetImages{}; // 1..5
    int FPollFailures = 0;
    bool FResetting = false;

    // Start-up and the frame.
    void FormCreate();
    void FormCloseQuery(bool& CanClose);
    void FormClose();
    void FormDestroy();
    void ResetDisplay();
    void ShowActivityFlags();
    void Exit1Click(QObject* Sender);
    void About1Click(QObject* Sender);
    void UpgradeFirmware1Click(QObject* Sender);

    // Settings file and port choice.
    void LoadSettings();
    void SaveSettings();
    void ComboBox1Select(QObject* Sender);
    void BitBtn4Click(QObject* Sender);

    // BACnet page: the registration check box and the change mark it sets.
    void CheckBox2Click(QObject* Sender);
    void BACnetChange(QObject* Sender);
    // The rest of the BACnet page (Main1BACnet.cpp): buttons, the hint gesture and the request
    // bodies that the dispatcher runs.
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void CheckBox1MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void ReadBACnetSettings();
    void WriteBACnetSettings();
    // Connects the page's buttons, fields and check boxes to the handlers above; called by the
    // constructor.
    void ConnectBACnetPageHandlers();

    // Unit Names page (Main1Names.cpp): the grid, its in-place editor Edit27, the defaults and
    // the request bodies that the dispatcher runs. Rows are grid rows (0 = header), columns grid
    // columns (0 = Address). Key: a Qt key code; KeyPress's Key: a character code. Key := 0
    // consumes the key.
    void Button9Click(QObject* Sender);
    void Button10Click(QObject* Sender);
    void StringGrid1SelectCell(QObject* Sender, int ACol, int ARow, bool& CanSelect);
    void StringGrid1DrawCell(QObject* Sender, int ACol, int ARow, const QRect& Rect,
                             QPainter& Canvas);
    void Edit27KeyDown(QObject* Sender, int& Key, TShiftState Shift);
    void Edit27KeyPress(QObject* Sender, int& Key);
    void Edit27Change(QObject* Sender);
    void Edit27Exit(QObject* Sender);
    void CommitNameEdit(int ACol, int ARow);
    void NameChange(QObject* Sender);
    void BitBtn3Click(QObject* Sender);
    void ReadObjectNames();
    void WriteObjectNames();
    // Connects the page's grid, editor and buttons to the handlers above; called by the
    // constructor.
    void ConnectNamePageHandlers();

    // Network and G50 pages (Main1Network.cpp): buttons, change marks, and the request bodies
    // that the dispatcher runs.
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button5Click(QObject* Sender);
    void Button6Click(QObject* Sender);
    void NetworkChange(QObject* Sender);
    void G50Change(QObject* Sender);
    void ReadNetworkSettings();
    void WriteNetworkSettings();
    void ReadG50Settings();
    void WriteG50Settings();
    // Connects the two pages' buttons, edit boxes and CheckBox3 to the handlers above; called by
    // the constructor.
    void ConnectNetworkPageHandlers();

    // Diagnostics poll (Main1Diagnostics.cpp), run by the dispatcher.
    void PollDiagnostics();

    // The ping dialog and the factory MAC dialog's two ways in (Main1Ping.cpp, Main1Factory.cpp).
    void Button8Click(QObject* Sender);
    void Button16Click(QObject* Sender);
    void Label2MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // Connects Button8, Button16 and Label2 to the handlers above; called by the constructor.
    void ConnectPingAndMacHandlers();

    // Connecting and the unit check (Main1Connect.cpp).
    void BitBtn1Click(QObject* Sender);
    void BitBtn2Click(QObject* Sender);
    // The model number read, or 0 when the read failed.
    std::int32_t InterrogateUnit();

    // Closing, disconnecting and restarting (Main1Connect.cpp).
    void CloseConnection1Click(QObject* Sender);
    void BeginCloseConnection();
    void Disconnect();
    void Button7Click(QObject* Sender);
    void SendRestartCommand();
    // Connects BitBtn1, BitBtn2, CloseConnection1, Button7 and the two timers to their
    // handlers; called by the constructor.
    void ConnectConnectionHandlers();

    // The request dispatcher (Main1Dispatch.cpp).
    void Timer1Timer(QObject* Sender);
    void Timer2Timer(QObject* Sender);
    void ProcessRequests();
    void DisableControls();
    void EnableControls();

    // The operation frame (Main1Frame.cpp). ShowWaitWindow: the wait text, the window shown
    // and painted, the hourglass (the cursor is saved only when no wait is open).
    // HideWaitWindow: the window hidden and the saved cursor back. OpenOperation: what a page
    // button does (DisableControls, ShowWaitWindow, set the request). CloseOperation: the end of
    // an operation that reached the unit (the 150 ms pause, then HideWaitWindow), before its box.
    void ShowWaitWindow(const QString& Text);
    void HideWaitWindow();
    void OpenOperation(const QString& WaitText, bool& Request);
    void CloseOperation();

    // Register access (Main1Registers.cpp): unit identifier and function code first. Results:
    // 1 reply, 2 exception reply, 0 time-out, negative failure; only 1 is success. Serial: 50
    // ticks on FComms; TCP: 7000 ms on MBTcpClient. Values must hold Count entries.
    std::int32_t SerialReadRegisters(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                     std::uint16_t Count, std::span<std::uint16_t> Values);
    std::int32_t SerialWriteRegister(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                     std::uint16_t Value);
    std::int32_t SerialWriteRegisters(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                      std::uint16_t Count, std::span<const std::uint16_t> Values);
    std::int32_t TcpReadRegisters(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                  std::uint16_t Count, std::span<std::uint16_t> Values);
    std::int32_t TcpWriteRegister(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                  std::uint16_t Value);
    std::int32_t TcpWriteRegisters(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                   std::uint16_t Count, std::span<const std::uint16_t> Values);
    // The same, on the current link: the serial routine when FViaSerial, else the TCP one.
    std::int32_t ReadRegisters(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                               std::uint16_t Count, std::span<std::uint16_t> Values);
    std::int32_t WriteRegister(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                               std::uint16_t Value);
    std::int32_t WriteRegisters(std::uint8_t UnitId, std::uint8_t Func, std::uint16_t Reg,
                                std::uint16_t Count, std::span<const std::uint16_t> Values);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetUpComponents();
    // Connecting, closing and the dispatcher (Main1Connect.cpp, Main1Dispatch.cpp).
    void ApplyVersionGates(std::uint16_t Version);
    void FinishUnitCheck(std::int32_t Model);
    bool HasUnsentChanges() const;
    void WindUpFailedRequest(bool* Request);
    // A close that comes while something runs is refused without a word (closeEvent).
    bool RefusesCloseSilently() const;
    // Unit Names page (Main1Names.cpp): Edit27 over the name cell of grid row ARow.
    void PlaceNameEditor(int ARow);
    QStringList FParams;
    // True while a connect handler runs, also before it locks the window.
    bool FConnecting = false;
};

extern TMainForm* MainForm;

} // namespace zelcfg
