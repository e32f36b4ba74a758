// Steps that the settings pages of the main window share: the octet fields, the refusal of
// invalid input, and the end of a read or a send that reached the unit.
#pragma once

#include "config/Main1.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

class QLineEdit;
class QPushButton;
class QWidget;

namespace zelcfg {

using FieldEdits = decltype(TMainForm::FFieldEdits);

// A box takes three characters as typed, but a unit's value of four or five digits is shown
// whole: cut to three, it would read as another number and could be sent as one.
inline constexpr int OctetFieldLength = 3;

// The octet fields Edits[First .. First + Values.size() - 1] as numbers 0 to 255; the first
// field that does not convert is returned, nullptr when all do.
QLineEdit* ReadOctetFields(const FieldEdits& Edits, std::size_t First,
                           std::span<std::uint16_t> Values);
// The values into the same fields, each as at least three digits.
void ShowOctetFields(const FieldEdits& Edits, std::size_t First,
                     std::span<const std::uint16_t> Values);

// A send stopped on invalid input: the wait window hidden and the cursor back without the
// closing pause, the message, and the focus on Field once the controls are enabled again.
void RefuseInvalidData(TMainForm& F, const QString& Msg, QLineEdit* Field);

// The end of a read that reached the unit: the closing steps, then the error box on failure, or
// OkText (when not empty) on success.
void FinishRead(TMainForm& F, int Result, const QString& ErrorText, const QString& OkText = {});
// The end of a send that reached the unit: the closing steps; on success the page has no unsent
// changes any more and OkText is shown, otherwise ErrorText.
void FinishSend(TMainForm& F, int Result, QWidget* Page, QPushButton* Send, const QString& OkText,
                const QString& ErrorText);

} // namespace zelcfg
