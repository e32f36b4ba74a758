/*
 * Qt widgets for behaviours of another toolkit: a tab widget that keeps a highlight flag as a
 * dynamic property on each page and colours that tab's text; free functions that find a page's
 * enclosing TPageControl; hand-drawn bevel and outline widgets; a tool button whose style follows
 * its glyph; and a dialog whose close gives 2 while Escape does nothing.
 */
#include "platform/Widgets.h"

#include "platform/FormPlacement.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTabBar>

QString VclText(const QString& text) {
    QString t = text;
    // CRLF is replaced before a lone CR, or "\r\n" would become two line breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

namespace {
// Kept on the page widget, so the flag goes with the page and tabInserted can restore its colour
// on re-insertion.
const char* const HighlightedProperty = "zelHighlighted";

TPageControl* PageControlOf(QWidget* page) {
    // Starts at the page's parent and walks up, because a QTabWidget's pages sit inside its inner
    // stacked widget rather than directly under it.
    for (QWidget* w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* control = qobject_cast<TPageControl*>(w)) return control;
    return nullptr;
}
} // namespace

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {}

void TPageControl::SetTabVisible(QWidget* page, bool visible) {
    const int index = indexOf(page);
    // A page that is not in this control is ignored.
    if (index >= 0) setTabVisible(index, visible);
}

bool TPageControl::TabVisible(QWidget* page) const {
    const int index = indexOf(page);
    return index >= 0 && isTabVisible(index);
}

void TPageControl::SetHighlighted(QWidget* page, bool highlighted) {
    const int index = indexOf(page);
    if (index < 0) return;
    page->setProperty(HighlightedProperty, highlighted);
    ShowHighlight(index);
}

bool TPageControl::Highlighted(QWidget* page) const {
    // The flag reads false for a page not in this control, even if its property is set.
    return indexOf(page) >= 0 && page->property(HighlightedProperty).toBool();
}

void TPageControl::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    // A page inserted with the property already true is coloured at once.
    ShowHighlight(index);
}

void TPageControl::ShowHighlight(int index) {
    const bool on = widget(index)->property(HighlightedProperty).toBool();
    // An invalid QColor puts the tab's text back to the bar's default colour.
    tabBar()->setTabTextColor(index, on ? palette().color(QPalette::Highlight) : QColor());
}

bool TabHighlighted(QWidget* page) {
    TPageControl* control = PageControlOf(page);
    return control && control->Highlighted(page);
}

void SetTabHighlighted(QWidget* page, bool highlighted) {
    // Nothing happens for a page that is in no TPageControl.
    if (TPageControl* control = PageControlOf(page)) control->SetHighlighted(page, highlighted);
}

bool TabVisible(QWidget* page) {
    TPageControl* control = PageControlOf(page);
    return control && control->TabVisible(page);
}

void SetTabVisible(QWidget* page, bool visible) {
    if (TPageControl* control = PageControlOf(page)) control->SetTabVisible(page, visible);
}

TBevel::TBevel(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to the widgets beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::setBevelShape(BevelShape shape) {
    FShape = shape;
    update();
}

void TBevel::setBevelStyle(BevelStyle style) {
    FStyle = style;
    update();
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    // Lowered: dark above and left, light below and right; raised the other way round.
    const QColor first = FStyle == bsLowered ? shadow : light;
    const QColor second = FStyle == bsLowered ? light : shadow;
    // Coordinates of the last column and row; e.g. a 100x20 bevel gives r = 99, b = 19.
    const int r = width() - 1, b = height() - 1;
    const auto line = [&p](const QColor& c, int x1, int y1, int x2, int y2) {
        p.setPen(c);
        p.drawLine(x1, y1, x2, y2);
    };
    switch (FShape) {
    case bsBox:
        line(first, 0, 0, r, 0);
        line(first, 0, 0, 0, b);
        line(second, 0, b, r, b);
        line(second, r, 0, r, b);
        break;
    case bsFrame:
        p.setPen(first);
        // With a one-pixel pen, drawRect spans width+1 pixels, so the two frames cover 0..r-1 and
        // 1..r, one pixel apart.
        p.drawRect(0, 0, r - 1, b - 1);
        p.setPen(second);
        p.drawRect(1, 1, r - 1, b - 1);
        break;
    case bsTopLine:
        line(first, 0, 0, r, 0);
        line(second, 0, 1, r, 1);
        break;
    case bsBottomLine:
        line(first, 0, b - 1, r, b - 1);
        line(second, 0, b, r, b);
        break;
    case bsLeftLine:
        line(first, 0, 0, 0, b);
        line(second, 1, 0, 1, b);
        break;
    case bsRightLine:
        line(first, r - 1, 0, r - 1, b);
        line(second, r, 0, r, b);
        break;
    case bsSpacer:
        break;
    }
}

TShape::TShape(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TShape::setPenColor(const QColor& color) {
    FPenColor = color;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(FPenColor);
    p.setBrush(Qt::NoBrush);
    // The minus one keeps the right and bottom edges inside the widget, because a one-pixel pen's
    // rectangle covers width+1 pixels.
    p.drawRect(0, 0, width() - 1, height() - 1);
}

TBitBtn::TBitBtn(QWidget* parent) : QToolButton(parent) {
    // StrongFocus lets the button take focus by both Tab and click.
    setFocusPolicy(Qt::StrongFocus);
    ApplyStyle();
}

void TBitBtn::SetCaption(const QString& caption) {
    setText(VclText(caption));
}

void TBitBtn::SetGlyph(const QIcon& glyph) {
    setIcon(glyph);
    ApplyStyle();
}

void TBitBtn::setGlyphLayout(GlyphLayout layout) {
    FLayout = layout;
    ApplyStyle();
}

bool TBitBtn::event(QEvent* e) {
    // A glyph set by the form's setup arrives through setIcon(); pick the layout before showing.
    if (e->type() == QEvent::Polish) ApplyStyle();
    return QToolButton::event(e);
}

void TBitBtn::ApplyStyle() {
    // With no icon only the text shows; blGlyphTop puts the text under the icon and blGlyphLeft
    // beside it.
    if (icon().isNull())
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    else
        setToolButtonStyle(FLayout == blGlyphTop ? Qt::ToolButtonTextUnderIcon
                                                 : Qt::ToolButtonTextBesideIcon);
}

void TDialogForm::reject() {
    // The close box and any other reject give 2 instead of QDialog's Rejected (0).
    done(2);
}

void TDialogForm::keyPressEvent(QKeyEvent* event) {
    // Escape is swallowed before QDialog sees it, because QDialog would turn it into reject() and
    // so into 2.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDialogForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a dialog without a parent is centred here; a parented one keeps Qt's own placement.
    if (!parentWidget()) CentreOnMainForm(this);
}

void SetModalResult(QAbstractButton* button, QDialog* dialog, int modalResult) {
    // With the dialog as context, the connection ends when the dialog is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, dialog,
                     [dialog, modalResult] { dialog->done(modalResult); });
}
