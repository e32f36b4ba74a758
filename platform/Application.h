// The application object: title, message processing, the default error report and hint activation.
#pragma once

#include "platform/ApplicationState.h"

#include <QApplication>
#include <QPoint>
#include <QString>
#include <exception>

class QWidget;

class TApplication {
public:
    QString Title() const { return ApplicationTitle(); }
    void SetTitle(const QString& title);

    // The form that dialogs centre on ("the main window").
    QWidget* MainForm() const { return ApplicationMainForm(); }
    void SetMainForm(QWidget* form) { SetApplicationMainForm(form); }

    // Path of the running program's own file.
    QString ExeName() const;

    // Dispatches every message that is waiting; returns at once when there is none.
    void ProcessMessages();
    // Ends the message loop once control returns to it.
    void Terminate();

    // Shows an error box (caption: the title) with the exception's message, and returns.
    void ShowException(const std::exception& e);
    // The default error report for whatever is being handled (call inside a catch block).
    void HandleException();

    // Shows the hint of the control under the given screen position at once.
    void ActivateHint(const QPoint& cursorPos);
};

extern TApplication* const Application;

// The programs' QApplication: an exception escaping an event handler goes to the default error
// report, and the program goes on.
class TZelApplication : public QApplication {
public:
    TZelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// What notify() does around one delivery; separate so that it can be exercised without a second
// QApplication.
template <typename Deliver> bool DeliverWithErrorReport(Deliver&& deliver) {
    try {
        return deliver();
    } catch (...) {
        Application->HandleException();
        return false;
    }
}
