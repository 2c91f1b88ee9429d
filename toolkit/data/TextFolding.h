#pragma once
// How the catalogue tells texts apart when it ignores case: one code point
// folded at a time, straight from UTF-8 or from UTF-16, so that a scan over
// many rows needs no allocation. The folding `like` and the "same book" rule
// both fold this way.

#include <QChar>

namespace textfolding {

// Folds one code point: no case told apart in any alphabet, and "ё" equal to
// "е" as Russian readers expect. ASCII and Cyrillic without a table look-up,
// the rest by Unicode simple case folding.
inline char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0x0400 && c <= 0x04FF) {
        if (c == 0x0401 || c == 0x0451) // Ё ё
            return 0x0435;               // е
        if (c >= 0x0410 && c <= 0x042F)
            return c + 0x20;
        if (c >= 0x0400 && c <= 0x040F)
            return c + 0x50;
        if (c >= 0x0430 && c <= 0x045F)
            return c;
    }
    return QChar::toCaseFolded(c);
}

// Decodes one UTF-8 sequence; a malformed byte stands for itself so that no
// input can stop the scan.
inline char32_t decode(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char b = *p++;
    if (b < 0x80)
        return b;
    int extra;
    char32_t c;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        c = b & 0x07;
    } else {
        return b;
    }
    if (end - p < extra)
        return b;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return b;
    }
    for (int i = 0; i < extra; ++i)
        c = (c << 6) | (*p++ & 0x3F);
    return c;
}

} // namespace textfolding
