// The diagnostics poll: the unit's 40-register block, shown on the G50 and Diagnostics pages,
// followed by the keep-alive; four failed polls in a row end the connection.
#include "config/Main1.h"
#include "core/RegisterMap.h"
#include "dialogs/BeepMessageDlg.h"
#include "platform/Widgets.h"

#include <QPainter>
#include <QPixmap>
#include <QProgressBar>

#include <algorithm>
#include <span>

namespace zelcfg {

namespace {

const QColor clGreen(0, 128, 0);
const QColor clNavy(0, 0, 128);
const QColor clMaroon(128, 0, 0);
const QColor clRed(255, 0, 0);

constexpr std::uint16_t RegistrationEnabledBit = 1u << 1;
constexpr std::uint16_t RegistrationTicks = (1u << 2) | (1u << 3);
constexpr std::uint16_t Switch1OffBit = 1u << 5;
constexpr std::uint16_t Switch2OffBit = 1u << 4;

// Four failed polls in a row lose the connection.
constexpr int MaxPollFailures = 3;

int RxRingUsePercent(std::uint16_t WritePos, std::uint16_t ReadPos) {
    // From the read position forward to the write position. Positions outside the ring give
    // figures above 100, which are shown as read.
    const int a = WritePos;
    const int b = ReadPos;
    int n = a >= b ? a - b - 1 : a + RxRingSize - b - 1;
    if (n < 0) n = 0;
    if (n > 0) n = n * 100 / RxRingSize;
    return n;
}

void ShowTxBuffers(TMainForm& f, int Count, std::span<const std::uint16_t> States) {
    f.Panel1->setVisible(false);
    f.TxBuffCnt_Lab->setText(QString::number(Count));

    // The block holds no more than 15 states (registers 38 and 39 carry other data), so a
    // larger count is shown as read but the strip draws the 15 states there are.
    const int cells = std::min<int>(Count, MaxTxBuffers);
    // The cell width comes from the strip's own width, so the strip only ever shrinks.
    const int w = f.Image1->width() / cells;
    const int h = f.Image1->height();
    f.Image1->resize(cells * w, h);
    f.Bevel7->resize(cells * w + 1, f.Bevel7->height());

    QPixmap strip(cells * w, h);
    if (!strip.isNull()) {
        strip.fill(Qt::white);
        QPainter painter(&strip);
        for (int i = 0; i < cells; ++i)
            painter.fillRect(i * w, 0, w - 1, h, States[i] != 0 ? clGreen : clMaroon);
    }
    f.Image1->setPixmap(strip);
    f.Image1->repaint();
}

void ShowDiagnostics(TMainForm& f, const std::array<std::uint16_t, DiagnosticsCount>& regs) {
    // Activity: the registration ticks mean nothing while registration is off.
    f.FG50Flags = regs[G50ActivityRegister];
    f.FBACnetFlags = regs[BACnetActivityRegister];
    const bool registration = (f.FBACnetFlags & RegistrationEnabledBit) != 0;
    if (!registration) f.FBACnetFlags &= static_cast<std::uint16_t>(~RegistrationTicks);
    f.ShowActivityFlags();
    f.Label46->setEnabled(registration);
    f.Label47->setEnabled(registration);

    // Link states on the G50 page; the M-NET state means nothing without the G50 link.
    if (regs[G50LinkRegister] != 0) {
        SetFontColor(f.Label32, clGreen);
        f.Label32->setText(QStringLiteral("G50 Comms Link OK"));
        if (regs[MnetStateRegister] != 0) {
            SetFontColor(f.Label31, clGreen);
            f.Label31->setText(QStringLiteral("Mnet Comms OK"));
        } else {
            SetFontColor(f.Label31, clNavy);
            f.Label31->setText(QStringLiteral("Mnet Comms Initialising..."));
        }
    } else {
        SetFontColor(f.Label32, clMaroon);
        f.Label32->setText(QStringLiteral("G50 Comms Link Error"));
        SetFontColor(f.Label31, clMaroon);
        f.Label31->setText(QStringLiteral("Mnet Comms State Unknown"));
    }

    // Receiver.
    f.NIC_Pkt_Lab->setText(QString::number(regs[RxPendingRegister]));
    const int use = RxRingUsePercent(regs[RxRingWriteRegister], regs[RxRingReadRegister]);
    f.Label35->setText(QString::number(use) + QLatin1Char('%'));
    SetProgressPosition(f.ProgressBar1, use);
    f.NICRev_Lab->setText(QString::number(regs[NicRevisionRegister]));

    // Transmitter.
    const int count = regs[TxBufferCountRegister];
    if (count == 0)
        f.Panel1->setVisible(true);
    else
        ShowTxBuffers(f, count,
                      std::span<const std::uint16_t>(regs).subspan(TxBufferStateRegister));

    // Bit switches of bank A: a set bit is a switch that is off.
    const bool switch1Off = (regs[BitSwitchRegister] & Switch1OffBit) != 0;
    SetFontColor(f.Label52, switch1Off ? clRed : clGreen);
    f.Label52->setText(switch1Off ? QStringLiteral("OFF") : QStringLiteral("ON"));
    f.Label54->setText(switch1Off
                           ? QStringLiteral("Auto mode will report as Auto.")
                           : QStringLiteral("Auto mode will report as AutoHeat or AutoCool."));
    const bool switch2Off = (regs[BitSwitchRegister] & Switch2OffBit) != 0;
    SetFontColor(f.Label53, switch2Off ? clRed : clGreen);
    f.Label53->setText(switch2Off ? QStringLiteral("OFF") : QStringLiteral("ON"));
    f.Label55->setText(VclText(
        switch2Off ? QStringLiteral("All Present-Value and Priority Arrays are initialised at "
                                    "power-up.\rOutput object PV =\r Last Commanded PV (Highest "
                                    "Priority).")
                   : QStringLiteral("All Present-Value and Priority Arrays are preserved.\rOutput "
                                    "object PV = Input object PV.")));

    // G50 poll state: high byte on the bar (2 to 10), low byte the group being polled.
    SetProgressPosition(f.G50_Poll_State_ProgBar, regs[G50PollStateRegister] >> 8);
    f.G50_Group_Poll_Lab->setText(QString::number(regs[G50PollStateRegister] & 0xFF));
}

} // namespace

void TMainForm::PollDiagnostics() {
    // Zeroed, so that a reply with fewer values than asked shows zeros, never stale values.
    std::array<std::uint16_t, DiagnosticsCount> regs{};
    const int result =
        ReadRegisters(RuntimeTable, FnReadRegisters, DiagnosticsRegister, DiagnosticsCount, regs);

    if (result == 1) {
        ShowDiagnostics(*this, regs);
        // Its result does not count: only the block read tells whether the unit is there.
        WriteRegister(NetworkTable, FnKeepAlive, KeepAliveRegister, KeepAliveValue);
        FPollFailures = 0;
        return;
    }

    // A poll cut short by closing the connection is no sign of a lost unit.
    if (FClosing) return;
    ++FPollFailures;
    if (FPollFailures > MaxPollFailures) {
        BeepMessageDlg(FViaSerial ? QStringLiteral("The Connection Has Been Lost.")
                                  : QStringLiteral("Network Connection Has Been Lost."),
                       mtWarning, TMsgDlgButtons{mbOK}, 0);
        BeginCloseConnection();
    }
}

} // namespace zelcfg
