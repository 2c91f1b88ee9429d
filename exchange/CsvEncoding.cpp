/*
 * Finds and undoes encodings other than UTF-8. wideEncodingOf() recognises UTF-16 and UTF-32 by
 * their mark or by ICU's judgement, and wideToUtf8() converts such bytes whole. For single-byte
 * text rankSingleByte() reads the same bytes through a table for each candidate and scores how
 * much the result resembles Russian. fromSingleByte() decodes through those same tables, so what
 * was scored is what is read. The tables and the list of names are built on first use and shared
 * from then on.
 */
#include "CsvEncoding.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <array>
#include <cmath>
#include <memory>

namespace csv {

namespace {

using HighHalf = std::array<char16_t, 128>;

// The upper half of a single-byte encoding as ICU's converter reads it.
HighHalf highHalfOf(const char *icuName)
{
    HighHalf table;
    // What ICU cannot convert stays U+FFFD. If the converter does not open, the whole table does,
    // and score() then rates every high byte as an unlikely sign.
    table.fill(0xFFFD);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter *)> converter(ucnv_open(icuName, &status), ucnv_close);
    if (U_FAILURE(status))
        return table;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        const char in = char(byte);
        UChar out[4];
        // Reset for each byte: ICU functions do nothing when handed a status that already holds a
        // failure, so one undefined byte would spoil all that follow.
        status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter.get(), out, 4, &in, 1, &status);
        if (U_SUCCESS(status) && length == 1)
            table[std::size_t(byte - 0x80)] = out[0];
    }
    return table;
}

// The first call builds all five tables, whichever encoding is asked for.
const HighHalf &highHalf(Encoding encoding)
{
    static const HighHalf koi8r = highHalfOf("KOI8-R");
    static const HighHalf cp866 = highHalfOf("ibm-866");
    static const HighHalf iso88595 = highHalfOf("ISO-8859-5");
    static const HighHalf mac = highHalfOf("x-mac-cyrillic");
    // Taken from fromWindows1251() and not from ICU, so that ranking and decoding agree on every
    // byte.
    static const HighHalf windows1251 = [] {
        HighHalf table;
        const QString text = fromWindows1251(QByteArrayView("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
                                                            "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F"
                                                            "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF"
                                                            "\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF"
                                                            "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
                                                            "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF"
                                                            "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
                                                            "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF", 128));
        for (int i = 0; i < 128; ++i)
            table[std::size_t(i)] = text.at(i).unicode();
        return table;
    }();
    switch (encoding) {
    case Encoding::Koi8r: return koi8r;
    case Encoding::Cp866: return cp866;
    case Encoding::Iso88595: return iso88595;
    case Encoding::MacCyrillic: return mac;
    // Also catches UTF-8 and the wide encodings, which have no table here; callers should pass
    // single-byte encodings only.
    default: return windows1251;
    }
}

// The order matters when scores are equal: rankSingleByte() keeps it, so Windows-1251 comes first.
const Encoding singleByte[] = {Encoding::Windows1251, Encoding::Koi8r, Encoding::Cp866, Encoding::Iso88595,
                               Encoding::MacCyrillic};

// How often each small Russian letter а…я (and ё) is met in text, per cent.
constexpr double letterPercent[33] = {8.01, 1.59, 4.54, 1.70, 2.98, 8.45, 0.94, 1.65, 7.35, 1.21, 3.49,
                                      4.40, 3.21, 6.70, 10.97, 2.81, 4.73, 5.47, 6.26, 2.62, 0.26, 0.97,
                                      0.48, 1.44, 0.73, 0.36, 0.04, 1.90, 1.74, 0.32, 0.64, 2.01, 0.04};

// The range runs from А to я; Ё and ё lie outside it and are named separately.
bool isRussianLetter(char16_t c)
{
    return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451;
}

bool isCapital(char16_t c)
{
    return (c >= 0x0410 && c <= 0x042F) || c == 0x0401;
}

// Signs a Russian text may hold above ASCII besides its letters.
bool isTypographic(char16_t c)
{
    switch (c) {
    case 0x00A0: case 0x00AB: case 0x00BB: case 0x00B0: case 0x00A7: case 0x00A9: case 0x2013: case 0x2014:
    case 0x2026: case 0x2116: case 0x201C: case 0x201D: case 0x201E: case 0x2018: case 0x2019: case 0x00B7:
        return true;
    default:
        return false;
    }
}

// Only for characters that isRussianLetter() accepts; another would index outside the table.
// Capitals count as their small letters: 0x0416 becomes 0x0436, entry 6, 0.94 per cent.
double letterLikelihood(char16_t c)
{
    static const std::array<double, 33> logs = [] {
        std::array<double, 33> out{};
        for (std::size_t i = 0; i < 33; ++i)
            out[i] = std::log(letterPercent[i] / 100.0);
        return out;
    }();
    if (c == 0x0401 || c == 0x0451)
        return logs[32];
    const char16_t small = isCapital(c) ? char16_t(c + 0x20) : c;
    return logs[std::size_t(small - 0x0430)];
}

// The mean logarithm of how likely each byte above ASCII is under this table: 0 at best, lower for
// less likely text. A wrong table tends to turn common letters into rare ones or into signs, which
// pulls the mean down.
double score(QByteArrayView bytes, const HighHalf &table)
{
    // About -3.9, added to the letter's own value. A capital straight after a small letter is rare
    // in real text but common when a wrong table swaps the cases, as between KOI8-R and
    // Windows-1251.
    const double capitalAfterSmall = std::log(0.02);
    const double typographic = std::log(0.005);
    // About -9.2, against -5.3 for a typographic sign and -2.2 for the commonest letter, so a few
    // odd signs weigh heavily.
    const double other = std::log(0.0001);
    double sum = 0;
    qsizetype high = 0;
    char16_t previous = 0;
    for (const char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        if (byte < 0x80) {
            // ASCII adds nothing to the score, being the same in each table, but it is remembered:
            // a capital after a space is not penalised.
            previous = byte;
            continue;
        }
        const char16_t c = table[std::size_t(byte - 0x80)];
        ++high;
        if (isRussianLetter(c)) {
            sum += letterLikelihood(c);
            if (isCapital(c) && isRussianLetter(previous) && !isCapital(previous))
                sum += capitalAfterSmall;
        } else {
            sum += isTypographic(c) ? typographic : other;
        }
        previous = c;
    }
    // Plain ASCII gives 0 for every table, which leaves the ranking to the order of the
    // candidates.
    return high == 0 ? 0 : sum / double(high);
}

struct Named
{
    Encoding encoding;
    // Written in lower case, because encodingByKey() lowers what it is asked for; a key with a
    // capital would never match.
    QStringList keys;
};

// The order here is the order allEncodings() returns. The bare names utf-16 and utf-32 stand for
// the little-endian forms.
const QList<Named> &named()
{
    static const QList<Named> all = {
        {Encoding::Utf8, {QStringLiteral("utf-8"), QStringLiteral("utf8")}},
        {Encoding::Windows1251, {QStringLiteral("windows-1251"), QStringLiteral("cp1251")}},
        {Encoding::Koi8r, {QStringLiteral("koi8-r"), QStringLiteral("koi8r")}},
        {Encoding::Cp866, {QStringLiteral("cp866"), QStringLiteral("ibm866"), QStringLiteral("dos")}},
        {Encoding::Iso88595, {QStringLiteral("iso-8859-5"), QStringLiteral("iso8859-5")}},
        {Encoding::MacCyrillic, {QStringLiteral("mac-cyrillic"), QStringLiteral("x-mac-cyrillic"), QStringLiteral("maccyrillic")}},
        {Encoding::Utf16Le, {QStringLiteral("utf-16le"), QStringLiteral("utf-16")}},
        {Encoding::Utf16Be, {QStringLiteral("utf-16be")}},
        {Encoding::Utf32Le, {QStringLiteral("utf-32le"), QStringLiteral("utf-32")}},
        {Encoding::Utf32Be, {QStringLiteral("utf-32be")}},
    };
    return all;
}

} // namespace

QList<Encoding> allEncodings()
{
    QList<Encoding> out;
    for (const Named &one : named())
        out << one.encoding;
    return out;
}

QStringList encodingKeys(Encoding encoding)
{
    for (const Named &one : named())
        if (one.encoding == encoding)
            return one.keys;
    return {};
}

std::optional<Encoding> encodingByKey(const QString &key)
{
    const QString lower = key.toLower();
    for (const Named &one : named())
        if (one.keys.contains(lower))
            return one.encoding;
    return std::nullopt;
}

bool isWide(Encoding encoding)
{
    return encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be || encoding == Encoding::Utf32Le
        || encoding == Encoding::Utf32Be;
}

std::optional<Encoding> wideEncodingOf(QByteArrayView bytes)
{
    // The four-byte marks go first: the UTF-32 LE mark begins with the two bytes of the UTF-16 LE
    // one and would be taken for it.
    if (bytes.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)))
        return Encoding::Utf32Le;
    if (bytes.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
        return Encoding::Utf32Be;
    if (bytes.startsWith(QByteArrayView("\xFF\xFE", 2)))
        return Encoding::Utf16Le;
    if (bytes.startsWith(QByteArrayView("\xFE\xFF", 2)))
        return Encoding::Utf16Be;
    // Without a mark, only text with NUL bytes can be wide; ICU judges a sample.
    const QByteArrayView sample = bytes.first(std::min<qsizetype>(bytes.size(), 64 * 1024));
    if (!sample.contains('\0'))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector *)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status))
        return std::nullopt;
    // The detector reads the sample in place, so the bytes must stay unchanged until it is done.
    // The matches belong to the detector and are not freed here.
    ucsdet_setText(detector.get(), sample.data(), int32_t(sample.size()), &status);
    int32_t found = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &found, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // With NUL bytes no single-byte guess (which ICU may rank higher) can be
    // right; ICU gives Russian UTF-16 without a mark a confidence of 30, and
    // a text with no NUL at most 10.
    constexpr int32_t sure = 25;
    for (int32_t i = 0; i < found; ++i) {
        const QByteArray name = ucsdet_getName(matches[i], &status);
        // Names other than the four wide ones fall through to the next match, whatever their
        // confidence.
        if (U_FAILURE(status) || ucsdet_getConfidence(matches[i], &status) < sure)
            continue;
        if (name == "UTF-16LE")
            return Encoding::Utf16Le;
        if (name == "UTF-16BE")
            return Encoding::Utf16Be;
        if (name == "UTF-32LE")
            return Encoding::Utf32Le;
        if (name == "UTF-32BE")
            return Encoding::Utf32Be;
    }
    return std::nullopt;
}

// Empties the caller's array once it is decoded, so that the source, the UTF-16 text and the UTF-8
// result are not all in memory together.
QByteArray wideToUtf8(QByteArray &&bytes, Encoding encoding)
{
    QStringConverter::Encoding qt = QStringConverter::Utf16LE;
    switch (encoding) {
    case Encoding::Utf16Be: qt = QStringConverter::Utf16BE; break;
    case Encoding::Utf32Le: qt = QStringConverter::Utf32LE; break;
    case Encoding::Utf32Be: qt = QStringConverter::Utf32BE; break;
    default: break;
    }
    QString text;
    {
        QStringDecoder decoder(qt, QStringConverter::Flag::Default); // drops the mark
        // The conversion happens as the result is assigned to text, so the bytes may be released
        // only after this line.
        text = decoder.decode(bytes);
        bytes = QByteArray();
    }
    return text.toUtf8();
}

QString fromSingleByte(QByteArrayView bytes, Encoding encoding)
{
    if (encoding == Encoding::Windows1251)
        return fromWindows1251(bytes);
    const HighHalf &table = highHalf(encoding);
    // Left uninitialised because the loop writes every unit, one for each byte.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = byte < 0x80 ? QChar(byte) : QChar(table[std::size_t(byte - 0x80)]);
    }
    return text;
}

QList<Reading> rankSingleByte(QByteArrayView bytes)
{
    QList<Reading> readings;
    for (const Encoding encoding : singleByte)
        readings.append({encoding, score(bytes, highHalf(encoding))});
    // Best reading first. The sort is stable, so equal scores keep the order of singleByte.
    std::stable_sort(readings.begin(), readings.end(),
                     [](const Reading &a, const Reading &b) { return a.score > b.score; });
    return readings;
}

} // namespace csv
