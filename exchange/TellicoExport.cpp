/*
 * Exports a whole catalogue as a Tellico file: a ZIP archive with tellico.xml and the cover
 * pictures. exportTellico has tellicoXml write the books, packs the result in memory with zipOf,
 * and opens the output file after that, so a cancel or a failure in the earlier steps comes before
 * any output file is opened. The Images map ties the steps together: it is filled while the
 * entries are written, then listed at the end of the XML, then stored in the archive, with the
 * same names in all three places.
 */
#include "TellicoExport.h"

#include "Book.h"
#include "CatalogueFile.h"
#include "CoverStore.h"
#include "OutputFile.h"
#include "TellicoFields.h"

#include <QDir>
#include <QBuffer>
#include <QImageReader>
#include <QXmlStreamWriter>

#include <map>

#include <sqlite3.h>
#include <zip.h>

namespace exchange {
namespace {

// Tellico's field types and flags (its file format, syntax version 11).
constexpr int lineType = 1;
constexpr int boolType = 4;
constexpr int numberType = 6;
// The flags are bits and are combined with "|": a grouped field with completion gets 2 | 4 = 6.
constexpr int allowMultiple = 1;
constexpr int allowGrouped = 2;
constexpr int allowCompletion = 4;

void field(QXmlStreamWriter &xml, const QString &name, const QString &title, int type, int flags)
{
    xml.writeEmptyElement(QStringLiteral("field"));
    xml.writeAttribute(QStringLiteral("name"), name);
    xml.writeAttribute(QStringLiteral("title"), title);
    xml.writeAttribute(QStringLiteral("category"), QStringLiteral("Стеллана"));
    xml.writeAttribute(QStringLiteral("type"), QString::number(type));
    xml.writeAttribute(QStringLiteral("flags"), QString::number(flags));
    xml.writeAttribute(QStringLiteral("format"), QStringLiteral("4"));
}

// Leaves the element out when the text is empty, so callers pass an empty string for a value that
// is not set.
void value(QXmlStreamWriter &xml, const QString &name, const QString &text)
{
    if (!text.isEmpty())
        xml.writeTextElement(name, text);
}

void values(QXmlStreamWriter &xml, const QString &name, const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    // A field with several values is wrapped in an element named after it with an "s": the author
    // elements stand inside an authors element.
    xml.writeStartElement(name + u's');
    for (const QString &text : texts)
        xml.writeTextElement(name, text);
    xml.writeEndElement();
}

// The covers written, by their names in the file, with their bytes.
using Images = std::map<QString, QByteArray>;

// The cover's name in the file, its picture kept for the archive; "" when
// the picture is missing from the covers' folder.
QString coverImage(const QString &folder, const QString &cover, Images &images)
{
    if (cover.isEmpty())
        return {};
    const QString id = cover + QStringLiteral(".jpeg");
    // Books that share a cover share one picture: it is read once, and later entries just get its
    // name.
    if (images.count(id) == 0) {
        const QByteArray bytes = covers::read(folder, cover);
        if (bytes.isEmpty())
            return {};
        images.emplace(id, bytes);
    }
    return id;
}

void writeImages(QXmlStreamWriter &xml, const Images &images)
{
    if (images.empty())
        return;
    xml.writeStartElement(QStringLiteral("images"));
    for (const auto &[id, bytes] : images) {
        // QBuffer wants a pointer to an array it may change, and the map's is const. The copy
        // shares the same bytes, so the picture is not duplicated.
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        // Asks for the picture's size without decoding the whole picture.
        const QSize size = QImageReader(&buffer).size();
        xml.writeEmptyElement(QStringLiteral("image"));
        xml.writeAttribute(QStringLiteral("format"), QStringLiteral("JPEG"));
        xml.writeAttribute(QStringLiteral("id"), id);
        xml.writeAttribute(QStringLiteral("width"), QString::number(size.width()));
        xml.writeAttribute(QStringLiteral("height"), QString::number(size.height()));
    }
    xml.writeEndElement();
}

// `cover` must be the name coverImage returned for this book, because the entry refers to the
// picture by that id. The names of the extra fields come from the same functions that tellicoXml
// uses to declare them, which keeps the two in agreement.
void writeEntry(QXmlStreamWriter &xml, const catalogue::Book &book, const QString &cover)
{
    const catalogue::BookFacts &facts = book.facts;
    xml.writeStartElement(QStringLiteral("entry"));
    xml.writeAttribute(QStringLiteral("id"), QString::number(book.key));
    value(xml, QStringLiteral("title"), book.title);
    values(xml, QStringLiteral("author"), splitAuthors(book.author));
    // Translators and editors have fields of their own that tell the role, so the name alone is
    // enough there; other people go into one shared field as personText gives them.
    QStringList translators, editors, others;
    for (const catalogue::BookPerson &person : facts.people)
        (person.role == translatorRole() ? translators : person.role == editorRole() ? editors : others)
            << (person.role == translatorRole() || person.role == editorRole() ? person.name : personText(person));
    values(xml, QStringLiteral("translator"), translators);
    values(xml, QStringLiteral("editor"), editors);
    value(xml, QStringLiteral("publisher"), facts.publisher);
    // Zero means unknown here and becomes an empty string, which value() leaves out; the pages and
    // the set's volumes are treated alike.
    value(xml, QStringLiteral("pub_year"), facts.year > 0 ? QString::number(facts.year) : QString());
    value(xml, QStringLiteral("isbn"), facts.isbn);
    value(xml, QStringLiteral("pages"), facts.pages > 0 ? QString::number(facts.pages) : QString());
    // An unset language must give an empty list: a list holding one empty string would be written
    // as an empty element.
    values(xml, QStringLiteral("language"), facts.language.isEmpty() ? QStringList() : QStringList{facts.language});
    values(xml, QStringLiteral("keyword"), facts.labels);
    value(xml, QStringLiteral("series"), facts.series);
    value(xml, QStringLiteral("series_num"), facts.volume);
    // One reading state feeds two yes-or-no fields, this one and the one for a book being read
    // now. At most one of them is written, and a "no" is shown by leaving the element out.
    value(xml, QStringLiteral("read"), facts.reading == catalogue::Reading::Read ? QStringLiteral("true") : QString());
    value(xml, QStringLiteral("comments"), book.note);
    value(xml, placeField(), book.placeName);
    value(xml, cityField(), facts.city);
    value(xml, setVolumesField(), facts.seriesVolumes > 0 ? QString::number(facts.seriesVolumes) : QString());
    value(xml, setTitleField(), facts.seriesFullTitle);
    value(xml, readingNowField(), facts.reading == catalogue::Reading::Reading ? QStringLiteral("true") : QString());
    value(xml, wantedField(), facts.wanted ? QStringLiteral("true") : QString());
    values(xml, contributorField(), others);
    value(xml, QStringLiteral("cover"), cover);
    xml.writeEndElement();
}

// Collects all the keys first, so this statement is finished before the books are read one by one.
// The sorting gives the entries a fixed order.
std::vector<qint64> bookKeys(sqlite3 *db)
{
    const QString reading = QStringLiteral("прочитать книги");
    Statement keys = prepare(db, "SELECT IDKey FROM Books ORDER BY IDKey", reading);
    std::vector<qint64> found;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(keys.get())) == SQLITE_ROW)
        found.push_back(sqlite3_column_int64(keys.get(), 0));
    // Any other result means that reading broke off; going on would export just part of the books.
    if (rc != SQLITE_DONE)
        fail(db, reading);
    return found;
}

// tellico.xml for every book.
QByteArray tellicoXml(sqlite3 *db, const QString &folder, Images &images, const Progress &progress)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE tellico PUBLIC '-//Robby Stephenson/DTD Tellico V11.0//EN' "
                                "'http://periapsis.org/tellico/dtd/v11/tellico.dtd'>"));
    xml.writeStartElement(QStringLiteral("tellico"));
    // Applies to the element just started, so the whole document falls into this namespace.
    xml.writeDefaultNamespace(QStringLiteral("http://periapsis.org/tellico/"));
    xml.writeAttribute(QStringLiteral("syntaxVersion"), QStringLiteral("11"));
    xml.writeStartElement(QStringLiteral("collection"));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("2"));
    xml.writeAttribute(QStringLiteral("title"), QStringLiteral("Стеллана"));
    xml.writeStartElement(QStringLiteral("fields"));
    // Stands for the fields Tellico itself defines for this type of collection, so just the extra
    // ones need declaring below.
    xml.writeEmptyElement(QStringLiteral("field"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("_default"));
    field(xml, placeField(), QStringLiteral("Место"), lineType, allowGrouped | allowCompletion);
    field(xml, cityField(), QStringLiteral("Город"), lineType, allowGrouped | allowCompletion);
    field(xml, setVolumesField(), QStringLiteral("Томов в серии"), numberType, 0);
    field(xml, setTitleField(), QStringLiteral("Полное название серии"), lineType, allowCompletion);
    field(xml, readingNowField(), QStringLiteral("Читаю"), boolType, 0);
    field(xml, wantedField(), QStringLiteral("Хочу купить"), boolType, 0);
    field(xml, contributorField(), QStringLiteral("Участники"), lineType, allowMultiple | allowCompletion);
    xml.writeEndElement();
    const qint64 total = catalogue::bookCount(db);
    qint64 done = 0;
    for (const qint64 key : bookKeys(db)) {
        // Asked at every 1024th book, so a smaller catalogue is exported without a call. The
        // exception leaves before anything is written to disk.
        if (progress && ++done % 1024 == 0 && !progress(done, total))
            throw Cancelled();
        // A key for which no book comes back is passed over, and its cover is not looked for.
        if (const std::optional<catalogue::Book> book = catalogue::readBook(db, key))
            writeEntry(xml, *book, coverImage(folder, book->facts.cover, images));
    }
    // Comes after the entries because they fill the map; written earlier, the list would be empty.
    writeImages(xml, images);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// The ZIP made in memory, then written out as one file.
QByteArray zipOf(const QByteArray &xml, const Images &images, const QString &target)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
    // Ends the error object as it builds the exception. The reason arrives as a string already
    // made, so it does not depend on that object any more.
    const auto failed = [&](const QString &why) {
        zip_error_fini(&error);
        return ExchangeError(QStringLiteral("Файл \"%1\" не записан: не удалось собрать архив (%2).").arg(target, why));
    };
    if (!archive) {
        // A failed open does not take over the source, so it must be freed here.
        if (memory)
            zip_source_free(memory);
        throw failed(QString::fromUtf8(zip_error_strerror(&error)));
    }
    // The archive releases its hold on the source when it is closed or discarded. This second hold
    // keeps the finished bytes readable afterwards, and each path below gives it back with
    // zip_source_free.
    zip_source_keep(memory);
    const auto add = [archive](const QByteArray &name, const QByteArray &bytes, bool store) {
        // The bytes are not copied: the XML and the pictures must stay in place until zip_close,
        // which is when libzip reads them.
        zip_source_t *entry = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = entry ? zip_file_add(archive, name.constData(), entry, ZIP_FL_ENC_UTF_8) : -1;
        // Adding hands the source over to the archive; when it fails, the source is still ours to
        // free.
        if (entry && index < 0)
            zip_source_free(entry);
        // A JPEG does not shrink: stored as it is.
        return index >= 0 && (!store || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0);
    };
    bool added = add("tellico.xml", xml, false);
    // The path is the image's id from the XML under "images/". The loop ends at the first entry
    // that can't be added.
    for (auto image = images.begin(); added && image != images.end(); ++image)
        added = add(QStringLiteral("images/%1").arg(image->first).toUtf8(), image->second, true);
    if (!added || zip_close(archive) < 0) {
        // The message belongs to the archive, so it is copied out before the archive is discarded.
        // A failed zip_close leaves the archive open, hence the discard in that case too.
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        zip_source_free(memory);
        throw failed(why);
    }
    QByteArray bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(memory, &stat) == 0 && zip_source_open(memory) == 0) {
        bytes.resize(qsizetype(stat.size));
        const zip_int64_t got = zip_source_read(memory, bytes.data(), stat.size);
        // A read error becomes an empty array, which the check below turns into an exception
        // together with a failed stat or open.
        bytes.resize(got < 0 ? 0 : qsizetype(got));
        zip_source_close(memory);
    }
    zip_source_free(memory);
    zip_error_fini(&error);
    if (bytes.isEmpty())
        throw ExchangeError(QStringLiteral("Файл \"%1\" не записан: не удалось собрать архив.").arg(target));
    return bytes;
}

} // namespace

bool isTellicoName(const QString &path)
{
    return path.endsWith(QStringLiteral(".tc"), Qt::CaseInsensitive);
}

qint64 exportTellico(const QString &cataloguePath, const QString &tcPath, const Progress &progress,
                     FileBeside::Mode mode)
{
    Database db = catalogue::openCatalogue(cataloguePath, catalogue::Access::Read);
    Images images;
    const QByteArray xml = tellicoXml(db.get(), covers::folderOf(cataloguePath), images, progress);
    const QByteArray zip = zipOf(xml, images, QDir::toNativeSeparators(tcPath));
    OutputFile file(tcPath, QStringLiteral("tellico-export"));
    // The flush is checked as well: buffered bytes can be accepted by write() and still fail to
    // reach the disk.
    if (file.device().write(zip) != zip.size() || !file.device().flush())
        throw writeFailure(file.device(), tcPath);
    // Reached after all bytes are written and flushed; the exceptions above leave without a
    // commit.
    file.commit(mode);
    return catalogue::bookCount(db.get());
}

} // namespace exchange
