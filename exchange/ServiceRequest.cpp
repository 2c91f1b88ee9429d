/*
 * Runs a single GET at a time and reports its outcome through one signal. Timeout, cancel, the
 * size cap and a refused redirect all work alike: they record the reason, then abort the reply.
 * The abort makes the reply finish, and replied() turns the recorded reason into a ServiceReply.
 */
#include "ServiceRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace lookup {

ServiceRequest::ServiceRequest(qint64 maxBytes, RedirectRule mayRedirect, int timeLimitMs, QObject *parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)), maxBytes_(maxBytes),
      mayRedirect_(std::move(mayRedirect)), timeLimitMs_(timeLimitMs)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { stop(timedOut_); });
}

ServiceRequest::~ServiceRequest()
{
    if (reply_) {
        // Disconnected first, because abort emits finished and would otherwise call replied()
        // during destruction.
        reply_->disconnect(this);
        reply_->abort();
    }
}

void ServiceRequest::stop(bool &because)
{
    if (!reply_)
        return;
    // Set before the abort, which can run replied() before it returns.
    because = true;
    reply_->abort();
}

bool ServiceRequest::start(QNetworkRequest request)
{
    if (busy())
        return false;
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    timedOut_ = cancelled_ = tooLarge_ = false;
    redirectedTo_.clear();
    const QUrl asked = request.url();
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::finished, this, &ServiceRequest::replied);
    connect(reply_, &QNetworkReply::redirected, this, [this, asked](const QUrl &to) {
        if (!reply_)
            return;
        // `asked` stays the first address through a chain: for A to B to C the rule sees (A, B),
        // then (A, C).
        if (mayRedirect_(asked, to)) {
            emit reply_->redirectAllowed();
            return;
        }
        redirectedTo_ = to.host().isEmpty() ? to.toString() : to.host();
        reply_->abort();
    });
    const auto capped = [this](qint64 size) {
        if (size > maxBytes_)
            stop(tooLarge_);
    };
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this, capped] {
        // A missing length reads as 0 and passes; the bytes are then counted as they arrive.
        if (reply_)
            capped(reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply_, &QNetworkReply::downloadProgress, this, [capped](qint64 received, qint64) { capped(received); });
    timer_.start(timeLimitMs_);
    return true;
}

void ServiceRequest::cancel()
{
    stop(cancelled_);
}

void ServiceRequest::replied()
{
    QNetworkReply *reply = reply_;
    if (!reply)
        return;
    timer_.stop();
    reply->deleteLater();
    // Cleared before ended() is emitted, so a listener may start the next request at once.
    reply_ = nullptr;
    ServiceReply told;
    told.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    told.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    told.error = reply->error();
    told.errorText = reply->errorString();
    // The recorded reasons come before the error, since an aborted reply carries an error too.
    if (cancelled_)
        told.kind = ServiceReply::Cancelled;
    else if (!redirectedTo_.isEmpty()) {
        told.kind = ServiceReply::Redirected;
        told.redirectedTo = redirectedTo_;
    } else if (timedOut_)
        told.kind = ServiceReply::TimedOut;
    else if (tooLarge_)
        told.kind = ServiceReply::TooLarge;
    else if (told.error == QNetworkReply::NoError) {
        // One byte beyond the cap is enough to tell a full answer from an oversized one.
        told.body = reply->read(maxBytes_ + 1);
        if (told.body.size() > maxBytes_) {
            told.kind = ServiceReply::TooLarge;
            told.body.clear();
        }
    }
    emit ended(told);
}

} // namespace lookup
