/*
 * Test seams form a stack: each new seam becomes the active one and its destructor restores the
 * one before, so seams must be destroyed in reverse order of creation. Show attaches the sound of
 * the last beep, then answers from OnBox, else the oldest queued answer, else the box's default
 * button, and records the box with that result.
 */
#include "platform/DialogSeam.h"

namespace {
TDialogSeam* activeSeam = nullptr;
}

TDialogSeam::TDialogSeam() : FPrevious(activeSeam) {
    activeSeam = this;
}

TDialogSeam::~TDialogSeam() {
    activeSeam = FPrevious;
}

TDialogSeam* TDialogSeam::Active() {
    return activeSeam;
}

void TDialogSeam::Clear() {
    FAnswers.clear();
    FBoxes.clear();
    FSounds.clear();
    FPendingSound.clear();
}

int TDialogSeam::Show(TDialogRecord record) {
    record.sound = FPendingSound;
    FPendingSound.clear();

    std::optional<int> answer;
    if (OnBox) answer = OnBox(record);
    if (!answer && !FAnswers.empty()) {
        answer = FAnswers.front();
        FAnswers.pop_front();
    }
    if (!answer) {
        TMsgDlgButtons set;
        for (TMsgDlgBtn b : record.buttons)
            set << b;
        answer = MsgDlgButtonResult(MsgDlgDefaultButton(set));
    }
    record.result = *answer;
    FBoxes.push_back(std::move(record));
    return *answer;
}

void TDialogSeam::Beep(const QString& sound) {
    FSounds.push_back(sound);
    FPendingSound = sound;
}
