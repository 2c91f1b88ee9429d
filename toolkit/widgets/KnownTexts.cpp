/*
 * Maps byte strings to integer places with an open-addressed hash table. The texts lie end to end
 * in one buffer and are numbered in the order added; text n spans start_[n] to start_[n + 1]. A
 * slot holds the number plus one, so that 0 can mean empty, and ofPlace_ leads back from a place
 * to its first text.
 */
#include "KnownTexts.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

std::int64_t KnownTexts::placeOf(QByteArrayView text) const
{
    // Without slots the mask in slotOf() would wrap round and index outside the table.
    if (slots_.empty())
        return -1;
    const std::uint32_t number = slots_[slotOf(text, qHash(text))];
    return number == 0 ? -1 : place_[number - 1];
}

void KnownTexts::clear(std::size_t texts, std::size_t bytes)
{
    bytes_.clear();
    bytes_.reserve(bytes);
    start_.assign(1, 0);
    start_.reserve(texts + 1);
    place_.clear();
    place_.reserve(texts);
    ofPlace_.clear();
    slots_.clear();
    std::size_t room = 16;
    // Room for twice the texts: 20 texts give 64 slots, so adding them never calls grow(). Zero
    // texts leave no table at all.
    while (room < 2 * texts)
        room *= 2;
    slots_.assign(texts ? room : 0, 0);
}

void KnownTexts::add(QByteArrayView text, std::int64_t place)
{
    const std::size_t number = place_.size();
    if (!text.isEmpty())
        bytes_.append(text.data(), std::size_t(text.size()));
    start_.push_back(bytes_.size());
    place_.push_back(std::int32_t(place));
    if (std::size_t(place) >= ofPlace_.size())
        ofPlace_.resize(std::size_t(place) + 1, -1);
    // The first text of a place keeps it; in the slots, by contrast, a text added again takes its
    // latest number.
    if (ofPlace_[std::size_t(place)] < 0)
        ofPlace_[std::size_t(place)] = std::int32_t(number);
    // The new text is already counted: with 16 slots the ninth makes 18 > 16, and the table
    // doubles to 32.
    if (2 * place_.size() > slots_.size())
        grow(); // puts every text in its slot, this one too
    else
        slots_[slotOf(text, qHash(text))] = std::uint32_t(number + 1);
}

// The slot holding `text`, or the empty one where it would go (linear
// probing; the table is at most half full).
std::size_t KnownTexts::slotOf(QByteArrayView text, std::size_t hash) const
{
    // Works as a modulo because sizes are 16 doubled some number of times.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t number = slots_[slot];
        if (number == 0)
            return slot;
        const std::size_t begin = start_[number - 1];
        const std::size_t size = start_[number] - begin;
        if (size == std::size_t(text.size()) && (size == 0 || std::memcmp(bytes_.data() + begin, text.data(), size) == 0))
            return slot;
    }
}

void KnownTexts::grow()
{
    slots_.assign(std::max<std::size_t>(16, 2 * slots_.size()), 0);
    while (2 * place_.size() > slots_.size())
        slots_.assign(2 * slots_.size(), 0);
    // Going in number order lets the later of two equal texts win, as in add().
    for (std::size_t number = 0; number < place_.size(); ++number) {
        const QByteArrayView text = textAt(number);
        slots_[slotOf(text, qHash(text))] = std::uint32_t(number + 1);
    }
}

// Rebuilds ofPlace_ from place_ alone: places 2, 0, 2 give 1, -1, 0. The slots hold numbers, not
// places, so they stay valid.
void KnownTexts::placesAgain()
{
    std::int32_t highest = -1;
    for (const std::int32_t place : place_)
        highest = std::max(highest, place);
    ofPlace_.assign(std::size_t(highest + 1), -1);
    for (std::size_t number = 0; number < place_.size(); ++number) {
        std::int32_t &first = ofPlace_[std::size_t(place_[number])];
        if (first < 0)
            first = std::int32_t(number);
    }
}
