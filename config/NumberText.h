// Number typed into an edit box: converted with a default instead of an error.
#pragma once

#include <QString>

namespace zelcfg {

// Leading blanks are skipped, an optional sign is taken, then decimal digits, or hexadecimal
// digits (either case) after "$", "x", "X", "0x" or "0X". Any other text, or a value that does
// not fit an int, gives defaultValue.
int StrToIntDef(const QString& text, int defaultValue);

} // namespace zelcfg
