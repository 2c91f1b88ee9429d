/*
 * Asks a web service about a book by its ISBN and turns the reply into an Answer. start() builds
 * the request and remembers the number in asked_; when the request ends, replied() sorts out the
 * failures of transport and HTTP, gives a good body to readAnswer() and emits finished(). Text
 * from the reply is cleaned and cut to length before it enters a FoundBook. cachedAnswer() and
 * storeAnswer() keep results in the database, and consent() and setConsent() keep the user's
 * permission in the settings. start() consults neither the cache nor the consent, so that order is
 * the caller's to keep.
 */
#include "IsbnLookup.h"

#include "ServiceRequest.h"

#include "Catalogue.h"
#include "CatalogueDoor.h"
#include "TextCleaning.h"
#include "Version.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include "data/UserSettings.h"

#include <QSettings>
#include <QUrlQuery>

#include <memory>

namespace lookup {

namespace {

// These strings are the names under which values are already saved. Renaming one makes the saved
// value unreachable, and the default address or the consent question comes back.
const QString addressKey = QStringLiteral("lookup/address");
const QString consentKey = QStringLiteral("lookup/allowed");
// Which words of the question the answer was given to: 2 since they say
// that covers are asked too. An agreement given before (no number) did not
// cover covers, so the question comes once more.
const QString consentWordsKey = QStringLiteral("lookup/allowedWords");
// Raise this number when consentQuestion() starts to ask for more; every earlier "yes" then counts
// as not given, and the question is put again.
constexpr int consentWords = 2;

// An answer about one book is a few kilobytes; more is not the service.
constexpr qint64 maxAnswerBytes = 1024 * 1024;

// A text from the service as the catalogue may keep it: cleaned as every
// outside text is (what was dropped counted in `dropped`), trimmed, at most
// as long as a field.
QString cleaned(const QString &text, qsizetype &dropped)
{
    catalogue::CleanedText clean = catalogue::cleanOutsideText(text, catalogue::TextShape::Line);
    dropped += clean.dropped;
    QString out = clean.text.simplified();
    // The limit counts characters while QString counts UTF-16 units. A character outside the basic
    // plane takes two units, so both go together and no half of a pair is left at the end.
    while (catalogue::characterCount(out) > catalogue::maxShortText)
        out.chop(out.back().isLowSurrogate() ? 2 : 1);
    return out;
}

// Takes a list of objects with a "name" or of plain strings: [{"name":"A"},{"name":""},"B"] gives
// "A, B". A value that is not an array gives an empty text.
QString names(const QJsonValue &list, qsizetype &dropped)
{
    QStringList out;
    for (const QJsonValue &item : list.toArray()) {
        const QString name = cleaned(item.isObject() ? item.toObject().value(QLatin1String("name")).toString()
                                                     : item.toString(),
                                     dropped);
        if (!name.isEmpty())
            out << name;
    }
    // Names that each fit the limit can exceed it once joined, so the joined text is cut again.
    return cleaned(out.join(QStringLiteral(", ")), dropped);
}

// Where a redirect may lead: the configured service itself, never another
// host (it would get the number and the User-Agent), nor from https to http.
bool sameService(const QUrl &asked, const QUrl &to)
{
    return to.host().compare(asked.host(), Qt::CaseInsensitive) == 0 && to.port(-1) == asked.port(-1)
        && (to.scheme() == asked.scheme() || to.scheme() == QLatin1String("https"));
}

Answer failure(Answer::Kind kind, const QString &detail)
{
    Answer answer;
    answer.kind = kind;
    answer.detail = detail;
    return answer;
}

} // namespace

// Joins only the parts that are present, so a missing publisher or date leaves no stray comma.
QString FoundBook::edition() const
{
    QStringList parts;
    for (const QString &part : {publishers, published}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

int FoundBook::year() const
{
    // The digits on either side are checked so that a longer number does not yield a year: "May
    // 12, 1998" gives 1998, "19985" gives nothing.
    static const QRegularExpression fourDigits(QStringLiteral("(?<!\\d)(\\d{4})(?!\\d)"));
    const QRegularExpressionMatch match = fourDigits.match(published);
    const int year = match.hasMatch() ? match.captured(1).toInt() : 0;
    // Only the first four-digit number is tried. If it lies outside the catalogue's range the year
    // is 0, meaning unknown, even when another number follows.
    return year >= catalogue::minYear && year <= catalogue::maxYear() ? year : 0;
}

// Overwrites these four fields even when the service gave nothing for them; the other facts stay
// as the caller had them.
void FoundBook::imprintInto(catalogue::BookFacts &facts) const
{
    facts.publisher = publishers.left(catalogue::maxShortText);
    facts.year = year();
    facts.pages = pages;
    facts.city = city.left(catalogue::maxShortText);
}

// Only the two kinds of failure with a colon use the detail, and the details built in this file
// bring their own full stop.
QString Answer::text() const
{
    switch (kind) {
    case Found:
        return QStringLiteral("найдена");
    case NotFound:
        return QStringLiteral("не найдена");
    case NoConnection:
        return QStringLiteral("нет связи с сервисом Open Library: %1").arg(detail);
    case ServiceError:
        return QStringLiteral("сервис ответил ошибкой: %1").arg(detail);
    case Cancelled:
        return QStringLiteral("поиск отменён");
    }
    return QString();
}

QString serviceAddress()
{
    return userSettings()->value(addressKey, QStringLiteral("https://openlibrary.org")).toString();
}

// The pieces are joined at compile time, so STELLANA_VERSION has to be a macro that expands to a
// string literal.
QByteArray userAgent()
{
    return QByteArrayLiteral("Stellana/" STELLANA_VERSION " (home library catalogue)");
}

// No value means the question has still to be asked, which differs from a stored "no". A stored
// "yes" without a words number reads as 1, below 2, and so is asked again.
std::optional<bool> consent()
{
    const std::unique_ptr<QSettings> settings = userSettings();
    const QVariant value = settings->value(consentKey);
    if (!value.isValid())
        return std::nullopt;
    // A "no" stands whatever the words: they only ever ask for more.
    if (value.toBool() && settings->value(consentWordsKey, 1).toInt() < consentWords)
        return std::nullopt;
    return value.toBool();
}

// Both keys have to be written together: a "yes" without the number would be taken for an old
// agreement at the next consent().
void setConsent(bool allowed)
{
    const std::unique_ptr<QSettings> settings = userSettings();
    settings->setValue(consentKey, allowed);
    settings->setValue(consentWordsKey, consentWords);
}

QString consentQuestion()
{
    return QStringLiteral("Искать книги и их обложки по ISBN в интернете (сервис Open Library)? "
                          "Будет отправлен только номер ISBN.");
}

Answer readAnswer(const QByteArray &json, const QString &isbn13)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return failure(Answer::ServiceError, QStringLiteral("его ответ не читается (%1).")
                                                 .arg(error.error != QJsonParseError::NoError
                                                          ? error.errorString()
                                                          : QStringLiteral("не объект JSON")));
    const QJsonObject all = document.object();
    // An empty object is taken as "no such book", while a filled one without the number asked is
    // an error. The difference matters because storeAnswer() keeps the first and not the second.
    if (all.isEmpty())
        return failure(Answer::NotFound, QString());
    // Only an answer about the number asked is this book.
    const QJsonValue entry = all.value(QStringLiteral("ISBN:") + isbn13);
    if (!entry.isObject()) {
        qsizetype ignored = 0;
        // begin() is valid here because an empty object has already returned. The key is cleaned
        // and shortened since it is shown to the user.
        const QString key = cleaned(all.begin().key(), ignored).left(40);
        return failure(Answer::ServiceError,
                       all.contains(QLatin1String("error"))
                           ? QStringLiteral("вместо книги пришло сообщение об ошибке («%1»).")
                                 .arg(cleaned(all.value(QLatin1String("error")).toVariant().toString(), ignored)
                                          .left(100))
                           : QStringLiteral("пришёл ответ не о номере %1 («%2»), он не принят.").arg(isbn13, key));
    }
    const QJsonObject book = entry.toObject();
    Answer answer;
    answer.kind = Answer::Found;
    // A reference into the answer itself, so every field cleaned below adds to the same total.
    qsizetype &dropped = answer.book.dropped;
    answer.book.title = cleaned(book.value(QLatin1String("title")).toString(), dropped);
    answer.book.authors = names(book.value(QLatin1String("authors")), dropped);
    answer.book.publishers = names(book.value(QLatin1String("publishers")), dropped);
    answer.book.published = cleaned(book.value(QLatin1String("publish_date")).toString(), dropped);
    // A number of pages a book can have, and the first place it names.
    const int pages = book.value(QLatin1String("number_of_pages")).toInt();
    // toInt() gives 0 for anything but a whole number, so a text such as "320" ends as 0, the same
    // as a count out of range.
    answer.book.pages = pages > 0 && pages <= catalogue::maxPages ? pages : 0;
    const QJsonArray places = book.value(QLatin1String("publish_places")).toArray();
    if (!places.isEmpty())
        answer.book.city = cleaned(places.first().toObject().value(QLatin1String("name")).toString(), dropped);
    if (answer.book.title.isEmpty())
        return failure(Answer::NotFound, QString()); // a record without a title names no book
    return answer;
}

std::optional<Answer> cachedAnswer(sqlite3 *db, const QString &isbn13)
{
    const QString doing = QStringLiteral("прочитать сохранённый ответ о книге по ISBN");
    // A found book is kept without a time limit, a "not found" only for a while: one stored on 1
    // March still counts on 31 March and is asked anew from 1 April.
    const catalogue::Statement read = catalogue::prepare(
        db,
        "SELECT Found, Title, Authors, Publishers, Published FROM IsbnLookup "
        "WHERE Isbn13 = ? AND (Found = 1 OR Asked >= date('now', '-30 days'))",
        doing);
    catalogue::bindText(read.get(), 1, isbn13);
    if (!catalogue::step(db, read.get(), doing))
        return std::nullopt;
    Answer answer;
    answer.kind = sqlite3_column_int(read.get(), 0) ? Answer::Found : Answer::NotFound;
    // A kept answer has no pages or place of publication: the table keeps neither.
    answer.book.title = catalogue::columnText(read.get(), 1);
    answer.book.authors = catalogue::columnText(read.get(), 2);
    answer.book.publishers = catalogue::columnText(read.get(), 3);
    answer.book.published = catalogue::columnText(read.get(), 4);
    return answer;
}

void storeAnswer(sqlite3 *db, const QString &isbn13, const Answer &answer)
{
    // A lost connection, a service error or a cancelled search says nothing about the book.
    // Stored, it would be read back as "not found".
    if (answer.kind != Answer::Found && answer.kind != Answer::NotFound)
        return;
    const QString doing = QStringLiteral("сохранить ответ о книге по ISBN");
    // Each store writes today's date, so a repeated "not found" starts its 30 days again.
    const catalogue::Statement write = catalogue::prepare(
        db,
        "INSERT OR REPLACE INTO IsbnLookup (Isbn13, Found, Title, Authors, Publishers, Published, Asked) "
        "VALUES (?, ?, ?, ?, ?, ?, date('now'))",
        doing);
    catalogue::bindText(write.get(), 1, isbn13);
    sqlite3_bind_int(write.get(), 2, answer.kind == Answer::Found ? 1 : 0);
    catalogue::bindText(write.get(), 3, answer.book.title);
    catalogue::bindText(write.get(), 4, answer.book.authors);
    catalogue::bindText(write.get(), 5, answer.book.publishers);
    catalogue::bindText(write.get(), 6, answer.book.published);
    // Only the write itself is covered; an exception from preparing or binding the statement still
    // reaches the caller.
    try {
        catalogue::step(db, write.get(), doing);
    } catch (const EDatabaseError &) {
        // Keeping the answer only saves asking again; the answer itself stands.
    }
}

// The request object is a child of this one, so Qt deletes it along with its parent. It is reused
// for every search, which is why one connection made here is enough.
IsbnLookup::IsbnLookup(QObject *parent)
    : QObject(parent), request_(new ServiceRequest(maxAnswerBytes, sameService, defaultTimeLimitMs, this))
{
    connect(request_, &ServiceRequest::ended, this, &IsbnLookup::replied);
}

IsbnLookup::~IsbnLookup() = default;

void IsbnLookup::setTimeLimit(int milliseconds)
{
    request_->setTimeLimit(milliseconds);
}

bool IsbnLookup::busy() const
{
    return request_->busy();
}

// While a search is running this returns false and leaves that search and its number alone. The
// result itself arrives through finished().
bool IsbnLookup::start(const QString &isbn13)
{
    if (busy())
        return false;
    QUrl url(serviceAddress());
    // Trailing slashes are cut first, so an address with or without one gives the same path, and a
    // prefix is kept: "/mirror/" becomes "/mirror/api/books".
    url.setPath(url.path().remove(QRegularExpression(QStringLiteral("/+$"))) + QStringLiteral("/api/books"));
    QUrlQuery query;
    // The service's answer is looked up in readAnswer() under this same "ISBN:" key, so the two
    // have to change together.
    query.addQueryItem(QStringLiteral("bibkeys"), QStringLiteral("ISBN:") + isbn13);
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    query.addQueryItem(QStringLiteral("jscmd"), QStringLiteral("data"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setRawHeader("Accept", "application/json");
    // Set before the request starts, because replied() reads it to check the answer and to report
    // the number.
    asked_ = isbn13;
    return request_->start(request);
}

void IsbnLookup::cancel()
{
    request_->cancel();
}

void IsbnLookup::replied(const ServiceReply &reply)
{
    // The lambda lets each failure return at once, while finished() is still emitted from a single
    // place.
    const Answer answer = [&] {
        switch (reply.kind) {
        case ServiceReply::Cancelled:
            return failure(Answer::Cancelled, QString());
        case ServiceReply::Redirected:
            return failure(Answer::ServiceError,
                           QStringLiteral("он перенаправил запрос на другой адрес («%1»); туда запрос не "
                                          "отправлен. Проверьте адрес сервиса в настройках.")
                               .arg(reply.redirectedTo.left(100)));
        case ServiceReply::TimedOut:
            return failure(Answer::NoConnection,
                           QStringLiteral("сервис не ответил за %1 с.").arg(request_->timeLimitSeconds()));
        case ServiceReply::TooLarge:
            return failure(Answer::ServiceError, QStringLiteral("ответ слишком велик."));
        case ServiceReply::Answered:
            break;
        }
        // Tested before the general range below, which would otherwise report it as a bare HTTP
        // code without the advice to wait.
        if (reply.status == 429)
            return failure(Answer::ServiceError,
                           QStringLiteral("слишком много запросов (HTTP 429). Подождите минуту и "
                                          "попробуйте снова."));
        // The status comes before the network error because Qt sets an error for codes such as 404
        // too, and those would then be reported as an answer that broke off.
        if (reply.status >= 300)
            return failure(Answer::ServiceError, QStringLiteral("HTTP %1 %2.").arg(reply.status).arg(reply.reason));
        // These two errors have to be picked out before the general test below, which would call a
        // damaged compressed answer an interrupted one.
        if (reply.error == QNetworkReply::ProtocolFailure || reply.error == QNetworkReply::UnknownContentError)
            return failure(Answer::ServiceError,
                           QStringLiteral("его сжатый ответ не удалось распаковать: он повреждён или "
                                          "разворачивается в слишком большой объём (%1).")
                               .arg(reply.errorText.isEmpty() ? QStringLiteral("без пояснений") : reply.errorText));
        if (reply.error != QNetworkReply::NoError) {
            // No answer at all is no connection; an answer that broke off is the service's.
            if (reply.status == 0)
                return failure(Answer::NoConnection,
                               QStringLiteral("проверьте подключение к интернету (%1).").arg(reply.errorText));
            return failure(Answer::ServiceError, QStringLiteral("ответ оборвался (%1).").arg(reply.errorText));
        }
        return readAnswer(reply.body, asked_);
    }();
    emit finished(asked_, answer);
}

} // namespace lookup
