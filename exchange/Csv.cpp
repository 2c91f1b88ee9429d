#include "Csv.h"

#include "ExchangeError.h"

#include <QIODevice>
#include <QStringDecoder>

#include <array>
#include <tuple>

namespace csv {

namespace {

constexpr qsizetype bufferLimit = 1 << 16;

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

Writer::Writer(QIODevice &device, char separator) : device_(device), separator_(separator)
{
    buffer_.reserve(bufferLimit + 4096);
}

void Writer::writeByteOrderMark()
{
    buffer_.append(utf8Mark);
}

void Writer::field(QByteArrayView utf8)
{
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

void Writer::flush()
{
    if (buffer_.isEmpty())
        return;
    if (device_.write(buffer_) != buffer_.size())
        throw exchange::ExchangeError(QStringLiteral("Не удалось записать файл: %1").arg(device_.errorString()));
    buffer_.clear();
}

QString encodingName(Encoding encoding)
{
    return encoding == Encoding::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1251");
}

Detected detectEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith(utf8Mark))
        return {Encoding::Utf8, true};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString probe = decoder.decode(bytes);
    Q_UNUSED(probe);
    return {decoder.hasError() ? Encoding::Windows1251 : Encoding::Utf8, false};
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

QString decode(QByteArrayView bytes, Encoding encoding)
{
    if (encoding == Encoding::Windows1251)
        return fromWindows1251(bytes);
    if (bytes.startsWith(utf8Mark))
        bytes = bytes.sliced(utf8Mark.size());
    return QString::fromUtf8(bytes);
}

std::vector<QStringList> parse(const QString &text, QChar separator)
{
    std::vector<QStringList> records;
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    const char16_t sep = separator.unicode();
    QStringList record;
    QString field;
    while (p < end) {
        // One field, starting at p.
        field.clear();
        if (*p == u'"') {
            ++p;
            for (;;) {
                const QChar *run = p;
                while (p < end && *p != u'"')
                    ++p;
                field.append(run, p - run);
                if (p == end)
                    break; // an unclosed quote runs to the end of the file
                ++p;
                if (p < end && *p == u'"') {
                    field.append(QLatin1Char('"'));
                    ++p;
                    continue;
                }
                break;
            }
            // Anything between the closing quote and the separator belongs to the field.
            const QChar *run = p;
            while (p < end && *p != sep && *p != u'\r' && *p != u'\n')
                ++p;
            field.append(run, p - run);
        } else {
            const QChar *run = p;
            while (p < end && *p != sep && *p != u'\r' && *p != u'\n')
                ++p;
            field = QString(run, p - run);
        }
        record.append(field);
        if (p < end && *p == sep) {
            ++p;
            if (p == end)
                record.append(QString()); // a separator before the end: one more, empty field
            continue;
        }
        // The end of the record.
        if (p < end && *p == u'\r')
            ++p;
        if (p < end && *p == u'\n')
            ++p;
        const qsizetype fields = record.size();
        records.push_back(std::move(record));
        record = QStringList();
        record.reserve(fields); // records are mostly alike
    }
    if (!record.isEmpty())
        records.push_back(std::move(record));
    return records;
}

char detectSeparator(const QString &text)
{
    // The first records are enough; a record cut at the end of the sample is left out.
    constexpr qsizetype sampleSize = 64 * 1024;
    constexpr std::size_t sampleRecords = 50;
    const bool whole = text.size() <= sampleSize;
    const QString sample = whole ? text : text.left(sampleSize);

    // Best: every record split into the same number of fields; then the most
    // records split; then the most fields in the first record.
    char best = semicolon;
    std::tuple<bool, std::size_t, qsizetype> bestScore{false, 0, 1};
    for (const char candidate : {semicolon, tab, comma}) {
        std::vector<QStringList> records = parse(sample, QLatin1Char(candidate));
        if (!whole && records.size() > 1)
            records.pop_back();
        if (records.size() > sampleRecords)
            records.resize(sampleRecords);
        qsizetype first = -1;
        bool same = true;
        std::size_t split = 0;
        for (const QStringList &record : records) {
            if (record.size() == 1 && record.first().isEmpty())
                continue; // an empty line says nothing
            if (first == -1)
                first = record.size();
            same = same && record.size() == first;
            split += record.size() > 1 ? 1 : 0;
        }
        const std::tuple<bool, std::size_t, qsizetype> score{same && first > 1, split, first};
        if (split > 0 && score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

} // namespace csv
