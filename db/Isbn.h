#pragma once
// The ISBN of a book: read from what a person types or a scanner sends,
// kept as typed (digits and X) beside its 13-digit form, by which books are
// matched. A wrong check digit is only noted: misprinted numbers stand on
// real books, so such a number is kept, after a warning.

#include <QString>

#include <optional>

namespace catalogue {

struct Isbn
{
    QString typed;     // the digits and a final X, without hyphens or spaces
    QString isbn13;    // the 13-digit form: an ISBN-10 with 978 and a new check digit
    bool checkDigitOk = true;
};

// Reads an ISBN-10 or ISBN-13 with or without hyphens and spaces; a final
// "X" may come as "x", Cyrillic "Х"/"х" or "Ч"/"ч" (the key of X on the
// Russian layout). Nothing when the text is not an ISBN; `why` then says so
// in the user's words.
std::optional<Isbn> parseIsbn(const QString &text, QString *why = nullptr);

// The longest text that can still be an ISBN with separators (limits the field).
inline constexpr int maxIsbnText = 24;

// The words of the warning about a wrong check digit.
inline QString checkDigitWarning()
{
    return QStringLiteral("Контрольная цифра не сходится — проверьте номер");
}

} // namespace catalogue
