#pragma once
// Raw HTTP requests to a server on 127.0.0.1, written byte for byte (so a
// test can send what no browser would), waited for while the test's event
// loop keeps running: the server may need the window's thread to answer.

#include <QByteArray>
#include <QHash>
#include <QUrl>

namespace http {

struct Reply
{
    int status = 0;          // 0: no answer (the connection was refused or dropped)
    QByteArray headers;      // as received, lower case
    QByteArray body;
    bool connected = false;  // the connection was taken at all
    qint64 closedAfterMs = -1; // when the server closed it, from the start
};

// Sends `request` to the url's host and port, then waits for the answer and
// the close, at most `timeoutMs`. `trickle` > 0 sends the request that many
// bytes at a time, one piece a second.
Reply send(const QUrl &url, const QByteArray &request, int timeoutMs = 15000, int trickle = 0);

QByteArray get(const QUrl &url, const QByteArray &path);
// A form upload of `picture` as the page's form sends it ("photo").
QByteArray post(const QUrl &url, const QByteArray &path, const QByteArray &picture,
                const QByteArray &type = "image/jpeg", const QByteArray &accept = "text/plain");

} // namespace http
