#pragma once
// TTimer: a GUI-thread timer. Enabling an enabled timer keeps its running period; re-enabling a
// disabled one, or changing the interval, starts a full interval. It runs only with Interval > 0.
#include <QObject>
#include <QTimer>
#include <functional>

class TTimer : public QObject {
public:
    explicit TTimer(QObject* AOwner = nullptr);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    int Interval() const { return FInterval; }
    void SetInterval(int Value);

    std::function<void()> OnTimer;

private:
    void UpdateTimer();

    QTimer FTimer;
    bool FEnabled = true;
    int FInterval = 1000;
};
