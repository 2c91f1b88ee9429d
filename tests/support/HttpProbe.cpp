/*
 * Sends prepared request bytes over a plain socket and splits what comes back into status, headers
 * and body. get and post only build the bytes; send runs a local event loop until the connection
 * closes, fails or times out. Both builders ask for Connection: close, since the close is what
 * ends the wait early.
 */
#include "HttpProbe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

namespace http {

Reply send(const QUrl &url, const QByteArray &request, int timeoutMs, int trickle)
{
    Reply reply;
    QTcpSocket socket;
    QByteArray received;
    // Context of every connection below and declared after the socket, so it is destroyed first
    // and no handler runs while the socket is torn down.
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer pieces;
    qsizetype sent = 0;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        reply.connected = true;
        if (trickle <= 0) {
            socket.write(request);
            return;
        }
        pieces.start(1000);
        sent = trickle;
        socket.write(request.left(trickle));
    });
    QObject::connect(&pieces, &QTimer::timeout, &loop, [&] {
        // With 100 bytes and a trickle of 30, pieces leave at about 0, 1, 2 and 3 seconds; the
        // next tick stops the timer.
        if (sent >= request.size() || socket.state() != QAbstractSocket::ConnectedState)
            return pieces.stop();
        socket.write(request.mid(sent, trickle));
        sent += trickle;
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        reply.closedAfterMs = clock.elapsed();
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        // A remote close normally goes on to disconnected, which ends the loop. Other errors end
        // it here, so a refused connection also gets a closedAfterMs; a timeout leaves it at -1.
        if (error != QAbstractSocket::RemoteHostClosedError || socket.state() == QAbstractSocket::UnconnectedState) {
            if (reply.closedAfterMs < 0)
                reply.closedAfterMs = clock.elapsed();
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // The url must name its port: port() gives -1 without one.
    socket.connectToHost(url.host(), quint16(url.port()));
    loop.exec();
    received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (received.startsWith("HTTP/1.") && end > 0) {
        // In "HTTP/1.1 200 OK" the code starts at index 9. Without a complete header block, status
        // stays 0.
        reply.status = received.mid(9, 3).toInt();
        reply.headers = received.left(end).toLower();
        reply.body = received.mid(end + 4);
    }
    return reply;
}

QByteArray get(const QUrl &url, const QByteArray &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: " + url.host().toLatin1() + "\r\nConnection: close\r\n\r\n";
}

QByteArray post(const QUrl &url, const QByteArray &path, const QByteArray &picture, const QByteArray &type,
                const QByteArray &accept)
{
    // The picture is not searched for this boundary, so it must not contain it.
    const QByteArray boundary = "----stellana-test-boundary-7f3a";
    const QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"photo.jpg\"\r\n"
                            + "Content-Type: " + type + "\r\n\r\n" + picture + "\r\n--" + boundary + "--\r\n";
    return "POST " + path + " HTTP/1.1\r\nHost: " + url.host().toLatin1() + "\r\nConnection: close\r\nAccept: "
           + accept + "\r\nContent-Type: multipart/form-data; boundary=" + boundary
           + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace http
