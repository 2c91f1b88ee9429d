#pragma once
// The texts of one field with their places in Russian order, kept by the
// grid between rebuilds (SortRanking): all texts in one block, each found
// through a table of their numbers. A text kept as its own QByteArray in a
// QHash cost about 165 bytes beside its own: at 1,000,000 books a sort by
// author kept 56 MB of titles.

#include <QByteArrayView>

#include <cstdint>
#include <string>
#include <vector>

// Places are 0, 1, 2...; texts that compare equal share one.
class KnownTexts
{
public:
    // -1: not known.
    std::int64_t placeOf(QByteArrayView text) const;
    // How many places there are, and a text of each.
    std::int64_t places() const { return std::int64_t(ofPlace_.size()); }
    QByteArrayView textOf(std::int64_t place) const { return textAt(ofPlace_[std::size_t(place)]); }

    // Starts anew with room for `texts` texts of `bytes` bytes in all.
    void clear(std::size_t texts = 0, std::size_t bytes = 0);
    // A text not known yet, at `place`. Places are given in order (each the
    // last or one more) unless renumbered().
    void add(QByteArrayView text, std::int64_t place);
    // Every place p becomes moved(p); then every place gets a text of it
    // again (the first added that holds it).
    template <class Moved>
    void renumber(Moved moved)
    {
        for (std::int32_t &place : place_)
            place = std::int32_t(moved(place));
        placesAgain();
    }

private:
    QByteArrayView textAt(std::size_t text) const
    {
        return QByteArrayView(bytes_.data() + start_[text], qsizetype(start_[text + 1] - start_[text]));
    }
    std::size_t slotOf(QByteArrayView text, std::size_t hash) const;
    void grow();
    void placesAgain();

    std::string bytes_;                // the texts, one after another
    std::vector<std::size_t> start_{0}; // where each text starts; and the end
    std::vector<std::int32_t> place_;  // each text's place
    std::vector<std::int32_t> ofPlace_; // a text of each place
    std::vector<std::uint32_t> slots_; // 1 + a text's number, by its hash; 0: empty
};
