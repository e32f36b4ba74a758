/*
 * Converts text to an int leniently: blanks, a sign and a hex prefix are taken in that order, then
 * every remaining character must be a digit of the chosen base, else the default comes back.
 */
#include "core/NumberText.h"

#include <cstdint>

namespace {

int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= u'0' && u <= u'9')
        v = u - u'0';
    else if (u >= u'a' && u <= u'f')
        v = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        v = u - u'A' + 10;
    // A letter above the base, such as 'a' in decimal text, counts as no digit.
    return v < base ? v : -1;
}

} // namespace

int StrToIntDef(const QString& text, int defaultValue) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    int base = 10;
    // A lone '$', 'x' or 'X' switches to hexadecimal; '0x' needs two characters, so "0" alone
    // stays a decimal zero.
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }

    // Empty text, or text that ends after the sign or prefix such as "-" or "$", gives the
    // default.
    if (i == n) return defaultValue;

    // Magnitude up to 2^31 so that the most negative int still converts.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0) return defaultValue;
        value = value * base + d;
        // Checked after every digit, so value never grows past 2^31 and trailing blanks such as in
        // "5 " still fail as non-digits.
        if (value > limit) return defaultValue;
    }
    return static_cast<int>(negative ? -value : value);
}
