// Reading the old catalogue's tables with our own Jet reader (JetReader.h),
// in the process: what it found wrong is kept beside the rows for the damage
// report.

#include "JetImport.h"

#include "JetFile.h"
#include "JetReader.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonValue>

#include <algorithm>
#include <climits>

namespace jetimport {
namespace {

const int keptProblems = 5;

// Refuses a missing file, a folder and a file that is not Jet at all.
void checkJetPath(const QString &jetPath)
{
    const QFileInfo info(jetPath);
    if (!info.exists())
        throw ImportError(QStringLiteral("Файла \"%1\" нет.").arg(jetPath));
    if (!info.isFile())
        throw ImportError(QStringLiteral("\"%1\" — не файл.").arg(jetPath));
    if (catalogue::jetFormatOf(jetPath) == catalogue::JetFormat::NotJet)
        throw ImportError(QStringLiteral("Файл \"%1\" — не база данных Jet (Access): "
                                         "переводить из него нечего.")
                              .arg(jetPath));
}

// The file opened, or the refusal in the importer's words. The caller's
// progress hears of the system catalogue too (as no book read yet).
std::unique_ptr<jet::File> openJet(const QString &jetPath, const ReaderOptions &options)
{
    checkJetPath(jetPath);
    jet::Progress progress;
    std::int64_t calls = 0;
    // (0, 0) lets the caller's window through at once: every 1,000th is enough.
    if (options.progress)
        progress = [&](std::int64_t, std::int64_t) { return ++calls % 1000 != 1 || options.progress(0, 0); };
    std::unique_ptr<jet::File> file;
    try {
        file = std::make_unique<jet::File>(jetPath, progress);
    } catch (const jet::JetError &error) {
        throw ImportError(error.text());
    }
    if (file->stopped())
        throw ImportCancelled();
    return file;
}

QString findTable(const QStringList &tables, const QString &name)
{
    for (const QString &table : tables)
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    return QString();
}

// Jet files grow by whole pages; one that ends inside a page was cut.
bool endsInsidePage(const QString &path)
{
    return QFileInfo(path).size() % jet::File::pageSize != 0;
}

// A cell as the rows of a catalogue table take it: NULL left out, "" kept.
QJsonValue jsonOf(const jet::Value &value)
{
    switch (value.kind) {
    case jet::Value::Integer: return double(value.integer);
    case jet::Value::Real: return value.real;
    case jet::Value::Boolean: return value.integer != 0;
    case jet::Value::Text: return value.text;
    case jet::Value::Null: case jet::Value::Other: break;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// The column of each lower-case name (the first, should two differ only in case).
QHash<QString, std::size_t> columnsByName(const jet::Table &table)
{
    QHash<QString, std::size_t> columns;
    // From the last, so that the first of two such columns is the one kept.
    for (std::size_t i = table.columns.size(); i-- > 0;)
        columns.insert(table.columns[i].name.toLower(), i);
    return columns;
}

// "Books, страница 33, строка 2 (книга 5)", the key when it was read.
QString rowPlace(const QString &label, const jet::Row &row, const OldKey &key, bool books)
{
    QString place = QStringLiteral("%1, страница %2, строка %3").arg(label).arg(row.page).arg(row.slot);
    if (key.kind == OldKey::Number)
        place += (books ? QStringLiteral(" (книга %1)") : QStringLiteral(" (место %1)")).arg(key.number);
    return place;
}

// Every row of the table into `old`; what the reader found wrong into the
// table's reading (a row it could not take apart is counted as unreadable,
// a text it could not read stays with its row as the row's complaint).
void readTable(const jet::File &file, const QString &table, bool books, const ReaderOptions &options,
               OldCatalogue &old)
{
    TableReading &reading = books ? old.bookReading : old.placeReading;
    const QString label = books ? QStringLiteral("Books") : QStringLiteral("Place");
    bool stopped = false;
    jet::Progress progress;
    if (books && options.progress)
        progress = [&](std::int64_t read, std::int64_t held) { return options.progress(read, held); };
    int rowProblems = 0;
    QHash<QString, std::size_t> columns;
    // Each row becomes the catalogue's as it is read: held once.
    const auto take = [&](const jet::Table &read, jet::Row &&row) {
        if (columns.isEmpty())
            columns = columnsByName(read);
        const OldCatalogue::Cell cell = [&](QLatin1String name) {
            const auto found = columns.constFind(name);
            return found == columns.constEnd() ? QJsonValue(QJsonValue::Undefined) : jsonOf(row.cells[*found]);
        };
        if (books)
            old.addBookCells(cell);
        else
            old.addPlaceCells(cell);
        if (row.fault.isEmpty())
            return;
        (books ? old.books.back().complaint : old.places.back().complaint) = row.fault;
        const OldKey &key = books ? old.books.back().id : old.places.back().id;
        if (++rowProblems <= keptProblems)
            reading.problems << QStringLiteral("%1: %2").arg(rowPlace(label, row, key, books), row.fault);
    };
    const jet::Table read = file.readTable(table, progress, &stopped, take);
    if (stopped)
        throw ImportCancelled();

    for (const jet::Column &column : read.columns)
        reading.columns << column.name;
    if (!read.columns.empty())
        reading.held = read.heldRows;
    for (const QString &fault : read.faults)
        reading.problems << QStringLiteral("%1: %2").arg(label, fault);
    reading.unreadableLines = int(std::min<std::int64_t>(read.brokenRows, INT_MAX));
    if (rowProblems > keptProblems)
        reading.problems << QStringLiteral("%1: … и ещё строк с ошибками: %2").arg(label).arg(rowProblems - keptProblems);
}

} // namespace

QStringList jetTables(const QString &jetPath, const ReaderOptions &)
{
    return openJet(jetPath, {})->tableNames();
}

OldCatalogue readJetCatalogue(const QString &jetPath, const ReaderOptions &options)
{
    const std::unique_ptr<jet::File> file = openJet(jetPath, options);
    OldCatalogue old;
    old.endsInsidePage = endsInsidePage(jetPath); // the reader names it among its faults
    old.fileProblems << file->faults();
    const QStringList tables = file->tableNames();
    const QString books = findTable(tables, QStringLiteral("Books"));
    const QString places = findTable(tables, QStringLiteral("Place"));
    for (const QString &table : tables)
        if (table != books && table != places)
            old.otherTables << table;
    if (books.isEmpty()) {
        // The list of tables itself may be what the damage took, or the name.
        if (!old.fileProblems.isEmpty())
            throw ImportError(damagedFileMessage(jetPath, old, old.fileProblems));
        if (!old.otherTables.isEmpty())
            throw ImportError(booksNameDamagedMessage(jetPath, old));
        throw ImportError(QStringLiteral("В файле \"%1\" нет таблицы Books: это не каталог книг.").arg(jetPath));
    }

    old.hasPlaceTable = !places.isEmpty();
    if (old.hasPlaceTable)
        readTable(*file, places, false, options, old);
    readTable(*file, books, true, options, old);
    return old;
}

} // namespace jetimport
