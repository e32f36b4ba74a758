// Small widgets for behaviours of the original toolkit that Qt lacks.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QString>
#include <QTabWidget>
#include <QToolButton>

// Captions use \r as a line break; Qt wants \n.
QString VclText(const QString& text);

// A tab widget whose tabs can be hidden and highlighted; a page is addressed by its widget.
class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);

    void SetTabVisible(QWidget* page, bool visible);
    bool TabVisible(QWidget* page) const;
    void SetHighlighted(QWidget* page, bool highlighted);
    bool Highlighted(QWidget* page) const;

protected:
    void tabInserted(int index) override;

private:
    void ShowHighlight(int index);
};

// The same, for a page of any TPageControl (false / nothing when the page is in none).
bool TabHighlighted(QWidget* page);
void SetTabHighlighted(QWidget* page, bool highlighted);
bool TabVisible(QWidget* page);
void SetTabVisible(QWidget* page, bool visible);

// A bevel: lines or a box drawn sunken or raised, nothing else.
class TBevel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(BevelShape bevelShape READ bevelShape WRITE setBevelShape)
    Q_PROPERTY(BevelStyle bevelStyle READ bevelStyle WRITE setBevelStyle)
public:
    enum BevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
    Q_ENUM(BevelShape)
    enum BevelStyle { bsLowered, bsRaised };
    Q_ENUM(BevelStyle)

    explicit TBevel(QWidget* parent = nullptr);
    BevelShape bevelShape() const { return FShape; }
    void setBevelShape(BevelShape shape);
    BevelStyle bevelStyle() const { return FStyle; }
    void setBevelStyle(BevelStyle style);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    BevelShape FShape = bsBox;
    BevelStyle FStyle = bsLowered;
};

// A shape outline (no fill) drawn with a pen colour.
class TShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor penColor READ penColor WRITE setPenColor)
public:
    explicit TShape(QWidget* parent = nullptr);
    QColor penColor() const { return FPenColor; }
    void setPenColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor FPenColor = Qt::black;
};

// A push button with a glyph above (or left of) a caption that may span lines.
class TBitBtn : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(GlyphLayout glyphLayout READ glyphLayout WRITE setGlyphLayout)
public:
    enum GlyphLayout { blGlyphLeft, blGlyphTop };
    Q_ENUM(GlyphLayout)

    explicit TBitBtn(QWidget* parent = nullptr);
    // Sets the caption; \r is a line break.
    void SetCaption(const QString& caption);
    QString Caption() const { return text(); }
    void SetGlyph(const QIcon& glyph);
    GlyphLayout glyphLayout() const { return FLayout; }
    void setGlyphLayout(GlyphLayout layout);

protected:
    bool event(QEvent* e) override;

private:
    void ApplyStyle();
    GlyphLayout FLayout = blGlyphTop;
};

class QAbstractButton;

// A modal form as the programs' dialogs are: Escape does nothing (no button is the cancel
// button), the close box gives Cancel (2), and it is centred on the main form also without an
// owner.
class TDialogForm : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// A button with a modal result: clicking it closes its dialog with that result.
void SetModalResult(QAbstractButton* button, QDialog* dialog, int modalResult);
