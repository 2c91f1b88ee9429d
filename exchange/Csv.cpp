/*
 * Writes separated text through a buffer and splits it again from bytes held in memory. Writer
 * gathers fields, quoted where needed, and hands them to the device once enough has piled up, so
 * its caller must finish with flush(). For reading, survey() judges the raw bytes and
 * detectSeparator() tries its candidates on a sample. Scanner::next() then cuts one record at a
 * time into views of the raw bytes, quotes included, and fieldText() turns such a view into text.
 * Splitting compares single bytes, so UTF-16 and UTF-32 have to become UTF-8 first.
 */
#include "Csv.h"

#include "CsvEncoding.h"
#include "OutputFile.h"

#include <QFileDevice>

#include <array>
#include <cstring>
#include <tuple>

namespace csv {

namespace {

// A threshold and not a ceiling: it is compared after appending, so a long field is held whole
// before it is written out.
constexpr qsizetype bufferLimit = 1 << 16;

// Indexed by the byte less 0x80: byte 0xC0 takes entry 64, which is 0x0410. Each entry is one
// UTF-16 unit, so the text has as many units as there were bytes.
constexpr std::array<char16_t, 128> windows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

const QByteArrayView utf8Mark("\xEF\xBB\xBF", 3);

// Single bytes are enough to look at in UTF-8: the bytes of a non-ASCII character are all 0x80 or
// above, so none passes for a quote, a line break or an ASCII separator.
bool needsQuotes(QByteArrayView utf8, char separator)
{
    for (const char c : utf8)
        if (c == separator || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

} // namespace

QString separatorName(char separator)
{
    switch (separator) {
    case semicolon:
        return QStringLiteral("«;»");
    case comma:
        return QStringLiteral("«,»");
    case tab:
        return QStringLiteral("табуляция");
    }
    return QStringLiteral("«%1»").arg(QLatin1Char(separator));
}

Writer::Writer(QFileDevice &device, char separator, const QString &target)
    : device_(device), separator_(separator), target_(target)
{
    buffer_.reserve(bufferLimit + 4096);
}

// Leaves recordStarted_ alone, so no separator follows the mark. It must come before the first
// field, or the mark ends up inside the table.
void Writer::writeByteOrderMark()
{
    buffer_.append(utf8Mark);
}

// A value such as a"b is written as "a""b"; one that needs no quotes goes out byte for byte.
void Writer::field(QByteArrayView utf8)
{
    // The separator goes before a field, not after it, so the first field of a record has none in
    // front and the last none behind.
    if (recordStarted_)
        buffer_.append(separator_);
    recordStarted_ = true;
    if (!needsQuotes(utf8, separator_)) {
        buffer_.append(utf8);
    } else {
        buffer_.append('"');
        for (const char c : utf8) {
            if (c == '"')
                buffer_.append('"');
            buffer_.append(c);
        }
        buffer_.append('"');
    }
    if (buffer_.size() >= bufferLimit)
        flush();
}

// Called with no field before it, this writes an empty line, the same bytes as a record of one
// empty field. Scanner reads both as one empty field.
void Writer::endRecord()
{
    buffer_.append("\r\n", 2);
    recordStarted_ = false;
    if (buffer_.size() >= bufferLimit)
        flush();
}

void Writer::record(const QStringList &fields)
{
    for (const QString &text : fields)
        field(text);
    endRecord();
}

// The destructor does not call this: whatever is buffered after the last record is lost unless the
// caller flushes.
void Writer::flush()
{
    if (buffer_.isEmpty())
        return;
    // A write cut short (the disk filled up) is tried again, so that the
    // device says why.
    for (qsizetype done = 0; done < buffer_.size();) {
        const qint64 written = device_.write(buffer_.constData() + done, buffer_.size() - done);
        // Zero counts as a failure too, since a device that takes nothing would otherwise keep the
        // loop turning for ever.
        if (written <= 0)
            throw exchange::writeFailure(device_, target_);
        done += written;
    }
    buffer_.clear();
}

QString encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: return QStringLiteral("UTF-8");
    case Encoding::Windows1251: return QStringLiteral("Windows-1251");
    case Encoding::Koi8r: return QStringLiteral("KOI8-R");
    case Encoding::Cp866: return QStringLiteral("CP866 (DOS)");
    case Encoding::Iso88595: return QStringLiteral("ISO-8859-5");
    case Encoding::MacCyrillic: return QStringLiteral("Mac Cyrillic");
    case Encoding::Utf16Le: return QStringLiteral("UTF-16 LE");
    case Encoding::Utf16Be: return QStringLiteral("UTF-16 BE");
    case Encoding::Utf32Le: return QStringLiteral("UTF-32 LE");
    case Encoding::Utf32Be: return QStringLiteral("UTF-32 BE");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new encoding lacks a name.
    return QString();
}

namespace {

// The length of the valid UTF-8 sequence at p (RFC 3629), 0 when it is not one.
int sequenceLength(const unsigned char *p, const unsigned char *end)
{
    // Read without a check, so the caller makes sure that p is before end.
    const unsigned char lead = *p;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above 0x9F
        // would encode a surrogate (U+D800 to U+DFFF).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would
        // go past U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is compared first, so p[1] and the later bytes are read only when they exist. A
    // sequence cut off by the end gives 0.
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

struct Signature
{
    // Built with explicit lengths in the table, because some signatures contain NUL bytes that
    // would end a C string early.
    QByteArrayView bytes;
    const char16_t *kind;
};

// Files that are plainly something else, by their first bytes.
const Signature signatures[] = {
    {QByteArrayView("PK\x03\x04", 4), u"архив ZIP или документ .xlsx, .ods, .docx"},
    {QByteArrayView("PK\x05\x06", 4), u"архив ZIP"},
    {QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), u"документ Microsoft Office (.xls, .doc)"},
    {QByteArrayView("%PDF-", 5), u"документ PDF"},
    {QByteArrayView("\x89PNG\r\n\x1A\n", 8), u"рисунок PNG"},
    {QByteArrayView("\xFF\xD8\xFF", 3), u"рисунок JPEG"},
    {QByteArrayView("GIF87a", 6), u"рисунок GIF"},
    {QByteArrayView("GIF89a", 6), u"рисунок GIF"},
    {QByteArrayView("\x1F\x8B", 2), u"сжатый файл gzip"},
    {QByteArrayView("\xFD" "7zXZ\x00", 6), u"сжатый файл xz"},
    {QByteArrayView("\x28\xB5\x2F\xFD", 4), u"сжатый файл zstd"},
    {QByteArrayView("7z\xBC\xAF\x27\x1C", 6), u"архив 7z"},
    {QByteArrayView("Rar!\x1A\x07", 6), u"архив RAR"},
    {QByteArrayView("\x7F" "ELF", 4), u"программа"},
    {QByteArrayView("SQLite format 3\x00", 16), u"база данных SQLite (например, каталог)"},
    {QByteArrayView("\x00\x01\x00\x00Standard Jet DB", 19), u"база данных Jet (.mdb)"},
};

} // namespace

bool Survey::isUtf8() const
{
    // A valid sequence counts once whatever its length, a stray byte once each: nine Cyrillic
    // letters and one bad byte make 10, of which 90 per cent are valid.
    const qsizetype nonAscii = validSequences + invalidBytes;
    return byteOrderMark || validSequences * 100 >= nonAscii * utf8ValidPercent;
}

Survey survey(QByteArrayView bytes)
{
    Survey found;
    // No signature is the beginning of another, so at most one matches and the order of the table
    // does not matter.
    for (const Signature &signature : signatures)
        if (bytes.startsWith(signature.bytes))
            found.signature = QString::fromUtf16(signature.kind);
    found.byteOrderMark = bytes.startsWith(utf8Mark);
    const auto *const begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = begin + bytes.size();
    // The mark is skipped and not counted as a character, but nulAt is still measured from the
    // first byte: in a mark, one letter and a NUL it is 4.
    const auto *p = begin + (found.byteOrderMark ? utf8Mark.size() : 0);
    while (p < end) {
        const unsigned char c = *p;
        ++found.characters;
        if (c < 0x80) {
            if (c == 0 && found.nulAt < 0)
                found.nulAt = p - begin;
            // A NUL is counted here as well as being noted in nulAt.
            if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F)
                ++found.controls;
            ++p;
            continue;
        }
        const int length = sequenceLength(p, end);
        if (length == 0) {
            // Only one byte is passed over, so reading picks up again at the next possible start:
            // E2 28 A1 gives two invalid bytes and the ASCII character between them.
            ++found.invalidBytes;
            ++p;
            continue;
        }
        if (length == 2 && c == 0xC2 && p[1] < 0xA0)
            ++found.controls; // U+0080..U+009F
        ++found.validSequences;
        p += length;
    }
    return found;
}

// Stops at the first bad byte, unlike survey(), which counts them. Empty input is valid, and so is
// a leading byte-order mark.
bool validUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int length = sequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

QString fromWindows1251(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = byte < 0x80 ? QChar(byte) : QChar(windows1251High[byte - 0x80]);
    }
    return text;
}

QString fieldText(QByteArrayView raw, Encoding encoding)
{
    // Declared outside the block because raw becomes a view of it and is read until the return.
    QByteArray unquoted;
    if (raw.startsWith('"')) {
        unquoted.reserve(raw.size());
        qsizetype from = 1;
        for (;;) {
            const qsizetype quote = raw.indexOf('"', from);
            // No closing quote: the rest is taken as it stands. Scanner reports such a field as
            // OpenQuote and does not put it among the fields.
            if (quote < 0) {
                unquoted.append(raw.sliced(from));
                break;
            }
            unquoted.append(raw.sliced(from, quote - from));
            // A doubled quote stands for one and the search goes on behind it. The raw field
            // "a""b"c becomes a"bc: a, then one quote, then b, and c from behind the closing
            // quote.
            if (quote + 1 < raw.size() && raw[quote + 1] == '"') {
                unquoted.append('"');
                from = quote + 2;
                continue;
            }
            // Anything between the closing quote and the separator belongs to the field.
            unquoted.append(raw.sliced(quote + 1));
            break;
        }
        raw = unquoted;
    }
    return encoding == Encoding::Utf8 ? QString::fromUtf8(raw) : fromSingleByte(raw, encoding);
}

// The fields are views into the scanned bytes, so those must outlive them. Each call starts at
// at_, which moves on only for Record and TooManyFields.
Scanner::Result Scanner::next(std::vector<QByteArrayView> &fields, qsizetype fieldLimit)
{
    fields.clear();
    const char *const begin = bytes_.data();
    const char *const end = begin + bytes_.size();
    const char *p = begin + at_;
    // After the last line break nothing is left, so a file that ends in one yields no extra empty
    // record.
    if (p >= end)
        return End;
    const auto endsField = [this](char c) { return c == separator_ || c == '\r' || c == '\n'; };
    for (;;) {
        if (qsizetype(fields.size()) >= fieldLimit) {
            // The position is now inside the record, at the field that was not read; a further
            // call would take the remainder for a new record.
            at_ = p - begin;
            return TooManyFields;
        }
        const char *const start = p;
        // A quote opens a quoted field only as its first byte; in a"b it is an ordinary character.
        if (p < end && *p == '"') {
            ++p;
            for (;;) {
                // Jumps from quote to quote, so separators and line breaks in between are never
                // looked at.
                const auto *quote = static_cast<const char *>(std::memchr(p, '"', std::size_t(end - p)));
                if (!quote)
                    return OpenQuote; // at_ stays where the record starts
                p = quote + 1;
                if (p < end && *p == '"') {
                    ++p;
                    continue;
                }
                break;
            }
        }
        // Runs for quoted fields too: text between the closing quote and the separator stays in
        // the field.
        while (p < end && !endsField(*p))
            ++p;
        fields.emplace_back(start, p - start);
        if (p < end && *p == separator_) {
            ++p;
            // With a; at the very end of the bytes there is no further byte to start a field from,
            // so the empty second field is added here. Before a line break the loop finds it by
            // itself.
            if (p == end)
                fields.emplace_back(); // a separator before the end: one more, empty field
            else
                continue;
        }
        // Each half is optional and CR comes first, so CR LF ends one record, while LF CR ends one
        // and leaves an empty one behind it.
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
        at_ = p - begin;
        return Record;
    }
}

char detectSeparator(QByteArrayView bytes)
{
    // The first records are enough; a record cut at the end of the sample is left out.
    constexpr qsizetype sampleSize = 64 * 1024;
    constexpr std::size_t sampleRecords = 50;
    const bool whole = bytes.size() <= sampleSize;
    const QByteArrayView sample = whole ? bytes : bytes.first(sampleSize);

    // Best: every record split into the same number of fields; then the most
    // records split; then the most fields in the first record.
    char best = semicolon;
    // Tuples compare from left to right, so equal field counts outweigh any number of split
    // records.
    std::tuple<bool, std::size_t, qsizetype> bestScore{false, 0, 1};
    std::vector<QByteArrayView> fields;
    // The order settles ties, as only a strictly higher score replaces the best: for the single
    // line a;b,c both ";" and "," score (true, 1, 2), and ";" stays.
    for (const char candidate : {semicolon, tab, comma}) {
        Scanner scanner(sample, candidate);
        std::vector<qsizetype> counts;
        // Reads one record more than is judged, so that 50 remain even if the last is dropped as
        // cut.
        while (counts.size() <= sampleRecords) {
            const Scanner::Result result = scanner.next(fields, sampleSize);
            if (result != Scanner::Record)
                break;
            // An empty line says nothing.
            if (fields.size() > 1 || !fields.front().isEmpty())
                counts.push_back(qsizetype(fields.size()));
        }
        // Reaching the end of a shortened sample means the last record may be incomplete. After
        // OpenQuote the position is still at that record's start and nothing is dropped.
        if (!whole && !counts.empty() && scanner.position() >= sample.size())
            counts.pop_back();
        if (counts.size() > sampleRecords)
            counts.resize(sampleRecords);
        const qsizetype first = counts.empty() ? -1 : counts.front();
        bool same = true;
        std::size_t split = 0;
        for (const qsizetype count : counts) {
            same = same && count == first;
            split += count > 1 ? 1 : 0;
        }
        // For the lines a;b,c and d;e, ";" counts 2 and 2 and scores (true, 2, 2), while ","
        // counts 2 and 1 and scores (false, 1, 2), so ";" wins.
        const std::tuple<bool, std::size_t, qsizetype> score{same && first > 1, split, first};
        if (split > 0 && score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

} // namespace csv
