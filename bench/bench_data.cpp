// The data layer against the bare SQLite loop on the same catalogue files:
// opening the book list (time and memory held), and the search with the
// catalogue's folding `like` against the engine's built-in one.

#include "Catalogue.h"
#include "data/ADO.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>

namespace {

const QStringList kBookList = {
    QStringLiteral("Select IDKey as [№],Avtor as [Автор],Name as [Название],"),
    QStringLiteral("Place.Place as [Местоположение], Books.Des as [Примечание] from Books, Place"),
    QStringLiteral("where Place.Place in (select Place.Place from Place where Place.IDPlace=Books.Place)"),
};
const QString kSearchLine = QStringLiteral("and (Avtor like ? or Name like ? or Books.Des like ?)");
// About 1% of the books carry this word in their title (see makeCatalogue).
const QString kSearchPattern = QStringLiteral("%укоморь%");

struct Closer
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

Handle openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    return Handle(db);
}

QString statementText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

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
    return QString::fromUtf8(items[random.bounded(count)]);
}

// A catalogue of `books` books on 40 places, made once per size and run.
QString catalogueOf(int books)
{
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    if (auto it = made.find(books); it != made.end())
        return it->second;
    const QString path = dir.filePath(QStringLiteral("db-%1.mdb").arg(books));
    catalogue::createCatalogue(path, false);
    Handle db = openRaw(path);
    sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db.get(), "INSERT INTO Place (Place, Des) VALUES (?, ?)", -1, &st, nullptr);
    for (int p = 1; p <= 40; ++p) {
        const QByteArray shortName = QStringLiteral("Шкаф %1, полка %2").arg((p + 4) / 5).arg((p - 1) % 5 + 1).toUtf8();
        const QByteArray fullName = QStringLiteral("Книжный шкаф номер %1 в комнате, полка %2 сверху")
                                        .arg((p + 4) / 5).arg((p - 1) % 5 + 1).toUtf8();
        sqlite3_bind_text(st, 1, shortName.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, fullName.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    QRandomGenerator random(books);
    sqlite3_prepare_v2(db.get(), "INSERT INTO Books (Avtor, Name, Place, Des) VALUES (?, ?, ?, ?)", -1, &st,
                       nullptr);
    for (int b = 0; b < books; ++b) {
        const QByteArray author = (pick(random, kSurnames, std::size(kSurnames)) + QLatin1Char(' ')
                                   + pick(random, kInitials, std::size(kInitials)))
                                      .toUtf8();
        QString title;
        const int words = 1 + random.bounded(4);
        for (int w = 0; w < words; ++w)
            title += (w ? QStringLiteral(" ") : QString()) + pick(random, kTitleWords, std::size(kTitleWords));
        if (b % 100 == 42)
            title += QStringLiteral(" у Лукоморья");
        const QByteArray name = title.toUtf8();
        const QByteArray note = pick(random, kNotes, std::size(kNotes)).toUtf8();
        sqlite3_bind_text(st, 1, author.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, 1 + random.bounded(40));
        sqlite3_bind_text(st, 4, note.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    made[books] = path;
    return path;
}

std::unique_ptr<TADOConnection> connectionTo(const QString &path)
{
    auto connection = std::make_unique<TADOConnection>();
    connection->setConnectionString(QStringLiteral("Data Source=") + path);
    connection->setConnected(true);
    return connection;
}

// The bare loop: prepare, step, read every column as text. Returns rows and text bytes.
std::pair<std::int64_t, std::int64_t> bareLoop(sqlite3 *db, const QByteArray &text, const QByteArray &pattern)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i)
        sqlite3_bind_text(st, i, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
    std::int64_t rows = 0, bytes = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            bytes += sqlite3_column_bytes(st, c);
        }
    }
    sqlite3_finalize(st);
    return {rows, bytes};
}

void BM_BookList_Layer(benchmark::State &state)
{
    const QString path = catalogueOf(int(state.range(0)));
    auto connection = connectionTo(path);
    TADOQuery query;
    query.setConnection(connection.get());
    for (const QString &line : kBookList)
        query.SQL->Add(line);
    std::size_t held = 0;
    for (auto _ : state) {
        query.Open();
        held = query.bufferBytes();
        benchmark::DoNotOptimize(query.RecordCount());
        state.PauseTiming();
        query.Close();
        state.ResumeTiming();
    }
    Handle raw = openRaw(path);
    const auto [rows, textBytes] = bareLoop(raw.get(), statementText(kBookList).toUtf8(), {});
    state.counters["rows"] = double(rows);
    state.counters["text_bytes"] = double(textBytes);
    state.counters["held_bytes"] = double(held);
    state.counters["held_per_text"] = double(held) / double(std::max<std::int64_t>(textBytes, 1));
}

void BM_BookList_BareSqlite(benchmark::State &state)
{
    const QString path = catalogueOf(int(state.range(0)));
    Handle db = openRaw(path);
    const QByteArray text = statementText(kBookList).toUtf8();
    std::pair<std::int64_t, std::int64_t> result;
    for (auto _ : state)
        result = bareLoop(db.get(), text, {});
    state.counters["rows"] = double(result.first);
    state.counters["text_bytes"] = double(result.second);
}

// The search statement with about 1% of the books matching.
void BM_Search_FoldingLike(benchmark::State &state)
{
    const QString path = catalogueOf(int(state.range(0)));
    Handle db = openRaw(path);
    registerFoldingLike(db.get());
    const QByteArray text = statementText(kBookList + QStringList{kSearchLine}).toUtf8();
    const QByteArray pattern = kSearchPattern.toUtf8();
    std::pair<std::int64_t, std::int64_t> result;
    for (auto _ : state)
        result = bareLoop(db.get(), text, pattern);
    state.counters["rows"] = double(result.first);
}

void BM_Search_BuiltinLike(benchmark::State &state)
{
    const QString path = catalogueOf(int(state.range(0)));
    Handle db = openRaw(path); // no registration: the engine's own like
    const QByteArray text = statementText(kBookList + QStringList{kSearchLine}).toUtf8();
    const QByteArray pattern = kSearchPattern.toUtf8();
    std::pair<std::int64_t, std::int64_t> result;
    for (auto _ : state)
        result = bareLoop(db.get(), text, pattern);
    state.counters["rows"] = double(result.first);
}

// The like calls alone, without the join around them: 3 per book.
void likeOnly(benchmark::State &state, bool folding)
{
    const QString path = catalogueOf(int(state.range(0)));
    Handle db = openRaw(path);
    if (folding)
        registerFoldingLike(db.get());
    const QByteArray text("select IDKey from Books where Avtor like ? or Name like ? or Des like ?");
    const QByteArray pattern = kSearchPattern.toUtf8();
    std::pair<std::int64_t, std::int64_t> result;
    for (auto _ : state)
        result = bareLoop(db.get(), text, pattern);
    state.counters["rows"] = double(result.first);
}

void BM_LikeOnly_Folding(benchmark::State &state)
{
    likeOnly(state, true);
}

void BM_LikeOnly_Builtin(benchmark::State &state)
{
    likeOnly(state, false);
}

void BM_Search_Layer(benchmark::State &state)
{
    const QString path = catalogueOf(int(state.range(0)));
    auto connection = connectionTo(path);
    TADOQuery query;
    query.setConnection(connection.get());
    for (auto _ : state) {
        state.PauseTiming();
        query.SQL->Clear();
        for (const QString &line : kBookList + QStringList{kSearchLine})
            query.SQL->Add(line);
        for (int i = 0; i < 3; ++i)
            query.Parameters.Add(kSearchPattern);
        state.ResumeTiming();
        query.Open();
        benchmark::DoNotOptimize(query.RecordCount());
    }
    state.counters["rows"] = double(query.RecordCount());
}

} // namespace

BENCHMARK(BM_BookList_Layer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookList_BareSqlite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_FoldingLike)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_BuiltinLike)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeOnly_Folding)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeOnly_Builtin)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Layer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
