// A number typed into an edit box or read from a settings file: converted with a default
// instead of an error.
#pragma once

#include <QString>

// Leading blanks are skipped, an optional sign is taken, then the decimal digits 0 to 9, or
// hexadecimal digits (either case) after "$", "x", "X", "0x" or "0X". Any other text, or a value
// that does not fit an int, gives defaultValue.
int StrToIntDef(const QString& text, int defaultValue);
