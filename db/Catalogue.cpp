#include "Catalogue.h"
#include "CatalogueConnection.h"
#include "FileBeside.h"

#include "data/ADO.h"
#include "data/SqliteHandles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>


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

void exec(sqlite3 *db, const QByteArray &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw EDatabaseError(QStringLiteral("Не удалось записать новый каталог."), rc, message);
    }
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

void addExamples(sqlite3 *db)
{
    sqlite3_stmt *raw = nullptr;
    auto check = [db](int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            throw EDatabaseError(QStringLiteral("Не удалось записать книги и места для примера."), rc,
                                 QString::fromUtf8(sqlite3_errmsg(db)));
    };
    check(sqlite3_prepare_v2(db, "INSERT INTO Place (Place, Des) VALUES (?, ?)", -1, &raw, nullptr));
    SqliteStatement place(raw);
    for (const auto &p : kPlaces) {
        sqlite3_bind_text(raw, 1, p.place, -1, SQLITE_STATIC);
        sqlite3_bind_text(raw, 2, p.des, -1, SQLITE_STATIC);
        check(sqlite3_step(raw));
        sqlite3_reset(raw);
    }
    check(sqlite3_prepare_v2(db, "INSERT INTO Books (Avtor, Name, Place, Des) VALUES (?, ?, ?, ?)", -1,
                             &raw, nullptr));
    SqliteStatement book(raw);
    for (const auto &b : kBooks) {
        sqlite3_bind_text(raw, 1, b.avtor, -1, SQLITE_STATIC);
        sqlite3_bind_text(raw, 2, b.name, -1, SQLITE_STATIC);
        sqlite3_bind_int(raw, 3, b.place);
        sqlite3_bind_text(raw, 4, b.des, -1, SQLITE_STATIC);
        check(sqlite3_step(raw));
        sqlite3_reset(raw);
    }
}

} // namespace

int characterCount(const QString &text)
{
    int count = 0;
    for (const QChar c : text)
        count += c.isLowSurrogate() ? 0 : 1;
    return count;
}

QString connectionString()
{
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
    return connection;
}

void createCatalogue(const QString &path, bool withExamples)
{
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink())
        throw EDatabaseError(QStringLiteral("Файл «%1» уже есть, а новый каталог никогда не "
                                            "записывается поверх файла. Выберите другое имя.")
                                 .arg(QDir::toNativeSeparators(path)));
    const QByteArray schema = schemaSql().toUtf8();

    // Written beside the target and renamed into place at the end, so the
    // catalogue appears whole or not at all.
    FileBeside file(path, creationTag);
    {
        sqlite3 *raw = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(file.temporaryPath()).constData(), &raw,
                                       SQLITE_OPEN_READWRITE, nullptr);
        SqliteConnection db(raw);
        if (rc != SQLITE_OK)
            throw EDatabaseError(QStringLiteral("Не удалось создать каталог «%1»: проверьте, что "
                                                "папка есть и в неё можно записывать.")
                                     .arg(QDir::toNativeSeparators(path)),
                                 rc,
                                 QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
        exec(db.get(), "PRAGMA foreign_keys=ON");
        exec(db.get(), "BEGIN");
        exec(db.get(), schema);
        if (withExamples)
            addExamples(db.get());
        exec(db.get(), "COMMIT");
    }
    // Never replaces: a catalogue made meanwhile survives.
    file.commit(FileBeside::Mode::NeverReplace);
}

} // namespace catalogue
