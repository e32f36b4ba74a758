// The factory MAC-address dialog: six octet fields, a serial number that fills the last three,
// and the write of the six octets to the unit over the serial link.
#pragma once

#include "platform/Widgets.h"
#include <QChar>

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBitBtn;
namespace Ui {
class TMACFrm;
}

namespace zelcfg {

class TMACFrm : public TDialogForm {
    Q_OBJECT
public:
    explicit TMACFrm(QWidget* Owner = nullptr);
    ~TMACFrm() override;

    QGroupBox* GroupBox1;
    QPushButton* Button1;
    QPushButton* Button2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLineEdit* Edit7;
    TBitBtn* BitBtn1;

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

private:
    std::unique_ptr<::Ui::TMACFrm> ui;
};

extern TMACFrm* MACFrm;

} // namespace zelcfg
