// Zelflash's main window: start-up with the embedded image, and the update steps, which drive the
// boot loader (updater/BootLoader) and show its reports in the log.
#pragma once

#include "ui_Main1.h"
#include "updater/BootLoader.h"

#include <QEvent>
#include <QMainWindow>
#include <QString>

#include <cstdint>

class QFileDialog;
class QLabel;
class TResourceStream;
class TVntrComms;

namespace zelflash {

// WM_APP + $190; WParam is the step to run.
inline constexpr int WM_UPDATESTEP = 0x8190;

enum TUpdateStep : int {
    usEnterBootMode = 0,
    usReadModelNumber = 1,
    usEraseProgram = 2,
    usSendProgram = 3,
    usDisableBootMode = 4,
    usRestartUnit = 5,
    usFinished = 6,
    usReadLoaderInfo = 7,
    usIdle = 99,
};

class TUpdateStepEvent : public QEvent {
public:
    explicit TUpdateStepEvent(int step) : QEvent(QEvent::Type(WM_UPDATESTEP)), WParam(step) {}
    const int WParam;
};

// The form's components come from its form class, under their own names; the file dialog is
// not part of the form.
class TMainForm : public QMainWindow, public Ui::TMainForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    QFileDialog* OpenDialog1;

    // Text of a status bar panel (0: the port).
    QString PanelText(int panel) const;

    // Handlers.
    void FormCreate();
    void FormClose();
    void Button6Click();
    void Button1Click();
    void Exit1Click();
    void About1Click();
    void CommsPort1Click();
    void CloseConnection1Click();
    void LoadFile1Click();
    void WMUpdateStep(int WParam);

    // Start-up.
    std::uint16_t ReadResourceWord(const QString& Name);
    void LoadEmbeddedImage();
    void LoadPortSetting();
    void SavePortSetting();
    void OpenCommsPort();
    void SetProgramEnd();

    // Boot protocol, boot entry and the update: forwarders to the boot loader over FComms.
    static std::uint8_t SumBytes(const std::uint8_t* Data, std::uint16_t First, std::uint16_t Last);
    // 1 valid reply, 0 time-out, -1 wrong checksum or the wait stopped, -2 closing.
    static int BootTransaction(TVntrComms& Comms, std::uint8_t Cmd, std::uint8_t Count,
                               std::uint8_t DataLen, const std::uint8_t* Data,
                               std::uint16_t TimeOut, std::uint8_t* Reply);
    std::uint32_t ReadLoaderInfo();
    std::uint32_t ReadModelNumber();
    bool DisableBootMode();
    int RestartUnit();
    int EnterBootMode();
    bool EraseProgramMemory();
    bool SendProgramData();

    // Fields.
    TResourceStream* FResStream = nullptr;
    QString FIniDir;
    TVntrComms* FComms = nullptr;
    int FCommPortNo = 0;
    TImage FImage{};
    TRowFlags FRowUsed{};
    std::uint16_t FProcessorNo = 0;
    std::uint16_t FModelNo = 0;
    std::uint16_t FExpectedModelNo = 0;
    std::uint16_t FFirmwareVersion = 0;
    std::uint32_t FProgramEnd = 0;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void AddLine(const QString& text);
    void SetLastLine(const QString& text);
    void PostStep(int step);
    void RunStep(int step);
    // The boot loader over FComms, reporting to the log.
    TBootLoader BootLoader();

    QLabel* FPanels[2] = {nullptr, nullptr};
    bool FUpdating = false;       // Start pressed, the idle step not yet run
    bool FStepRunning = false;    // inside WMUpdateStep
    bool FCloseRequested = false; // the window was closed while a step ran
};

} // namespace zelflash

extern zelflash::TMainForm* MainForm;
