// The lookup's cover by ISBN, always against a small HTTP server this test
// runs on 127.0.0.1: a picture found, none (404), a page instead of a
// picture, a server that never answers, one that sends more than a cover
// may be, and redirects, followed only to the hosts the program names.

#include "TestSettings.h"
#include "CoverLookup.h"
#include "CoverPicture.h"

#include "data/UserSettings.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Picks what CoverService sends back. HugeTold and HugeUntold send the same oversized body and
// differ only in whether Content-Length announces it, so the size limit is tried both with and
// without a warning in the headers.
enum class Mode { Found, Missing, Html, Slow, HugeTold, HugeUntold, RedirectHere, RedirectAway };

// A real, decodable PNG. Its 300 x 450 is the size foundBecomesACover expects back, so the two
// must change together.
QByteArray coverPng()
{
    QImage image(300, 450, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-answer-per-connection HTTP server living on the test's own thread. It accepts and answers
// only while the event loop turns, so a test has to wait with QTRY_COMPARE or qWait, not with a
// blocking call. Sockets become its children and go with it.
class CoverService : public QObject
{
public:
    CoverService()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
        QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
    }
    void setMode(Mode mode) { mode_ = mode; }
    // Needed before a request in RedirectAway mode: the address is put in front of the requested
    // target to form the Location header.
    void setElsewhere(const QString &address) { elsewhere_ = address; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Whole requests in order of arrival, those after a redirect included, so first() is the one
    // the lookup made by itself.
    const QList<QByteArray> &requests() const { return requests_; }

private:
    void answer(QTcpSocket *socket)
    {
        // The headers may come in several pieces, so they are gathered per socket until the blank
        // line that ends them. Sockets live as long as the service, so a key is not reused for a
        // later connection.
        QByteArray &request = buffers_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        requests_ << request;
        // The request line is "GET target HTTP/1.1", so the second word is the target. value()
        // gives an empty target instead of failing when there is none.
        const QByteArray target = request.left(request.indexOf("\r\n")).split(' ').value(1);
        int status = 200;
        QByteArray headers = "Content-Type: image/png\r\n";
        QByteArray body = coverPng();
        bool tellSize = true;
        // A target already redirected gets the picture whatever the mode is. Without this,
        // RedirectHere would answer /moved/... with /moved/moved/... and never end.
        switch (target.startsWith("/moved") ? Mode::Found : mode_) {
        case Mode::Found: break;
        case Mode::Missing: status = 404; body = "Not Found"; headers = "Content-Type: text/plain\r\n"; break;
        case Mode::Html:
            body = "<!DOCTYPE html><html><body>Обложка</body></html>";
            headers = "Content-Type: text/html\r\n";
            break;
        // The request is already recorded and the socket stays open, so the client sees neither
        // data nor a close and can only run into its own time limit.
        case Mode::Slow: return; // never answers
        case Mode::HugeTold:
        case Mode::HugeUntold:
            // 16 MB on top of a valid PNG passes the 15 MB limit while the body still begins like
            // a picture, so the refusal has to come from the size.
            body += QByteArray(16 * 1024 * 1024, 'x');
            tellSize = mode_ == Mode::HugeTold;
            break;
        case Mode::RedirectHere:
            status = 302;
            body.clear();
            // A Location without a host stays on the same server and port, for example
            // /moved/b/isbn/9785170000000-L.jpg?default=false.
            headers = "Location: /moved" + target + "\r\n";
            break;
        case Mode::RedirectAway:
            status = 302;
            body.clear();
            headers = "Location: " + elsewhere_.toUtf8() + target + "\r\n";
            break;
        }
        // When the size is not told, the closing of the connection marks the end of the body, as
        // "Connection: close" announces.
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + headers
                      + (tellSize ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n" : QByteArray())
                      + "Connection: close\r\n\r\n" + body);
        // Closes only after the waiting bytes are written, so the large bodies are not cut short
        // here.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    Mode mode_ = Mode::Found;
    QString elsewhere_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    QList<QByteArray> requests_;
};

const QString isbn = QStringLiteral("9785170000000");

} // namespace

// The tests that use the network put a CoverService's address into the user settings, start a
// lookup and read the answer from its finished signal. redirectHosts needs no server and calls the
// redirect rule directly.
class TestCoverLookup : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other tests, because they write lookup/coverAddress into the user
    // settings.
    void initTestCase() { keepUserSettingsIn(config_.path()); }
    void answers_data();
    void answers();
    void foundBecomesACover();
    void redirectElsewhereNotFollowed();
    void redirectHosts_data();
    void redirectHosts();

private:
    QTemporaryDir config_;
};

// The enums travel as int, so they need no registration as column types. "told" is a piece of the
// message shown to the user, not the whole of it.
void TestCoverLookup::answers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("found") << int(Mode::Found) << int(lookup::CoverAnswer::Found) << "обложка найдена";
    QTest::newRow("404") << int(Mode::Missing) << int(lookup::CoverAnswer::NotFound) << "обложки для этой книги у сервиса нет";
    QTest::newRow("html") << int(Mode::Html) << int(lookup::CoverAnswer::ServiceError) << "страница HTML";
    QTest::newRow("slow") << int(Mode::Slow) << int(lookup::CoverAnswer::NoConnection) << "не ответил за 1 с";
    QTest::newRow("huge, size told") << int(Mode::HugeTold) << int(lookup::CoverAnswer::ServiceError) << "больше 15 МБ";
    QTest::newRow("huge, size not told") << int(Mode::HugeUntold) << int(lookup::CoverAnswer::ServiceError)
                                         << "больше 15 МБ";
    QTest::newRow("redirect on the same host") << int(Mode::RedirectHere) << int(lookup::CoverAnswer::Found)
                                               << "обложка найдена";
}

void TestCoverLookup::answers()
{
    QFETCH(int, mode);
    QFETCH(int, kind);
    QFETCH(QString, told);
    CoverService service;
    service.setMode(Mode(mode));
    // Set before the lookup is created, and the port differs with each service, so every test has
    // to write it anew.
    userSettings()->setValue(QStringLiteral("lookup/coverAddress"), service.address());
    lookup::CoverLookup lookup;
    // One second is what the "slow" row expects to read in the message; changing one means
    // changing the other. The wait below is ten times longer, so it is the lookup that gives up
    // first.
    lookup.setTimeLimit(1000);
    // Connected before start(), so that no signal can be missed.
    QSignalSpy finished(&lookup, &lookup::CoverLookup::finished);
    QVERIFY(lookup.start(isbn));
    QVERIFY(lookup.busy());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    const auto answer = finished.first().at(1).value<lookup::CoverAnswer>();
    QCOMPARE(int(answer.kind), kind);
    QVERIFY2(answer.text().contains(told), qPrintable(answer.text()));
    // Holds both ways: a found cover has bytes, and any other answer has none, not even the part
    // of a huge body already received.
    QCOMPARE(answer.kind == lookup::CoverAnswer::Found, !answer.bytes.isEmpty());
    QVERIFY(answer.bytes.size() <= 15 * 1024 * 1024);
    // The large picture, and "no cover" as a 404 rather than a blank picture.
    QVERIFY(service.requests().first().startsWith("GET /b/isbn/" + isbn.toLatin1() + "-L.jpg?default=false "));
    QVERIFY(!lookup.busy());
}

void TestCoverLookup::foundBecomesACover()
{
    CoverService service;
    userSettings()->setValue(QStringLiteral("lookup/coverAddress"), service.address());
    lookup::CoverLookup lookup;
    QSignalSpy finished(&lookup, &lookup::CoverLookup::finished);
    QVERIFY(lookup.start(isbn));
    QTRY_COMPARE(finished.size(), 1);
    const auto answer = finished.first().at(1).value<lookup::CoverAnswer>();
    // Takes the answer through the same conversion that stores covers. FF D8 is the start of a
    // JPEG, while the service sent a PNG.
    const QByteArray kept = picture::coverFromBytes(answer.bytes);
    QVERIFY(kept.startsWith("\xFF\xD8")); // re-encoded as JPEG, never the bytes that came
    QCOMPARE(QImage::fromData(kept).size(), QSize(300, 450));
}

void TestCoverLookup::redirectElsewhereNotFollowed()
{
    CoverService service;
    // Left in Found mode, so a redirect wrongly followed would bring a good picture and leave a
    // request here.
    CoverService elsewhere;
    // "localhost" is another host by name, though the same machine.
    service.setElsewhere(QStringLiteral("http://localhost:%1").arg(QUrl(elsewhere.address()).port()));
    service.setMode(Mode::RedirectAway);
    userSettings()->setValue(QStringLiteral("lookup/coverAddress"), service.address());
    lookup::CoverLookup lookup;
    QSignalSpy finished(&lookup, &lookup::CoverLookup::finished);
    QVERIFY(lookup.start(isbn));
    QTRY_COMPARE(finished.size(), 1);
    const auto answer = finished.first().at(1).value<lookup::CoverAnswer>();
    QCOMPARE(answer.kind, lookup::CoverAnswer::ServiceError);
    QVERIFY2(answer.text().contains(QStringLiteral("«localhost»")), qPrintable(answer.text()));
    // The server notices connections only while events are handled, so a late request gets a
    // moment to arrive before the list is found empty.
    QTest::qWait(100);
    QVERIFY(elsewhere.requests().isEmpty());
}

void TestCoverLookup::redirectHosts_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("followed");
    QTest::newRow("the archive") << "https://archive.org/download/x/y.jpg" << true;
    QTest::newRow("an archive server") << "https://ia800100.us.archive.org/view_archive.php?x" << true;
    QTest::newRow("the archive over http") << "http://archive.org/download/x/y.jpg" << false;
    // Ends in "archive.org" with no dot before it, so comparing only the end of the name would let
    // it through, while the subdomain above must pass.
    QTest::newRow("a name ending like it") << "https://evilarchive.org/x.jpg" << false;
    QTest::newRow("the archive on another port") << "https://archive.org:8443/x.jpg" << false;
    QTest::newRow("another host") << "https://example.com/x.jpg" << false;
    QTest::newRow("the service itself") << "https://covers.openlibrary.org/b/id/1-L.jpg" << true;
}

void TestCoverLookup::redirectHosts()
{
    QFETCH(QString, to);
    QFETCH(bool, followed);
    // The first address is where the redirect came from, the second where it leads; swapping them
    // would change what is tested.
    QCOMPARE(lookup::coverRedirectAllowed(QUrl(QStringLiteral("https://covers.openlibrary.org/b/isbn/1-L.jpg")),
                                          QUrl(to)),
             followed);
}

QTEST_MAIN(TestCoverLookup)
#include "tst_coverlookup.moc"
