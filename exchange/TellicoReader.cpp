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

[[noreturn]] void tooLarge(const QString &path, const QString &what, qint64 limit)
{
    refuse(path, QStringLiteral("%1 распаковывается больше чем в %2 МБ — так выглядит архив-бомба, а не каталог")
                     .arg(what)
                     .arg(limit >> 20));
}

// Where the XML's bytes come from, a piece at a time: an entry of the ZIP, or the bare file.
class XmlInput
{
public:
    virtual ~XmlInput() = default;
    // The next piece; empty at the end.
    virtual QByteArray next() = 0;
    // The bytes in all, as far as known, for the progress.
    virtual qint64 size() const = 0;
};

constexpr qint64 pieceBytes = 64 * 1024;

// An entry of the ZIP, unpacked as it is read, refused once it unpacks to
// more than its limit, whatever its header says.
class ZipEntry : public XmlInput
{
public:
    ZipEntry(zip_t *archive, zip_uint64_t index, const QString &path, const QString &what, qint64 limit)
        : path_(path), what_(what), limit_(limit)
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            if (stat.size > zip_uint64_t(limit))
                tooLarge(path, what, limit);
            size_ = qint64(stat.size);
        }
        entry_ = zip_fopen_index(archive, index, 0);
        if (!entry_)
            refuse(path, QStringLiteral("%1 в архиве не открывается (%2)").arg(what, QString::fromUtf8(zip_strerror(archive))));
    }
    ~ZipEntry() override { zip_fclose(entry_); }
    ZipEntry(const ZipEntry &) = delete;
    ZipEntry &operator=(const ZipEntry &) = delete;

    QByteArray next() override { return next(pieceBytes); }
    QByteArray next(qint64 most)
    {
        QByteArray piece(qsizetype(most), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(entry_, piece.data(), zip_uint64_t(piece.size()));
        if (got < 0)
            refuse(path_, QStringLiteral("%1 в архиве повреждён (%2)")
                              .arg(what_, QString::fromUtf8(zip_error_strerror(zip_file_get_error(entry_)))));
        read_ += got;
        if (read_ > limit_)
            tooLarge(path_, what_, limit_);
        piece.truncate(qsizetype(got));
        return piece;
    }
    qint64 size() const override { return size_; }

private:
    QString path_;
    QString what_;
    qint64 limit_;
    qint64 size_ = 0;
    qint64 read_ = 0;
    zip_file_t *entry_ = nullptr;
};

// A bare tellico.xml, read a piece at a time.
class FileInput : public XmlInput
{
public:
    explicit FileInput(const QString &path) : path_(path), file_(path)
    {
        if (!file_.open(QIODevice::ReadOnly))
            refuse(path, QStringLiteral("его не удалось открыть (%1)").arg(file_.errorString()));
        if (file_.size() > maxTellicoXmlBytes)
            refuse(path, QStringLiteral("он больше %1 МБ").arg(maxTellicoXmlBytes >> 20));
    }
    QByteArray next() override
    {
        QByteArray piece = file_.read(pieceBytes);
        if (piece.isEmpty() && file_.error() != QFileDevice::NoError)
            refuse(path_, QStringLiteral("его не удалось прочитать (%1)").arg(file_.errorString()));
        return piece;
    }
    qint64 size() const override { return file_.size(); }

private:
    QString path_;
    QFile file_;
};


// The archive's bytes for libzip, read from the file opened once (never
// again by its name), a buffer at a time: a mapping of it would count whole
// in the program's memory once read through.
struct OpenFile
{
    QFile file;
    zip_error_t error;
};

zip_int64_t readOpenFile(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    OpenFile &open = *static_cast<OpenFile *>(state);
    QFile &file = open.file;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return file.seek(0) ? 0 : -1;
    case ZIP_SOURCE_READ: {
        const qint64 got = file.read(static_cast<char *>(data), qint64(std::min<zip_uint64_t>(length, 1 << 30)));
        if (got < 0)
            zip_error_set(&open.error, ZIP_ER_READ, 0);
        return got;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        zip_stat_t *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &open.error);
        if (!stat)
            return -1;
        zip_stat_init(stat);
        stat->size = zip_uint64_t(file.size());
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&open.error, data, length);
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t at = zip_source_seek_compute_offset(zip_uint64_t(file.pos()), zip_uint64_t(file.size()), data,
                                                              length, &open.error);
        if (at < 0)
            return -1;
        if (!file.seek(at)) {
            zip_error_set(&open.error, ZIP_ER_SEEK, 0);
            return -1;
        }
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return file.pos();
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&open.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

// The ZIP read from the file opened once, never again from disk by name.
class TellicoZip
{
public:
    TellicoZip(const QString &path) : path_(path), open_(std::make_unique<OpenFile>())
    {
        open_->file.setFileName(path);
        zip_error_init(&open_->error);
        if (!open_->file.open(QIODevice::ReadOnly))
            refuse(path, QStringLiteral("его не удалось открыть (%1)").arg(open_->file.errorString()));
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_function_create(readOpenFile, open_.get(), &error);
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
    ~TellicoZip()
    {
        archive_.reset();
        zip_error_fini(&open_->error);
    }
    TellicoZip(const TellicoZip &) = delete;
    TellicoZip &operator=(const TellicoZip &) = delete;

    // The entry, to be read a piece at a time; nothing when there is no such entry.
    std::unique_ptr<ZipEntry> open(const QString &name, qint64 limit, const QString &what)
    {
        const zip_int64_t index = zip_name_locate(archive_.get(), name.toUtf8().constData(), 0);
        if (index < 0)
            return nullptr;
        return std::make_unique<ZipEntry>(archive_.get(), zip_uint64_t(index), path_, what, limit);
    }

    // The entry's first `bytes` bytes, or all of them when `bytes` is -1.
    std::optional<QByteArray> read(const QString &name, qint64 limit, const QString &what, qint64 bytes = -1)
    {
        const std::unique_ptr<ZipEntry> entry = open(name, limit, what);
        if (!entry)
            return std::nullopt;
        QByteArray all;
        for (QByteArray piece; bytes < 0 || all.size() < bytes;) {
            piece = entry->next(bytes < 0 ? pieceBytes : bytes - all.size());
            if (piece.isEmpty())
                break;
            all += piece;
        }
        return all;
    }

private:
    QString path_;
    std::unique_ptr<OpenFile> open_; // outlives the archive reading it
    std::unique_ptr<zip_t, ZipClose> archive_;
};

namespace {

// The values of one entry's field: its text, or the texts of the elements
// inside it (<authors><author>…</author>…</authors>).
struct FieldValues
{
    QString name;
    QStringList values;
};

// The XML read a piece at a time: each book handed on as its entry ends,
// nothing of it kept.
class TellicoXml
{
public:
    TellicoXml(const QString &path, XmlInput &input, ForeignFile &file, const BookSink &each, const Progress &progress)
        : path_(path), input_(input), file_(file), each_(each), progress_(progress)
    {
    }

    // `embedded` gets the images inside the XML that books name: their
    // first bytes when `whole` is false, all of them when it is true.
    void read(QHash<QString, QByteArray> &embedded, bool whole)
    {
        file_.kind = ForeignKind::Tellico;
        file_.placeColumn = placeField();
        bool root = false;
        while (!stopped_ && next()) {
            if (reader_.isEndElement() && reader_.name() == u"tellico")
                return; // what follows the root is not read: the books are all there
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
                image(embedded, whole);
            }
        }
        if (!root && !stopped_)
            refuse(path_, QStringLiteral("в нём нет каталога Tellico"));
    }

    // The covers the books name, each once, in the order met; how many books name each.
    const QStringList &coversNamed() const { return coversNamed_; }
    qsizetype booksNaming(const QString &cover) const { return naming_.value(cover); }

private:
    // The next token, the XML's next piece read when it needs one; false at
    // the end. Refuses entities and damaged XML.
    bool next()
    {
        QXmlStreamReader::TokenType token = reader_.readNext();
        while (token == QXmlStreamReader::Invalid && reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError
               && !ended_) {
            const QByteArray piece = input_.next();
            ended_ = piece.isEmpty();
            fed_ += piece.size();
            reader_.addData(piece);
            token = reader_.readNext();
        }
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
        if (progress_ && ++tokens_ % 65536 == 0 && !progress_(fed_, std::max(fed_, input_.size())))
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
                // <authors><author>: the values are named by the inner element;
                // <cdate><year><month><day> is one field of parts.
                if (reader_.name().size() + 1 == field.name.size() && field.name.startsWith(reader_.name())
                    && field.name.endsWith(u's'))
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
        if (entries_ >= maxForeignBooks)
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
        if (!book.cover.isEmpty() && naming_[book.cover]++ == 0)
            coversNamed_ << book.cover;
        stopped_ = !each_(int(++entries_), book);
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
            book.placeValue = one;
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

    // An image written inside the XML: kept only when a book names it.
    void image(QHash<QString, QByteArray> &embedded, bool whole)
    {
        const QString id = reader_.attributes().value(QLatin1String("id")).toString();
        const QString data = text();
        if (data.isEmpty() || !naming_.contains(id))
            return;
        if (data.size() > picture::maxBytes / 3 * 4 + 1024)
            refuse(path_, QStringLiteral("рисунок «%1» в нём больше %2 МБ").arg(id).arg(picture::maxBytes >> 20));
        // 24 characters of Base64 are its first 16 bytes.
        embedded.insert(id, QByteArray::fromBase64((whole ? data : data.left(24)).toLatin1()));
    }

    QString path_;
    XmlInput &input_;
    QXmlStreamReader reader_;
    bool ended_ = false; // the input has given its last piece
    qint64 fed_ = 0;
    ForeignFile &file_;
    const BookSink &each_;
    bool stopped_ = false;
    Progress progress_;
    qint64 tokens_ = 0;
    qsizetype entries_ = 0;
    QHash<QString, QString> titles_; // the file's own fields: name → title
    QStringList coversNamed_;
    QHash<QString, qsizetype> naming_;
};

// Each cover named is looked for once, in the archive's images/ or among
// those the XML carries, and must look like a picture.
void countCovers(const QString &path, const TellicoXml &xml, TellicoZip *zip,
                 const QHash<QString, QByteArray> &embedded, ForeignFile &file)
{
    for (const QString &cover : xml.coversNamed()) {
        if (!safeImageName(cover))
            refuse(path, QStringLiteral("имя рисунка «%1» ведёт за пределы архива").arg(cover));
        std::optional<QByteArray> start;
        if (zip)
            start = zip->read(QStringLiteral("images/") + cover, picture::maxBytes,
                              QStringLiteral("рисунок «%1»").arg(cover), 16);
        else if (embedded.contains(cover))
            start = embedded.value(cover);
        if (start && !start->isEmpty() && !picture::looksLikePicture(*start))
            refuse(path, QStringLiteral("рисунок «%1» — не рисунок (ни JPEG, ни PNG, ни другой знакомый вид)").arg(cover));
        (start && !start->isEmpty() ? file.covers : file.missingCovers) += xml.booksNaming(cover);
    }
}

bool isZip(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(path, QStringLiteral("его не удалось открыть (%1)").arg(file.errorString()));
    return file.peek(4) == QByteArrayView("PK\x03\x04", 4);
}

} // namespace

TellicoCovers::TellicoCovers(const QString &path)
{
    if (isZip(path))
        zip_ = std::make_unique<TellicoZip>(path);
}

TellicoCovers::~TellicoCovers() = default;

std::optional<QByteArray> TellicoCovers::read(const QString &name)
{
    if (!safeImageName(name))
        return std::nullopt;
    if (!zip_)
        return embedded.contains(name) ? std::optional(embedded.value(name)) : std::nullopt;
    return zip_->read(QStringLiteral("images/") + name, picture::maxBytes, QStringLiteral("рисунок «%1»").arg(name));
}

void forEachTellicoBook(const QString &path, ForeignFile &file, const BookSink &each, const Progress &progress,
                        TellicoCovers *covers)
{
    std::optional<TellicoZip> zip;
    std::unique_ptr<XmlInput> input;
    if (isZip(path)) {
        zip.emplace(path);
        input = zip->open(QStringLiteral("tellico.xml"), maxTellicoXmlBytes, QStringLiteral("tellico.xml"));
        if (!input)
            refuse(path, QStringLiteral("это архив ZIP, но в нём нет tellico.xml"));
    } else {
        input = std::make_unique<FileInput>(path);
    }
    QHash<QString, QByteArray> starts; // of the images inside the XML, for the preview
    TellicoXml xml(path, *input, file, each, progress);
    xml.read(covers ? covers->embedded : starts, covers != nullptr);
    input.reset();
    if (!covers)
        countCovers(path, xml, zip ? &*zip : nullptr, starts, file);
}

} // namespace exchange
