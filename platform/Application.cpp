/*
 * Gives the forms' code one global application object, reached through Application, whose title
 * and main form live in the shared application state. It also defines an application class whose
 * notify sends any exception escaping an event handler to the error report, which ShowException
 * hands to an active dialog seam or else shows as a modal critical box over the main form.
 */
#include "platform/Application.h"

#include "platform/DialogSeam.h"
#include "platform/Widgets.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QToolTip>
#include <QWidget>

namespace {
TApplication theApplication;
}

TApplication* const Application = &theApplication;

void TApplication::SetTitle(const QString& title) {
    SetApplicationTitle(title);
    // Before the QApplication exists only the stored title changes; Qt's application name is set
    // only once an instance is there.
    if (QCoreApplication::instance()) QCoreApplication::setApplicationName(title);
}

QString TApplication::ExeName() const {
    return QCoreApplication::applicationFilePath();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate() {
    QCoreApplication::exit(0);
}

void TApplication::ShowException(const std::exception& e) {
    // The report ends the message with a full stop unless it already ends in punctuation.
    QString msg = QString::fromUtf8(e.what());
    if (!msg.isEmpty() && msg.back() > QLatin1Char('.')) msg += QLatin1Char('.');

    TDialogRecord record;
    record.source = TDialogRecord::Source::ErrorReport;
    record.kind = mtError;
    record.caption = Title();
    record.text = msg;
    record.buttons = {mbOK};
    // Under a test seam the report is recorded and answered instead of shown.
    if (TDialogSeam* seam = TDialogSeam::Active()) {
        seam->Show(record);
        return;
    }
    QMessageBox box(QMessageBox::Critical, record.caption, VclText(msg), QMessageBox::Ok,
                    MainForm());
    box.exec();
}

void TApplication::HandleException() {
    try {
        // Rethrows the exception being handled, so this must run inside a catch block.
        throw;
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(std::runtime_error("Unknown exception"));
    }
}

void TApplication::ActivateHint(const QPoint& cursorPos) {
    // Climbs from the widget under the cursor to the first one with a tooltip, stopping at its
    // top-level window.
    for (QWidget* w = QApplication::widgetAt(cursorPos); w; w = w->parentWidget()) {
        if (!w->toolTip().isEmpty()) {
            QToolTip::showText(cursorPos, w->toolTip(), w);
            return;
        }
        if (w->isWindow()) break;
    }
}

TZelApplication::TZelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TZelApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverWithErrorReport([&] { return QApplication::notify(receiver, event); });
}
