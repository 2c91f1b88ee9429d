#pragma once
// The cover of a book by its ISBN from Open Library's covers service, asked
// only where the user agreed to the lookup. The picture is offered to the
// user, never put in by itself; it is at most picture::maxBytes as it
// arrives and is decoded later, under the limits, by CoverPicture.

#include <QObject>
#include <QString>
#include <QUrl>

namespace lookup {

struct CoverAnswer
{
    enum Kind { Found, NotFound, NoConnection, ServiceError, Cancelled };
    Kind kind = NotFound;
    QByteArray bytes; // for Found: the picture as it came, not yet decoded
    QString detail;   // the cause, for the failures
    QString text() const;
};

// The covers' address: the user setting "lookup/coverAddress" (tests point it
// at their own server), else Open Library's covers.
QString coverAddress();
// Where a redirect of a cover request may lead: the configured address
// itself, or over https to the hosts named here (Open Library's covers move
// on to its archive's host); never to another host nor from https to http.
bool coverRedirectAllowed(const QUrl &asked, const QUrl &to);

struct ServiceReply;
class ServiceRequest;

class CoverLookup : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultTimeLimitMs = 15000;

    explicit CoverLookup(QObject *parent = nullptr);
    ~CoverLookup() override;

    void setTimeLimit(int milliseconds);
    bool busy() const;
    // Asks for the large cover of one number (its 13-digit form); false while
    // another request runs.
    bool start(const QString &isbn13);
    void cancel();

signals:
    void finished(const QString &isbn13, const lookup::CoverAnswer &answer);

private:
    void replied(const ServiceReply &reply);

    ServiceRequest *request_;
    QString asked_;
};

} // namespace lookup
