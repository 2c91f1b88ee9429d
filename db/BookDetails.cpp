/*
 * Turns the words and volume numbers typed for a book into values that can be compared, and back
 * into text to show. Names pass through cleanName and then folding, so spacing does not tell two
 * of them apart; reading states are matched through the same folding. Volume texts are split at
 * their leading digits, which give both a plain number and a sort key. Gaps in a set are worked
 * out from such numbers and then worded for a person. Nothing here touches the catalogue.
 */
#include "BookDetails.h"

#include "data/TextFolding.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <utility>

namespace catalogue {

const QStringList &bookRoles()
{
    static const QStringList roles = {
        QStringLiteral("переводчик"), QStringLiteral("составитель"), QStringLiteral("редактор"),
        QStringLiteral("художник"), QStringLiteral("автор предисловия"),
    };
    return roles;
}

QString readingWord(Reading reading)
{
    switch (reading) {
    case Reading::Reading:
        return QStringLiteral("читаю");
    case Reading::Read:
        return QStringLiteral("прочитана");
    case Reading::Unread:
        // Unread leaves the switch for the last return, which also answers for a value outside the
        // enum.
        break;
    }
    return QStringLiteral("не прочитана");
}

bool readingOf(const QString &word, Reading &reading)
{
    // Asked for every row an import reads: the words are folded once.
    static const std::array<std::pair<Reading, QString>, 3> words = [] {
        std::array<std::pair<Reading, QString>, 3> folded;
        int i = 0;
        for (const Reading each : {Reading::Unread, Reading::Reading, Reading::Read})
            folded[size_t(i++)] = {each, foldedName(readingWord(each))};
        return folded;
    }();
    const QString folded = foldedName(word);
    for (const auto &[each, text] : words) {
        if (folded == text) {
            reading = each;
            return true;
        }
    }
    // A blank cell counts as Unread and succeeds; an unknown word returns false and leaves
    // `reading` as the caller had it.
    if (!folded.isEmpty())
        return false;
    reading = Reading::Unread;
    return true;
}

QString wantedWord()
{
    return QStringLiteral("хочу купить");
}

// Next year is still accepted; the clock is read at each call, so the limit moves while the
// program runs.
int maxYear()
{
    return QDate::currentDate().year() + 1;
}

QString cleanName(const QString &name)
{
    return name.simplified();
}

QString foldedName(const QString &name)
{
    if (name.isEmpty()) // the usual cell of an imported row
        return name;
    return textfolding::foldedText(cleanName(name));
}

namespace {

// The digits a volume number starts with, as a count of characters.
qsizetype leadingDigits(const QString &volume)
{
    qsizetype n = 0;
    while (n < volume.size() && volume[n] >= u'0' && volume[n] <= u'9')
        ++n;
    return n;
}

} // namespace

// "12.1" gives 12 and "3а" gives 3; 0 means no usable number. Six digits at most always fit an
// int.
int volumeNumber(const QString &volume)
{
    const qsizetype digits = leadingDigits(volume);
    // Beyond any set's size: too long a number is not one.
    if (digits == 0 || digits > 6)
        return 0;
    return volume.left(digits).toInt();
}

QString volumeSortKey(const QString &volume)
{
    const QString trimmed = volume.trimmed();
    const qsizetype digits = leadingDigits(trimmed);
    if (digits == 0)
        return QStringLiteral("~") + trimmed; // after every number
    QString number = trimmed.left(digits);
    // Leading zeros would spoil the length: "007" must give the same key as "7". One digit stays,
    // so "000" becomes "0".
    while (number.size() > 1 && number.startsWith(u'0'))
        number.remove(0, 1);
    // The length first: "2" < "10" as "1:2" < "2:10"; then the rest of the text.
    return QStringLiteral("%1:%2 %3").arg(number.size(), 2, 10, QLatin1Char('0')).arg(number, trimmed.mid(digits));
}

bool volumeLess(const QString &a, const QString &b)
{
    return volumeSortKey(a) < volumeSortKey(b);
}

// Numbers 3, 1, 3, 0 with a set of 5 give 2, 4, 5: the 0 is dropped, the repeated 3 is skipped.
// The cap limits only the stated size; a higher number among the books still extends the search.
QList<int> missingVolumes(QList<int> numbers, int volumes)
{
    numbers.removeAll(0);
    std::sort(numbers.begin(), numbers.end());
    const int highest = std::max(numbers.isEmpty() ? 0 : numbers.last(), std::min(volumes, maxSeriesVolumes));
    QList<int> missing;
    qsizetype at = 0;
    for (int n = 1; n <= highest; ++n) {
        while (at < numbers.size() && numbers[at] < n)
            ++at;
        if (at >= numbers.size() || numbers[at] != n)
            missing << n;
    }
    return missing;
}

QString missingVolumesText(const QList<int> &missing)
{
    if (missing.isEmpty())
        return {};
    QStringList parts;
    for (qsizetype i = 0; i < missing.size();) {
        qsizetype j = i;
        while (j + 1 < missing.size() && missing[j + 1] == missing[j] + 1)
            ++j;
        // Only three or more in a row become a range: 2, 4, 5, 6, 8, 9 reads "2, 4–6, 8, 9".
        if (j - i >= 2)
            parts << QStringLiteral("%1–%2").arg(missing[i]).arg(missing[j]);
        else
            for (qsizetype k = i; k <= j; ++k)
                parts << QString::number(missing[k]);
        i = j + 1;
    }
    return (missing.size() == 1 ? QStringLiteral("нет тома: ") : QStringLiteral("нет томов: "))
        + parts.join(QStringLiteral(", "));
}

} // namespace catalogue
