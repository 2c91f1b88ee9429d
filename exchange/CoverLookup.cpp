#include "CoverLookup.h"

#include "IsbnLookup.h"
#include "PictureLimits.h"
#include "data/UserSettings.h"

#include <QNetworkAccessManager>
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

QString megabytes(qint64 bytes)
{
    return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

} // namespace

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

QString coverAddress()
{
    return userSettings()->value(coverAddressKey, QStringLiteral("https://covers.openlibrary.org")).toString();
}

bool coverRedirectAllowed(const QUrl &asked, const QUrl &to)
{
    const QString host = to.host().toLower();
    if (host == asked.host().toLower() && to.port(-1) == asked.port(-1)
        && (to.scheme() == asked.scheme() || to.scheme() == QLatin1String("https")))
        return true;
    // covers.openlibrary.org sends a cover on to archive.org, which sends it
    // on to one of its own servers (ia800….us.archive.org).
    if (to.scheme() != QLatin1String("https") || to.port(-1) != -1)
        return false;
    return host == QLatin1String("covers.openlibrary.org") || host == QLatin1String("archive.org")
        || host.endsWith(QLatin1String(".archive.org"));
}

CoverLookup::CoverLookup(QObject *parent) : QObject(parent), network_(new QNetworkAccessManager(this))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!reply_)
            return;
        timedOut_ = true;
        reply_->abort();
    });
}

CoverLookup::~CoverLookup()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

bool CoverLookup::start(const QString &isbn13)
{
    if (busy())
        return false;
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    asked_ = isbn13;
    timedOut_ = cancelled_ = tooLarge_ = false;
    offService_.clear();
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::finished, this, &CoverLookup::replied);
    connect(reply_, &QNetworkReply::redirected, this, [this, url](const QUrl &to) {
        if (!reply_)
            return;
        if (coverRedirectAllowed(url, to)) {
            emit reply_->redirectAllowed();
            return;
        }
        offService_ = to.host().isEmpty() ? to.toString() : to.host();
        reply_->abort();
    });
    const auto tooLarge = [this](qint64 size) {
        if (size > picture::maxBytes && reply_) {
            tooLarge_ = true;
            reply_->abort();
        }
    };
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this, tooLarge] {
        if (reply_)
            tooLarge(reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply_, &QNetworkReply::downloadProgress, this, [tooLarge](qint64 received, qint64) { tooLarge(received); });
    timer_.start(timeLimitMs_);
    return true;
}

void CoverLookup::cancel()
{
    if (!reply_)
        return;
    cancelled_ = true;
    reply_->abort();
}

void CoverLookup::replied()
{
    QNetworkReply *reply = reply_;
    if (!reply)
        return;
    timer_.stop();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (cancelled_)
        return finish(coverFailure(CoverAnswer::Cancelled, {}));
    if (!offService_.isEmpty())
        return finish(coverFailure(CoverAnswer::ServiceError,
                                   QStringLiteral("он перенаправил запрос на другой адрес («%1»); туда запрос не "
                                                  "отправлен.")
                                       .arg(offService_.left(100))));
    if (timedOut_)
        return finish(coverFailure(CoverAnswer::NoConnection,
                                   QStringLiteral("сервис не ответил за %1 с.").arg((timeLimitMs_ + 999) / 1000)));
    if (tooLarge_)
        return finish(coverFailure(CoverAnswer::ServiceError,
                                   QStringLiteral("картинка больше %1 МБ, такую обложку программа не берёт.")
                                       .arg(megabytes(picture::maxBytes))));
    if (status == 404)
        return finish(coverFailure(CoverAnswer::NotFound, {}));
    if (status >= 300)
        return finish(coverFailure(CoverAnswer::ServiceError, QStringLiteral("HTTP %1 %2.").arg(status).arg(
                                       reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())));
    if (error != QNetworkReply::NoError) {
        if (status == 0)
            return finish(coverFailure(CoverAnswer::NoConnection,
                                       QStringLiteral("проверьте подключение к интернету (%1).")
                                           .arg(reply->errorString())));
        return finish(coverFailure(CoverAnswer::ServiceError,
                                   QStringLiteral("ответ оборвался (%1).").arg(reply->errorString())));
    }
    CoverAnswer answer;
    answer.bytes = reply->read(picture::maxBytes + 1);
    if (answer.bytes.size() > picture::maxBytes)
        return finish(coverFailure(CoverAnswer::ServiceError,
                                   QStringLiteral("картинка больше %1 МБ, такую обложку программа не берёт.")
                                       .arg(megabytes(picture::maxBytes))));
    if (!picture::looksLikePicture(answer.bytes.left(16)))
        return finish(coverFailure(
            CoverAnswer::ServiceError,
            answer.bytes.trimmed().startsWith('<') ? QStringLiteral("пришла страница HTML, а не картинка.")
                                                   : QStringLiteral("пришла не картинка.")));
    answer.kind = CoverAnswer::Found;
    finish(answer);
}

void CoverLookup::finish(const CoverAnswer &answer)
{
    reply_ = nullptr;
    emit finished(asked_, answer);
}

} // namespace lookup
