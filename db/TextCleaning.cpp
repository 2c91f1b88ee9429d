/*
 * Cleans or judges text by one shared test, isUnwantedCharacter, with line breaks and tabs treated
 * apart according to the text's shape. cleanOutsideText makes the cleaned text,
 * cleanedCharacterCount only counts what would remain, and utf8TextFault changes nothing but names
 * the first fault in raw bytes. The first two must agree on what is kept, so a change to one
 * belongs in the other.
 */
#include "TextCleaning.h"

#include <algorithm>

namespace catalogue {

namespace {

bool isLineBreakOrTab(char32_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r';
}

QString codePoint(char32_t c)
{
    // Padded to four digits: 7 gives U+0007.
    return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

} // namespace

CleanedText cleanOutsideText(const QString &text, TextShape shape)
{
    const auto unwanted = [shape](QChar c) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F) // the common case, first
            return false;
        return isUnwantedCharacter(u) || (shape == TextShape::Line && isLineBreakOrTab(u));
    };
    if (std::none_of(text.cbegin(), text.cend(), unwanted))
        return {text, 0};
    CleanedText out;
    out.text.reserve(text.size());
    for (const QChar c : text) {
        const char32_t u = c.unicode();
        // Tested first, so that in a line a break becomes a space and words stay apart. "\r\n"
        // gives two spaces and counts as two.
        if (isLineBreakOrTab(u) && shape == TextShape::Line) {
            out.text += QLatin1Char(' ');
            ++out.dropped;
        } else if (isUnwantedCharacter(u)) {
            ++out.dropped;
        } else {
            out.text += c;
        }
    }
    return out;
}

qsizetype cleanedCharacterCount(const QString &text, TextShape shape)
{
    qsizetype count = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Skipping the low half counts a surrogate pair once, so an emoji of two units is one
        // character. A tab in a line counts, as its space would.
        if (c.isLowSurrogate() || (isUnwantedCharacter(u) && !(shape == TextShape::Line && isLineBreakOrTab(u))))
            continue;
        ++count;
    }
    return count;
}

QString utf8TextFault(const char *bytes, qsizetype size)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype characters = 0;
    for (qsizetype i = 0; i < size; ++characters) {
        const unsigned char lead = b[i];
        char32_t c = lead;
        int length = 1;
        if (lead >= 0x80) {
            char32_t least = 0;
            // C0 and C1 could only begin overlong forms, and leads above F4 only values past
            // U+10FFFF.
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2, c = lead & 0x1F, least = 0x80;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3, c = lead & 0x0F, least = 0x800;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4, c = lead & 0x07, least = 0x10000;
            } else {
                return QStringLiteral("не UTF-8 (байт %1)").arg(i + 1);
            }
            if (i + length > size)
                return QStringLiteral("не UTF-8 (байт %1)").arg(i + 1);
            for (int k = 1; k < length; ++k) {
                if ((b[i + k] & 0xC0) != 0x80)
                    return QStringLiteral("не UTF-8 (байт %1)").arg(i + k + 1);
                // Each following byte adds six bits: E2 80 8B goes 0x2, 0x80, 0x200B.
                c = (c << 6) | (b[i + k] & 0x3F);
            }
            // Refuses a value written longer than needed (E0 80 80 gives 0, below 0x800) and
            // surrogates (ED A0 80 gives U+D800).
            if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                return QStringLiteral("не UTF-8 (байт %1)").arg(i + 1);
        }
        // This fault is placed by character, the encoding faults by byte, both counted from 1.
        if (isUnwantedCharacter(c))
            return QStringLiteral("невидимый или управляющий знак %1 (знак %2)").arg(codePoint(c)).arg(characters + 1);
        i += length;
    }
    return QString();
}

} // namespace catalogue
