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

#include <string>

struct UCollator;

class RussianOrder
{
public:
    RussianOrder();
    ~RussianOrder();
    RussianOrder(const RussianOrder &) = delete;
    RussianOrder &operator=(const RussianOrder &) = delete;

    // Negative, zero or positive as `a` comes before, with or after `b`.
    int compare(const QString &a, const QString &b) const;
    bool operator()(const QString &a, const QString &b) const { return compare(a, b) < 0; }

    // Keys compare (QCollatorSortKey::compare) as their texts do by compare().
    QCollatorSortKey sortKey(const QString &text) const;

#ifdef STELLANA_ICU_KEYS
    // The key of `text` appended to `keys`: the same bytes sortKey() holds,
    // so keys compared bytewise order as compare() does. Many keys then live
    // in one block instead of one object (and allocation) each. False (and
    // nothing appended) if ICU could not set up the collator.
    bool appendSortKey(const QString &text, std::string &keys) const;
#endif

private:
    QCollator collator_;
#ifdef STELLANA_ICU_KEYS
    UCollator *icu_ = nullptr; // set up as QCollator sets up its own
#endif
};
