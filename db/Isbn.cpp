/*
 * Turns typed or scanned text into an ISBN, or into a refusal with its reason. parseIsbn first
 * boils the text down to digits and X, then checks the length and the place of X, and then does
 * the check-digit arithmetic, which relies on those checks. A wrong check digit is noted in the
 * result, while a malformed number gives no result.
 */
#include "Isbn.h"

namespace catalogue {

namespace {

bool isSeparator(QChar c)
{
    // Hyphens as typed or pasted from a web page, and any space.
    return c == QLatin1Char('-') || c == QChar(0x2010) || c == QChar(0x2011) || c == QChar(0x2012)
        || c == QChar(0x2013) || c == QChar(0x2212) || c.isSpace();
}

bool isX(QChar c)
{
    // Х/х and Ч/ч: the Cyrillic letter that looks like X, and the letter on
    // the X key of the Russian layout.
    return c == QLatin1Char('X') || c == QLatin1Char('x') || c == QChar(0x0425) || c == QChar(0x0445)
        || c == QChar(0x0427) || c == QChar(0x0447);
}

// The caller must pass '0' to '9'; an X would give a meaningless number.
int digit(QChar c)
{
    return c.unicode() - '0';
}

QChar isbn10CheckDigit(QStringView first9)
{
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (10 - i) * digit(first9[i]);
    // For 030640615 the sum is 130, 130 % 11 is 9, and the digit is 2. The outer % 11 turns 11
    // into 0 when the sum divides evenly.
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? QLatin1Char('X') : QChar(u'0' + check);
}

QChar isbn13CheckDigit(QStringView first12)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (i % 2 == 0 ? 1 : 3) * digit(first12[i]);
    // For 978030640615 the sum is 93, so the digit is 7; the outer % 10 turns 10 into 0.
    return QChar(u'0' + (10 - sum % 10) % 10);
}

std::optional<Isbn> refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

std::optional<Isbn> parseIsbn(const QString &text, QString *why)
{
    QString typed;
    typed.reserve(13);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isSeparator(c))
            continue;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            typed += c;
        else if (isX(c))
            typed += QLatin1Char('X');
        else
            return refuse(why, QStringLiteral("В ISBN могут быть только цифры, дефисы, пробелы и "
                                              "последняя буква X, а здесь есть «%1».")
                                   .arg(c));
        if (typed.size() > 13)
            return refuse(why, QStringLiteral("В ISBN 10 или 13 цифр, а здесь больше."));
    }
    if (typed.isEmpty())
        return refuse(why, QStringLiteral("Номер ISBN не введён."));
    const qsizetype x = typed.indexOf(QLatin1Char('X'));
    if (typed.size() != 10 && typed.size() != 13)
        return refuse(why, QStringLiteral("В ISBN 10 или 13 цифр, а здесь %1.").arg(typed.size()));
    // x is the first X, so finding it at index 9 of ten also rules out a second one, and the sums
    // below meet digits alone.
    if (x >= 0 && !(typed.size() == 10 && x == 9))
        return refuse(why, QStringLiteral("Буква X бывает только последней в ISBN из 10 знаков."));

    Isbn isbn;
    isbn.typed = typed;
    if (typed.size() == 10) {
        isbn.checkDigitOk = isbn10CheckDigit(typed) == typed.at(9);
        // The old check digit is dropped because the two forms weigh digits differently:
        // 0306406152 becomes 9780306406157.
        const QString first12 = QStringLiteral("978") + typed.left(9);
        isbn.isbn13 = first12 + isbn13CheckDigit(first12);
    } else {
        if (!typed.startsWith(QLatin1String("978")) && !typed.startsWith(QLatin1String("979")))
            return refuse(why, QStringLiteral("ISBN из 13 цифр начинается с 978 или 979; этот "
                                              "номер — штрихкод другого товара."));
        isbn.checkDigitOk = isbn13CheckDigit(typed) == typed.at(12);
        isbn.isbn13 = typed;
    }
    return isbn;
}

} // namespace catalogue
