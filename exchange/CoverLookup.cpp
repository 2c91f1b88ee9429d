/*
 * Fetches a cover over the network and turns whatever comes back into one CoverAnswer. start
 * builds the address from the configured base and the ISBN and hands it to ServiceRequest, which
 * applies the size, time and redirect limits given in the constructor. Its ended signal leads to
 * replied, which sorts the reply and emits finished. One request runs at a time, and asked_
 * remembers the number it was for.
 */
#include "CoverLookup.h"

#include "IsbnLookup.h"
#include "PictureLimits.h"
#include "ServiceRequest.h"
#include "data/UserSettings.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>

namespace lookup {

namespace {

const QString coverAddressKey = QStringLiteral("lookup/coverAddress");

CoverAnswer coverFailure(CoverAnswer::Kind kind, const QString &detail)
{
    CoverAnswer answer;
    answer.kind = kind;
    answer.detail = detail;
    return answer;
}

// Rounds up to whole megabytes: 1048576 bytes give 1, 1048577 give 2.
QString megabytes(qint64 bytes)
{
    return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

} // namespace

// Only NoConnection and ServiceError show detail; the other kinds have a fixed sentence.
QString CoverAnswer::text() const
{
    switch (kind) {
    case Found: return QStringLiteral("обложка найдена");
    case NotFound: return QStringLiteral("обложки для этой книги у сервиса нет");
    case NoConnection: return QStringLiteral("нет связи с сервисом обложек: %1").arg(detail);
    case ServiceError: return QStringLiteral("ответ сервиса обложек не принят: %1").arg(detail);
    case Cancelled: return QStringLiteral("поиск обложки остановлен");
    }
    return {};
}

// Read from the settings at each call, so a changed address counts from the next start.
QString coverAddress()
{
    return userSettings()->value(coverAddressKey, QStringLiteral("https://covers.openlibrary.org")).toString();
}

bool coverRedirectAllowed(const QUrl &asked, const QUrl &to)
{
    // Host names are compared in lower case. port(-1) gives -1 when the address names no port, so
    // a configured server on port 8080 may redirect to itself only with 8080 written out again.
    const QString host = to.host().toLower();
    if (host == asked.host().toLower() && to.port(-1) == asked.port(-1)
        && (to.scheme() == asked.scheme() || to.scheme() == QLatin1String("https")))
        return true;
    // covers.openlibrary.org sends a cover on to archive.org, which sends it
    // on to one of its own servers (ia800….us.archive.org).
    if (to.scheme() != QLatin1String("https") || to.port(-1) != -1)
        return false;
    // The leading dot matters: "ia800.us.archive.org" passes, "notarchive.org" does not.
    return host == QLatin1String("covers.openlibrary.org") || host == QLatin1String("archive.org")
        || host.endsWith(QLatin1String(".archive.org"));
}

// The request is a child of this object and is deleted with it.
CoverLookup::CoverLookup(QObject *parent)
    : QObject(parent), request_(new ServiceRequest(picture::maxBytes, coverRedirectAllowed, defaultTimeLimitMs, this))
{
    connect(request_, &ServiceRequest::ended, this, &CoverLookup::replied);
}

CoverLookup::~CoverLookup() = default;

void CoverLookup::setTimeLimit(int milliseconds)
{
    request_->setTimeLimit(milliseconds);
}

bool CoverLookup::busy() const
{
    return request_->busy();
}

bool CoverLookup::start(const QString &isbn13)
{
    // Refused before asked_ is touched, so the running request still reports under its own number.
    if (busy())
        return false;
    // Slashes at the end of the configured path are dropped, so the base paths "/covers" and
    // "/covers/" both give "/covers/b/isbn/9780306406157-L.jpg".
    QUrl url(coverAddress());
    // "-L": the large picture; default=false: no cover is a 404, not a blank picture.
    url.setPath(url.path().remove(QRegularExpression(QStringLiteral("/+$"))) + QStringLiteral("/b/isbn/")
                + isbn13 + QStringLiteral("-L.jpg"));
    url.setQuery(QStringLiteral("default=false"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setRawHeader("Accept", "image/*");
    // A picture is compressed already; nothing to unpack on the way.
    request.setRawHeader("Accept-Encoding", "identity");
    // Set before the request starts, so that its reply, however soon, finds the right number.
    asked_ = isbn13;
    return request_->start(request);
}

void CoverLookup::cancel()
{
    request_->cancel();
}

// The order of the tests counts: first how the request ended, then the HTTP status, then the
// network error, and last the body. Qt reports an HTTP status such as 404 as a network error too,
// so testing the error first would turn "no such cover" into a failure.
void CoverLookup::replied(const ServiceReply &reply)
{
    const QString tooLarge = QStringLiteral("картинка больше %1 МБ, такую обложку программа не берёт.")
                                 .arg(megabytes(picture::maxBytes));
    const CoverAnswer answer = [&] {
        switch (reply.kind) {
        case ServiceReply::Cancelled:
            return coverFailure(CoverAnswer::Cancelled, {});
        case ServiceReply::Redirected:
            // The address comes from the service, so only its first 100 characters go into the
            // message.
            return coverFailure(CoverAnswer::ServiceError,
                                QStringLiteral("он перенаправил запрос на другой адрес («%1»); туда запрос не "
                                               "отправлен.")
                                    .arg(reply.redirectedTo.left(100)));
        case ServiceReply::TimedOut:
            return coverFailure(CoverAnswer::NoConnection,
                                QStringLiteral("сервис не ответил за %1 с.").arg(request_->timeLimitSeconds()));
        case ServiceReply::TooLarge:
            return coverFailure(CoverAnswer::ServiceError, tooLarge);
        case ServiceReply::Answered:
            break;
        }
        if (reply.status == 404)
            return coverFailure(CoverAnswer::NotFound, {});
        if (reply.status >= 300)
            return coverFailure(CoverAnswer::ServiceError,
                                QStringLiteral("HTTP %1 %2.").arg(reply.status).arg(reply.reason));
        // Only a status below 300 gets this far. Status 0 means no HTTP answer came at all, hence
        // a connection failure; an error along with, say, 200 means the answer broke off on the
        // way.
        if (reply.error != QNetworkReply::NoError) {
            if (reply.status == 0)
                return coverFailure(CoverAnswer::NoConnection,
                                    QStringLiteral("проверьте подключение к интернету (%1).").arg(reply.errorText));
            return coverFailure(CoverAnswer::ServiceError, QStringLiteral("ответ оборвался (%1).").arg(reply.errorText));
        }
        // Only the first 16 bytes are looked at; a picture damaged further on is still reported as
        // Found and fails when decoded.
        if (!picture::looksLikePicture(reply.body.left(16)))
            return coverFailure(CoverAnswer::ServiceError, reply.body.trimmed().startsWith('<')
                                                               ? QStringLiteral("пришла страница HTML, а не картинка.")
                                                               : QStringLiteral("пришла не картинка."));
        CoverAnswer found;
        found.kind = CoverAnswer::Found;
        found.bytes = reply.body;
        return found;
    }();
    // Each way out of the lambda ends here, so a cancelled or failed request is announced as a
    // found one is.
    emit finished(asked_, answer);
}

} // namespace lookup
