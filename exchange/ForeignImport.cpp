#include "ForeignImport.h"

#include "BookDetails.h"
#include "Csv.h"
#include "CsvDetails.h"
#include "CsvTable.h"
#include "CatalogueFile.h"
#include "CoverPicture.h"
#include "CoverStore.h"
#include "WriteTransaction.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <sqlite3.h>

namespace exchange {
namespace {

// Enough of a file's start to know its kind by.
constexpr qint64 sniffBytes = 64 * 1024;

QByteArray startOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(sniffBytes);
}

// The first line of a table, without a byte-order mark.
QByteArray firstLine(const QByteArray &start)
{
    QByteArray line = start.left(start.indexOf('\n'));
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    return line;
}

bool hasColumn(const QByteArray &header, const char *name)
{
    return header.contains(QByteArray("\"") + name + '"') || header.contains(QByteArray(name));
}

} // namespace

QString foreignKindName(ForeignKind kind)
{
    switch (kind) {
    case ForeignKind::Tellico:
        return QStringLiteral("Tellico");
    case ForeignKind::Goodreads:
        return QStringLiteral("Goodreads (CSV)");
    case ForeignKind::LibraryThing:
        return QStringLiteral("LibraryThing (TSV)");
    case ForeignKind::BookCatalogue:
        return QStringLiteral("Book Catalogue / NeverTooManyBooks (CSV)");
    }
    return {};
}

std::optional<ForeignKind> recogniseForeign(const QString &path)
{
    const QByteArray start = startOf(path);
    if (start.startsWith("PK\x03\x04"))
        return start.contains("tellico.xml") ? std::optional(ForeignKind::Tellico) : std::nullopt;
    const QByteArray text = start.trimmed();
    if ((text.startsWith("<?xml") || text.startsWith("\xEF\xBB\xBF<") || text.startsWith("<"))
        && text.left(4096).contains("<tellico"))
        return ForeignKind::Tellico;
    const QByteArray header = firstLine(start);
    if (hasColumn(header, "Exclusive Shelf") || hasColumn(header, "Author l-f"))
        return ForeignKind::Goodreads;
    if (header.contains('\t') && hasColumn(header, "Primary Author"))
        return ForeignKind::LibraryThing;
    if (hasColumn(header, "author_details"))
        return ForeignKind::BookCatalogue;
    return std::nullopt;
}

ForeignFile readForeign(const QString &path, const Progress &progress)
{
    const std::optional<ForeignKind> kind = recogniseForeign(path);
    if (!QFileInfo::exists(path))
        throw ExchangeError(QStringLiteral("Файл \"%1\" не найден.").arg(QDir::toNativeSeparators(path)));
    if (!kind)
        throw ExchangeError(QStringLiteral("Файл \"%1\" — не файл Tellico, Goodreads, LibraryThing или Book "
                                           "Catalogue: его содержимое не похоже ни на один из них. Выберите файл, "
                                           "сохранённый экспортом той программы.")
                                .arg(QDir::toNativeSeparators(path)));
    return *kind == ForeignKind::Tellico ? readTellico(path, progress) : readForeignTable(path, *kind, progress);
}

QString givenFirst(const QString &name)
{
    const qsizetype comma = name.indexOf(u',');
    if (comma < 0)
        return name.trimmed();
    const QString family = name.left(comma).trimmed();
    const QString given = name.mid(comma + 1).trimmed();
    return given.isEmpty() ? family : family.isEmpty() ? given : given + u' ' + family;
}

QString yearOf(const QString &date)
{
    static const QRegularExpression year(QStringLiteral("(?<!\\d)(\\d{4})(?!\\d)"));
    const QRegularExpressionMatch match = year.match(date);
    return match.hasMatch() ? match.captured(1) : QString();
}

void addPerson(ForeignBook &book, const QString &name, const QString &role)
{
    if (name.trimmed().isEmpty())
        return;
    QString &cell = book.cells[People];
    const QString value = personValue({role, name.trimmed()});
    cell = cell.isEmpty() ? joinValues({value}) : cell + QStringLiteral("; ") + joinValues({value});
}

void addLabel(ForeignBook &book, const QString &label)
{
    const QString name = catalogue::cleanName(label);
    if (name.isEmpty())
        return;
    QString &cell = book.cells[Labels];
    const QString value = joinValues({name});
    cell = cell.isEmpty() ? value : cell + QStringLiteral("; ") + value;
}

void addRest(ForeignBook &book, QStringList &leftOut, const QString &column, const QString &value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return;
    book.rest << column + QStringLiteral(": ") + text;
    if (!leftOut.contains(column))
        leftOut << column;
}

ImportPlan planForeign(const ForeignFile &file, const ForeignChoices &choices)
{
    // The books written as this program's own CSV, then read by its import:
    // one set of checks for every file that comes from outside.
    QTemporaryFile table(QDir::tempPath() + QStringLiteral("/stellana-import-XXXXXX.csv"));
    if (!table.open())
        throw ExchangeError(QStringLiteral("Не удалось создать временный файл для импорта: %1")
                                .arg(table.errorString()));
    {
        csv::Writer writer(table, csv::semicolon, table.fileName());
        writer.record(catalogue::csvHeader());
        QStringList cells;
        for (const ForeignBook &book : file.books) {
            cells.clear();
            for (const QString &cell : book.cells)
                cells << cell;
            cells[PlaceShort] = choices.placesFromColumn && !book.placeValue.trimmed().isEmpty()
                ? book.placeValue.trimmed()
                : choices.place;
            if (choices.restToNote && !book.rest.isEmpty()) {
                QString &note = cells[Note];
                note = (note.isEmpty() ? QString() : note + u'\n') + book.rest.join(u'\n');
            }
            if (book.toRead && choices.toReadAsWanted)
                cells[Wanted] = wantedCell(true);
            writer.record(cells);
        }
        writer.flush();
    }
    table.close();
    const CsvTable read = readCsv(table.fileName());
    ImportPlan plan = planImport(read, guessMapping(read, true));
    plan.addExisting = choices.addExisting;
    return plan;
}

namespace {

qint64 lastKey(const QString &cataloguePath)
{
    Database db = openCatalogue(cataloguePath, false);
    Statement last = prepare(db.get(), "SELECT coalesce(max(IDKey), 0) FROM Books", QStringLiteral("прочитать книги"));
    return sqlite3_step(last.get()) == SQLITE_ROW ? sqlite3_column_int64(last.get(), 0) : 0;
}

QString columnText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// The covers of the books the import added (keys after `before`, in the
// file's order): each added book is matched with the next book of the file
// of the same author and title.
void addCovers(const QString &cataloguePath, const ForeignFile &file, qint64 before, ForeignReport &report)
{
    const auto withCover = std::find_if(file.books.begin(), file.books.end(),
                                        [](const ForeignBook &book) { return !book.coverBytes.isEmpty(); });
    if (withCover == file.books.end())
        return;
    Database db = openCatalogue(cataloguePath, true);
    if (!catalogue::keepsCovers(db.get()))
        return;
    const QString doing = QStringLiteral("записать обложки книг");
    const QString folder = covers::folderOf(cataloguePath);
    catalogue::WriteTransaction transaction(db.get(), doing);
    Statement added = prepare(db.get(), "SELECT IDKey, Avtor, Name FROM Books WHERE IDKey > ? ORDER BY IDKey", doing);
    sqlite3_bind_int64(added.get(), 1, before);
    QHash<QString, QString> kept; // the file's cover → its name as kept
    std::size_t next = 0;
    while (sqlite3_step(added.get()) == SQLITE_ROW && next < file.books.size()) {
        const qint64 key = sqlite3_column_int64(added.get(), 0);
        const QString author = columnText(added.get(), 1);
        const QString title = columnText(added.get(), 2);
        std::size_t at = next;
        while (at < file.books.size()
               && !(file.books[at].cells[Author].trimmed() == author && file.books[at].cells[Title].trimmed() == title))
            ++at;
        if (at == file.books.size())
            continue; // its texts were cleaned on the way: no cover rather than a wrong one
        next = at + 1;
        const ForeignBook &book = file.books[at];
        if (book.coverBytes.isEmpty())
            continue;
        auto name = kept.constFind(book.cover);
        if (name == kept.constEnd()) {
            QString keptName;
            try {
                keptName = covers::keep(folder, picture::coverFromBytes(book.coverBytes));
            } catch (const picture::PictureError &) {
                ++report.coversRefused;
            }
            name = kept.insert(book.cover, keptName);
        }
        if (name->isEmpty())
            continue;
        catalogue::writeCover(db.get(), key, *name);
        ++report.coversAdded;
    }
    transaction.commit();
}

} // namespace

ForeignReport importForeign(const QString &cataloguePath, const ForeignFile &file, const ForeignChoices &choices,
                            const Progress &progress)
{
    ForeignReport report;
    const qint64 before = lastKey(cataloguePath);
    report.books = runImport(cataloguePath, planForeign(file, choices), progress);
    if (report.books.booksAdded > 0 && !report.books.cancelled)
        addCovers(cataloguePath, file, before, report);
    return report;
}

QStringList ForeignReport::lines() const
{
    QStringList all = books.lines();
    if (coversAdded > 0 || coversRefused > 0)
        all.insert(std::min<qsizetype>(1, all.size()),
                   QStringLiteral("Добавлено обложек: %1.").arg(coversAdded)
                       + (coversRefused > 0 ? QStringLiteral(" Не прочитано (книги без обложки): %1.").arg(coversRefused)
                                            : QString()));
    return all;
}

QStringList foreignSummary(const ForeignFile &file)
{
    QStringList lines;
    lines << QStringLiteral("Файл: %1").arg(foreignKindName(file.kind));
    if (!file.collection.isEmpty())
        lines << QStringLiteral("Коллекция: «%1»").arg(file.collection);
    lines << QStringLiteral("Книг в файле: %1").arg(file.books.size());
    if (file.kind == ForeignKind::Tellico)
        lines << QStringLiteral("Обложек: %1").arg(file.covers)
                     + (file.missingCovers > 0
                            ? QStringLiteral(" (ещё у %1 книг обложка названа, но в файле её нет)").arg(file.missingCovers)
                            : QString());
    lines << (file.leftOut.isEmpty()
                  ? QStringLiteral("Все поля файла переносятся.")
                  : QStringLiteral("Полей, которых в каталоге нет (в примечание — по выбору): %1")
                        .arg(file.leftOut.join(QStringLiteral(", "))));
    return lines;
}

} // namespace exchange
