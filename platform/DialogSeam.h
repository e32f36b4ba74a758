// Test seam for message boxes and beeps: while a TDialogSeam is alive, no box is shown and no
// sound is played; each box is recorded and answered.
#pragma once

#include "platform/MsgDlgTypes.h"

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

struct TDialogRecord {
    enum class Source { MessageDlg, ShowMessage, ErrorReport };
    Source source = Source::MessageDlg;
    std::optional<TMsgDlgType> kind; // none for ShowMessage
    QString caption;
    QString text; // as the caller gave it (\r not converted)
    std::vector<TMsgDlgBtn> buttons;
    QString sound;  // the beep played since the previous box, empty if none
    int result = 0; // the answer the box returned
};

class TDialogSeam {
public:
    TDialogSeam();
    ~TDialogSeam();
    TDialogSeam(const TDialogSeam&) = delete;
    TDialogSeam& operator=(const TDialogSeam&) = delete;

    // Answers for the next boxes, in order. With none queued, a box takes its default button
    // (what Enter would press).
    void Answer(int modalResult) { FAnswers.push_back(modalResult); }
    // Called for every box before it is answered (it sees the box's record); a result other than
    // std::nullopt answers the box and takes precedence over queued answers.
    std::function<std::optional<int>(const TDialogRecord&)> OnBox;

    const std::vector<TDialogRecord>& Boxes() const { return FBoxes; }
    // Every sound played, in order.
    const std::vector<QString>& Sounds() const { return FSounds; }
    void Clear();

    // Used by the platform layer.
    static TDialogSeam* Active();
    int Show(TDialogRecord record);
    void Beep(const QString& sound);

private:
    std::deque<int> FAnswers;
    std::vector<TDialogRecord> FBoxes;
    std::vector<QString> FSounds;
    QString FPendingSound;
    TDialogSeam* FPrevious = nullptr;
};
