// A CSV file read for import (CsvTable): refused when it is plainly not a
// table, its encoding and separator found, its records counted in one pass
// and split again whenever they are asked for.

#include "CsvTable.h"

#include "CsvEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <map>

namespace exchange {
namespace {

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The caller gives only the cause, as a clause without a full stop: it is set after the dash in
// the sentence, and the advice on saving as CSV follows it.
[[noreturn]] void notATable(const QString &path, const QString &why)
{
    throw ExchangeError(QStringLiteral("Файл \"%1\" — не таблица CSV: %2. Выберите таблицу, "
                                       "сохранённую как CSV (например, «Сохранить как… → CSV» "
                                       "в редакторе таблиц).")
                            .arg(shownPath(path), why));
}

// Refuses what is plainly not a table, before a record is split.
void checkIsText(const QString &path, const csv::Survey &survey)
{
    // The signature goes first because a recognised kind of file gives the most telling cause;
    // such a file may well hold NUL bytes too, and would otherwise be refused for those.
    if (!survey.signature.isEmpty())
        notATable(path, QStringLiteral("это %1").arg(survey.signature));
    // A negative nulAt means no NUL was found. The offset counts from 0 and the message from 1, so
    // a NUL at offset 0 is shown as byte 1.
    if (survey.nulAt >= 0)
        notATable(path, QStringLiteral("в нём есть нулевые байты (первый — байт %1), а в тексте их "
                                       "не бывает; так выглядят программы, рисунки, архивы и документы")
                            .arg(survey.nulAt + 1));
    // More than half must be control characters: 50 of 100 still pass, 51 do not. Multiplying
    // instead of dividing keeps the test exact and needs no case for zero characters.
    if (survey.controls * 2 > survey.characters)
        notATable(path, QStringLiteral("он почти целиком из управляющих знаков, а не из текста"));
}

ExchangeError notEnoughMemory(const QString &path)
{
    return ExchangeError(QStringLiteral("Файл \"%1\" не прочитан: не хватило памяти. Закройте другие программы "
                                        "или разделите файл на части и повторите.")
                             .arg(shownPath(path)));
}

// The file's bytes, refused when it is no file, too large or unreadable.
QByteArray readWhole(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw ExchangeError(QStringLiteral("\"%1\" — не файл, его нельзя прочитать как таблицу CSV.")
                                .arg(shownPath(path)));
    if (info.size() > maxCsvBytes)
        throw ExchangeError(QStringLiteral("Файл \"%1\" слишком велик для импорта: %2 МБ, а можно не больше %3 МБ.")
                                .arg(shownPath(path))
                                .arg(info.size() >> 20)
                                .arg(maxCsvBytes >> 20));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(QStringLiteral("Не удалось открыть файл \"%1\": %2")
                                .arg(shownPath(path), file.errorString()));
    // As much memory as the file holds, not as much as the largest file may:
    // a reservation of the limit fails where memory is short.
    QByteArray bytes;
    try {
        bytes.resize(std::min(file.size(), maxCsvBytes));
    } catch (const std::bad_alloc &) {
        throw notEnoughMemory(path);
    }
    if (bytes.isNull() && file.size() > 0)
        throw notEnoughMemory(path);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const qint64 read = file.read(bytes.data() + got, bytes.size() - got);
        if (read <= 0)
            break;
        got += qsizetype(read);
    }
    if (file.error() != QFileDevice::NoError)
        throw ExchangeError(QStringLiteral("Не удалось прочитать файл \"%1\": %2")
                                .arg(shownPath(path), file.errorString()));
    bytes.truncate(got); // a file cut short while it was read
    return bytes;
}

// Refuses a record the scanner could not end: a quote open to the end of the
// file, or more fields than a table of books has.
void checkRecord(const QString &path, csv::Scanner::Result result, int row, char separator)
{
    // The row is the record's number, counted from 1. %2 stands twice in the text, and the single
    // arg(row) fills both places.
    if (result == csv::Scanner::OpenQuote)
        throw ExchangeError(QStringLiteral("В файле \"%1\" кавычка, открытая в строке %2, не закрыта "
                                           "до конца файла, и весь остаток файла попал бы в одно поле. "
                                           "Закройте кавычку в строке %2 и повторите.")
                                .arg(shownPath(path))
                                .arg(row));
    if (result == csv::Scanner::TooManyFields)
        throw ExchangeError(QStringLiteral("В файле \"%1\" в строке %2 больше %3 полей (разделитель %4): "
                                           "столько не бывает в таблице книг, строки длиннее %3 полей "
                                           "не читаются. Проверьте, что это таблица CSV с книгами.")
                                .arg(shownPath(path))
                                .arg(row)
                                .arg(maxFieldsPerRow)
                                .arg(csv::separatorName(separator)));
}

// Keeps the first rows holding replaced bytes and counts them all.
void noteReplacedRow(CsvTable &table, int row)
{
    // The list is capped so that a file read in the wrong encoding does not collect a number for
    // nearly every row; the count goes on past the cap.
    constexpr std::size_t rowsListed = 1000;
    if (table.replacedRows.size() < rowsListed)
        table.replacedRows.push_back(row);
    ++table.replacedRowCount;
}

// The lines of a field's bytes: CR LF, LF and CR each end one.
std::vector<QByteArrayView> linesOf(QByteArrayView bytes)
{
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        lines.push_back(bytes.sliced(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.push_back(bytes.sliced(start));
    return lines;
}

// As linesOf() counts them, without keeping them: every quoted field is asked.
qsizetype lineBreaks(QByteArrayView bytes)
{
    qsizetype breaks = std::count(bytes.begin(), bytes.end(), '\n');
    if (std::find(bytes.begin(), bytes.end(), '\r') == bytes.end())
        return breaks;
    for (qsizetype i = 0; i < bytes.size(); ++i) // a CR alone ends a line too
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            ++breaks;
    return breaks;
}

// A quoted field with more line breaks than a note usually has, where it is.
struct LongFieldAt
{
    int row;
    qsizetype recordStart;
    QByteArrayView field;
};

// Judges the quoted fields with many line breaks by the file's shape, now
// that it is known, and keeps those that look like swallowed rows.
void judgeLongFields(CsvTable &table, QByteArrayView body, const std::vector<LongFieldAt> &found,
                     const std::map<qsizetype, std::size_t> &shapes)
{
    if (found.empty())
        return;
    const auto common = std::max_element(shapes.cbegin(), shapes.cend(),
                                         [](const auto &a, const auto &b) { return a.second < b.second; });
    const qsizetype separators = common->first - 1;
    qsizetype counted = 0;
    int line = 1;
    for (const LongFieldAt &at : found) {
        const std::vector<QByteArrayView> lines = linesOf(at.field);
        LongField field;
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (separators > 0 && lines[i].count(table.separator) == separators)
                ++field.rowLines;
        if (field.rowLines < longFieldRowLines)
            continue;
        line += int(lineBreaks(body.sliced(counted, at.recordStart - counted)));
        counted = at.recordStart;
        field.row = at.row;
        field.firstLine = line;
        field.lastLine = line + int(lineBreaks(body.sliced(at.recordStart, at.field.end() - body.begin() - at.recordStart)));
        for (std::size_t i = 1; i < lines.size() && field.swallowed.size() < 3; ++i)
            field.swallowed << csv::fieldText(lines[i], table.bytesEncoding()).left(120);
        if (table.longFields.size() < 100)
            table.longFields.push_back(field);
        ++table.longFieldCount;
    }
}

// The first line with bytes above ASCII, as `encoding` reads it: what the
// preview shows beside the encoding.
QString sampleOf(QByteArrayView body, csv::Encoding encoding)
{
    const QByteArrayView head = body.first(std::min<qsizetype>(body.size(), 1 << 20));
    const auto high = std::find_if(head.begin(), head.end(), [](char c) { return (c & 0x80) != 0; });
    if (high == head.end())
        return QString();
    qsizetype from = high - head.begin(), to = from;
    while (from > 0 && head[from - 1] != '\n' && head[from - 1] != '\r')
        --from;
    while (to < head.size() && head[to] != '\n' && head[to] != '\r')
        ++to;
    return csv::fieldText(head.sliced(from, std::min<qsizetype>(to - from, 200)), encoding).left(80);
}

// What reads a file without a mark of its own: UTF-8 when it mostly is,
// else the single-byte encoding that reads it best as Russian text. A file
// that none of them reads as Russian, and that is not mostly ASCII, is
// refused with the likely ones.
csv::Encoding chooseEncoding(const QString &path, QByteArrayView body, CsvTable &table)
{
    const csv::Survey &survey = table.survey;
    if (survey.isUtf8())
        return csv::Encoding::Utf8;
    // A sample is enough to tell them apart, and keeps the guess quick.
    const QByteArrayView sample = body.first(std::min<qsizetype>(body.size(), 4 << 20));
    const QList<csv::Reading> readings = csv::rankSingleByte(sample);
    table.russianScore = readings.first().score;
    const qsizetype foreign = survey.validSequences + survey.invalidBytes;
    if (readings.first().score >= csv::russianScore || foreign * 100 <= survey.characters * csv::foreignBytesPercent)
        return readings.first().encoding;
    QStringList likely;
    if (survey.validSequences > 0)
        likely << QStringLiteral("UTF-8 (верно записаны лишь %1 % знаков не латиницей)")
                      .arg(survey.validSequences * 100 / foreign);
    for (qsizetype i = 0; i < 2 && i < readings.size(); ++i)
        likely << QStringLiteral("%1 («%2»)").arg(csv::encodingName(readings[i].encoding),
                                                   sampleOf(body, readings[i].encoding).left(40));
    throw ExchangeError(QStringLiteral("Файл \"%1\" не читается как русский или латинский текст ни в одной "
                                       "кодировке: ближе других %2, но и они дают бессмыслицу. Если кодировка "
                                       "файла известна, выберите её; иначе сохраните файл в редакторе таблиц "
                                       "как «CSV UTF-8» и повторите.")
                            .arg(shownPath(path), likely.join(QStringLiteral(", "))));
}

} // namespace

CsvTable readCsv(const QString &path, const ReadOptions &options)
{
    CsvTable table;
    table.bytes_ = readWhole(path);
    // A wide file (a spreadsheet's "Unicode text") is kept as UTF-8.
    const std::optional<csv::Encoding> wide = options.encoding
        ? (csv::isWide(*options.encoding) ? options.encoding : std::nullopt)
        : csv::wideEncodingOf(table.bytes_);
    if (wide) {
        try {
            table.bytes_ = csv::wideToUtf8(std::move(table.bytes_), *wide);
        } catch (const std::bad_alloc &) {
            throw notEnoughMemory(path);
        }
    }
    table.survey = csv::survey(table.bytes_);
    table.byteOrderMark = table.survey.byteOrderMark;
    table.start_ = table.byteOrderMark ? 3 : 0;
    const QByteArrayView body = table.body();
    if (body.isEmpty())
        throw ExchangeError(QStringLiteral("Файл \"%1\" пуст: в нём нет ни одной строки.").arg(shownPath(path)));
    checkIsText(path, table.survey);
    table.encodingFound = !options.encoding;
    table.encoding = wide ? *wide : options.encoding ? *options.encoding : chooseEncoding(path, body, table);
    table.bytesEncoding_ = wide ? csv::Encoding::Utf8 : table.encoding;
    table.encodingSample = sampleOf(body, table.bytesEncoding_);
    table.separator = options.separator.value_or(csv::detectSeparator(body));

    // One pass over the records: how many, how wide, where to find them again.
    const bool replaced = table.bytesEncoding_ == csv::Encoding::Utf8 && table.survey.invalidBytes > 0;
    csv::Scanner scanner(body, table.separator);
    std::vector<QByteArrayView> fields;
    bool anyText = false;
    std::map<qsizetype, std::size_t> shapes; // records by their number of fields
    std::vector<LongFieldAt> longFields;
    for (;;) {
        const qsizetype start = scanner.position();
        const csv::Scanner::Result result = scanner.next(fields, maxFieldsPerRow);
        if (result == csv::Scanner::End)
            break;
        const int row = int(table.recordCount) + 1;
        checkRecord(path, result, row, table.separator);
        if (options.progress && row % 4096 == 0 && !options.progress(scanner.position(), body.size()))
            throw Cancelled();
        if (table.recordCount % CsvTable::checkpointStep == 0)
            table.checkpoints_.push_back(start);
        ++table.recordCount;
        table.columnCount = std::max(table.columnCount, int(fields.size()));
        anyText = anyText || fields.size() > 1 || !fields.front().isEmpty();
        if (replaced && !csv::validUtf8(body.sliced(start, scanner.position() - start)))
            noteReplacedRow(table, row);
        ++shapes[qsizetype(fields.size())];
        for (const QByteArrayView field : fields)
            if (field.startsWith('"') && lineBreaks(field) > longFieldBreaks && longFields.size() < 10000)
                longFields.push_back({row, start, field});
    }
    judgeLongFields(table, body, longFields, shapes);
    if (!anyText)
        throw ExchangeError(QStringLiteral("Файл \"%1\" пуст: в нём только пустые строки.").arg(shownPath(path)));
    return table;
}

QStringList CsvTable::fieldsOf(const std::vector<QByteArrayView> &raw) const
{
    QStringList fields;
    fields.reserve(qsizetype(raw.size()));
    for (const QByteArrayView field : raw)
        fields << csv::fieldText(field, bytesEncoding_);
    return fields;
}

// Starts at the nearest checkpoint at or before the record and splits from there. For index 600
// that is checkpoint 2 (record 512), then 88 records are skipped and the next one is returned. An
// index past the end gives an empty list.
QStringList CsvTable::record(std::size_t index) const
{
    if (index >= recordCount)
        return {};
    csv::Scanner scanner(body(), separator, checkpoints_[index / checkpointStep]);
    std::vector<QByteArrayView> raw;
    for (std::size_t skip = index % checkpointStep; skip > 0; --skip)
        scanner.next(raw, maxFieldsPerRow);
    scanner.next(raw, maxFieldsPerRow);
    return fieldsOf(raw);
}

// Scans from the start without checkpoints, so going through a whole table this way is cheaper
// than calling record() for each index. readCsv has already refused records that do not end
// properly, so the loop normally stops at the end of the data.
void CsvTable::forEachRecord(const std::function<bool(int row, const QStringList &fields)> &each) const
{
    csv::Scanner scanner(body(), separator);
    std::vector<QByteArrayView> raw;
    for (int row = 1; scanner.next(raw, maxFieldsPerRow) == csv::Scanner::Record; ++row)
        if (!each(row, fieldsOf(raw)))
            return;
}

QString longFieldsWords(const CsvTable &table)
{
    QStringList said;
    for (const LongField &field : table.longFields) {
        QStringList lines;
        for (const QString &line : field.swallowed)
            lines << QStringLiteral("«%1»").arg(line);
        said << QStringLiteral("строка %1 (строки файла %2–%3): поле в кавычках вобрало строки, похожие на "
                               "строки таблицы (%4), первые из них: %5")
                    .arg(field.row)
                    .arg(field.firstLine)
                    .arg(field.lastLine)
                    .arg(field.rowLines)
                    .arg(lines.join(QStringLiteral(", ")));
    }
    if (table.longFieldCount > qsizetype(table.longFields.size()))
        said << QStringLiteral("и ещё %1").arg(table.longFieldCount - qsizetype(table.longFields.size()));
    return said.join(QStringLiteral("; "));
}

QString replacedRowsWords(const CsvTable &table)
{
    constexpr std::size_t named = 20;
    QStringList rows;
    for (std::size_t i = 0; i < std::min(named, table.replacedRows.size()); ++i)
        rows << QString::number(table.replacedRows[i]);
    QString words = (table.replacedRowCount == 1 ? QStringLiteral("строка ") : QStringLiteral("строки "))
                    + rows.join(QStringLiteral(", "));
    // The rest is taken from the full count, not from the capped list: with 1500 replaced rows, 20
    // are named and 1480 are left over.
    if (table.replacedRowCount > rows.size())
        words += QStringLiteral(" и ещё %1").arg(table.replacedRowCount - rows.size());
    return words;
}

QString encodingWords(const CsvTable &table)
{
    const QString name = csv::encodingName(table.encoding);
    const csv::Survey &survey = table.survey;
    QString why;
    if (!table.encodingFound) {
        why = QStringLiteral("выбрана вручную");
    } else if (csv::isWide(table.encoding)) {
        why = QStringLiteral("так записан весь текст файла");
    } else if (table.byteOrderMark) {
        why = QStringLiteral("файл начинается с метки UTF-8");
    } else if (const qsizetype nonAscii = survey.validSequences + survey.invalidBytes; nonAscii == 0) {
        why = QStringLiteral("в файле только латиница и цифры");
    } else {
        const QString share = QLocale(QLocale::Russian)
                                  .toString(100.0 * double(survey.validSequences) / double(nonAscii), 'f', 1);
        why = table.encoding == csv::Encoding::Utf8
                  ? QStringLiteral("в UTF-8 записаны %1 % знаков не латиницей").arg(share)
                  : QStringLiteral("в UTF-8 записаны лишь %1 % знаков не латиницей, а нужно не меньше %2 %; "
                                   "из однобайтовых кодировок эта лучше всех читает файл как русский текст")
                        .arg(share)
                        .arg(csv::utf8ValidPercent);
    }
    if (table.replacedRowCount > 0)
        why += QStringLiteral("; байты не в UTF-8 заменены знаком «\uFFFD»: %1").arg(replacedRowsWords(table));
    return QStringLiteral("%1 (%2)").arg(name, why);
}

} // namespace exchange
