#pragma once
// Looking a book up by its ISBN in Open Library's books API. Off until the
// user agrees (the answer is kept per user in Qt's settings, never in the
// catalogue); only the number is sent. One request at a time, a time limit,
// cancellable. Answers (found or not) are kept in the catalogue, so a number
// is asked once; failures are not kept.

#include "Book.h"

#include <QObject>
#include <QString>

#include <optional>

struct sqlite3;

namespace lookup {

struct FoundBook
{
    QString title;
    QString authors;    // the names, joined with ", "; empty when none is given
    QString publishers; // joined with ", "
    QString published;  // as the service gives it
    int pages = 0;      // 0: not given
    QString city;       // the first place of publication; empty when none is given
    // Invisible and control characters the cleaning of outside text dropped
    // from these texts (not kept in the catalogue: a kept answer is clean).
    qsizetype dropped = 0;
    // "publishers, date": what becomes the note of a book in a catalogue that
    // does not keep the imprint yet.
    QString edition() const;
    // The year the date of publication gives, when it is one a book can have; 0 otherwise.
    int year() const;
    // The book's imprint as the catalogue keeps it, into `facts`.
    void imprintInto(catalogue::BookFacts &facts) const;
};

struct Answer
{
    enum Kind { Found, NotFound, NoConnection, ServiceError, Cancelled };
    Kind kind = NotFound;
    FoundBook book;    // for Found
    QString detail;    // the cause, for the failures
    // In the user's words: "найдена", "не найдена", "нет связи …", "сервис ответил ошибкой …".
    QString text() const;
};

// The service's address: the user setting "lookup/address" (tests point it at
// their own server), else Open Library's.
QString serviceAddress();
// The User-Agent the requests carry: the program and its version.
QByteArray userAgent();

// What the user agreed to, from the settings; nothing before the first
// question, nor after a "yes" to words that did not mention covers.
std::optional<bool> consent();
void setConsent(bool allowed);
QString consentQuestion();

// Reads the service's JSON for `isbn13`: Found, NotFound ({}), or ServiceError
// when it is not the service's answer about that number (an answer keyed by
// another number, an {"error": …}). Texts go through the cleaning of outside
// text (TextCleaning.h), are trimmed and cut to what the catalogue keeps.
Answer readAnswer(const QByteArray &json, const QString &isbn13);

// The kept answer for the number; nothing when it was never asked (a "not
// found" is asked again after a month: the service grows).
std::optional<Answer> cachedAnswer(sqlite3 *db, const QString &isbn13);
// Keeps a Found or NotFound answer (others are not kept). An answer that
// cannot be kept (a busy catalogue) is only asked again next time.
void storeAnswer(sqlite3 *db, const QString &isbn13, const Answer &answer);

struct ServiceReply;
class ServiceRequest;

class IsbnLookup : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultTimeLimitMs = 10000;

    explicit IsbnLookup(QObject *parent = nullptr);
    ~IsbnLookup() override;

    void setTimeLimit(int milliseconds);
    bool busy() const;
    // Asks for one number (its 13-digit form); false, and nothing asked, while
    // another request runs.
    bool start(const QString &isbn13);
    // Ends the running request; finished() tells Cancelled.
    void cancel();

signals:
    void finished(const QString &isbn13, const lookup::Answer &answer);

private:
    void replied(const ServiceReply &reply);

    ServiceRequest *request_;
    QString asked_;
};

} // namespace lookup
