/*
 * Builds temporary catalogues of generated Russian books and times SQL on them.
 * catalogueFolderOf() makes one folder per book count and remembers it while the process runs;
 * catalogueOf(), versionOneOf() and measureBareLoop() go through it, so the first call for a count
 * pays for the making and later ones reuse the file. The count also seeds the random numbers. The
 * timed work, prepared() and bareLoop(), talks to SQLite directly.
 */
#include "BookCatalogue.h"
#include "data/EngineCalls.h"

#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "CatalogueStatements.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace benchsupport {

// Filled before main() starts, so bookListStatement() must not lean on a global of another source
// file that may not be constructed yet.
const QStringList kBookList = catalogue::bookListStatement();

namespace {

// The lists are drawn from by index: adding, removing or reordering an entry changes the books
// made for the same count.
const char *const kSurnames[] = {"Толстой", "Достоевский", "Пушкин", "Лермонтов", "Гоголь", "Чехов",
                                 "Тургенев", "Булгаков", "Пастернак", "Шолохов", "Солженицын", "Бунин",
                                 "Куприн", "Горький", "Гончаров", "Островский", "Некрасов", "Салтыков-Щедрин",
                                 "Лесков", "Набоков", "Паустовский", "Платонов", "Зощенко", "Ахматова",
                                 "Цветаева", "Есенин", "Маяковский", "Блок", "Грибоедов", "Крылов"};
const char *const kInitials[] = {"А. С.", "Л. Н.", "Ф. М.", "М. Ю.", "Н. В.", "А. П.", "И. С.", "М. А.",
                                 "Б. Л.", "И. А.", "В. В.", "К. Г.", "Е. И.", "С. А."};
const char *const kTitleWords[] = {"Война", "мир", "Преступление", "наказание", "Идиот", "Бесы", "Отцы",
                                   "дети", "Мёртвые", "души", "Записки", "охотника", "Вишнёвый", "сад",
                                   "Тихий", "Дон", "Белая", "гвардия", "Доктор", "Живаго", "Обломов",
                                   "Гроза", "Ревизор", "Шинель", "Нос", "Герой", "нашего", "времени",
                                   "Повести", "Белкина", "Капитанская", "дочка", "Тёмные", "аллеи",
                                   "Поединок", "Мать", "Детство", "Отрочество", "Юность", "Собрание",
                                   "сочинений", "том", "Избранное", "Стихотворения", "Рассказы", "Письма"};
const char *const kNotes[] = {"", "", "", "Подарок от бабушки", "Издание 1956 года, потёртый переплёт",
                              "С иллюстрациями", "Зачитана до дыр", "Прочитать летом",
                              "Взята у соседа, вернуть", "Первое издание", "Без обложки",
                              "Библиотека всемирной литературы", "Школьная программа"};

QString pick(QRandomGenerator &random, const char *const *items, int count)
{
    // bounded(count) gives 0 to count - 1 and advances the generator, so one more or one fewer
    // pick() shifts the values drawn after it.
    return QString::fromUtf8(items[random.bounded(count)]);
}

} // namespace

QString statementText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

Handle openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path does not leave a new, empty database behind.
    sqlite3_open_v2(engine::filePath(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    return Handle(db);
}

void makeBookCatalogue(const QString &path, int books)
{
    catalogue::createCatalogue(path, false);
    const Handle db = catalogue::openCatalogue(path, catalogue::Access::Write);
    // One transaction for both tables: outside it SQLite would commit each row by itself, far too
    // slow for large counts.
    sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db.get(), "INSERT INTO Place (Place, Des) VALUES (?, ?)", -1, &st, nullptr);
    // placeInsert owns the statement and st is a plain pointer to it; the second prepare below
    // reuses st for the book statement.
    SqliteStatement placeInsert(st);
    for (int p = 1; p <= 40; ++p) {
        // Five shelves to a case, eight cases: place 5 gives (5 + 4) / 5 = 1 and 4 % 5 + 1 = 5, so
        // case 1, shelf 5; place 6 gives case 2, shelf 1.
        const QByteArray shortName = QStringLiteral("Шкаф %1, полка %2").arg((p + 4) / 5).arg((p - 1) % 5 + 1).toUtf8();
        const QByteArray fullName = QStringLiteral("Книжный шкаф номер %1 в комнате, полка %2 сверху")
                                        .arg((p + 4) / 5).arg((p - 1) % 5 + 1).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, because the byte arrays end with each pass
        // of the loop.
        sqlite3_bind_text(st, 1, shortName.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, fullName.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    placeInsert.reset();
    QRandomGenerator random(books);
    sqlite3_prepare_v2(db.get(), "INSERT INTO Books (Avtor, Name, Place, Des) VALUES (?, ?, ?, ?)", -1, &st,
                       nullptr);
    SqliteStatement bookInsert(st);
    for (int b = 0; b < books; ++b) {
        const QByteArray author = (pick(random, kSurnames, std::size(kSurnames)) + QLatin1Char(' ')
                                   + pick(random, kInitials, std::size(kInitials)))
                                      .toUtf8();
        QString title;
        const int words = 1 + random.bounded(4);
        for (int w = 0; w < words; ++w)
            title += (w ? QStringLiteral(" ") : QString()) + pick(random, kTitleWords, std::size(kTitleWords));
        // Books 42, 142, 242 and so on, counted from 0: ten in 1,000, none when fewer than 43 are
        // made.
        if (b % 100 == 42)
            title += QStringLiteral(" у Лукоморья");
        const QByteArray name = title.toUtf8();
        const QByteArray note = pick(random, kNotes, std::size(kNotes)).toUtf8();
        sqlite3_bind_text(st, 1, author.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
        // A key from 1 to 40, the number of places inserted above; the two figures must change
        // together.
        sqlite3_bind_int(st, 3, 1 + random.bounded(40));
        sqlite3_bind_text(st, 4, note.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    bookInsert.reset();
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
}

QString catalogueFolderOf(int books)
{
    // Both live until the process ends, when QTemporaryDir deletes the folder and the catalogues
    // in it. The map has no lock, so call this from one thread at a time.
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    if (auto it = made.find(books); it != made.end())
        return it->second;
    const QString folder = dir.filePath(QString::number(books));
    QDir().mkpath(folder);
    makeBookCatalogue(QDir(folder).filePath(QStringLiteral("db.mdb")), books);
    // Noted only once the catalogue is made: an exception on the way leaves the count unlisted.
    made[books] = folder;
    return folder;
}

QString catalogueOf(int books)
{
    return QDir(catalogueFolderOf(books)).filePath(QStringLiteral("db.mdb"));
}

SqliteStatement prepared(sqlite3 *db, const QByteArray &text)
{
    sqlite3_stmt *st = nullptr;
    // Only the first statement of the text is compiled; with a null tail pointer, SQL after it
    // goes unnoticed.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return SqliteStatement(st);
}

std::pair<std::int64_t, std::int64_t> bareLoop(sqlite3 *db, const QByteArray &text, const QByteArray &pattern)
{
    // Preparing here, not in the caller, makes compiling the SQL part of each timed run.
    const SqliteStatement owner = prepared(db, text);
    sqlite3_stmt *st = owner.get();
    // Parameters count from 1. SQLITE_STATIC spares a copy but needs the bytes to stay in place
    // while the statement lives; `pattern` outlasts `owner`, which ends with this function.
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i)
        sqlite3_bind_text(st, i, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
    std::int64_t rows = 0, bytes = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            // The text is asked for before its length: this call turns a number into text, and
            // sqlite3_column_bytes() then measures that text. The integer 1956 adds 4 bytes, a
            // NULL adds 0.
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            bytes += sqlite3_column_bytes(st, c);
        }
    }
    return {rows, bytes};
}

void measureBareLoop(benchmark::State &state, const QByteArray &text, const QByteArray &pattern,
                     void (*prepare)(sqlite3 *))
{
    // Making the catalogue, opening it and running `prepare` come before the loop over `state`, so
    // they stay out of the measured time.
    Handle db = openRaw(catalogueOf(int(state.range(0))));
    if (prepare)
        prepare(db.get());
    std::pair<std::int64_t, std::int64_t> result;
    for (auto _ : state)
        result = bareLoop(db.get(), text, pattern);
    state.counters["rows"] = double(result.first);
    state.counters["text_bytes"] = double(result.second);
}

int runBenchmarks(int &argc, char **argv)
{
    // Initialize() takes the options it knows out of argv, so what is left over is unknown and
    // ends the run with exit code 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

void writeFile(const QString &path, const QByteArray &bytes, bool executable)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Made once for the run's files.
QString versionOneOf(int books)
{
    const QString path = QDir(catalogueFolderOf(books)).filePath(QStringLiteral("version-1.mdb"));
    if (QFile::exists(path))
        return path;
    QFile schema(QStringLiteral(STELLANA_SCHEMA_VERSION_ONE));
    if (!schema.open(QIODevice::ReadOnly))
        throw std::runtime_error("the version-1 schema cannot be read: " STELLANA_SCHEMA_VERSION_ONE);
    // A single quote inside an SQL literal is written twice: o'neil becomes o''neil.
    const QByteArray from = QFile::encodeName(catalogueOf(books)).replace('\'', "''");
    // ATTACH follows the schema text directly, so that text must close its last statement with a
    // semicolon. Keys are copied unchanged, which keeps each book's Place pointing at the same
    // row. VACUUM cannot run inside a transaction, so the script must not leave one open.
    const QByteArray sql = schema.readAll() + "ATTACH '" + from + "' AS source;"
                           "INSERT INTO Place (IDPlace, Place, Des) SELECT IDPlace, Place, Des FROM source.Place;"
                           "INSERT INTO Books (IDKey, Avtor, Name, Place, Des) "
                           "SELECT IDKey, Avtor, Name, Place, Des FROM source.Books;"
                           "DETACH source; VACUUM;";
    sqlite3 *raw = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &raw);
    const Handle db(raw);
    char *error = nullptr;
    if (sqlite3_exec(db.get(), sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free() releases it.
        const std::string why = error ? error : "?";
        sqlite3_free(error);
        // The QFile::exists() check above is the only record of success, so a half-made file left
        // here would be handed out at the next call.
        QFile::remove(path);
        throw std::runtime_error("the version-1 catalogue was not made: " + why);
    }
    return path;
}

} // namespace benchsupport
