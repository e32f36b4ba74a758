#include "updater/Main1.h"

#include "core/BootFrame.h"
#include "dialogs/BeepMessageDlg.h"
#include "dialogs/about.h"
#include "dialogs/commsel.h"
#include "link/VntrComms.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FormPlacement.h"
#include "platform/IniFiles.h"
#include "platform/ResourceStream.h"
#include "platform/Widgets.h"
#include "updater/Models.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

zelflash::TMainForm* MainForm = nullptr;

namespace zelflash {

namespace {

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

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");

    const int widths[2] = {150, 50};
    for (int i = 0; i < 2; ++i) {
        FPanels[i] = new QLabel(StatusBar1);
        FPanels[i]->setObjectName(QString("StatusBar1Panel%1").arg(i));
        FPanels[i]->setFixedWidth(widths[i]);
        StatusBar1->addWidget(FPanels[i]);
    }
    // Client area 409 x 164 under the menu bar; FormCreate shows it.
    resize(409, MainMenu1->sizeHint().height() + 164);
    SetFixedBorder(this, TBorderIcons::SystemMenuMinimise);
    CentreOnScreen(this);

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
    // Visible from here on, so that a failing port's box shows over the window.
    show();
    for (auto& row : FImage)
        row.fill(0);
    LoadPortSetting();
    LoadFile1->setVisible(false);
    FProcessorNo = ReadResourceWord("PROC_NUM");
    SetProgramEnd();
    FModelNo = ReadResourceWord("KP_NUM");
    FFirmwareVersion = ReadResourceWord("FW_VER");
    // Caption and expected model by the image's model; a model without a caption leaves the
    // title as start-up emptied it.
    FExpectedModelNo = FModelNo;
    if (const TModelRow* row = FindModel(FModelNo)) {
        if (row->CaptionPrefix)
            Application->SetTitle(
                QString(row->CaptionPrefix) +
                QString::asprintf("%d.%.2d", FFirmwareVersion / 100, FFirmwareVersion % 100));
        FExpectedModelNo = row->ExpectedModel;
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
    // A processor not in the table leaves it 0, and Start then refuses the update.
    if (const TProcessorRow* row = FindProcessor(FProcessorNo)) FProgramEnd = row->ProgramEnd;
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

// --- Boot protocol, boot entry, erase and write: the boot loader does them ---

std::uint8_t TMainForm::SumBytes(const std::uint8_t* Data, std::uint16_t First,
                                 std::uint16_t Last) {
    return zelflash::SumBytes(Data, First, Last);
}

int TMainForm::BootTransaction(TVntrComms& Comms, std::uint8_t Cmd, std::uint8_t Count,
                               std::uint8_t DataLen, const std::uint8_t* Data,
                               std::uint16_t TimeOut, std::uint8_t* Reply) {
    return TBootLoader::BootTransaction(Comms, Cmd, Count, DataLen, Data, TimeOut, Reply);
}

TBootLoader TMainForm::BootLoader() {
    // The window stays until the step returns (closeEvent defers), so the log outlives the loader.
    TBootObserver observer;
    observer.SetLastLine = [this](const QString& text) { SetLastLine(text); };
    observer.KeepPortClosed = [this] { return FCloseRequested; };
    return TBootLoader(*FComms, std::move(observer));
}

std::uint32_t TMainForm::ReadLoaderInfo() {
    return BootLoader().ReadLoaderInfo();
}

std::uint32_t TMainForm::ReadModelNumber() {
    return BootLoader().ReadModelNumber();
}

bool TMainForm::DisableBootMode() {
    return BootLoader().DisableBootMode();
}

int TMainForm::RestartUnit() {
    return BootLoader().RestartUnit();
}

int TMainForm::EnterBootMode() {
    return BootLoader().EnterBootMode(FExpectedModelNo);
}

bool TMainForm::EraseProgramMemory() {
    return BootLoader().EraseProgramMemory(FProgramEnd);
}

bool TMainForm::SendProgramData() {
    return BootLoader().SendProgramData(FImage, FRowUsed, FProgramEnd);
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

} // namespace zelflash
