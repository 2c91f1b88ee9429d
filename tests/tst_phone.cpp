// The phone server of the scanning window, always on 127.0.0.1 (the test's
// own address; never another): the page, a photo that lists its book, and
// the requests it refuses — no secret, a wrong or an old one, a path with
// "../", a 200 MB body, a body one byte a second, a PNG bomb, a body that is
// no picture, 1,000 requests in a second — with nothing written and the
// window still answering; and no listening once the window is closed. The
// editor's cover page the same way: a photo offered as the book's cover and
// written by "Сохранить", the bodies it refuses, no listening once it closes.

#include "TestSettings.h"
#include "BarcodePictures.h"
#include "BookDetailsPart.h"
#include "CatalogueDoor.h"
#include "CoverBox.h"
#include "CoverStore.h"
#include "HttpProbe.h"
#include "IsbnLookup.h"
#include "PhoneServer.h"
#include "ProgramFixture.h"
#include "ScanWindow.h"
#include "Typing.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The book has no ISBN to begin with; pageAndPhoto() adds one itself, and in the other tests a
// scanned ISBN belongs to no book.
const QList<PlaceRow> places{{"Кабинет", ""}};
const QList<BookRow> books{{"Толстой Л. Н.", "Война и мир", 1, ""}};

// Every file under the folder with its size and time: what "nothing written" compares.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Hidden files and subfolders count too, so a temporary file left anywhere below the folder
    // shows up as a difference.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size()) + QLatin1Char(' ')
                     + it.fileInfo().lastModified().toString(Qt::ISODateWithMs);
    }
    // QDirIterator promises no order; unsorted, two listings of an unchanged folder could compare
    // as different.
    files.sort();
    return files;
}

} // namespace

// Qt Test calls initTestCase() once and init() before each test and each data row. Every window
// test makes its own ProgramFixture, calls start(), then opens the window, so lists and counts of
// refused requests begin at zero.
class TestPhone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void onlyLoopbackForTests();
    void homeNetworkAddresses_data();
    void homeNetworkAddresses();
    void withoutHomeNetwork();
    void pageAndPhoto();
    void refused_data();
    void refused();
    void oldSecret();
    void slowBody();
    void flood();
    void closedWindowStopsListening();
    void coverToTheEditor_data();
    void coverToTheEditor();

private:
    // The scanning window with its phone server started.
    struct Scanning
    {
        // Needs a program already started, because the window is built on *Form1.
        explicit Scanning(ProgramFixture &program);
        QUrl page() const { return server->pageAddress(); }
        // The page's path ends with a slash, so "photo" is simply appended: "/<32 hex
        // digits>/photo".
        QByteArray path(const QByteArray &rest = {}) const { return page().path().toLatin1() + rest; }
        ScanWindow window;
        // This and the two pointers below are found as children of window, which owns them; they
        // are valid as long as this object lives.
        phone::Server *server = nullptr;
        QListWidget *scanned = nullptr;
        QPushButton *phoneButton = nullptr;
    };

    // A member, so that the folder with the settings lasts until the last test has run.
    QTemporaryDir config_;
    QString isbn_;
};

TestPhone::Scanning::Scanning(ProgramFixture &program) : window(*Form1)
{
    Q_UNUSED(program);
    window.show();
    // A constructor can't hand a failure to the test, and QVERIFY would merely leave the
    // constructor with the pointers still null; qFatal ends the run instead.
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the scanning window did not show");
    server = window.findChild<phone::Server *>(QStringLiteral("phoneServer"));
    scanned = window.findChild<QListWidget *>(QStringLiteral("scannedList"));
    phoneButton = window.findChild<QPushButton *>(QStringLiteral("phoneButton"));
    // The click starts the server, or, without a home network, makes the window say why it can't.
    QTest::mouseClick(phoneButton, Qt::LeftButton);
}

void TestPhone::initTestCase()
{
    // The settings are redirected before any test opens a window that might read or write them.
    keepUserSettingsIn(config_.path());
    QVERIFY(phone::listenOnLoopbackForTests(QHostAddress::LocalHost));
    // pageAndPhoto() asks with 6 instead of 5 to get an ISBN other than this one.
    isbn_ = pictures::isbns(1, 5).first();
}

void TestPhone::init()
{
    // Put back before each test and data row, so that none depends on the consent an earlier one
    // left behind.
    lookup::setConsent(false);
}

void TestPhone::onlyLoopbackForTests()
{
    QVERIFY(!phone::listenOnLoopbackForTests(QHostAddress(QStringLiteral("192.168.1.10"))));
    QVERIFY(!phone::listenOnLoopbackForTests(QHostAddress::AnyIPv4));
    // Last on purpose: the loopback address is in force again for the tests that run after this
    // one.
    QVERIFY(phone::listenOnLoopbackForTests(QHostAddress::LocalHost));
}

void TestPhone::homeNetworkAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("home");
    QTest::newRow("192.168.1.23") << "192.168.1.23" << true;
    QTest::newRow("10.0.0.7") << "10.0.0.7" << true;
    QTest::newRow("172.16.4.2") << "172.16.4.2" << true;
    QTest::newRow("172.31.255.254") << "172.31.255.254" << true;
    QTest::newRow("172.32.0.1 (public)") << "172.32.0.1" << false;
    QTest::newRow("8.8.8.8 (public)") << "8.8.8.8" << false;
    QTest::newRow("192.0.2.2 (documentation)") << "192.0.2.2" << false;
    QTest::newRow("100.64.0.1 (the provider's)") << "100.64.0.1" << false;
    QTest::newRow("169.254.3.4 (link-local)") << "169.254.3.4" << false;
    QTest::newRow("127.0.0.1") << "127.0.0.1" << false;
    QTest::newRow("fd00::1 (IPv6)") << "fd00::1" << false;
}

void TestPhone::homeNetworkAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, home);
    QCOMPARE(phone::isHomeNetworkAddress(QHostAddress(address)), home);
}

// No home network: the window says so, listens nowhere, and offers the photos.
void TestPhone::withoutHomeNetwork()
{
    // The switch outlives this test, so it's turned off straight after the constructor's click,
    // the one step that needs it. The checks come later, because a failing one returns at once and
    // would leave it on for the tests that follow.
    phone::noHomeNetworkForTests(true);
    ProgramFixture program(places, books);
    program.start();
    Scanning scanning(program);
    phone::noHomeNetworkForTests(false);
    QVERIFY(!scanning.server->listening());
    QVERIFY(!scanning.window.findChild<QGroupBox *>(QStringLiteral("phoneBox"))->isVisible());
    QVERIFY(scanning.window.findChild<QLabel *>(QStringLiteral("statusLabel"))
                ->text()
                .startsWith(QStringLiteral("У компьютера нет адреса в домашней сети")));
    QCOMPARE(QApplication::focusWidget(), scanning.window.findChild<QPushButton *>(QStringLiteral("photosButton")));
    // The caption still offers to start, not to switch off: a failed start leaves the button ready
    // for another try.
    QCOMPARE(scanning.phoneButton->text(), QStringLiteral("Сканировать &телефоном"));
}

// The page in Russian, without anything from elsewhere; a photo sent as its
// form sends it lists the book and answers in words; a photo without a
// barcode says so.
void TestPhone::pageAndPhoto()
{
    ProgramFixture program(places, books);
    // Gives book 1 the ISBN of the photo; the single arg() fills both %1 places. Without this row
    // the first photo would be answered as a book not found.
    program.catalogue().exec(QStringLiteral("INSERT INTO BookIsbn VALUES (1, '%1', '%1')").arg(isbn_));
    program.start();
    Scanning scanning(program);
    QVERIFY(scanning.server->listening());
    const QUrl page = scanning.page();
    QCOMPARE(page.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(page.port() > 0);
    // 32 hex digits make a secret of 128 bits. The closing slash matters too, as the upload
    // address is formed by appending to this path.
    QVERIFY2(QRegularExpression(QStringLiteral("^/[0-9a-f]{32}/$")).match(page.path()).hasMatch(),
             qPrintable(page.path()));
    auto *address = scanning.window.findChild<QLabel *>(QStringLiteral("addressLabel"));
    auto *qr = scanning.window.findChild<QLabel *>(QStringLiteral("qrLabel"));
    QVERIFY(address->text().contains(page.toString()));
    QVERIFY(!qr->pixmap().isNull());
    QCOMPARE(scanning.phoneButton->text(), QStringLiteral("Выключить &телефон"));
    // Taken with the server already running, so what is compared at the end is the effect of the
    // requests alone.
    const QStringList before = filesUnder(program.folder());

    const http::Reply got = http::send(page, http::get(page, scanning.path()));
    QCOMPARE(got.status, 200);
    QVERIFY(got.headers.contains("content-type: text/html; charset=utf-8"));
    // The secret is part of the address, and this header keeps a browser from passing the address
    // on to other sites.
    QVERIFY(got.headers.contains("referrer-policy: no-referrer"));
    QVERIFY(got.headers.contains("content-security-policy: default-src 'none'"));
    const QString html = QString::fromUtf8(got.body);
    QVERIFY(html.contains(QStringLiteral("<html lang=\"ru\">")));
    QVERIFY(html.contains(QStringLiteral("Снять штрихкод")));
    QVERIFY(html.contains(QStringLiteral("accept=\"image/*\" capture=\"environment\"")));
    // Searching for the bare "http" also covers https, so no absolute link of either kind can be
    // on the page.
    QVERIFY2(!html.contains(QStringLiteral("http")), "nothing from the internet");

    const QByteArray photo = pictures::photoOf(pictures::ean13(isbn_));
    const http::Reply sent = http::send(page, http::post(page, scanning.path("photo"), photo));
    QCOMPARE(sent.status, 200);
    QCOMPARE(QString::fromUtf8(sent.body), QStringLiteral("Уже есть в каталоге: Толстой Л. Н. — Война и мир (Кабинет)."));
    QCOMPARE(scanning.scanned->count(), 1);
    // The same find is worded twice: a full sentence for the phone, a short line for the list in
    // the window.
    QCOMPARE(scanning.scanned->item(0)->text(), QStringLiteral("уже есть: Толстой Л. Н. — Война и мир (Кабинет)"));

    // Without the page's script: the form's answer is the page with the words in it.
    QTest::qWait(1100); // the allowance of requests refills
    const QString other = pictures::isbns(1, 6).first();
    // The last argument asks for text/html, as a browser does when it sends a form. The first
    // upload went without it and its body was the bare sentence; here the sentence stands inside a
    // page, hence contains() and not equality.
    const http::Reply form = http::send(
        page, http::post(page, scanning.path("photo"), pictures::photoOf(pictures::ean13(other)), "image/jpeg", "text/html"));
    QCOMPARE(form.status, 200);
    QVERIFY(form.headers.contains("content-type: text/html"));
    QVERIFY2(QString::fromUtf8(form.body).contains(
                 QStringLiteral("Добавлено: ISBN %1 — книга не найдена, впишите её на компьютере.").arg(other)),
             form.body.constData());
    // An ISBN that no book has is listed as well, to be filled in at the computer, so the count
    // goes from 1 to 2.
    QCOMPARE(scanning.scanned->count(), 2);

    QTest::qWait(1100);
    const http::Reply blank = http::send(page, http::post(page, scanning.path("photo"), pictures::pageWithoutBarcode()));
    QCOMPARE(QString::fromUtf8(blank.body), QStringLiteral("Штрихкод не найден, снимите ближе."));
    QCOMPARE(scanning.scanned->count(), 2);
    // A photo without a barcode is an answered request, not a refused one.
    QCOMPARE(scanning.server->refused(), 0);
    // Both finds so far live in the window's list; listing them changed no file of the program.
    QCOMPARE(filesUnder(program.folder()), before);
}

// A request of two words, method and path, is sent without a body; a third word names the body
// that refused() builds. Status 0 stands for a connection dropped without an answer.
void TestPhone::refused_data()
{
    QTest::addColumn<QByteArray>("request"); // {PATH} stands for the secret's path, {PHOTO} for a photo upload
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("no secret") << QByteArray("GET /") << 404 << "Нет такой страницы.";
    QTest::newRow("a wrong secret") << QByteArray("GET /0123456789abcdef0123456789abcdef/") << 404 << "";
    QTest::newRow("the secret cut short") << QByteArray("GET {SHORT}") << 404 << "";
    QTest::newRow("../ after the secret") << QByteArray("GET {PATH}../../../etc/passwd") << 404 << "";
    QTest::newRow("../ before the secret") << QByteArray("GET /../{PATH}") << 404 << "";
    // A known path with the wrong method gets the same 404 as a wrong secret.
    QTest::newRow("a photo by GET") << QByteArray("GET {PATH}photo") << 404 << "";
    QTest::newRow("another method") << QByteArray("DELETE {PATH}") << 404 << "";
    QTest::newRow("200 MB body") << QByteArray("POST {PATH}photo 200MB") << 413 << "Фотография слишком велика";
    // No length given: dropped once more than 15 MB has come.
    QTest::newRow("16 MB in chunks") << QByteArray("POST {PATH}photo chunked") << 0 << "";
    QTest::newRow("text, not a picture") << QByteArray("POST {PATH}photo text") << 415 << "Это не фотография";
    // Differs from the row above in the declared type, image/jpeg, yet ends the same: what the
    // sender claims isn't enough, the content has to be a picture.
    QTest::newRow("a picture's type on text") << QByteArray("POST {PATH}photo fake") << 415 << "Это не фотография";
    // A real PNG passes the check of its kind and fails later, when its size is found too big to
    // read. That's why it gets 200 with an explanation and isn't counted as refused.
    QTest::newRow("PNG bomb") << QByteArray("POST {PATH}photo bomb") << 200 << "Снимок не прочитан: картинка слишком велика";
}

void TestPhone::refused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QString, says);
    ProgramFixture program(places, books);
    program.start();
    Scanning scanning(program);
    const QUrl page = scanning.page();
    const QStringList before = filesUnder(program.folder());
    const QByteArray secretPath = scanning.path();
    // The path is 34 characters long: a slash, 32 digits, a slash. Its first 20 are the slash and
    // 19 digits, the beginning of a right secret.
    request.replace("{PATH}", secretPath).replace("{SHORT}", secretPath.left(20));
    QByteArray raw;
    // The number of words decides the branch below, so neither a path nor a kind may contain a
    // space.
    const QList<QByteArray> words = request.split(' ');
    if (words.size() == 3) {
        const QByteArray kind = words.at(2);
        if (kind == "200MB") {
            // A body that claims 200 MB: refused from its length, before any of it is read.
            raw = "POST " + words.at(1) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                  "boundary=x\r\nContent-Length: 209715200\r\n\r\n";
        } else if (kind == "chunked") {
            // Built as an ordinary upload first, then rewritten as chunks, so the form inside is
            // the same as in the other rows and the missing length is the difference.
            const QByteArray form = http::post(page, words.at(1), QByteArray(16 * 1024 * 1024, '\xFF'));
            // Offset of the first body byte: the blank line's four characters belong to the
            // headers.
            const qsizetype end = form.indexOf("\r\n\r\n") + 4;
            QByteArray headers = form.left(end);
            // The header is found by its exact text, so the number must be the body's length,
            // everything after end, and not the size of the whole request.
            headers.replace(QByteArray("Content-Length: ") + QByteArray::number(form.size() - end),
                            "Transfer-Encoding: chunked");
            raw = headers;
            // Each piece goes out as its length in hex, a line break, the bytes, a line break. A
            // full piece of 1,048,576 bytes is announced as "100000"; mid() cuts the last one to
            // what is left.
            for (qsizetype at = end; at < form.size(); at += 1024 * 1024) {
                const QByteArray piece = form.mid(at, 1024 * 1024);
                raw += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            // A chunk of length zero ends the body. The server is expected to have dropped the
            // connection before it gets here.
            raw += "0\r\n\r\n";
        } else if (kind == "text") {
            raw = http::post(page, words.at(1), "ISBN 978-5-17-090434-1", "text/plain");
        } else if (kind == "fake") {
            raw = http::post(page, words.at(1), "<script>alert(1)</script>", "image/jpeg");
        } else {
            // What remains is "bomb": 30,000 by 30,000 pixels is 900 million, about 3.6 GB at four
            // bytes a pixel, from a small upload.
            raw = http::post(page, words.at(1), pictures::pngBomb(30000, 30000), "image/png");
        }
    } else {
        raw = words.at(0) + ' ' + words.at(1) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    }
    const http::Reply reply = http::send(page, raw);
    QCOMPARE(reply.status, status);
    QVERIFY2(QString::fromUtf8(reply.body).contains(says), reply.body.constData());
    QCOMPARE(scanning.scanned->count(), 0);
    // Tried repeatedly, as the client can have its answer or lose the connection before the count
    // goes up. The one row with status 200 must leave it at 0.
    QTRY_COMPARE(scanning.server->refused(), status == 200 ? 0 : 1);
    QCOMPARE(filesUnder(program.folder()), before);
    // Still answering: a scan goes in as ever.
    typeText(scanning.window.findChild<QLineEdit *>(QStringLiteral("scanEdit")), isbn_);
    QTest::keyClick(scanning.window.findChild<QLineEdit *>(QStringLiteral("scanEdit")), Qt::Key_Return);
    // The list was empty after the refusal, so this one entry is the typed ISBN.
    QCOMPARE(scanning.scanned->count(), 1);
    // The window says how many it refused.
    if (status != 200)
        QTRY_VERIFY(scanning.window.findChild<QLabel *>(QStringLiteral("addressLabel"))
                        ->text()
                        .contains(QStringLiteral("Отклонено запросов: 1.")));
}

// A new secret at each start: the old address no longer leads anywhere.
void TestPhone::oldSecret()
{
    ProgramFixture program(places, books);
    program.start();
    QUrl old;
    {
        // The block closes the first window and its server before the second starts.
        Scanning first(program);
        old = first.page();
        QCOMPARE(http::send(old, http::get(old, old.path().toLatin1())).status, 200);
    }
    Scanning second(program);
    QVERIFY(second.page() != old);
    // Takes the new window's address and puts the old path into it. At the old port a failure
    // could just mean that nobody listens; here the running server itself has to reject the old
    // secret.
    QUrl stale = second.page();
    stale.setPath(old.path());
    QCOMPARE(http::send(stale, http::get(stale, old.path().toLatin1())).status, 404);
    // Only the stale request counts: the one answered with 200 went to the first window's server.
    QCOMPARE(second.server->refused(), 1);
}

// One byte a second: dropped well before 10 s, and nothing listed.
void TestPhone::slowBody()
{
    ProgramFixture program(places, books);
    program.start();
    Scanning scanning(program);
    const QUrl page = scanning.page();
    const QByteArray request = http::post(page, scanning.path("photo"), pictures::photoOf(pictures::ean13(isbn_)));
    // Offset where the body begins, past the blank line.
    const qsizetype headers = request.indexOf("\r\n\r\n") + 4;
    // The headers at once, then the body byte by byte.
    QTcpSocket socket;
    socket.connectToHost(page.host(), quint16(page.port()));
    // The system completes the connection for a listening port by itself, so this blocking wait
    // works although the server's event loop stands still meanwhile.
    QVERIFY(socket.waitForConnected(5000));
    socket.write(request.left(headers));
    QElapsedTimer clock;
    clock.start();
    // Index of the next byte to send; it starts at the body, since the headers have already gone.
    qsizetype sent = headers;
    // Ends when the server drops the connection. The 12 s limit lies above the 10 s checked below,
    // so a server that never drops fails the test and doesn't hang it.
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 12000) {
        socket.write(request.mid(sent++, 1));
        socket.flush();
        // The server is a child of the window in this same process, so the pause must run the
        // event loop; a plain sleep would stop the server along with the client.
        QTest::qWait(1000);
    }
    // A drop is noticed up to a second late because of the pause: one at 8.2 s shows at about 9 s.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(scanning.scanned->count(), 0);
    QCOMPARE(scanning.server->refused(), 1);
}

// 1,000 requests within a second from one address: a handful answered, the
// rest refused or not taken; the window answers throughout and the page
// again a second later.
void TestPhone::flood()
{
    ProgramFixture program(places, books);
    program.start();
    Scanning scanning(program);
    const QUrl page = scanning.page();
    const QByteArray request = http::get(page, scanning.path());
    // Holds the sockets to the end, as their answers are read after they have been disconnected.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 1000; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *raw = socket.get();
        // connectToHost() returns before there is a connection, so the request is written on the
        // signal. The socket is also the context object, which ends the connection of the signal
        // together with it.
        QObject::connect(raw, &QTcpSocket::connected, raw, [raw, request] { raw->write(request); });
        raw->connectToHost(page.host(), quint16(page.port()));
        sockets.push_back(std::move(socket));
    }
    // Waits for what is left of the first second: 700 ms if the loop took 300, nothing if it took
    // 1,400. The event loop runs here, and with it the clients and the server.
    QTest::qWait(std::max<qint64>(0, 1000 - clock.elapsed()));
    // Answered or turned away, each of the sockets must end up disconnected; one left open would
    // mean a client the server forgot.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(sockets.cbegin(), sockets.cend(),
                                         [](const auto &s) { return s->state() == QAbstractSocket::UnconnectedState; }),
                             20000);
    int served = 0;
    for (const auto &socket : sockets)
        served += socket->readAll().startsWith("HTTP/1.1 200");
    // The lower bound matters as well: a server that refused everybody would also keep the window
    // alive.
    QVERIFY2(served >= 1 && served <= 4, qPrintable(QString::number(served)));
    QVERIFY(scanning.server->refused() > 0);
    // The same pause as between uploads in pageAndPhoto(): the allowance refills, and the sender
    // isn't shut out for good.
    QTest::qWait(1100);
    QCOMPARE(http::send(page, request).status, 200);
}

// Closed: the port refuses connections at once, and stopping took under a second.
void TestPhone::closedWindowStopsListening()
{
    ProgramFixture program(places, books);
    program.start();
    Scanning scanning(program);
    // Kept now, for the address is needed after the server has stopped.
    const QUrl page = scanning.page();
    // A connection in the middle of a request as the window closes.
    QTcpSocket hanging;
    hanging.connectToHost(page.host(), quint16(page.port()));
    QVERIFY(hanging.waitForConnected(5000));
    // No blank line follows, so the request is unfinished and the server is still waiting for the
    // rest when the window closes.
    hanging.write("GET " + scanning.path() + " HTTP/1.1\r\nHost: x\r\n");
    hanging.flush();
    // Gives the server time to accept the connection and read the part sent; otherwise nothing
    // would be in progress to hold up the closing.
    QTest::qWait(100);
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(&scanning.window, Qt::Key_Escape);
    QTRY_VERIFY(!scanning.window.isVisible());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!scanning.server->listening());
    const http::Reply reply = http::send(page, http::get(page, scanning.path()), 3000);
    // Status 0 alone would also fit a connection accepted and then dropped. That connected is
    // false shows the port is closed.
    QVERIFY(!reply.connected);
    QCOMPARE(reply.status, 0);
}

// The same refusals as for the scanning page, but 16 MB here comes with its length stated, so it
// gets a 413 and not a dropped connection.
void TestPhone::coverToTheEditor_data()
{
    QTest::addColumn<QByteArray>("body"); // a photo, text, a bomb, 16 MB
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("a cover photo") << QByteArray("photo") << 200 << "Обложка получена.";
    QTest::newRow("text, not a picture") << QByteArray("text") << 415 << "Это не фотография";
    QTest::newRow("PNG bomb") << QByteArray("bomb") << 200 << "Снимок не прочитан: картинка слишком велика";
    QTest::newRow("over 15 MB") << QByteArray("16MB") << 413 << "Фотография слишком велика";
}

void TestPhone::coverToTheEditor()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, says);
    ProgramFixture program(places, books);
    program.start();
    // The editor opens for the selected book, and the stored cover is looked up for book 1 at the
    // end.
    QVERIFY(selectBookRow("1"));
    const QString folder = covers::folderOf(program.catalogue().path());
    // The status isn't enough to tell: the PNG bomb is answered with 200 too and brings no cover.
    const bool taken = status == 200 && body == "photo";
    // Declared outside the lambda because the address is tried once more after the editor has
    // closed.
    QUrl page;
    // The first lambda opens the editor, the second works in it while it's shown. A check failing
    // in there leaves just that lambda.
    QVERIFY(program.modals().whileShown(Form2, [] { Form1->N8->trigger(); }, [&] {
        // The phone button is among the details, so they are opened first; the check below wants
        // it visible.
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        auto *button = Form2->findChild<QPushButton *>(QStringLiteral("phoneCoverButton"));
        QVERIFY(button && button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        auto *server = Form2->findChild<phone::Server *>(QStringLiteral("phoneServer"));
        QVERIFY(server && server->listening());
        page = server->pageAddress();
        auto *window = Form2->findChild<QWidget *>(QStringLiteral("phoneCoverWindow"));
        QVERIFY(window && window->isVisible());
        QVERIFY(window->findChild<QLabel *>(QStringLiteral("addressLabel"))->text().contains(page.toString()));
        QVERIFY(!window->findChild<QLabel *>(QStringLiteral("qrLabel"))->pixmap().isNull());
        const QString html = QString::fromUtf8(http::send(page, http::get(page, page.path().toLatin1())).body);
        QVERIFY2(html.contains(QStringLiteral("Снять обложку")), qPrintable(html));
        QTest::qWait(1100); // the allowance of requests refills
        // Taken with the cover window open and the page already fetched, just before the upload
        // whose effect it measures.
        const QStringList before = filesUnder(program.folder());
        const QByteArray path = page.path().toLatin1() + "photo";
        QByteArray raw;
        if (body == "photo") {
            // A plain coloured picture without a barcode: for a cover none is needed, while the
            // scanning page would ask for a closer shot.
            QImage cover(600, 900, QImage::Format_RGB32);
            cover.fill(QColor(30, 90, 160));
            raw = http::post(page, path, pictures::photoOf(cover));
        } else if (body == "text") {
            raw = http::post(page, path, "Война и мир", "text/plain");
        } else if (body == "bomb") {
            raw = http::post(page, path, pictures::pngBomb(30000, 30000), "image/png");
        } else {
            // Its length says 16 MB: refused from that, before the body is sent.
            raw = http::post(page, path, QByteArray(16 * 1024 * 1024, '\xFF'));
            // Cuts the request after the blank line; the headers keep the length of the full body.
            raw.truncate(raw.indexOf("\r\n\r\n") + 4);
        }
        const http::Reply reply = http::send(page, raw);
        QCOMPARE(reply.status, status);
        QVERIFY2(QString::fromUtf8(reply.body).contains(says), reply.body.constData());
        CoverBox *box = Form2->Details->coverBox();
        if (taken) {
            QVERIFY(covers::isCoverName(box->coverName()));
            // The picture can already be read from the covers folder before "Сохранить" is
            // pressed; what still waits for the button is the book's record.
            QVERIFY(!covers::read(folder, box->coverName()).isEmpty());
        } else {
            QCOMPARE(box->coverName(), QString());
            // After a refused body neither the box nor the folder may show a trace of it.
            QCOMPARE(filesUnder(program.folder()), before);
        }
        QCOMPARE(server->refused(), status == 200 ? 0 : 1);
        // Pressed for the refused bodies as well, so the check below also proves that saving after
        // a refusal stores no cover.
        QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    }));
    // Reads the catalogue file itself, not the form, to see what was really saved.
    const catalogue::Database db = catalogue::openCatalogue(program.catalogue().path(), catalogue::Access::Read);
    const QString stored = catalogue::storedCover(db.get(), 1);
    // Holds both ways: a cover name must be stored for the photo and must not be for the other
    // three bodies.
    QCOMPARE(covers::isCoverName(stored), taken);
    // The editor closed: nothing listens there any more.
    const http::Reply after = http::send(page, http::get(page, page.path().toLatin1()), 3000);
    QVERIFY(!after.connected);
}

QTEST_MAIN(TestPhone)
#include "tst_phone.moc"
