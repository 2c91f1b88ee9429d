#include "RussianOrder.h"

#include <QLocale>

RussianOrder::RussianOrder() : collator_(QLocale(QLocale::Russian, QLocale::Russia))
{
    // Without case the collator compares base letters first and accents second,
    // which is what puts "ё" with "е" and keeps "й" apart from "и".
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setNumericMode(true);
    collator_.setIgnorePunctuation(false);
}

int RussianOrder::compare(const QString &a, const QString &b) const
{
    return collator_.compare(a, b);
}

QCollatorSortKey RussianOrder::sortKey(const QString &text) const
{
    return collator_.sortKey(text);
}
