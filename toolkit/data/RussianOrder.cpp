/*
 * Compares Russian texts through a QCollator and, where STELLANA_ICU_KEYS is defined, also writes
 * sort keys with an ICU collator of its own. Both are set up once in the constructor and must keep
 * matching settings, or keys from appendSortKey would order differently from compare.
 */
#include "RussianOrder.h"

#include <QLocale>

#ifdef STELLANA_ICU_KEYS
#include <unicode/ucol.h>
#endif

RussianOrder::RussianOrder() : collator_(QLocale(QLocale::Russian, QLocale::Russia))
{
    // Without case the collator compares base letters first and accents second,
    // which is what puts "ё" with "е" and keeps "й" apart from "и".
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setNumericMode(true);
    collator_.setIgnorePunctuation(false);
#ifdef STELLANA_ICU_KEYS
    // The attributes QCollator gives its ICU collator for the settings above.
    UErrorCode status = U_ZERO_ERROR;
    icu_ = ucol_open("ru_RU", &status);
    ucol_setAttribute(icu_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(icu_, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(icu_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(icu_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    // ICU calls do nothing once the status holds a failure, so one check covers the opening and
    // all four attributes.
    if (U_FAILURE(status)) {
        ucol_close(icu_);
        icu_ = nullptr;
    }
#endif
}

RussianOrder::~RussianOrder()
{
#ifdef STELLANA_ICU_KEYS
    if (icu_)
        ucol_close(icu_);
#endif
}

int RussianOrder::compare(const QString &a, const QString &b) const
{
    return collator_.compare(a, b);
}

QCollatorSortKey RussianOrder::sortKey(const QString &text) const
{
    return collator_.sortKey(text);
}

#ifdef STELLANA_ICU_KEYS
bool RussianOrder::appendSortKey(const QString &text, std::string &keys) const
{
    if (!icu_)
        return false;
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    const std::size_t at = keys.size();
    // A first guess at the key's length: 8 UTF-16 units give 16 + 8 + 2 = 26 bytes.
    std::size_t room = 16 + std::size_t(text.size()) + (std::size_t(text.size()) >> 2);
    keys.resize(at + room);
    int size = ucol_getSortKey(icu_, units, int(text.size()), reinterpret_cast<uint8_t *>(keys.data() + at),
                               int(room));
    // ICU returns the full length needed even when the key did not fit, so a second call with that
    // size is enough. The address is taken anew because resize may move the buffer.
    if (std::size_t(size) > room) {
        keys.resize(at + std::size_t(size));
        size = ucol_getSortKey(icu_, units, int(text.size()), reinterpret_cast<uint8_t *>(keys.data() + at),
                               size);
    }
    // Cuts off the unused room, so the next key starts right after this one.
    keys.resize(at + std::size_t(size));
    return true;
}
#endif
