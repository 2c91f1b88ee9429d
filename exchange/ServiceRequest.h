#pragma once
// One request at a time to a service on the network, as both lookups by
// ISBN (the book, its cover) make it: a time limit, "cancel", a cap on the
// answer's size (as the answer declares it and as it arrives), and
// redirects followed only where the caller's rule allows (the number and the
// User-Agent go nowhere else). What became of the request is told once, by
// ended(); each lookup reads the answer and words the failures itself.

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace lookup {

struct ServiceReply
{
    enum Kind {
        Answered,   // a reply came: status, error and body say which
        Cancelled,  // cancel() was called
        Redirected, // to where the rule refused (redirectedTo); nothing was sent there
        TimedOut,   // no whole reply within the time limit
        TooLarge,   // larger than the cap
    };
    Kind kind = Answered;
    int status = 0; // the HTTP status; 0 when no reply came at all
    QString reason; // the status's reason phrase
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QByteArray body;      // for Answered: at most the cap
    QString redirectedTo; // for Redirected: the host, or the address when it has none
};

class ServiceRequest : public QObject
{
    Q_OBJECT
public:
    // Whether a redirect of the request sent to `asked` may go on to `to`.
    using RedirectRule = std::function<bool(const QUrl &asked, const QUrl &to)>;

    ServiceRequest(qint64 maxBytes, RedirectRule mayRedirect, int timeLimitMs, QObject *parent);
    ~ServiceRequest() override;

    void setTimeLimit(int milliseconds) { timeLimitMs_ = milliseconds; }
    // The time limit in whole seconds, rounded up, as the user is told it.
    int timeLimitSeconds() const { return (timeLimitMs_ + 999) / 1000; }
    bool busy() const { return !reply_.isNull(); }
    // Sends the request (at most five redirects, each asked of the rule);
    // false, and nothing sent, while another one runs.
    bool start(QNetworkRequest request);
    // Ends the running request; ended() tells Cancelled.
    void cancel();

signals:
    void ended(const lookup::ServiceReply &reply);

private:
    void replied();
    void stop(bool &because);

    QNetworkAccessManager *network_;
    const qint64 maxBytes_;
    const RedirectRule mayRedirect_;
    int timeLimitMs_;
    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    bool timedOut_ = false;
    bool cancelled_ = false;
    bool tooLarge_ = false;
    QString redirectedTo_;
};

} // namespace lookup
