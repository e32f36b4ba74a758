#include "updater/Main1.h"

#include "BuildSettings.h"
#include "config/BeepMessageDlg.h"
#include "config/about.h"
#include "config/commsel.h"
#include "link/ModbusRtu.h"
#include "link/RxCondition.h"
#include "link/VntrComms.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/IniFiles.h"
#include "platform/ResourceStream.h"
#include "platform/Widgets.h"
#include "ui_Main1.h"
#include "updater/BootFrame.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

zelflash::TMainForm* MainForm = nullptr;

namespace zelflash {

namespace {

constexpr std::uint16_t BootTimeOut = 30;      // ticks: about 3.1 s
constexpr std::uint16_t EntryTimeOut = 20;     // ticks: about 2.1 s
constexpr std::uint32_t ProgramStart = 0x0800; // below lies the boot area, never touched
constexpr int BlockSize = 512;
constexpr int RowSize = 128;

struct CaptionRow {
    std::uint16_t model;
    const char* prefix;
    std::uint16_t expected;
};

const CaptionRow Captions[] = {
    {5101, "Ambrel Firmware Update v", 5101},
    {5102, "Corvia Zelmo Firmware Update v", 5102},
    {5103, "Ambrel Serial to IP Gateway Firmware Update v", 5103},
    {5104, "Corvia Quorra Firmware Update v", 5104},
    {5106, "Tessock Vasko Firmware Update v", 5105},
    {5107, "Tessock Rondel Firmware Update v", 5105},
    {5108, "Quenby Orrin Firmware Update v", 5108},
    {5109, "Corvia Marlo Firmware Update v", 5109},
    {5110, "Corvia Tobin v", 5110},
    {5111, "Tessock Repetitive Testing Module FW v", 5105},
    {5112, "Ambrel2 Firmware Update v", 5112},
};

// Frees the stream of one resource read and clears the field, also when the read fails.
class ResourceRead {
public:
    ResourceRead(TResourceStream*& field, const QString& name) : FField(field) {
        FField = new TResourceStream(name);
    }
    ~ResourceRead() {
        delete FField;
        FField = nullptr;
    }
    ResourceRead(const ResourceRead&) = delete;
    ResourceRead& operator=(const ResourceRead&) = delete;

private:
    TResourceStream*& FField;
};

} // namespace

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TMainForm>()) {
    ui->setupUi(this);
    StatusBar1 = ui->StatusBar1;
    MainMenu1 = ui->MainMenu1;
    File1 = ui->File1;
    Options1 = ui->Options1;
    Help1 = ui->Help1;
    About1 = ui->About1;
    CommsPort1 = ui->CommsPort1;
    Exit1 = ui->Exit1;
    Bevel1 = ui->Bevel1;
    N1 = ui->N1;
    CloseConnection1 = ui->CloseConnection1;
    ListBox1 = ui->ListBox1;
    Button6 = ui->Button6;
    Button1 = ui->Button1;
    LoadFile1 = ui->LoadFile1;
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");

    const int widths[2] = {150, 50};
    for (int i = 0; i < 2; ++i) {
        FPanels[i] = new QLabel(StatusBar1);
        FPanels[i]->setObjectName(QString("StatusBar1Panel%1").arg(i));
        FPanels[i]->setFixedWidth(widths[i]);
        StatusBar1->addWidget(FPanels[i]);
    }
    // Client area 409 x 164 under the menu bar; single border, not resizable.
    setFixedSize(409, MainMenu1->sizeHint().height() + 164);
    // Centred on the screen; FormCreate shows it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }

    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    connect(CommsPort1, &QAction::triggered, this, [this] { CommsPort1Click(); });
    connect(CloseConnection1, &QAction::triggered, this, [this] { CloseConnection1Click(); });
    connect(LoadFile1, &QAction::triggered, this, [this] { LoadFile1Click(); });

    // OnCreate: an exception ends the creation steps, is reported, and the window stays.
    try {
        FormCreate();
    } catch (...) {
        Application->HandleException();
    }
}

TMainForm::~TMainForm() {
    if (MainForm == this) MainForm = nullptr;
}

QString TMainForm::PanelText(int panel) const {
    return FPanels[panel]->text();
}

// --- Start-up ---

void TMainForm::FormCreate() {
    FIniDir = QDir::currentPath();
    if (!FIniDir.endsWith('/')) FIniDir += '/';
    show();
    for (auto& row : FImage)
        row.fill(0);
    LoadPortSetting();
    LoadFile1->setVisible(false);
    FProcessorNo = ReadResourceWord("PROC_NUM");
    SetProgramEnd();
    FModelNo = ReadResourceWord("KP_NUM");
    FFirmwareVersion = ReadResourceWord("FW_VER");
    FExpectedModelNo = FModelNo;
    for (const CaptionRow& row : Captions) {
        if (row.model != FModelNo) continue;
        Application->SetTitle(QString(row.prefix) + QString::asprintf("%d.%.2d",
                                                                      FFirmwareVersion / 100,
                                                                      FFirmwareVersion % 100));
        FExpectedModelNo = row.expected;
    }
    setWindowTitle(Application->Title());
    LoadEmbeddedImage();
    Button6->setEnabled(true);
    OpenCommsPort();
}

std::uint16_t TMainForm::ReadResourceWord(const QString& Name) {
    ResourceRead read(FResStream, Name);
    std::uint8_t bytes[2] = {0, 0}; // little-endian; a short resource leaves the rest 0
    FResStream->Read(bytes, 2);
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

void TMainForm::LoadEmbeddedImage() {
    ResourceRead read(FResStream, "HFile");
    FResStream->Read(FImage.data(), std::int64_t(sizeof FImage));
    FRowUsed.fill(false);
    for (int offset = 0; offset < 65536; ++offset)
        FRowUsed[offset / RowSize] = true;
}

void TMainForm::LoadPortSetting() {
    TIniFile ini(FIniDir + "Zelflash.Ini");
    if (QFile::exists(ini.FileName())) {
        FCommPortNo = ini.ReadInteger("Options", "Comms_Port", 1);
    } else {
        FCommPortNo = 1;
        ini.WriteInteger("Options", "Comms_Port", 1);
    }
}

void TMainForm::SavePortSetting() {
    TIniFile ini(FIniDir + "Zelflash.Ini");
    ini.WriteInteger("Options", "Comms_Port", FCommPortNo);
}

void TMainForm::OpenCommsPort() {
    FComms = new TVntrComms(this);
    FComms->BaudRate = 115200;
    FComms->Parity = TParity::None;
    FComms->DataBits = 8;
    FComms->StopBits = TStopBits::sb1;
    FComms->CommPort = TComport(std::uint8_t(FCommPortNo - 1));
    FComms->RxBufferSize = 500;
    if (FComms->Open()) {
        FPanels[0]->setText(" Port: COM" + QString::number(FCommPortNo));
        SavePortSetting();
    } else {
        ShowMessage("Unable To Open Comms Port. Please Select Another.");
    }
}

void TMainForm::SetProgramEnd() {
    switch (FProcessorNo) {
    case 2525:
        FProgramEnd = 0xBFFF;
        break;
    case 2620:
    case 6622:
        FProgramEnd = 0xFFFF;
        break;
    case 4321:
        FProgramEnd = 0x1FFF;
        break;
    default:
        break; // no program memory known: the update is refused at Start
    }
}

// --- Menu and button handlers ---

void TMainForm::CommsPort1Click() {
    // Closing the port under a waiting step would only fail that step. Without a component
    // (start-up failed before the port) there is nothing to reopen.
    if (FUpdating || !FComms) return;
    CommSelFrm->ComboBox1->setCurrentIndex(FCommPortNo >= 1 && FCommPortNo <= 8 ? FCommPortNo - 1
                                                                                : -1);
    if (CommSelFrm->exec() != mrOk) return;
    const int index = CommSelFrm->ComboBox1->currentIndex();
    // Ok with no port chosen (the setting was outside COM1 to COM8): nothing to change to.
    if (index < 0) return;
    FComms->Close();
    FComms->CommPort = TComport(std::uint8_t(index));
    if (FComms->Open()) {
        FCommPortNo = index + 1;
        SavePortSetting();
        FPanels[0]->setText(" Port: COM" + QString::number(FCommPortNo));
    } else {
        FComms->CommPort = TComport(std::uint8_t(FCommPortNo - 1));
        FComms->Open();
        BeepMessageDlg("Unable To Open Comm Port.", mtError, TMsgDlgButtons{mbOK}, 0);
    }
}

void TMainForm::About1Click() {
    AboutBox->exec();
}

void TMainForm::Exit1Click() {
    Application->Terminate();
}

void TMainForm::Button1Click() {
    close();
}

void TMainForm::CloseConnection1Click() {
    // The item stays disabled; nothing to do.
}

void TMainForm::LoadFile1Click() {
    // The item is hidden for good: the embedded image is the only one sent.
}

void TMainForm::closeEvent(QCloseEvent* e) {
    if (FStepRunning) {
        // Closing the port ends the waiting transaction; the step then returns and the window
        // closes after it, so the step never touches a freed component.
        FCloseRequested = true;
        if (FComms) FComms->Close();
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

void TMainForm::FormClose() {
    if (FComms) {
        FComms->Close();
        delete FComms;
        FComms = nullptr;
    }
    setAttribute(Qt::WA_DeleteOnClose);
}

// --- Boot protocol ---

std::uint8_t TMainForm::SumBytes(const std::uint8_t* Data, std::uint16_t First,
                                 std::uint16_t Last) {
    return zelflash::SumBytes(Data, First, Last);
}

int TMainForm::BootTransaction(TVntrComms& Comms, std::uint8_t Cmd, std::uint8_t Count,
                               std::uint8_t DataLen, const std::uint8_t* Data,
                               std::uint16_t TimeOut, std::uint8_t* Reply) {
    const Bytes frame = BootFrame(Cmd, Count, Data, DataLen);

    static const std::uint8_t start[] = {DLE, STX, 0};
    static const std::uint8_t end[] = {DLE, ETX, 0};
    auto set = std::make_unique<TRxCondition>();
    TRxCondition* conditions = set.get();
    conditions->Clear();
    conditions->Add(2, start, true, 2, end, true, 0, 1, 0);

    Comms.SetConditions(conditions);
    Comms.ResetConditions();
    Comms.Send(frame.data(), std::uint16_t(frame.size()), TimeOut);
    int r = Comms.WaitReply();
    if (r == 1) {
        std::uint8_t capture[201];
        const std::uint16_t n = Comms.GetReply(1, capture, 200, 1, -1, -1);
        const Bytes unstuffed = Unstuff(capture, n);
        if (ReplyChecksumOk(unstuffed))
            CopyReplyData(unstuffed, Count, Reply);
        else
            r = -1;
    }
    Comms.ClearConditions();
    return r;
}

std::uint32_t TMainForm::ReadLoaderInfo() {
    std::uint8_t reply[4];
    if (BootTransaction(*FComms, bcReadInfo, 4, 0, nullptr, BootTimeOut, reply) != 1)
        return 0xFFFFFFFF;
    return std::uint32_t(reply[0]) << 24 | std::uint32_t(reply[1]) << 16 |
           std::uint32_t(reply[2]) << 8 | reply[3];
}

std::uint32_t TMainForm::ReadModelNumber() {
    std::uint8_t reply[2];
    if (BootTransaction(*FComms, bcIdentify, 2, 0, nullptr, BootTimeOut, reply) != 1)
        return 0xFFFF0000;
    return std::uint32_t(reply[0]) * 256 + reply[1];
}

bool TMainForm::DisableBootMode() {
    // Address $0003FF, one data byte $00.
    const std::uint8_t data[] = {0xFF, 0x03, 0x00, 0x00};
    std::uint8_t reply[1];
    return BootTransaction(*FComms, bcWriteData, 1, 4, data, BootTimeOut, reply) == 1;
}

int TMainForm::RestartUnit() {
    std::uint8_t reply[1];
    return BootTransaction(*FComms, bcIdentify, 0, 0, nullptr, BootTimeOut, reply) - 1;
}

// --- Boot entry ---

int TMainForm::EnterBootMode() {
    const bool fast = FExpectedModelNo == 5108;
    const std::uint16_t value = buildsettings::BootEntryValue;
    FComms->Close();
    FComms->BaudRate = fast ? 230400 : 9600;
    if (!FCloseRequested) FComms->Open();

    int result = 0;
    switch (FExpectedModelNo) {
    case 5101:
    case 5112:
        ModbusRtuWriteRegister(*FComms, 1, 6, 156, value, EntryTimeOut);
        result = ModbusRtuWriteRegister(*FComms, 0, 6, 156, value, EntryTimeOut);
        break;
    case 5102:
    case 5104:
    case 5109:
        result = ModbusRtuWriteRegister(*FComms, 19, 103, 29, value, EntryTimeOut);
        break;
    case 5103:
        result = ModbusRtuWriteRegister(*FComms, 242, 6, 13, value, EntryTimeOut);
        break;
    case 5105:
    case 5108:
        result = ModbusRtuWriteRegister(*FComms, 1, 103, 8, value, EntryTimeOut);
        break;
    case 5110:
        result = 1;
        break;
    default:
        break; // no request is known for this model
    }

    FComms->Close();
    FComms->BaudRate = fast ? 92160 : 115200;
    if (!FCloseRequested) FComms->Open();
    return result;
}

// --- The update ---

void TMainForm::AddLine(const QString& text) {
    ListBox1->addItem(text);
}

void TMainForm::SetLastLine(const QString& text) {
    if (ListBox1->count() > 0) ListBox1->item(ListBox1->count() - 1)->setText(text);
}

void TMainForm::PostStep(int step) {
    QCoreApplication::postEvent(this, new TUpdateStepEvent(step));
}

void TMainForm::Button6Click() {
    // Start-up failed before the port: no component to update through.
    if (!FComms) return;
    if (FProgramEnd == 0) {
        // Without a known processor the erase and write loops have no end.
        ListBox1->clear();
        AddLine(QString("Update Not Possible: Processor %1 Is Not Supported.").arg(FProcessorNo));
        return;
    }
    Button6->setEnabled(false);
    Button1->setEnabled(false);
    CommsPort1->setEnabled(false);
    FUpdating = true;
    PostStep(usEnterBootMode);
}

bool TMainForm::event(QEvent* e) {
    if (e->type() == QEvent::Type(WM_UPDATESTEP)) {
        WMUpdateStep(static_cast<TUpdateStepEvent*>(e)->WParam);
        return true;
    }
    return QMainWindow::event(e);
}

void TMainForm::WMUpdateStep(int WParam) {
    // A step posted before the window closed finds no component: nothing runs.
    if (!FComms) return;
    FStepRunning = true;
    try {
        RunStep(WParam);
    } catch (...) {
        FStepRunning = false;
        Application->HandleException();
        if (!FCloseRequested) PostStep(usIdle);
    }
    FStepRunning = false;
    if (FCloseRequested) close();
}

void TMainForm::RunStep(int step) {
    // Each step posts the next one; once the window is to close, none is posted.
    const auto next = [this](int s) {
        if (!FCloseRequested) PostStep(s);
    };
    switch (step) {
    case usEnterBootMode:
        ListBox1->clear();
        AddLine("Enabling Zelflasher.....");
        EnterBootMode();
        SetLastLine("Enabling Zelflasher.....Done");
        next(usReadLoaderInfo);
        break;
    case usReadLoaderInfo: {
        const QString line = "Retrieving Zelflasher Info......";
        AddLine(line);
        ReadLoaderInfo(); // the first answer is discarded
        const std::uint32_t info = ReadLoaderInfo();
        if (info == 0xFFFFFFFF) {
            SetLastLine(line + "Info Unavailable");
        } else {
            const std::uint32_t version = info & 0xFFFF;
            SetLastLine(line + QString::asprintf("KP%d v%d.%.2d", int(info >> 16),
                                                 int(version / 100), int(version % 100)));
        }
        next(usReadModelNumber);
        break;
    }
    case usReadModelNumber: {
        const QString line = "Retrieving Model Number......";
        AddLine(line);
        ReadModelNumber(); // the first answer is discarded
        const std::uint32_t model = ReadModelNumber();
        if (model == std::uint32_t(FExpectedModelNo)) {
            SetLastLine(line + "OK");
            next(usEraseProgram);
        } else {
            SetLastLine(line +
                        (model >= 0x10000 ? "Error (No Reply)" : "Error (Incompatible Model)"));
            next(usIdle);
        }
        break;
    }
    case usEraseProgram:
        AddLine("Erasing Program Memory......");
        if (EraseProgramMemory()) {
            next(usSendProgram);
        } else {
            SetLastLine("Erasing Program Memory......Error Detected");
            next(usIdle);
        }
        break;
    case usSendProgram:
        AddLine("Sending New Program Data......");
        if (SendProgramData()) {
            next(usDisableBootMode);
        } else {
            SetLastLine("Sending New Program Data......Error Detected");
            next(usIdle);
        }
        break;
    case usDisableBootMode:
        AddLine("Disabling Boot Mode......");
        DisableBootMode();
        SetLastLine("Disabling Boot Mode......Done");
        next(usRestartUnit);
        break;
    case usRestartUnit:
        AddLine("Restarting Unit......");
        RestartUnit();
        SetLastLine("Restarting Unit......Done");
        next(usFinished);
        break;
    case usFinished:
        next(usIdle);
        break;
    case usIdle:
        Button6->setEnabled(true);
        Button1->setEnabled(true);
        CommsPort1->setEnabled(true);
        FUpdating = false;
        break;
    default:
        break;
    }
}

bool TMainForm::EraseProgramMemory() {
    const QString line = "Erasing Program Memory......";
    SetLastLine(line + "0%");
    const std::uint32_t total = (FProgramEnd + 1 - ProgramStart) / BlockSize;
    std::uint32_t done = 0;
    std::uint32_t address = ProgramStart;
    bool ok = true;
    while (address != FProgramEnd + 1 && ok) {
        const std::uint8_t data[] = {std::uint8_t(address & 0xFF),
                                     std::uint8_t((address & 0xFFFF) >> 8), 0x00};
        std::uint8_t reply[8];
        ok = BootTransaction(*FComms, bcEraseBlocks, 8, 3, data, BootTimeOut, reply) == 1;
        if (ok) {
            done++;
            SetLastLine(line + QString::number(done * 100 / total) + "%");
            address += BlockSize;
        }
    }
    return ok;
}

bool TMainForm::SendProgramData() {
    const QString line = "Sending New Program Data......";
    std::uint32_t total = 0;
    for (std::uint32_t r = 0; r < FRowUsed.size(); ++r)
        if (FRowUsed[r] && r * RowSize >= ProgramStart && r * RowSize <= FProgramEnd) total++;
    SetLastLine(line + "0%");
    std::uint32_t sent = 0;
    std::uint32_t row = ProgramStart / RowSize;
    bool ok = true;
    while (ok && sent < total && row < FRowUsed.size()) {
        if (FRowUsed[row]) {
            const std::uint32_t address = row * RowSize;
            std::uint8_t data[3 + RowSize];
            data[0] = std::uint8_t(address & 0xFF);
            data[1] = std::uint8_t((address & 0xFFFF) >> 8);
            data[2] = 0x00;
            std::copy(FImage[row].begin(), FImage[row].end(), data + 3);
            std::uint8_t reply[2];
            ok = BootTransaction(*FComms, bcWriteRows, 2, sizeof data, data, BootTimeOut, reply) ==
                 1;
            if (ok) {
                sent++;
                SetLastLine(line + QString::number(sent * 100 / total) + "%");
            }
        }
        row++;
    }
    return ok;
}

} // namespace zelflash
