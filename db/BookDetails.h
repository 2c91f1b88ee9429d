#pragma once
// The words and rules of a book's details, written once: the roles of the
// people beside the author, the reading states, the limits of each value,
// how volume numbers sort and which volumes of a set are missing.

#include <QList>
#include <QString>
#include <QStringList>

namespace catalogue {

struct BookPerson
{
    QString role; // one of bookRoles(), or a role added later
    QString name;
    bool operator==(const BookPerson &) const = default;
};

// The roles a person beside the author may have, in the order the editor offers them.
const QStringList &bookRoles();

enum class Reading { Unread = 0, Reading = 1, Read = 2 };
// "не прочитана", "читаю", "прочитана".
QString readingWord(Reading reading);
// The state a word names (any case); false when it names none. "" is Unread.
bool readingOf(const QString &word, Reading &reading);

// What the user sees of "wanted": "хочу купить"; of a book on the shelf: "".
QString wantedWord();

// Limits of the details' values.
inline constexpr int minYear = 1450;
int maxYear(); // next year
inline constexpr int maxPages = 100000;
inline constexpr int maxVolumeText = 20;
inline constexpr int maxSeriesVolumes = 1000;
inline constexpr int maxRoleText = 64;
inline constexpr int maxLanguageText = 64;
inline constexpr int maxLabelsPerBook = 100;
inline constexpr int maxPeoplePerBook = 100;

// A series' or label's name as it is kept: trimmed, inner runs of spaces one.
QString cleanName(const QString &name);
// What makes two names one: the clean name without case, "ё" as "е".
QString foldedName(const QString &name);

// The whole number a volume number starts with ("12" of "12.1", "3" of
// "3а"); 0 when it starts with none.
int volumeNumber(const QString &volume);
// Volume numbers in order: by the number they start with, then by the rest
// ("2" < "10" < "10а" < "12.1"); a text without a number after all that have one.
bool volumeLess(const QString &a, const QString &b);
// A key that sorts as volumeLess does when compared as text.
QString volumeSortKey(const QString &volume);

// The numbers missing from a set that has `numbers` (the whole numbers its
// volumes start with): every gap from 1 to the highest there, and on to
// `volumes`, the number the set has, when it is known (0 otherwise).
QList<int> missingVolumes(QList<int> numbers, int volumes);
// "нет томов: 10, 12"; runs of three or more as "4–9"; "" for none.
QString missingVolumesText(const QList<int> &missing);

} // namespace catalogue
