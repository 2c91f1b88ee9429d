#include "CsvImport.h"

#include "SameBook.h"

#include "CatalogueFile.h"

#include "Backup.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace exchange {

using catalogue::characterCount;

namespace {

QString normalizedName(const QString &name)
{
    QString folded;
    folded.reserve(name.size());
    bool space = false;
    for (QChar c : name.toLower()) {
        if (c == u'ё')
            c = u'е';
        if (c.isLetterOrNumber()) {
            if (space && !folded.isEmpty())
                folded.append(QLatin1Char(' '));
            folded.append(c);
            space = false;
        } else {
            space = true;
        }
    }
    return folded;
}

// Header names, already folded as normalizedName() folds them.
const std::array<QStringList, fieldCount> &knownNames()
{
    static const std::array<QStringList, fieldCount> names = {
        QStringList{QStringLiteral("автор"), QStringLiteral("авторы"), QStringLiteral("писатель"),
                    QStringLiteral("author"), QStringLiteral("authors"), QStringLiteral("writer"),
                    QStringLiteral("avtor")},
        QStringList{QStringLiteral("название"), QStringLiteral("название книги"), QStringLiteral("заглавие"),
                    QStringLiteral("книга"), QStringLiteral("title"), QStringLiteral("book title"),
                    QStringLiteral("book"), QStringLiteral("name")},
        QStringList{QStringLiteral("место"), QStringLiteral("местоположение"), QStringLiteral("место хранения"),
                    QStringLiteral("полка"), QStringLiteral("шкаф"), QStringLiteral("location"),
                    QStringLiteral("shelf"), QStringLiteral("place")},
        QStringList{QStringLiteral("полное название места"), QStringLiteral("полное название"),
                    QStringLiteral("описание места"), QStringLiteral("full place name"),
                    QStringLiteral("place full name"), QStringLiteral("location description"),
                    QStringLiteral("shelf description"), QStringLiteral("place description")},
        QStringList{QStringLiteral("примечание"), QStringLiteral("примечания"), QStringLiteral("заметка"),
                    QStringLiteral("заметки"), QStringLiteral("комментарий"), QStringLiteral("комментарии"),
                    QStringLiteral("note"), QStringLiteral("notes"), QStringLiteral("comment"),
                    QStringLiteral("comments"), QStringLiteral("remarks"), QStringLiteral("description"),
                    QStringLiteral("des")},
    };
    return names;
}

int fieldOfName(const QString &cell)
{
    const QString name = normalizedName(cell);
    if (name.isEmpty())
        return -1;
    for (int field = 0; field < fieldCount; ++field)
        if (knownNames()[field].contains(name))
            return field;
    return -1;
}

QString quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

QString overLong(const QString &what, int length)
{
    return QStringLiteral("%1 длиннее %2 знаков (%3)").arg(what).arg(maxShortText).arg(length);
}

} // namespace

QString fieldCaption(int field)
{
    switch (field) {
    case Author:
        return QStringLiteral("Автор");
    case Title:
        return QStringLiteral("Название");
    case PlaceShort:
        return QStringLiteral("Место");
    case PlaceFull:
        return QStringLiteral("Полное название места");
    case Note:
        return QStringLiteral("Примечание");
    }
    return {};
}

CsvTable readCsv(const QString &path, const ReadOptions &options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(QStringLiteral("Не удалось открыть файл \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ExchangeError(QStringLiteral("Не удалось прочитать файл \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    CsvTable table;
    const csv::Detected detected = csv::detectEncoding(bytes);
    table.byteOrderMark = detected.byteOrderMark;
    table.encoding = options.encoding.value_or(detected.encoding);
    const QString text = csv::decode(bytes, table.encoding);
    table.separator = options.separator.value_or(csv::detectSeparator(text));
    table.records = csv::parse(text, QLatin1Char(table.separator));
    for (const QStringList &record : table.records)
        table.columnCount = std::max(table.columnCount, int(record.size()));
    return table;
}

Mapping guessMapping(const CsvTable &table, std::optional<bool> header)
{
    Mapping named;
    bool anyNamed = false;
    if (!table.records.empty()) {
        const QStringList &first = table.records.front();
        for (int column = 0; column < first.size(); ++column) {
            const int field = fieldOfName(first[column]);
            if (field >= 0 && named.column[field] < 0) {
                named.column[field] = column;
                anyNamed = true;
            }
        }
    }
    named.header = header.value_or(anyNamed);
    if (named.header && anyNamed)
        return named;
    Mapping inOrder;
    inOrder.header = named.header;
    if (table.columnCount >= 2)
        for (int field = 0; field < fieldCount && field < table.columnCount; ++field)
            inOrder.column[field] = field;
    return inOrder;
}

ImportPlan planImport(const CsvTable &table, const Mapping &mapping)
{
    if (mapping.column[Author] < 0 || mapping.column[Title] < 0)
        throw ExchangeError(QStringLiteral("Выберите столбцы, из которых берутся автор и название книги."));
    ImportPlan plan;
    plan.books.reserve(table.records.size());
    const auto cell = [&](const QStringList &record, int field) {
        const int column = mapping.column[field];
        return column >= 0 && column < record.size() ? record[column] : QString();
    };
    for (std::size_t i = mapping.header ? 1 : 0; i < table.records.size(); ++i) {
        const QStringList &record = table.records[i];
        const int row = int(i) + 1;
        bool empty = true;
        for (const QString &text : record)
            empty = empty && text.isEmpty();
        if (empty) {
            ++plan.emptyRows;
            continue;
        }
        PlannedBook book{row, cell(record, Author), cell(record, Title), cell(record, PlaceShort),
                         cell(record, Note)};
        const QString placeFull = cell(record, PlaceFull);

        QStringList reasons;
        if (book.author.isEmpty())
            reasons << QStringLiteral("не указан автор");
        else if (const int length = characterCount(book.author); length > maxShortText)
            reasons << overLong(QStringLiteral("автор"), length);
        if (book.title.isEmpty())
            reasons << QStringLiteral("не указано название");
        else if (const int length = characterCount(book.title); length > maxShortText)
            reasons << overLong(QStringLiteral("название"), length);
        if (const int length = characterCount(book.place); length > maxShortText)
            reasons << overLong(QStringLiteral("место"), length);
        if (const int length = characterCount(placeFull); length > maxShortText)
            reasons << overLong(QStringLiteral("полное название места"), length);
        if (!reasons.isEmpty()) {
            plan.refused.push_back({row, reasons.join(QStringLiteral("; "))});
            continue;
        }
        if (!placeFull.isEmpty() && !book.place.isEmpty() && !plan.placeFullNames.contains(book.place))
            plan.placeFullNames.insert(book.place, placeFull);
        plan.books.push_back(std::move(book));
    }
    return plan;
}

QStringList ImportReport::lines() const
{
    QStringList lines;
    if (cancelled) {
        lines << QStringLiteral("Импорт отменён, в каталог ничего не записано.");
        return lines;
    }
    lines << QStringLiteral("Добавлено книг: %1.").arg(booksAdded);
    if (placesCreated.isEmpty()) {
        lines << QStringLiteral("Новых мест нет.");
    } else {
        constexpr int named = 20;
        QStringList names;
        for (const QString &name : placesCreated.mid(0, named))
            names << quoted(name);
        if (placesCreated.size() > named)
            names << QStringLiteral("…");
        lines << QStringLiteral("Создано мест: %1 (%2).").arg(placesCreated.size()).arg(names.join(QStringLiteral(", ")));
    }
    if (emptyRows > 0)
        lines << QStringLiteral("Пустых строк пропущено: %1.").arg(emptyRows);
    if (alreadyThere > 0)
        lines << QStringLiteral("Не добавлены книги, которые уже есть в каталоге или повторяют строку файла "
                                "выше (уже были: %1).")
                     .arg(alreadyThere);
    if (refused.empty()) {
        lines << QStringLiteral("Отклонённых строк нет.");
    } else {
        lines << QStringLiteral("Отклонено строк: %1:").arg(refused.size());
        for (const Refusal &refusal : refused)
            lines << QStringLiteral("Строка %1: %2.").arg(refusal.row).arg(refusal.reason);
    }
    return lines;
}

ImportReport runImport(const QString &cataloguePath, const ImportPlan &plan, const Progress &progress)
{
    ImportReport report;
    report.refused = plan.refused;
    report.emptyRows = plan.emptyRows;
    Database db = openCatalogue(cataloguePath, true);
    if (plan.books.empty())
        return report;

    // A copy of the catalogue as it was, before anything is written; the
    // import does not start when the copy cannot be made (it raises).
    backup::makeBackup(cataloguePath, backup::Kind::BeforeImport);

    const qint64 total = qint64(plan.books.size());
    if (progress && !progress(0, total)) {
        report.cancelled = true;
        return report;
    }
    // IMMEDIATE: the places read below stay as they are until the end.
    execute(db.get(), "BEGIN IMMEDIATE", QStringLiteral("начать запись в каталог"));
    struct Rollback
    {
        sqlite3 *db;
        bool done = false;
        ~Rollback()
        {
            if (!done)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    } rollback{db.get()};

    QHash<QString, qint64> places;
    {
        Statement read = prepare(db.get(), "SELECT IDPlace, Place FROM Place", QStringLiteral("прочитать места"));
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW)
            places.insert(columnText(read.get(), 1), sqlite3_column_int64(read.get(), 0));
        if (rc != SQLITE_DONE)
            fail(db.get(), QStringLiteral("прочитать места"));
    }
    // The books there now, read inside the transaction: the check holds until the end.
    samebook::BookSet known;
    if (!plan.addExisting && !known.addCatalogue(db.get()))
        fail(db.get(), QStringLiteral("прочитать книги каталога"));
    Statement insertPlace = prepare(db.get(), "INSERT INTO Place (Place, Des) VALUES (?, ?)",
                                    QStringLiteral("подготовить запись места"));
    Statement insertBook = prepare(db.get(), "INSERT INTO Books (Avtor, Name, Place, Des) VALUES (?, ?, ?, ?)",
                                   QStringLiteral("подготовить запись книги"));
    qint64 done = 0;
    for (const PlannedBook &book : plan.books) {
        if (progress && done % 512 == 0 && done > 0 && !progress(done, total)) {
            report.cancelled = true;
            report.booksAdded = 0;
            report.placesCreated.clear();
            return report; // rolled back
        }
        if (!plan.addExisting) {
            const samebook::Identity identity{book.author, book.title};
            if (known.contains(identity)) {
                ++report.alreadyThere;
                continue;
            }
            if (known.failed())
                fail(db.get(), QStringLiteral("прочитать книги каталога"));
            known.add(identity);
        }
        const QString &placeName = book.place.isEmpty() ? noPlaceName : book.place;
        auto place = places.constFind(placeName);
        if (place == places.cend()) {
            bindText(insertPlace.get(), 1, placeName);
            bindText(insertPlace.get(), 2, plan.placeFullNames.value(placeName));
            if (sqlite3_step(insertPlace.get()) != SQLITE_DONE)
                fail(db.get(), QStringLiteral("создать место %1 (строка %2)").arg(quoted(placeName)).arg(book.row));
            sqlite3_reset(insertPlace.get());
            place = places.insert(placeName, sqlite3_last_insert_rowid(db.get()));
            report.placesCreated << placeName;
        }
        // The texts live until the row is written: bound without a copy.
        const QByteArray author = book.author.toUtf8(), title = book.title.toUtf8(), note = book.note.toUtf8();
        sqlite3_bind_text(insertBook.get(), 1, author.constData(), int(author.size()), SQLITE_STATIC);
        sqlite3_bind_text(insertBook.get(), 2, title.constData(), int(title.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insertBook.get(), 3, *place);
        sqlite3_bind_text(insertBook.get(), 4, note.constData(), int(note.size()), SQLITE_STATIC);
        if (sqlite3_step(insertBook.get()) != SQLITE_DONE)
            fail(db.get(), QStringLiteral("записать книгу из строки %1").arg(book.row));
        sqlite3_reset(insertBook.get());
        ++done;
    }
    if (progress && !progress(total, total)) {
        report.cancelled = true;
        report.placesCreated.clear();
        return report;
    }
    insertPlace.reset();
    insertBook.reset();
    execute(db.get(), "COMMIT", QStringLiteral("завершить запись в каталог"));
    rollback.done = true;
    report.booksAdded = done;
    return report;
}

ImportReport importCsv(const QString &cataloguePath, const QString &csvPath, const ReadOptions &options,
                       const std::optional<Mapping> &mapping, bool addExisting)
{
    // The catalogue is checked before the file is read: a wrong name fails at once.
    openCatalogue(cataloguePath, true);
    const CsvTable table = readCsv(csvPath, options);
    ImportPlan plan = planImport(table, mapping.value_or(guessMapping(table)));
    plan.addExisting = addExisting;
    return runImport(cataloguePath, plan);
}

RepeatCounts countRepeats(const QString &cataloguePath, const ImportPlan &plan)
{
    Database db = openCatalogue(cataloguePath, false);
    samebook::BookSet catalogueBooks;
    if (!catalogueBooks.addCatalogue(db.get()))
        fail(db.get(), QStringLiteral("прочитать книги каталога"));
    samebook::BookSet fileBooks;
    RepeatCounts counts;
    for (const PlannedBook &book : plan.books) {
        const samebook::Identity identity{book.author, book.title};
        if (catalogueBooks.contains(identity))
            ++counts.inCatalogue;
        else if (fileBooks.contains(identity))
            ++counts.inFile;
        else
            fileBooks.add(identity);
        if (catalogueBooks.failed())
            fail(db.get(), QStringLiteral("прочитать книги каталога"));
    }
    return counts;
}

} // namespace exchange
