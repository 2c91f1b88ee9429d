// The phone page in a real browser: Debian's Chromium, headless at a phone's
// size (390 × 844), driven through chromedriver, both on 127.0.0.1 and
// started by this test, opens the page from the scanning window's server,
// takes a barcode photo through the page's own file input, and the window
// lists the book; then the same without JavaScript, through the plain form.
// The page's picture is saved as phone-page.png beside the test for a look.
// And the editor's cover page: a cover photo taken through the page's form
// shows in the open editor.

#include "TestSettings.h"
#include "BarcodePictures.h"
#include "BookDetailsPart.h"
#include "CoverBox.h"
#include "CoverStore.h"
#include "IsbnLookup.h"
#include "PhoneServer.h"
#include "ProgramFixture.h"
#include "ScanWindow.h"
#include "SystemLimits.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sends WebDriver commands over HTTP to one chromedriver process, which initTestCase starts and
// both tests share through browser_. A test fills a fresh program, writes a photo into folder_,
// presses the window's phone button to get the page's address, and then opens a browser session on
// that address. The photo is given as a file path to the #photo input, and the outcome is read
// from two sides: the #result text in the page and the program's own widgets. A guard object
// closes the session when the test's scope ends, so a failed check still leaves the driver free
// for the next session.
const char *const chromium = "/usr/bin/chromium";
const char *const chromedriver = "/usr/bin/chromedriver";
// The member under which an element answer carries the element's id; element() reads it, and the
// id then goes into paths such as /element/ID/value.
const char *const elementKey = "element-6066-11e4-a52e-4f735466cecf";

// Binding to port 0 makes the system choose an unused port. The probe closes on return, which
// frees the number for the driver started right afterwards.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A WebDriver session of chromedriver: each call waits for its answer while
// the event loop runs (the scanning window answers the server meanwhile).
class Browser
{
public:
    explicit Browser(quint16 port) : base_(QStringLiteral("http://127.0.0.1:%1").arg(port)) {}

    // Sends one command and returns the "value" member, in which WebDriver wraps its results. When
    // the driver answers with an error, that member is the error object instead: its message goes
    // to lastError_, and a caller that looks for a sessionId or an element id in it gets an empty
    // string.
    QJsonValue call(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        QNetworkRequest request(QUrl(base_ + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // A driver that stops answering ends the request after 60 seconds; without this the event
        // loop below would wait for good.
        request.setTransferTimeout(60000);
        // GET and DELETE go without a body. Other methods send a JSON object even when the caller
        // gives none, as for the click, because WebDriver expects an object there.
        QNetworkReply *reply = network_.sendCustomRequest(
            request, method, method == "GET" || method == "DELETE" ? QByteArray() : QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        // Set anew by every call and emptied by a success, so it has to be checked before the next
        // command is sent.
        lastError_ = reply->error() == QNetworkReply::NoError ? QString()
                                                              : answer.value(QLatin1String("value")).toObject()
                                                                    .value(QLatin1String("message")).toString();
        reply->deleteLater();
        return answer.value(QLatin1String("value"));
    }
    // While the driver is not listening yet, the request fails, the body parses to an empty object
    // and the answer is false. That lets initTestCase poll from the moment the process runs.
    bool ready()
    {
        return call("GET", QStringLiteral("/status")).toObject().value(QLatin1String("ready")).toBool();
    }
    // Without the page's scripts the driver cannot see a page finish loading: it is told not to wait.
    bool open(const QString &profile, bool waitForPages)
    {
        // The profile folder is given by the caller, so a session does not meet cookies, cache or
        // settings from another one. Without --no-proxy-server a proxy set on the machine could
        // catch the requests to 127.0.0.1.
        QJsonArray arguments{"--headless=new", "--disable-gpu", "--no-first-run", "--no-proxy-server",
                             "--disable-background-networking", "--disable-component-update", "--disable-sync",
                             "--disable-default-apps", "--window-size=390,844", "--user-data-dir=" + profile};
        if (testsRunAsRoot())
            arguments.append(QStringLiteral("--no-sandbox")); // Chromium's sandbox will not run as root
        // The emulation gives the page a viewport of 390 × 844 CSS pixels with two device pixels
        // to each, which is why the screenshot comes out at 780 × 1688.
        const QJsonObject options{{"binary", chromium},
                                  {"args", arguments},
                                  {"mobileEmulation",
                                   QJsonObject{{"deviceMetrics", QJsonObject{{"width", 390}, {"height", 844},
                                                                             {"pixelRatio", 2}, {"touch", true}}}}}};
        // With the strategy "none" the /url command returns before the page has loaded, so the
        // caller must poll for something on the page, such as its title, before using it.
        const QJsonObject capabilities{
            {"alwaysMatch", QJsonObject{{"browserName", "chrome"},
                                        {"pageLoadStrategy", waitForPages ? "normal" : "none"},
                                        {"goog:chromeOptions", options}}}};
        // A refused session has no sessionId: session_ stays empty, open() returns false and
        // lastError_ holds the driver's reason.
        session_ = call("POST", QStringLiteral("/session"), {{"capabilities", capabilities}})
                       .toObject()
                       .value(QLatin1String("sessionId"))
                       .toString();
        return !session_.isEmpty();
    }
    void close()
    {
        // Without a session nothing is sent, so closing twice or after a failed open() does no
        // harm.
        if (!session_.isEmpty())
            call("DELETE", QStringLiteral("/session/") + session_);
        session_.clear();
    }
    QJsonValue session(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        // The two-argument arg() fills both places at once, so a percent sign inside the path is
        // not taken for a place marker. The path must begin with a slash.
        return call(method, QStringLiteral("/session/%1%2").arg(session_, path), body);
    }
    // Gives the id of the first match, or an empty string when nothing matches. An id is good only
    // while its element stays in the loaded page.
    QString element(const QString &css)
    {
        return session("POST", QStringLiteral("/element"), {{"using", "css selector"}, {"value", css}})
            .toObject()
            .value(QLatin1String(elementKey))
            .toString();
    }
    // The script is the body of a function: it hands its result back with return, and an object
    // arrives here as JSON.
    QJsonValue run(const QString &script)
    {
        return session("POST", QStringLiteral("/execute/sync"), {{"script", script}, {"args", QJsonArray()}});
    }
    QString lastError() const { return lastError_; }

private:
    QString base_;
    QString session_;
    QString lastError_;
    QNetworkAccessManager network_;
};

} // namespace

class TestPhoneBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void photoThroughThePage_data();
    void photoThroughThePage();
    void coverThroughThePage();

private:
    // Holds the settings, the photos and the browser profiles. Declared before driver_, it is
    // destroyed after it, when the process object is already gone.
    QTemporaryDir folder_;
    QProcess driver_;
    std::unique_ptr<Browser> browser_;
};

void TestPhoneBrowser::initTestCase()
{
#ifdef Q_OS_WIN
    // Skipping in initTestCase skips the tests of the whole class, not just this function.
    QSKIP("the browser is Debian's Chromium, which runs only on Linux (Wine runs no Windows browser here)");
#endif
    keepUserSettingsIn(folder_.filePath(QStringLiteral("config")));
    QVERIFY(phone::listenOnLoopbackForTests(QHostAddress::LocalHost));
    QVERIFY2(QFile::exists(QLatin1String(chromium)) && QFile::exists(QLatin1String(chromedriver)),
             "Chromium and its driver are needed (scripts/setup.sh installs chromium and chromium-driver)");
    const quint16 port = freePort();
    driver_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver_.start(QLatin1String(chromedriver),
                  {QStringLiteral("--port=%1").arg(port), QStringLiteral("--allowed-ips=127.0.0.1"),
                   QStringLiteral("--log-level=OFF")});
    // This shows that the process runs, not that it accepts connections yet; the polling of
    // ready() below waits for that, up to 20 seconds.
    QVERIFY(driver_.waitForStarted());
    browser_ = std::make_unique<Browser>(port);
    QTRY_VERIFY_WITH_TIMEOUT(browser_->ready(), 20000);
}

void TestPhoneBrowser::cleanupTestCase()
{
    browser_.reset();
    driver_.terminate();
    // Five seconds to end by itself, then it is killed, so no driver outlives the test.
    if (!driver_.waitForFinished(5000))
        driver_.kill();
}

void TestPhoneBrowser::photoThroughThePage_data()
{
    QTest::addColumn<bool>("javaScript");
    QTest::newRow("with JavaScript") << true;
    QTest::newRow("without JavaScript, the plain form") << false;
}

void TestPhoneBrowser::photoThroughThePage()
{
    QFETCH(bool, javaScript);
    lookup::setConsent(false);
    const QString isbn = pictures::isbns(1, javaScript ? 21 : 22).first();
    ProgramFixture program({{"Кабинет", ""}}, {{"Толстой Л. Н.", "Война и мир", 1, ""}});
    // Book 1 is the fixture's one book. Giving it the ISBN that will be photographed makes
    // "already in the catalogue" the expected answer, and it is written before start() so that the
    // program begins with it.
    program.catalogue().exec(QStringLiteral("INSERT INTO BookIsbn VALUES (1, '%1', '%1')").arg(isbn));
    program.start();
    const QString photo = folder_.filePath(QStringLiteral("снимок-%1.jpg").arg(int(javaScript)));
    {
        // The inner scope closes the file and so flushes it before the browser opens it by its
        // path.
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pictures::photoOf(pictures::ean13(isbn), {.degrees = 6}));
    }
    ScanWindow window(*Form1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("phoneButton")), Qt::LeftButton);
    const QUrl page = window.findChild<phone::Server *>(QStringLiteral("phoneServer"))->pageAddress();
    QVERIFY(page.isValid());
    auto *scanned = window.findChild<QListWidget *>(QStringLiteral("scannedList"));

    QVERIFY2(browser_->open(folder_.filePath(QStringLiteral("profile-%1").arg(int(javaScript))), javaScript),
             qPrintable(browser_->lastError()));
    // The deleter closes the session instead of deleting the object, which browser_ still owns.
    // Declared after the window, it also runs before the window and its server go, even when a
    // check returns early.
    const std::unique_ptr<Browser, void (*)(Browser *)> closing(browser_.get(), [](Browser *b) { b->close(); });
    // The page's own scripts off, as in a browser without JavaScript (the driver's still work).
    if (!javaScript)
        browser_->session("POST", QStringLiteral("/goog/cdp/execute"),
                          {{"cmd", "Emulation.setScriptExecutionDisabled"}, {"params", QJsonObject{{"value", true}}}});
    // Without JavaScript this checks the switch-off just sent; with it, the latest call is still
    // the successful open().
    QVERIFY2(browser_->lastError().isEmpty(), qPrintable(browser_->lastError()));
    browser_->session("POST", QStringLiteral("/url"), {{"url", page.toString()}});
    QTRY_COMPARE(browser_->session("GET", QStringLiteral("/title")).toString(), QStringLiteral("Стеллана — Сканирование книг"));
    // Large enough for a thumb, and every control named.
    const QJsonObject sizes = browser_->run(QStringLiteral(
        "var b = document.querySelector('label.button').getBoundingClientRect();"
        "var s = document.getElementById('send').getBoundingClientRect();"
        "return {button: b.height, width: b.width, send: s.height, labels: document.getElementById('photo').labels.length,"
        " viewport: window.innerWidth};")).toObject();
    QVERIFY2(sizes.value("button").toDouble() >= 48 && sizes.value("width").toDouble() >= 48,
             QJsonDocument(sizes).toJson().constData());
    QCOMPARE(sizes.value("labels").toInt(), 1);
    // A page that did not take the device's width would be laid out wider by a mobile browser and
    // shrunk to fit, and innerWidth would not be 390.
    QCOMPARE(sizes.value("viewport").toInt(), 390);
    // With the script the photo goes at once; without, "Отправить снимок" sends it.
    if (javaScript) {
        // An element that is not displayed measures 0, so this says that the send button is hidden
        // while the script does the sending.
        QCOMPARE(sizes.value("send").toDouble(), 0.);
    } else {
        QVERIFY(sizes.value("send").toDouble() >= 48);
    }
    const QString input = browser_->element(QStringLiteral("#photo"));
    QVERIFY2(!input.isEmpty(), qPrintable(browser_->lastError()));
    // Sending text to a file input chooses the file of that path, with no file dialog to be
    // handled.
    browser_->session("POST", QStringLiteral("/element/%1/value").arg(input), {{"text", photo}});
    QVERIFY2(browser_->lastError().isEmpty(), qPrintable(browser_->lastError()));
    if (!javaScript) {
        // The page's script never ran; the driver's click needs scripts of its own.
        browser_->session("POST", QStringLiteral("/goog/cdp/execute"),
                          {{"cmd", "Emulation.setScriptExecutionDisabled"}, {"params", QJsonObject{{"value", false}}}});
        const QString send = browser_->element(QStringLiteral("#send"));
        browser_->session("POST", QStringLiteral("/element/%1/click").arg(send));
        QVERIFY2(browser_->lastError().isEmpty(), qPrintable(browser_->lastError()));
    }
    const QString expected = QStringLiteral("Уже есть в каталоге: Толстой Л. Н. — Война и мир (Кабинет).");
    QString shown;
    // Up to 100 rounds of 100 ms, about ten seconds, ending early on a match. qWait keeps the
    // event loop running, so the program can work on the photo meanwhile.
    for (int i = 0; i < 100 && shown != expected; ++i) {
        QTest::qWait(100);
        // Looked up anew in each round: submitting the plain form loads another page, where an id
        // from the earlier one is no longer valid.
        const QString element = browser_->element(QStringLiteral("#result"));
        shown = browser_->session("GET", QStringLiteral("/element/%1/text").arg(element)).toString();
    }
    QCOMPARE(shown, expected);
    // Exactly one entry: a photo sent or handled twice would show here.
    QCOMPARE(scanned->count(), 1);
    QCOMPARE(scanned->item(0)->text(), QStringLiteral("уже есть: Толстой Л. Н. — Война и мир (Кабинет)"));

    if (javaScript) {
        const QByteArray png = QByteArray::fromBase64(browser_->session("GET", QStringLiteral("/screenshot")).toString().toLatin1());
        const QImage shot = QImage::fromData(png, "PNG");
        QCOMPARE(shot.size(), QSize(780, 1688)); // 390 × 844 at twice the pixels, as a phone
        const QString saved = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("phone-page.png"));
        QFile file(saved);
        // The picture is just for looking at, so a folder that cannot be written to does not fail
        // the test.
        if (file.open(QIODevice::WriteOnly))
            file.write(png);
        qInfo("The page as a phone shows it: %s", qPrintable(saved));
    }
}

void TestPhoneBrowser::coverThroughThePage()
{
    ProgramFixture program({{"Кабинет", ""}}, {{"Толстой Л. Н.", "Война и мир", 1, ""}});
    program.start();
    QVERIFY(selectBookRow("1"));
    const QString photo = folder_.filePath(QStringLiteral("обложка.jpg"));
    {
        // A plain coloured picture without a barcode: the cover page has to accept it as it is.
        QImage cover(600, 900, QImage::Format_RGB32);
        cover.fill(QColor(160, 40, 30));
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pictures::photoOf(cover));
    }
    // The browser's part runs in the callback because the server belongs to the open editor. A
    // failed check in it leaves the callback, not the test function.
    QVERIFY(program.modals().whileShown(Form2, [] { Form1->N8->trigger(); }, [&] {
        QTest::mouseClick(Form2->ButtonDetails, Qt::LeftButton);
        QTest::mouseClick(Form2->findChild<QPushButton *>(QStringLiteral("phoneCoverButton")), Qt::LeftButton);
        // The scanning window's server has the same object name; searching under Form2 finds the
        // editor's.
        const QUrl page = Form2->findChild<phone::Server *>(QStringLiteral("phoneServer"))->pageAddress();
        QVERIFY(page.isValid());
        QVERIFY2(browser_->open(folder_.filePath(QStringLiteral("profile-cover")), true),
                 qPrintable(browser_->lastError()));
        const std::unique_ptr<Browser, void (*)(Browser *)> closing(browser_.get(), [](Browser *b) { b->close(); });
        browser_->session("POST", QStringLiteral("/url"), {{"url", page.toString()}});
        QTRY_COMPARE(browser_->session("GET", QStringLiteral("/title")).toString(),
                     QStringLiteral("Стеллана — Обложка книги"));
        QVERIFY(browser_->session("GET", QStringLiteral("/source")).toString().contains(QStringLiteral("Снять обложку")));
        const QString input = browser_->element(QStringLiteral("#photo"));
        QVERIFY2(!input.isEmpty(), qPrintable(browser_->lastError()));
        browser_->session("POST", QStringLiteral("/element/%1/value").arg(input), {{"text", photo}});
        QVERIFY2(browser_->lastError().isEmpty(), qPrintable(browser_->lastError()));
        QString shown;
        // Only the beginning is compared, so the page may add more after that sentence.
        for (int i = 0; i < 100 && !shown.startsWith(QStringLiteral("Обложка получена.")); ++i) {
            QTest::qWait(100);
            const QString element = browser_->element(QStringLiteral("#result"));
            shown = browser_->session("GET", QStringLiteral("/element/%1/text").arg(element)).toString();
        }
        QVERIFY2(shown.startsWith(QStringLiteral("Обложка получена.")), qPrintable(shown));
        CoverBox *box = Form2->Details->coverBox();
        QVERIFY(covers::isCoverName(box->coverName()));
        // The name is checked at once, but the picture is polled for, as it may appear a little
        // later.
        QTRY_VERIFY(!box->findChild<QLabel *>(QStringLiteral("coverPicture"))->pixmap().isNull());
        QTest::mouseClick(Form2->Button2, Qt::LeftButton); // "Отмена": the book keeps no cover
    }));
}

QTEST_MAIN(TestPhoneBrowser)
#include "tst_phone_browser.moc"
