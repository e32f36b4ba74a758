// The factory MAC-address dialog: six octet fields, a serial number that fills the last three,
// and the write of the six octets to the unit over the serial link.
#pragma once

#include "platform/Widgets.h"
#include "ui_SetMAC.h"

#include <QChar>
#include <array>

namespace zelcfg {

class TMACFrm : public TDialogForm, public ::Ui::TMACFrm {
    Q_OBJECT
public:
    explicit TMACFrm(QWidget* Owner = nullptr);

    std::array<QLineEdit*, 6> FOctetEdits{};

    void FormCreate();
    void FormShow();
    // Key = 0 discards the key.
    void Edit4KeyPress(QObject* Sender, QChar& Key);
    void BitBtn1Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void SendMACAddress();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TMACFrm* MACFrm;

} // namespace zelcfg
