#pragma once
// The rows of a CSV file as the import takes them: every text through the
// one cleaning of outside text, and rows identical in every column to an
// earlier one told apart.

#include "CsvImport.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMultiHash>
#include <QStringList>

#include <cstring>
#include <functional>
#include <limits>
#include <utility>

namespace exchange {

// A text as the import's messages quote it: «text».
inline QString quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// The record with every text cleaned (TextCleaning.h); a note and a place's
// full name keep their tabs and line breaks. What was dropped is added to
// `dropped`; fields longer than `longest` are left as they are.
QStringList cleanedRecord(const QStringList &record, const Mapping &mapping, qsizetype &dropped,
                          qsizetype longest = std::numeric_limits<qsizetype>::max());

// Why the (cleaned) record cannot be a book, each reason apart; none when it can.
QStringList refusalsOf(const QStringList &record, const Mapping &mapping);

// Rows identical in every column to an earlier row of the file: a digest per
// row, and rows whose digests meet compared field by field (read again).
// Rows that cannot be read again (RowSource.h) are told apart by a
// cryptographic digest of 128 bits instead.
class IdenticalRows
{
public:
    // The row of a number, as it was given before cleaning.
    using ReadAgain = std::function<QStringList(int row)>;

    IdenticalRows(const CsvTable &table, const Mapping &mapping)
        : IdenticalRows(mapping, [&table](int row) { return table.record(std::size_t(row - 1)); })
    {
    }
    // Without `readAgain`, by the cryptographic digest.
    IdenticalRows(const Mapping &mapping, ReadAgain readAgain) : mapping_(mapping), readAgain_(std::move(readAgain)) {}

    // The earlier row the (cleaned) `record` repeats, 0 when none; from now on it is known.
    int repeatOf(int row, const QStringList &record)
    {
        if (!readAgain_)
            return strongRepeatOf(row, record);
        const qsizetype size = filled(record);
        std::size_t digest = std::size_t(size);
        for (qsizetype i = 0; i < size; ++i)
            digest = qHash(record.at(i), digest);
        const auto [first, last] = rows_.equal_range(digest);
        for (auto earlier = first; earlier != last; ++earlier)
            if (same(cleanedRecord(readAgain_(*earlier), mapping_, ignored_), record))
                return *earlier;
        rows_.insert(digest, row);
        return 0;
    }

private:
    int strongRepeatOf(int row, const QStringList &record)
    {
        const qsizetype size = filled(record);
        QCryptographicHash hash(QCryptographicHash::Blake2s_128);
        for (qsizetype i = 0; i < size; ++i) {
            const QString &field = record.at(i);
            const qint64 length = field.size(); // "ab","c" is not "a","bc"
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(&length), sizeof length));
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(field.utf16()), field.size() * 2));
        }
        const QByteArrayView digest = hash.resultView();
        std::pair<quint64, quint64> key;
        std::memcpy(&key.first, digest.data(), sizeof key.first);
        std::memcpy(&key.second, digest.data() + sizeof key.first, sizeof key.second);
        int &earlier = strong_[key]; // rows count from 1: 0 is a new digest
        if (earlier > 0)
            return earlier;
        earlier = row;
        return 0;
    }

    // "a;b;" is "a;b": a missing last column is an empty one.
    static qsizetype filled(const QStringList &fields)
    {
        qsizetype size = fields.size();
        while (size > 0 && fields.at(size - 1).isEmpty())
            --size;
        return size;
    }

    static bool same(const QStringList &a, const QStringList &b)
    {
        const qsizetype size = filled(a);
        if (size != filled(b))
            return false;
        for (qsizetype i = 0; i < size; ++i)
            if (a.at(i) != b.at(i))
                return false;
        return true;
    }

    const Mapping &mapping_;
    ReadAgain readAgain_;
    qsizetype ignored_ = 0;
    QMultiHash<std::size_t, int> rows_;
    QHash<std::pair<quint64, quint64>, int> strong_;
};

} // namespace exchange
