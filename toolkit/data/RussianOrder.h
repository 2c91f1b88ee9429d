#pragma once
// The order in which the program lists texts to people: Russian alphabetical
// order. Case is ignored; "ё" sorts with "е" (told apart only when the texts
// are otherwise equal); "й" is a letter of its own after "и"; numbers inside a
// text compare by value ("Том 2" before "Том 10"); Cyrillic comes before Latin.
//
// Many texts are sorted fastest through their keys: one sortKey() per text,
// then key comparisons, never compare() inside a sort of many rows.

#include <QCollator>
#include <QString>

class RussianOrder
{
public:
    RussianOrder();

    // Negative, zero or positive as `a` comes before, with or after `b`.
    int compare(const QString &a, const QString &b) const;
    bool operator()(const QString &a, const QString &b) const { return compare(a, b) < 0; }

    // Keys compare (QCollatorSortKey::compare) as their texts do by compare().
    QCollatorSortKey sortKey(const QString &text) const;

private:
    QCollator collator_;
};
