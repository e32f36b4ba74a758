// The ping dialog: four ICMP echo requests to the connection page's address, one line each.
#pragma once

#include "platform/IdIcmpClient.h"
#include "platform/MessageWindow.h"
#include "platform/Widgets.h"
#include "ui_PingDisp.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace zelcfg {

constexpr std::uint32_t WM_NEXTPING = 0x8190; // WM_APP + $190

// A moment as time of day in milliseconds and day number.
struct TTimeStamp {
    int Time = 0;
    int Date = 0;
};
// Now, in UTC, so that a change of local time (summer time) never enters a measured interval.
TTimeStamp NowTimeStamp();
// Milliseconds from `from` to `to`, plus 1; true across midnight.
int ElapsedMsPlusOne(const TTimeStamp& from, const TTimeStamp& to);

// Edit23..Edit26 of the main window converted, each 0..255; otherwise "Invalid IP Address
// Selected." and false.
bool ReadPingAddress(std::array<int, 4>& octets);

class TPingForm : public TDialogForm, public ::Ui::TPingForm {
    Q_OBJECT
public:
    explicit TPingForm(QWidget* Owner = nullptr);
    ~TPingForm() override;

    TIdIcmpClient* IdIcmpClient1;

    TTimeStamp FStartStamp;
    TTimeStamp FReplyStamp;
    int FAttempt = 0;
    QString FHost;

    void FormShow();
    void WMNextPing(TMessage& Message);
    void SendPing();
    void IdIcmpClient1Reply(QObject* ASender, const TReplyStatus& AReplyStatus);

    HWND Handle() const { return FHandle; }
    // Test seam: the clock the stamps are taken from.
    std::function<TTimeStamp()> Clock = NowTimeStamp;

    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void WndProc(TMessage& Message);

    HWND FHandle = 0;
    bool FRunning = false;  // from the show until the dialog closes
    bool FFinished = false; // the fourth line is in and the cursor restored
};

extern TPingForm* PingForm;

} // namespace zelcfg
