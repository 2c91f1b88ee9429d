#pragma once
// The small web server a phone on the home network talks to: it gives the
// phone a page with one large button that opens the camera, takes the photo
// the page sends, and answers in words. What becomes of the photo is the
// Upload's business (the ISBNs of its barcodes for the scanning window; a
// cover for the book open in the editor is the same with another Upload).
//
// Its rules: it listens only between start() and stop() (its window calls
// stop() as it closes; stopping takes well under a second); on a random port
// of the one address the computer has on its home network (never a public
// one); behind a new 128-bit secret in the path each time it starts,
// compared in constant time; a request without the secret gets 404 and is
// counted. Refused and counted too: a body over picture::maxBytes, a body
// that is no picture, a body that arrives slower than a photo does, more
// than 2 requests a second from one address. Nothing is written anywhere:
// the photo lives in memory until the Upload has done with it. GNU
// libmicrohttpd does the HTTP (docs/DEVELOPING.md says why).

#include "ExchangeError.h"

#include <QHostAddress>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace phone {

class Server;

// What the phone page is for.
struct Upload
{
    QString title;  // the page's heading: "Сканирование книг"
    QString button; // the large button: "Снять штрихкод"
    QString hint;   // a line under it
    // Called on a request's own thread (never the window's) with the bytes
    // of a picture (at most picture::maxBytes, starting like a picture; still
    // to be read under picture::readPicture's limits); returns the words the
    // phone shows. It reaches its window through Server::onWindow.
    std::function<QString(const QByteArray &picture, Server &server)> received;
};

class ServerError : public exchange::ExchangeError
{
public:
    using ExchangeError::ExchangeError;
};

// A private IPv4 address (10/8, 172.16/12, 192.168/16): a home network's.
bool isHomeNetworkAddress(const QHostAddress &address);
// The computer's address on its home network: the first such address of an
// interface that is up, not the loopback and not a tunnel. Nothing when
// there is none.
std::optional<QHostAddress> homeAddress();
// For tests: listen on this loopback address instead. Refused (false) for
// any address that is not a loopback one.
bool listenOnLoopbackForTests(const QHostAddress &loopback);
// For tests: behave as on a computer without a home network.
void noHomeNetworkForTests(bool none);

class Server : public QObject
{
    Q_OBJECT
public:
    // The limits, here for the tests to see.
    static constexpr int requestsPerSecond = 2;
    static constexpr int slowBodyGraceSeconds = 3;      // then at least:
    static constexpr qint64 slowestBodyBytesPerSecond = 16 * 1024;
    static constexpr int windowAnswerSeconds = 10;

    explicit Server(Upload upload, QObject *parent = nullptr);
    ~Server() override; // stops

    // Starts listening with a new secret. Raises ServerError in Russian when
    // the computer has no home-network address or the port cannot be opened.
    void start();
    void stop();
    bool listening() const;
    // http://ADDRESS:PORT/SECRET/ — the page; empty while not listening.
    QUrl pageAddress() const;
    // Requests refused since start(): without the secret, too large, too many…
    int refused() const;

    // From a request's thread: runs `work` on this object's thread and waits
    // for its answer; nothing when the server stops first or no answer comes
    // within windowAnswerSeconds. `work` must hold its data by value.
    std::optional<QString> onWindow(std::function<QString()> work);

signals:
    void refusedChanged(int refused); // on this object's thread

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace phone
