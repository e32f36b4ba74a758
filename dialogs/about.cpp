/*
 * Builds the about box: draws the logo and the BETA stamp into the form's images, makes OK close
 * it, then fills the labels from the executable's version block. ReadVersionInfo first sets all
 * ten version strings to N/A, takes the first translation to build the StringFileInfo prefix, and
 * reads each key into FVersionStrings at its 1-based index; the fixed info supplies the
 * pre-release flag that makes the stamp visible.
 */
#include "dialogs/about.h"

#include "platform/Application.h"
#include "platform/FormPlacement.h"
#include "platform/VersionInfo.h"

#include <QPainter>
#include <QPixmap>

TAboutBox* AboutBox = nullptr;

namespace {

// Our own logo: a ring with the letter Z, in the programs' blue.
QPixmap Logo(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A 3-pixel margin on each side; the ring is the largest centred square of the rest, so a 66 x
    // 52 image gives a 46-pixel circle.
    const QRectF area = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(3, 3, -3, -3);
    const qreal side = std::min(area.width(), area.height());
    const QRectF ring(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    p.setPen(QPen(QColor(0, 70, 160), side / 10));
    p.setBrush(QColor(220, 232, 250));
    p.drawEllipse(ring);
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    // The letter is 60% of the ring's side high.
    font.setPixelSize(static_cast<int>(side * 0.6));
    p.setFont(font);
    p.drawText(ring, Qt::AlignCenter, QStringLiteral("Z"));
    return pixmap;
}

// The pre-release watermark: a diagonal stamp reading BETA.
QPixmap BetaStamp() {
    QPixmap pixmap(130, 66);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing is centred on the pixmap's middle (65, 33) and turned 15 degrees anticlockwise; the
    // 104 x 38 rectangle from (-52, -19) sits centred there.
    p.translate(65, 33);
    p.rotate(-15);
    // Alpha 110 of 255 keeps the stamp translucent over the form.
    const QColor ink(200, 40, 40, 110);
    p.setPen(QPen(ink, 3));
    p.drawRoundedRect(QRectF(-52, -19, 104, 38), 6, 6);
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    font.setPixelSize(28);
    p.setFont(font);
    p.drawText(QRectF(-52, -19, 104, 38), Qt::AlignCenter, QStringLiteral("BETA"));
    return pixmap;
}

// Key k - 1 fills FVersionStrings entry k.
const char* const VersionKeys[] = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"};

} // namespace

TAboutBox::TAboutBox(QWidget* Owner, TAboutForm form) : TDialogForm(Owner) {
    setupUi(this);
    SetFixedBorder(this, TBorderIcons::SystemMenuMinimise);

    // The Zelflash form gets a lowered bevel and an unscaled logo centred in a 66 x 52 image at
    // (17, 24).
    if (form == TAboutForm::Zelflash) {
        Bevel2->setBevelStyle(TBevel::bsLowered);
        Image1->setScaledContents(false);
        Image1->setAlignment(Qt::AlignCenter);
        Image1->setGeometry(17, 24, 66, 52);
    }
    // Drawn after the geometry change so the logo takes the image's final size.
    Image1->setPixmap(Logo(Image1->size()));
    Image2->setPixmap(BetaStamp());
    OKButton->setFocus();

    // OK closes the box with modal result 1 (mrOk).
    SetModalResult(OKButton, this, 1);
    FormCreate();
}

void TAboutBox::FormCreate() {
    ReadVersionInfo();
}

void TAboutBox::ReadVersionInfo() {
    for (int i = 1; i <= 10; ++i)
        FVersionStrings[i] = QStringLiteral("N/A");

    const QString exeName = Application->ExeName();
    // Without a version block every entry stays N/A and the labels keep their design text.
    if (GetFileVersionInfoSize(exeName) == 0) return;

    bool preRelease = false;
    {
        TVersionBlock block;
        if (GetFileVersionInfo(exeName, block)) {
            TVersionValue value;
            if (VerQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), value) &&
                !value.translations->empty()) {
                const TVersionBlock::Translation first = value.translations->front();
                const QString prefix =
                    QString::asprintf("StringFileInfo\\%04X%04X\\", unsigned{first.language},
                                      unsigned{first.codePage});
                for (int i = 1; i <= 10; ++i)
                    if (VerQueryValue(block, prefix + QLatin1String(VersionKeys[i - 1]), value))
                        FVersionStrings[i] = *value.text;
            }
            // GetFixedFileInfo: the pre-release flag counts only inside the flags mask.
            if (VerQueryValue(block, QStringLiteral("\\"), value))
                preRelease = (value.fixedInfo->dwFileFlags & value.fixedInfo->dwFileFlagsMask &
                              VS_FF_PRERELEASE) != 0;
        }
    }

    Label1->setText(FVersionStrings[2]);
    const QString& fileVersion = FVersionStrings[3];
    const qsizetype lastDot = fileVersion.lastIndexOf(QLatin1Char('.'));
    Label2->setText(QStringLiteral("Version ") + fileVersion.left(std::max<qsizetype>(lastDot, 0)) +
                    QStringLiteral("  Build ") + fileVersion.mid(lastDot + 1));
    Label3->setText(FVersionStrings[5]);
    if (preRelease) Image2->setVisible(true);
}
