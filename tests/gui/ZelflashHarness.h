// Zelflash's main window as the program creates it, in a settings directory of its own, with
// its COM1 on a pty whose far end a simulated boot loader plays; and the same line without a
// window, for the boot loader on its own.
#pragma once

#include "dialogs/about.h"
#include "dialogs/commsel.h"
#include "link/VntrComms.h"
#include "platform/Application.h"
#include "platform/DialogSeam.h"
#include "platform/ResourceStream.h"
#include "sim/BootLoaderSim.h"
#include "support/PtyPair.h"
#include "support/WaitUntil.h"
#include "updater/BootLoader.h"
#include "updater/Main1.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zelflash_test {

// A 16-bit resource word, little-endian.
inline QByteArray Word(std::uint16_t v) {
    QByteArray word(2, '\0');
    word[0] = char(v & 0xFF);
    word[1] = char(v >> 8);
    return word;
}

// An image whose bytes differ from the generated one, so that a test sees which image was sent.
inline QByteArray TestImage(int size = 65536) {
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 31 + i / 128) & 0xFF);
    return image;
}

inline std::map<QString, QByteArray> Resources(std::uint16_t model, std::uint16_t processor = 2525,
                                               std::uint16_t version = 105,
                                               QByteArray image = TestImage()) {
    return {{"KP_NUM", Word(model)},
            {"PROC_NUM", Word(processor)},
            {"FW_VER", Word(version)},
            {"HFILE", std::move(image)}};
}

// Dispatches events until pred holds or the time runs out; the result of pred.
using testsupport::WaitUntil;

class Harness {
public:
    Harness() : FOldCwd(QDir::currentPath()) {
        QDir::setCurrent(FDir.path());
        SetPort(1, FPty.SlavePath());
        if (!AboutBox) AboutBox = new TAboutBox(nullptr, TAboutBox::TAboutForm::Zelflash);
        if (!CommSelFrm) CommSelFrm = new TCommSelFrm(nullptr);
    }
    ~Harness() {
        if (FForm) delete FForm.data();
        FSim.reset();
        QDir::setCurrent(FOldCwd);
        for (int n : FPorts)
            qunsetenv(qPrintable(QString("ZEL_COM%1").arg(n)));
    }

    void SetPort(int n, const std::string& path) {
        qputenv(qPrintable(QString("ZEL_COM%1").arg(n)), QByteArray::fromStdString(path));
        FPorts.push_back(n);
    }
    bool WriteIni(const QByteArray& text) {
        QFile f(IniPath());
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }
    QString IniPath() const { return FDir.path() + "/Zelflash.Ini"; }
    QByteArray IniText() const {
        QFile f(IniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The unit on COM1; its model decides the boot-entry request it takes.
    sim::BootLoaderSim& Sim(std::uint16_t unitModel = 5109) {
        if (!FSim)
            FSim = std::make_unique<sim::BootLoaderSim>(
                FPty.MasterFd(), [this] { return FPty.SlaveBaudRate(); }, unitModel);
        return *FSim;
    }

    // Creates the main window, with the program's resources or the given ones.
    zelflash::TMainForm& Start(std::optional<std::map<QString, QByteArray>> resources = {}) {
        Application->SetTitle("");
        std::optional<TResourceOverride> seam;
        if (resources) seam.emplace(*resources);
        FForm = new zelflash::TMainForm;
        MainForm = FForm.data();
        return *FForm;
    }
    zelflash::TMainForm* Form() const { return FForm.data(); }

    // Presses Start and runs the update to its end (Start enabled again).
    bool RunUpdate(int timeoutMs = 60000) {
        FForm->Button6->click();
        return WaitUntil([this] { return !FForm || FForm->Button6->isEnabled(); }, timeoutMs);
    }

    QStringList Log() const {
        QStringList lines;
        for (int i = 0; i < FForm->ListBox1->count(); ++i)
            lines << FForm->ListBox1->item(i)->text();
        return lines;
    }

    PtyPair& Pty() { return FPty; }
    TDialogSeam& Dialogs() { return FDialogs; }

private:
    QString FOldCwd;
    QTemporaryDir FDir;
    PtyPair FPty;
    TDialogSeam FDialogs;
    std::unique_ptr<sim::BootLoaderSim> FSim;
    QPointer<zelflash::TMainForm> FForm;
    std::vector<int> FPorts;
};

// The serial component as the updater's start-up opens it (115200 baud, 8N1, 500-byte buffer) on
// COM1, a pty whose far end a simulated unit plays, or the test itself without a unit. No window.
class BootLine {
public:
    explicit BootLine(std::optional<std::uint16_t> unitModel = 5109) {
        if (unitModel)
            FSim = std::make_unique<sim::BootLoaderSim>(
                FPty.MasterFd(), [this] { return FPty.SlaveBaudRate(); }, *unitModel);
        qputenv("ZEL_COM1", QByteArray::fromStdString(FPty.SlavePath()));
        FComms.BaudRate = 115200;
        FComms.Parity = TParity::None;
        FComms.DataBits = 8;
        FComms.StopBits = TStopBits::sb1;
        FComms.CommPort = TComport::COM1;
        FComms.RxBufferSize = 500;
        FOpened = FComms.Open();
    }
    ~BootLine() {
        FComms.Close();
        qunsetenv("ZEL_COM1");
    }
    BootLine(const BootLine&) = delete;
    BootLine& operator=(const BootLine&) = delete;

    bool Opened() const { return FOpened; }
    PtyPair& Pty() { return FPty; }
    sim::BootLoaderSim& Sim() { return *FSim; }
    TVntrComms& Comms() { return FComms; }

private:
    PtyPair FPty;
    std::unique_ptr<sim::BootLoaderSim> FSim;
    bool FOpened = false;
    TVntrComms FComms; // last: closed before the unit and the pty go
};

} // namespace zelflash_test
