// Tellico's files: a ZIP holding tellico.xml and the images it names, or the
// bare XML with its images inside. Only those entries are ever looked at, each
// read under a limit whatever its header claims; the XML's DOCTYPE (every real
// file has one) is read past and never fetched, and any declared or unknown
// entity refuses the file.

#include "BookDetails.h"
#include "CsvDetails.h"
#include "ForeignImport.h"
#include "PictureLimits.h"
#include "TellicoFields.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace exchange {
namespace {

// Tellico's collection types (its files say the number).
constexpr int bookCollection = 2;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void refuse(const QString &path, const QString &why)
{
    throw ExchangeError(QStringLiteral("Файл Tellico \"%1\" не прочитан: %2. Ничего не добавлено.").arg(shown(path), why));
}

QString collectionKind(int type)
{
    switch (type) {
    case 1: return QStringLiteral("простая коллекция");
    case 3: return QStringLiteral("видео");
    case 4: return QStringLiteral("музыка");
    case 5: return QStringLiteral("библиография BibTeX");
    case 6: return QStringLiteral("комиксы");
    case 7: return QStringLiteral("вина");
    case 8: return QStringLiteral("монеты");
    case 9: return QStringLiteral("марки");
    case 10: return QStringLiteral("карточки");
    case 11: return QStringLiteral("игры");
    case 12: return QStringLiteral("файлы");
    case 13: return QStringLiteral("настольные игры");
    default: return QStringLiteral("неизвестного вида %1").arg(type);
    }
}

// An image's name as the file's entries may hold it: no folders, no way up.
bool safeImageName(const QString &name)
{
    return !name.isEmpty() && name.size() <= 255 && !name.contains(u'/') && !name.contains(u'\\')
        && !name.startsWith(u'.') && !name.contains(u'\0');
}

struct ZipClose
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

// The ZIP read from the file mapped in memory, never from disk by name.
class TellicoZip
{
public:
    TellicoZip(const QString &path) : path_(path), file_(path)
    {
        if (!file_.open(QIODevice::ReadOnly))
            refuse(path, QStringLiteral("его не удалось открыть (%1)").arg(file_.errorString()));
        uchar *bytes = file_.size() > 0 ? file_.map(0, file_.size()) : nullptr;
        if (!bytes)
            refuse(path, QStringLiteral("его не удалось прочитать"));
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_buffer_create(bytes, zip_uint64_t(file_.size()), 0, &error);
        if (source)
            archive_.reset(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
        if (!archive_) {
            const QString why = QString::fromUtf8(zip_error_strerror(&error));
            if (source)
                zip_source_free(source);
            zip_error_fini(&error);
            refuse(path, QStringLiteral("архив повреждён (%1)").arg(why));
        }
        zip_error_fini(&error);
    }

    // The entry's bytes, nothing when there is no such entry; refused when it
    // unpacks to more than `limit`, whatever its header says.
    std::optional<QByteArray> read(const QString &name, qint64 limit, const QString &what)
    {
        const zip_int64_t index = zip_name_locate(archive_.get(), name.toUtf8().constData(), 0);
        if (index < 0)
            return std::nullopt;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive_.get(), zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
            && stat.size > zip_uint64_t(limit))
            tooLarge(what, limit);
        zip_file_t *entry = zip_fopen_index(archive_.get(), zip_uint64_t(index), 0);
        if (!entry)
            refuse(path_, QStringLiteral("%1 в архиве не открывается (%2)")
                              .arg(what, QString::fromUtf8(zip_strerror(archive_.get()))));
        QByteArray bytes;
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t got = zip_fread(entry, buffer, sizeof buffer);
            if (got < 0) {
                const QString why = QString::fromUtf8(zip_error_strerror(zip_file_get_error(entry)));
                zip_fclose(entry);
                refuse(path_, QStringLiteral("%1 в архиве повреждён (%2)").arg(what, why));
            }
            if (got == 0)
                break;
            if (bytes.size() + got > limit) {
                zip_fclose(entry);
                tooLarge(what, limit);
            }
            bytes.append(buffer, qsizetype(got));
        }
        zip_fclose(entry);
        return bytes;
    }

private:
    [[noreturn]] void tooLarge(const QString &what, qint64 limit)
    {
        refuse(path_, QStringLiteral("%1 распаковывается больше чем в %2 МБ — так выглядит архив-бомба, а не "
                                     "каталог")
                          .arg(what)
                          .arg(limit >> 20));
    }

    QString path_;
    QFile file_;
    std::unique_ptr<zip_t, ZipClose> archive_;
};

// The values of one entry's field: its text, or the texts of the elements
// inside it (<authors><author>…</author>…</authors>).
struct FieldValues
{
    QString name;
    QStringList values;
};

class TellicoXml
{
public:
    TellicoXml(const QString &path, const QByteArray &xml, const Progress &progress)
        : path_(path), reader_(xml), progress_(progress), total_(xml.size())
    {
    }

    ForeignFile read(QHash<QString, QByteArray> &embedded)
    {
        file_.kind = ForeignKind::Tellico;
        file_.placeColumn = placeField();
        bool root = false;
        while (next()) {
            if (!reader_.isStartElement())
                continue;
            const QStringView name = reader_.name();
            if (!root) {
                if (name != u"tellico")
                    refuse(path_, QStringLiteral("это XML, но не каталог Tellico (в нём нет элемента «tellico»)"));
                root = true;
            } else if (name == u"collection") {
                collection();
            } else if (name == u"field") {
                titles_.insert(reader_.attributes().value(QLatin1String("name")).toString(),
                               reader_.attributes().value(QLatin1String("title")).toString());
            } else if (name == u"entry") {
                entry();
            } else if (name == u"image") {
                image(embedded);
            }
        }
        if (!root)
            refuse(path_, QStringLiteral("в нём нет каталога Tellico"));
        return std::move(file_);
    }

private:
    // The next token; false at the end. Refuses entities and damaged XML.
    bool next()
    {
        if (reader_.atEnd())
            return false;
        const QXmlStreamReader::TokenType token = reader_.readNext();
        if (token == QXmlStreamReader::DTD && !reader_.entityDeclarations().isEmpty())
            refuse(path_, QStringLiteral("в нём объявлены сущности XML (%1) — файлы Tellico их не содержат, а "
                                         "так устроены файлы, которые разрастаются при чтении или читают чужие файлы")
                              .arg(reader_.entityDeclarations().first().name().toString()));
        if (token == QXmlStreamReader::EntityReference)
            refuse(path_, QStringLiteral("в нём ссылка на сущность XML «%1»").arg(reader_.name().toString()));
        if (token == QXmlStreamReader::Invalid)
            refuse(path_, QStringLiteral("XML повреждён в строке %1 (%2)")
                              .arg(reader_.lineNumber())
                              .arg(reader_.errorString()));
        if (progress_ && ++tokens_ % 65536 == 0 && !progress_(reader_.characterOffset(), total_))
            throw Cancelled();
        return token != QXmlStreamReader::EndDocument;
    }

    // The text inside the current element, elements within it included.
    QString text()
    {
        QString text;
        for (int depth = 1; depth > 0 && next();) {
            if (reader_.isStartElement())
                ++depth;
            else if (reader_.isEndElement())
                --depth;
            else if (reader_.isCharacters())
                text += reader_.text();
        }
        return text.trimmed();
    }

    void collection()
    {
        const int type = reader_.attributes().value(QLatin1String("type")).toInt();
        if (type != bookCollection)
            refuse(path_, QStringLiteral("это коллекция не книг, а %1; в каталог книг её не перенести")
                              .arg(collectionKind(type)));
        file_.collection = reader_.attributes().value(QLatin1String("title")).toString().trimmed();
    }

    FieldValues field()
    {
        FieldValues field{reader_.name().toString(), {}};
        QString own;
        for (;;) {
            if (!next())
                break;
            if (reader_.isEndElement())
                break;
            if (reader_.isStartElement()) {
                field.name = reader_.name().toString();
                if (const QString value = text(); !value.isEmpty())
                    field.values << value;
            } else if (reader_.isCharacters()) {
                own += reader_.text();
            }
        }
        if (field.values.isEmpty() && !own.trimmed().isEmpty())
            field.values << own.trimmed();
        return field;
    }

    void entry()
    {
        if (qsizetype(file_.books.size()) >= maxForeignBooks)
            refuse(path_, QStringLiteral("в нём больше %1 книг").arg(maxForeignBooks));
        ForeignBook book;
        QStringList authors;
        for (;;) {
            if (!next() || reader_.isEndElement())
                break;
            if (!reader_.isStartElement())
                continue;
            const FieldValues values = field();
            if (!values.values.isEmpty())
                keep(book, authors, values);
        }
        book.cells[Author] = authors.join(QStringLiteral(", "));
        file_.books.push_back(std::move(book));
    }

    void keep(ForeignBook &book, QStringList &authors, const FieldValues &field)
    {
        const QString &name = field.name;
        const QString one = field.values.join(QStringLiteral(", "));
        if (name == u"title")
            book.cells[Title] = one;
        else if (name == u"author")
            authors << field.values;
        else if (name == u"translator" || name == u"editor")
            for (const QString &person : field.values)
                addPerson(book, person, name == u"translator" ? translatorRole() : editorRole());
        else if (name == u"publisher")
            book.cells[Publisher] = one;
        else if (name == u"pub_year")
            book.cells[Year] = one;
        else if (name == u"pages")
            book.cells[Pages] = one;
        else if (name == u"language")
            book.cells[Language] = one;
        else if (name == u"series")
            book.cells[Series] = one;
        else if (name == u"series_num")
            book.cells[Volume] = one;
        else if (name == u"isbn")
            book.cells[Isbn] = one;
        else if (name == u"genre" || name == u"keyword")
            for (const QString &label : field.values)
                addLabel(book, label);
        else if (name == u"comments")
            book.cells[Note] = one;
        else if (name == u"read")
            book.cells[Reading] = one == u"true" ? catalogue::readingWord(catalogue::Reading::Read) : QString();
        else if (name == u"cover")
            book.cover = one;
        else if (name == placeField())
            place(book, one);
        else if (name == cityField())
            book.cells[City] = one;
        else if (name == setVolumesField())
            book.cells[SeriesVolumes] = one;
        else if (name == setTitleField())
            book.cells[SeriesFullTitle] = one;
        else if (name == readingNowField() && one == u"true")
            book.cells[Reading] = catalogue::readingWord(catalogue::Reading::Reading);
        else if (name == wantedField())
            book.cells[Wanted] = wantedCell(one == u"true");
        else if (name == contributorField())
            for (const QString &person : field.values)
                if (const std::optional<catalogue::BookPerson> known = personOf(person))
                    addPerson(book, known->name, known->role);
                else
                    addPerson(book, person, QStringLiteral("составитель"));
        else if (name != u"cdate" && name != u"mdate" && name != u"id")
            addRest(book, file_.leftOut, titles_.value(name, name), one);
    }

    void place(ForeignBook &book, const QString &value)
    {
        book.placeValue = value;
        if (!value.isEmpty() && !places_.contains(value)) {
            places_.insert(value);
            file_.placeValues << value;
        }
    }

    // An image written inside the XML: kept only when a book names it.
    void image(QHash<QString, QByteArray> &embedded)
    {
        const QString id = reader_.attributes().value(QLatin1String("id")).toString();
        const QString data = text();
        if (data.isEmpty())
            return;
        if (data.size() > picture::maxBytes / 3 * 4 + 1024)
            refuse(path_, QStringLiteral("рисунок «%1» в нём больше %2 МБ").arg(id).arg(picture::maxBytes >> 20));
        embedded.insert(id, QByteArray::fromBase64(data.toLatin1()));
    }

    QString path_;
    QXmlStreamReader reader_;
    Progress progress_;
    qint64 total_ = 0;
    qint64 tokens_ = 0;
    ForeignFile file_;
    QHash<QString, QString> titles_; // the file's own fields: name → title
    QSet<QString> places_;
};

} // namespace

ForeignFile readTellico(const QString &path, const Progress &progress)
{
    std::optional<TellicoZip> zip;
    QByteArray xml;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(path, QStringLiteral("его не удалось открыть (%1)").arg(file.errorString()));
    if (file.peek(4) == QByteArrayView("PK\x03\x04", 4)) {
        file.close();
        zip.emplace(path);
        std::optional<QByteArray> inside = zip->read(QStringLiteral("tellico.xml"), maxTellicoXmlBytes,
                                                     QStringLiteral("tellico.xml"));
        if (!inside)
            refuse(path, QStringLiteral("это архив ZIP, но в нём нет tellico.xml"));
        xml = std::move(*inside);
    } else {
        if (file.size() > maxTellicoXmlBytes)
            refuse(path, QStringLiteral("он больше %1 МБ").arg(maxTellicoXmlBytes >> 20));
        xml = file.readAll();
    }
    QHash<QString, QByteArray> embedded;
    ForeignFile read = TellicoXml(path, xml, progress).read(embedded);
    xml.clear();
    // Each cover named is looked for once, in the archive's images/ or among
    // those the XML carries, and must look like a picture.
    QHash<QString, QByteArray> covers;
    for (ForeignBook &book : read.books) {
        if (book.cover.isEmpty())
            continue;
        auto found = covers.constFind(book.cover);
        if (found == covers.constEnd()) {
            std::optional<QByteArray> bytes;
            if (!safeImageName(book.cover))
                refuse(path, QStringLiteral("имя рисунка «%1» ведёт за пределы архива").arg(book.cover));
            if (zip)
                bytes = zip->read(QStringLiteral("images/") + book.cover, picture::maxBytes,
                                  QStringLiteral("рисунок «%1»").arg(book.cover));
            else if (embedded.contains(book.cover))
                bytes = embedded.value(book.cover);
            if (bytes && !picture::looksLikePicture(bytes->left(16)))
                refuse(path, QStringLiteral("рисунок «%1» — не рисунок (ни JPEG, ни PNG, ни другой знакомый вид)")
                                 .arg(book.cover));
            found = covers.insert(book.cover, bytes.value_or(QByteArray()));
        }
        book.coverBytes = *found;
        ++(book.coverBytes.isEmpty() ? read.missingCovers : read.covers);
    }
    return read;
}

} // namespace exchange
