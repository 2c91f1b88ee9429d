/*
 * Creates new catalogue files, optionally filled with example books, and supplies the connections,
 * connection string and schema the program uses. The string and the schema are read from resources
 * built into the program. A new catalogue is written under a temporary name and takes its real
 * name after its transaction is committed, so a failure midway leaves nothing at the target path.
 */
#include "Catalogue.h"
#include "Book.h"
#include "CatalogueConnection.h"
#include "CatalogueDoor.h"
#include "FileBeside.h"

#include "data/ADO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>


// Kept outside the namespace because Q_INIT_RESOURCE declares a function that has to be found in
// the global one.
static void initCatalogueResources()
{
    // The resources live in a static library: make sure the linker keeps them.
    Q_INIT_RESOURCE(catalogue);
}

namespace catalogue {

namespace {

QString resourceText(const QString &name)
{
    initCatalogueResources();
    QFile file(QStringLiteral(":/catalogue/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("В программе нет встроенного файла %1: она собрана с ошибкой.").arg(name));
    return QString::fromUtf8(file.readAll());
}

struct ExamplePlace
{
    const char *place;
    const char *des;
};

struct ExampleBook
{
    const char *avtor;
    const char *name;
    int place; // 1-based position in the places below
    const char *des;
};

const ExamplePlace kPlaces[] = {
    {"Гостиная, шкаф 1", "Книжный шкаф в гостиной, у окна"},
    {"Гостиная, шкаф 2", "Книжный шкаф в гостиной, у двери"},
    {"Кабинет", "Стеллаж в кабинете над письменным столом"},
    {"Дача", "Полка на веранде дачи"},
};

const ExampleBook kBooks[] = {
    {"Толстой Л. Н.", "Война и мир", 1, "Собрание сочинений, тома 4–7"},
    {"Толстой Л. Н.", "Анна Каренина", 1, ""},
    {"Достоевский Ф. М.", "Преступление и наказание", 1, "Издание 1970 года"},
    {"Пушкин А. С.", "Евгений Онегин", 2, "С иллюстрациями"},
    {"Лермонтов М. Ю.", "Герой нашего времени", 2, ""},
    {"Гоголь Н. В.", "Мёртвые души", 2, "Подарок от бабушки"},
    {"Булгаков М. А.", "Мастер и Маргарита", 3, ""},
    {"Чехов А. П.", "Рассказы", 3, "Избранное"},
    {"Тургенев И. С.", "Отцы и дети", 4, ""},
    {"Ильф И., Петров Е.", "Двенадцать стульев", 4, "Зачитана до дыр"},
};

// A book's place number is used directly as the place's key. This holds while Place starts empty
// and numbers its rows from 1: "Дача", fourth in kPlaces, gets key 4, which "Отцы и дети" refers
// to. Reordering kPlaces therefore moves the books.
void addExamples(sqlite3 *db)
{
    const QString doing = QStringLiteral("записать книги и места для примера");
    const Statement place = prepare(db, "INSERT INTO Place (Place, Des) VALUES (?, ?)", doing);
    for (const auto &p : kPlaces) {
        // SQLITE_STATIC makes SQLite use the text without copying it, which is allowed because
        // string literals live as long as the program.
        sqlite3_bind_text(place.get(), 1, p.place, -1, SQLITE_STATIC);
        sqlite3_bind_text(place.get(), 2, p.des, -1, SQLITE_STATIC);
        step(db, place.get(), doing);
        // A statement that has been stepped must be reset before new values can be bound for the
        // next place.
        sqlite3_reset(place.get());
    }
    BookAdder books(db);
    for (const auto &b : kBooks) {
        Book book;
        book.author = QString::fromUtf8(b.avtor);
        book.title = QString::fromUtf8(b.name);
        book.place = b.place;
        book.note = QString::fromUtf8(b.des);
        books.add(book, doing);
    }
}

} // namespace

// Counts code points, not UTF-16 units: a character outside the basic plane takes two QChars, and
// its low surrogate adds 0. An emoji of size() 2 thus counts as 1.
int characterCount(const QString &text)
{
    int count = 0;
    for (const QChar c : text)
        count += c.isLowSurrogate() ? 0 : 1;
    return count;
}

QString connectionString()
{
    // Trimmed so that a line break at the end of the file does not become part of the string.
    return resourceText(QStringLiteral("connection_string.txt")).trimmed();
}

QString schemaSql()
{
    return resourceText(QStringLiteral("schema.sql"));
}

TADOConnection *newConnection(QObject *parent)
{
    auto *connection = new CatalogueConnection(parent);
    connection->setConnectionString(connectionString());
    connection->LoginPrompt = false;
    connection->setBusyTimeout(lockWaitMs);
    return connection;
}

void createCatalogue(const QString &path, bool withExamples)
{
    const QFileInfo target(path);
    // exists() follows links and is false for a link whose target is missing, so the link itself
    // is tested too.
    if (target.exists() || target.isSymLink())
        throw EDatabaseError(QStringLiteral("Файл «%1» уже есть, а новый каталог никогда не "
                                            "записывается поверх файла. Выберите другое имя.")
                                 .arg(QDir::toNativeSeparators(path)));
    // Written beside the target and renamed into place at the end, so the
    // catalogue appears whole or not at all.
    FileBeside file(path, creationTag);
    try {
        const Database db = newCatalogueFile(file.temporaryPath());
        if (withExamples)
            addExamples(db.get());
        // Ends the transaction that newCatalogueFile left open, so the schema and the examples are
        // committed together.
        execute(db.get(), "COMMIT", QStringLiteral("записать новый каталог"));
    } catch (const EDatabaseError &failure) {
        // Adds the path to the message but passes on the engine's code and details, so callers can
        // still tell failures apart.
        throw EDatabaseError(QStringLiteral("Не удалось создать каталог «%1». %2")
                                 .arg(QDir::toNativeSeparators(path), failure.Message()),
                             failure.engineCode(), failure.Details());
    }
    // Never replaces: a catalogue made meanwhile survives.
    file.commit(FileBeside::Mode::NeverReplace);
}

} // namespace catalogue
