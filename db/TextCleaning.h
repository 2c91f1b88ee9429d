#pragma once
// The one cleaning of text that comes from outside (a lookup service's answer,
// a CSV file, an old catalogue, other programs' exports) before it becomes a
// book: control characters (C0 and C1), the bidirectional embeddings,
// overrides and isolates (U+202A–U+202E, U+2066–U+2069) and the invisible
// U+200B, U+2060 and U+FEFF are dropped. They cannot be seen, yet they turn
// a title around on the screen or make two equal names differ. The joiners
// U+200C and U+200D stay: emoji and some scripts need them.
// A restored catalogue is not cleaned: the restore refuses such texts.

#include <QString>
#include <QStringView>

#include "data/UnwantedCharacters.h"

namespace catalogue {

// A note keeps its tabs and line breaks; in a one-line text (an author, a
// title, a place's name) each becomes a space.
enum class TextShape { Line, Note };

struct CleanedText
{
    QString text;
    qsizetype dropped = 0; // characters dropped or turned into spaces
};

// A text without such characters comes back as it is (shared, not copied).
CleanedText cleanOutsideText(const QString &text, TextShape shape);

// How many characters (code points) the cleaned text would have, without
// making it: for judging a long text's length at no cost in memory.
qsizetype cleanedCharacterCount(const QString &text, TextShape shape);

// Whether `c` is one the cleaning drops from a note (so from any text):
// isUnwantedCharacter, from UnwantedCharacters.h.

// Why the UTF-8 bytes are not a text the catalogue keeps, in Russian ("не
// UTF-8 (байт 12)", "управляющий знак U+0007 (знак 3)"); empty when they are.
// Tabs and line breaks are texts' own.
QString utf8TextFault(const char *bytes, qsizetype size);

} // namespace catalogue
