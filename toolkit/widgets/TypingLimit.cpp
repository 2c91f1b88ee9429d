#include "TypingLimit.h"

#include <QLineEdit>

#include <algorithm>

namespace typinglimit {

// Where `edited` differs from `before`: the lengths of the common start and
// end, never splitting a surrogate pair.
std::pair<qsizetype, qsizetype> unchangedEnds(const QString &before, const QString &edited)
{
    const qsizetype shorter = std::min(before.size(), edited.size());
    qsizetype start = 0;
    while (start < shorter && before.at(start) == edited.at(start))
        ++start;
    qsizetype end = 0;
    while (end < shorter - start
           && before.at(before.size() - 1 - end) == edited.at(edited.size() - 1 - end))
        ++end;
    if (start > 0 && edited.at(start - 1).isHighSurrogate())
        --start;
    if (end > 0 && edited.at(edited.size() - end).isLowSurrogate())
        --end;
    return {start, end};
}

// Every user edit (keys, input methods, any paste, drops) arrives here through
// textEdited, never text set by code, which is kept whole however long. An edit
// that makes the text longer than `limit` and longer than `before` keeps only
// as much of what it put in as fits; one that shortens an already long text
// stays. True when the text was cut: the cut is an edit of its own, so
// textEdited comes again, with the text that fits.
bool cutToLimit(QLineEdit *edit, const QString &before, int limit)
{
    const QString edited = edit->text();
    if (limit <= 0 || edited.size() <= limit || edited.size() <= before.size())
        return false;
    const auto [start, end] = unchangedEnds(before, edited);
    const qsizetype inserted = edited.size() - start - end;
    qsizetype room = std::max<qsizetype>(0, limit - start - end);
    if (room > 0 && edited.at(start + room - 1).isHighSurrogate())
        --room;
    edit->setSelection(int(start + room), int(inserted - room));
    edit->del();
    return true;
}

} // namespace typinglimit
