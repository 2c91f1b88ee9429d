// Looking books up by ISBN, always against a small HTTP server this test runs
// on 127.0.0.1 (never the real service): the answers and failures the user is
// told apart, what is sent, what is kept, the question asked once, the editor
// filling only empty fields, and the scanning window end to end.

#include "TestSettings.h"
#include "IsbnLookup.h"
#include "ProgramFixture.h"
#include "ScanWindow.h"
#include "ToldResults.h"
#include "Typing.h"
#include "Unit1.h"
#include "Unit2.h"
#include "CoverBox.h"

#include "Version.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What the fake service does for a number.
enum class Mode { Found, FoundWithoutAuthor, Empty, Slow, Broken, TooMany, Failing, OtherNumber, ErrorObject,
                  Hidden, RedirectAway, RedirectHere, GzipBomb };

const QByteArray foundJson = R"({"ISBN:9785170904341": {"title": "Мастер и Маргарита",
  "authors": [{"name": "Михаил Булгаков", "url": "x"}], "publishers": [{"name": "АСТ"}],
  "publish_date": "2015", "number_of_pages": 480, "publish_places": [{"name": "Москва"}]}})";
// Answers that are not about the number asked.
const QByteArray otherNumberJson = R"({"ISBN:9785389074354": {"title": "Другая книга",
  "authors": [{"name": "Другой автор"}]}})";
const QByteArray errorJson = R"({"error": "notfound", "key": "/books/x"})";
// Invisible characters: an override that turns the title round, a zero-width
// space, a byte-order mark and a C1 control; the joiner in the emoji stays.
const QByteArray hiddenJson = R"({"ISBN:9785170904341": {"title": "\u202eМастер\u200b и Маргарита\ufeff",
  "authors": [{"name": "Михаил\u0085 Булгаков 👨\u200d👩"}]}})";
const QByteArray withoutAuthorJson = R"({"ISBN:9780804429573": {"title": "Atlas\u0007 of\nthe World",
  "publishers": [{"name": "Ungar"}]}})";

class FakeService : public QObject
{
public:
    FakeService()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                // The server owns its sockets by default. They are handed to this object, which
                // also keeps their buffers.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
        // Port 0 lets the system pick a free one, so runs side by side do not collide. address()
        // asks the server which port it got.
        QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
    }

    void set(const QString &isbn13, Mode mode) { modes_[isbn13] = mode; }
    // What the covers' path answers: a picture, or a page where one should be.
    void setCoverIsPage(bool page) { coverIsPage_ = page; }
    // Where RedirectAway sends the request.
    void setElsewhere(const QString &address) { elsewhere_ = address; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    const QList<QByteArray> &requests() const { return requests_; }

private:
    void answer(QTcpSocket *socket)
    {
        QByteArray &request = buffers_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        requests_ << request;
        const QByteArray line = request.left(request.indexOf("\r\n"));
        const QString target = QString::fromLatin1(line.split(' ').value(1));
        if (target.startsWith(QLatin1String("/b/isbn/"))) {
            QByteArray picture = "<html>no</html>";
            if (!coverIsPage_) {
                QImage image(200, 300, QImage::Format_RGB32);
                image.fill(Qt::darkBlue);
                QBuffer buffer(&picture);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(picture.size())
                          + "\r\nConnection: close\r\n\r\n" + picture);
            socket->disconnectFromHost();
            return;
        }
        const QString isbn = QUrlQuery(QUrl(target).query()).queryItemValue(QStringLiteral("bibkeys")).mid(5);
        int status = 200;
        QByteArray body = "{}";
        QByteArray headers = "Content-Type: application/json\r\n";
        switch (target.startsWith(QLatin1String("/moved")) ? Mode::Found : modes_.value(isbn, Mode::Empty)) {
        case Mode::Found: body = foundJson; break;
        case Mode::FoundWithoutAuthor: body = withoutAuthorJson; break;
        case Mode::Empty: break;
        case Mode::Slow: return; // never answers
        case Mode::Broken: body = "{\"ISBN:97851"; break;
        case Mode::TooMany: status = 429; body = "Too Many Requests"; break;
        case Mode::Failing: status = 500; body = "<html>Internal Server Error</html>"; break;
        case Mode::OtherNumber: body = otherNumberJson; break;
        case Mode::ErrorObject: body = errorJson; break;
        case Mode::Hidden: body = hiddenJson; break;
        case Mode::RedirectAway:
            status = 302;
            headers += "Location: " + elsewhere_.toUtf8() + target.toUtf8() + "\r\n";
            break;
        case Mode::RedirectHere:
            status = 302;
            headers += "Location: /moved" + target.toUtf8() + "\r\n";
            break;
        case Mode::GzipBomb:
            body = gzipBomb();
            headers += "Content-Encoding: gzip\r\n";
            break;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + headers
                      + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n"
                      + body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
public:
    // 24 MB of spaces in about 24 KB, far past the engine's ratio check; made
    // once, before the lookup, as compressing it is slow beside its time limit.
    static const QByteArray &gzipBomb()
    {
        static const QByteArray bomb = gzipped(QByteArray(24 << 20, ' '));
        return bomb;
    }

private:
    // A gzip stream of `bytes`, as a server sends it.
    static QByteArray gzipped(const QByteArray &bytes)
    {
        const QByteArray zlib = qCompress(bytes, 9); // 4 bytes of length, then a zlib stream
        QByteArray gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
        gzip += zlib.mid(6, zlib.size() - 10); // the raw deflate data
        const quint32 crc = 0; // not checked before the size is
        for (const quint32 value : {crc, quint32(bytes.size())})
            for (int i = 0; i < 4; ++i)
                gzip += char((value >> (8 * i)) & 0xFF);
        return gzip;
    }

    QHash<QString, Mode> modes_;
    bool coverIsPage_ = false;
    QString elsewhere_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    QList<QByteArray> requests_;
};

// A port on 127.0.0.1 where nothing listens.
QString refusingAddress()
{
    // A server is opened only to learn a free port and is closed again before the address is used,
    // so connecting there is refused at once instead of running into the time limit.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

std::unique_ptr<QSettings> userSettings()
{
#ifdef Q_OS_WIN
    const QSettings::Format format = QSettings::IniFormat; // as the program keeps them there
#else
    const QSettings::Format format = QSettings::NativeFormat;
#endif
    return std::make_unique<QSettings>(format, QSettings::UserScope, QStringLiteral("stellana"),
                                       QStringLiteral("stellana"));
}

const QList<PlaceRow> places = {{"Кабинет", ""}, {"Дача", ""}};
const QList<BookRow> books = {{"Толстой Л. Н.", "Война и мир", 1, ""}};
// Includes Des, because a lookup fills the note as well: a book written by mistake would show here
// in any of its fields.
const QString bookRows = QStringLiteral("SELECT IDKey, Avtor, Name, Place, Des FROM Books ORDER BY IDKey");
// Found is 1 for a book the service knew and 0 for one it did not. Failed lookups leave no row.
const QString keptRows = QStringLiteral("SELECT Isbn13, Found, Title, Authors FROM IsbnLookup ORDER BY Isbn13");

// The imprint's fields of the editor's "Подробно" part: publisher, year, pages, city.
QStringList imprintShown()
{
    QStringList shown;
    for (const char *name : {"publisherEdit", "yearEdit", "pagesEdit", "cityEdit"})
        shown << Form2->Details->findChild<QLineEdit *>(QLatin1String(name))->text();
    return shown;
}

// A time limit short enough for a test to see run out; only a service that
// never answers is given it, as a loaded machine may take longer than this
// to answer from 127.0.0.1.
constexpr int shortTimeLimitMs = 300;

// Presses "Найти по ISBN" for `isbn` in the editor opened to add a book, with
// `author` typed, and gives the messages the lookup ends with.
QStringList lookUpInEditor(ProgramFixture &program, const QString &isbn, const QString &author,
                           QStringList *fields = nullptr, bool cancel = false,
                           int timeLimitMs = lookup::IsbnLookup::defaultTimeLimitMs)
{
    QStringList told;
    const bool shown = program.modals().whileShown(Form2, [] { Form1->N7->trigger(); }, [&] {
        Form2->IsbnLookup1->setTimeLimit(timeLimitMs);
        Form2->Edit1->setText(author);
        Form2->Edit2->clear();
        Form2->Edit3->clear();
        Form2->Details->showFacts({});
        Form2->Edit6->setText(isbn);
        QTest::mouseClick(Form2->Button4, Qt::LeftButton);
        if (cancel) {
            QCOMPARE(Form2->Button4->text(), QStringLiteral("Отмена"));
            QTest::mouseClick(Form2->Button4, Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Form2->IsbnLookup1->busy(), std::max(5000, 2 * timeLimitMs));
        QTRY_COMPARE(program.modals().pendingActions(), 0);
        QCoreApplication::processEvents();
        told = program.modals().takeMessages();
        if (fields)
            *fields = QStringList{Form2->Edit1->text(), Form2->Edit2->text(), Form2->Edit3->text()}
                      + imprintShown();
        QCOMPARE(Form2->Button4->text(), QStringLiteral("Найти по ISBN"));
    });
    if (!shown)
        return {QStringLiteral("редактор не открылся")};
    return told;
}

} // namespace

class TestIsbnLookup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void answers_data();
    void answers();
    void cancelled();
    void sendsOnlyTheNumber();
    void answerKeptAndAskedOnce();
    void questionAskedOnce();
    void answerToEarlierWords_data();
    void answerToEarlierWords();
    void fillsOnlyEmptyFields();
    void coverOffered_data();
    void coverOffered();
    void scanningWindow();
    void scanningWindowOpensFromMenu();
    void scanningWindowAsksFirst();
    void scanResultsTold_data();
    void scanResultsTold();
    void scanBurstEveryLineTold();

private:
    // Lives as long as the test object and is deleted with it, so the settings of a run do not
    // outlast it.
    QTemporaryDir config_;
};

void TestIsbnLookup::initTestCase()
{
    // The user's settings of this run stay in a folder of its own.
    keepUserSettingsIn(config_.path());
}

void TestIsbnLookup::init()
{
    // Cleared first, because the consent is kept in the same settings and would be wiped by a
    // later clear. Most tests start with "yes"; those about the question clear the settings again.
    userSettings()->clear();
    lookup::setConsent(true);
}

void TestIsbnLookup::answers_data()
{
    QTest::addColumn<int>("mode"); // -1: nothing listens
    QTest::addColumn<QString>("told");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("found") << int(Mode::Found) << "Заполнены поля «Название», «Издательство», «Год», «Страниц», «Город»"
                           << QStringList{"9785170904341|1|Мастер и Маргарита|Михаил Булгаков"};
    QTest::newRow("not found {}") << int(Mode::Empty) << "не найдена в Open Library"
                                  << QStringList{"9785170904341|0||"};
    QTest::newRow("slow past the limit") << int(Mode::Slow) << "нет связи с сервисом Open Library: сервис не ответил"
                                         << QStringList{};
    QTest::newRow("broken JSON") << int(Mode::Broken) << "сервис ответил ошибкой: его ответ не читается"
                                 << QStringList{};
    QTest::newRow("429") << int(Mode::TooMany) << "сервис ответил ошибкой: слишком много запросов (HTTP 429)"
                         << QStringList{};
    QTest::newRow("500") << int(Mode::Failing) << "сервис ответил ошибкой: HTTP 500" << QStringList{};
    QTest::newRow("connection refused") << -1 << "нет связи с сервисом Open Library: проверьте подключение"
                                        << QStringList{};
    // Only an answer about the number asked is taken, and only real answers are kept.
    QTest::newRow("an answer about another number")
        << int(Mode::OtherNumber) << "сервис ответил ошибкой: пришёл ответ не о номере 9785170904341" << QStringList{};
    QTest::newRow("200 with an error object")
        << int(Mode::ErrorObject) << "сервис ответил ошибкой: вместо книги пришло сообщение об ошибке («notfound»)"
        << QStringList{};
    QTest::newRow("a redirect to another host")
        << int(Mode::RedirectAway) << "он перенаправил запрос на другой адрес («localhost»); туда запрос не отправлен"
        << QStringList{};
    QTest::newRow("a redirect on the same host") << int(Mode::RedirectHere) << "Заполнены поля «Название», «Издательство», «Год», «Страниц», «Город»"
                                                 << QStringList{"9785170904341|1|Мастер и Маргарита|Михаил Булгаков"};
    QTest::newRow("a gzip bomb") << int(Mode::GzipBomb) << "сервис ответил ошибкой: его сжатый ответ не удалось распаковать"
                                 << QStringList{};
    QTest::newRow("invisible characters")
        << int(Mode::Hidden) << "Из ответа убраны невидимые и управляющие знаки: 4."
        << QStringList{"9785170904341|1|Мастер и Маргарита|Михаил Булгаков 👨\u200d👩"};
}

// Each answer told in Russian; only found and not found are kept; no book is
// written by a lookup.
void TestIsbnLookup::answers()
{
    QFETCH(int, mode);
    QFETCH(QString, told);
    QFETCH(QStringList, kept);
#ifdef Q_OS_WIN
    if (Mode(mode) == Mode::GzipBomb)
        QSKIP("under Wine the bomb is not refused within the test's 1 s wait for the service");
#endif
    FakeService::gzipBomb();
    FakeService service;
    FakeService elsewhere; // another host: "localhost", not the configured 127.0.0.1
    service.set(QStringLiteral("9785170904341"), Mode(mode));
    service.setElsewhere(elsewhere.address().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")));
    userSettings()->setValue(QStringLiteral("lookup/address"), mode < 0 ? refusingAddress() : service.address());
    ProgramFixture program(places, books);
    program.start();
    const QStringList before = program.catalogue().rows(bookRows);
    const QStringList messages =
        lookUpInEditor(program, QStringLiteral("978-5-17-090434-1"), QStringLiteral("Булгаков"), nullptr, false,
                       Mode(mode) == Mode::Slow ? shortTimeLimitMs : lookup::IsbnLookup::defaultTimeLimitMs);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(told), qPrintable(messages.first()));
    QCOMPARE(program.catalogue().rows(keptRows), kept);
    QCOMPARE(program.catalogue().rows(bookRows), before);
    QVERIFY(elsewhere.requests().isEmpty());
    // What the catalogue keeps is clean: no character the cleaning drops.
    for (const QString &row : program.catalogue().rows(keptRows))
        QVERIFY(!row.contains(QChar(0x202E)) && !row.contains(QChar(0x200B)) && !row.contains(QChar(0xFEFF)));
}

void TestIsbnLookup::cancelled()
{
    FakeService service;
    service.set(QStringLiteral("9785170904341"), Mode::Slow);
    userSettings()->setValue(QStringLiteral("lookup/address"), service.address());
    ProgramFixture program(places, books);
    program.start();
    QStringList fields;
    const QStringList messages = lookUpInEditor(program, QStringLiteral("9785170904341"), QString(), &fields, true);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    QCOMPARE(fields, QStringList(7, QString()));
    QVERIFY(program.catalogue().rows(keptRows).isEmpty());
}

// The request: the books API for the one number, and the program's name and
// version as the User-Agent; nothing of the catalogue.
void TestIsbnLookup::sendsOnlyTheNumber()
{
    FakeService service;
    service.set(QStringLiteral("9785170904341"), Mode::Found);
    // The slash at the end is deliberate: the request must still begin with /api/books and not
    // with a doubled slash.
    userSettings()->setValue(QStringLiteral("lookup/address"), service.address() + QStringLiteral("/"));
    lookup::IsbnLookup lookup;
    lookup::Answer answer;
    connect(&lookup, &lookup::IsbnLookup::finished, this,
            [&answer](const QString &, const lookup::Answer &given) { answer = given; });
    QVERIFY(lookup.start(QStringLiteral("9785170904341")));
    // The second start is refused while the first runs, and it is not queued either: the service
    // ends up with one request.
    QVERIFY(!lookup.start(QStringLiteral("9780804429573"))); // one at a time
    QTRY_VERIFY(!lookup.busy());
    QCOMPARE(answer.kind, lookup::Answer::Found);
    QCOMPARE(answer.book.publishers, QStringLiteral("АСТ"));
    QCOMPARE(service.requests().size(), 1);
    const QByteArray request = service.requests().first();
    // Compared up to the end of the line, so an extra parameter after jscmd would fail as well.
    QVERIFY2(request.startsWith("GET /api/books?bibkeys=ISBN:9785170904341&format=json&jscmd=data HTTP/1.1\r\n"),
             request.constData());
    QVERIFY2(request.contains("\r\nUser-Agent: Stellana/" STELLANA_VERSION), request.constData());
    QVERIFY(!request.contains("Cookie"));
}

// A number is asked once: the second lookup, in another showing, is answered
// from the catalogue.
void TestIsbnLookup::answerKeptAndAskedOnce()
{
    FakeService service;
    service.set(QStringLiteral("9785170904341"), Mode::Found);
    userSettings()->setValue(QStringLiteral("lookup/address"), service.address());
    ProgramFixture program(places, books);
    program.start();
    QStringList fields;
    lookUpInEditor(program, QStringLiteral("9785170904341"), QString(), &fields);
    lookUpInEditor(program, QStringLiteral("5-17-090434-7"), QString(), &fields);
    QCOMPARE(service.requests().size(), 1);
    // The kept answer has no pages or place of publication.
    QCOMPARE(fields, (QStringList{"Михаил Булгаков", "Мастер и Маргарита", "", "АСТ", "2015", "", ""}));
}

// Off until the user agrees; the answer is remembered per user.
void TestIsbnLookup::questionAskedOnce()
{
    // Takes back the consent given by init(). It comes before the address is set, since clearing
    // would remove that as well.
    userSettings()->clear();
    FakeService service;
    service.set(QStringLiteral("9785170904341"), Mode::Found);
    userSettings()->setValue(QStringLiteral("lookup/address"), service.address());
    ProgramFixture program(places, books);
    program.start();
    program.modals().setAnswer(QMessageBox::No);
    QStringList first = lookUpInEditor(program, QStringLiteral("9785170904341"), QString());
    // The question itself, then the notice that lookups are switched off.
    QCOMPARE(first.size(), 2);
    QCOMPARE(first.first(), lookup::consentQuestion());
    QVERIFY(first.last().contains(QStringLiteral("Поиск книг в интернете выключен")));
    // A remembered "no" is a value of its own; an empty optional would mean that the question is
    // still to be asked.
    QCOMPARE(lookup::consent(), std::optional<bool>(false));
    const QStringList second = lookUpInEditor(program, QStringLiteral("9785170904341"), QString());
    QCOMPARE(second.size(), 1); // not asked again
    QVERIFY(service.requests().isEmpty());
}

void TestIsbnLookup::answerToEarlierWords_data()
{
    QTest::addColumn<bool>("allowed"); // the answer, kept before the question mentioned covers
    QTest::addColumn<bool>("asked");
    QTest::newRow("yes: asked once more") << true << true;
    QTest::newRow("no: stands") << false << false;
}

// An answer kept before the question said that covers are asked too: a
// "yes" to books alone is asked again, once; a "no" is not.
void TestIsbnLookup::answerToEarlierWords()
{
    QFETCH(bool, allowed);
    QFETCH(bool, asked);
    userSettings()->clear();
    FakeService service;
    service.set(QStringLiteral("9785170904341"), Mode::Found);
    userSettings()->setValue(QStringLiteral("lookup/address"), service.address());
    userSettings()->setValue(QStringLiteral("lookup/coverAddress"), service.address());
    userSettings()->setValue(QStringLiteral("lookup/allowed"), allowed);
    ProgramFixture program(places, books);
    program.start();
    program.modals().setAnswer(QMessageBox::Yes);
    const QStringList first = lookUpInEditor(program, QStringLiteral("9785170904341"), QString());
    QCOMPARE(first.contains(lookup::consentQuestion()), asked);
    QCOMPARE(lookup::consent(), std::optional<bool>(allowed));
    QCOMPARE(service.requests().isEmpty(), !allowed);
    const QStringList second = lookUpInEditor(program, QStringLiteral("9785170904341"), QString());
    QVERIFY(!second.contains(lookup::consentQuestion()));
}

// Only the empty fields; a book without an author leaves that to the user;
// nothing saved until "Сохранить". Control characters from the service are dropped.
void TestIsbnLookup::fillsOnlyEmptyFields()
{
    FakeService service;
    service.set(QStringLiteral("9785170904341"), Mode::Found);
    service.set(QStringLiteral("9780804429573"), Mode::FoundWithoutAuthor);
    userSettings()->setValue(QStringLiteral("lookup/address"), service.address());
    ProgramFixture program(places, books);
    program.start();
    const QStringList before = program.catalogue().rows(bookRows);
    QStringList fields;
    QStringList told = lookUpInEditor(program, QStringLiteral("9785170904341"), QStringLiteral("Булгаков М. А."), &fields);
    QCOMPARE(fields, (QStringList{"Булгаков М. А.", "Мастер и Маргарита", "", "АСТ", "2015", "480", "Москва"}));
    QVERIFY2(told.value(0).contains(QStringLiteral("Заполнены поля «Название», «Издательство», «Год», «Страниц», «Город»")), qPrintable(told.value(0)));
    told = lookUpInEditor(program, QStringLiteral("080442957X"), QString(), &fields);
    QCOMPARE(fields, (QStringList{"", "Atlas of the World", "", "Ungar", "", "", ""}));
    QVERIFY2(told.value(0).contains(QStringLiteral("Автор в ответе сервиса не указан")), qPrintable(told.value(0)));
    QCOMPARE(program.catalogue().rows(bookRows), before);
}

void TestIsbnLookup::coverOffered_data()
{
    QTest::addColumn<bool>("page");
    QTest::addColumn<QString>("note");
    QTest::newRow("picture") << false << QStringLiteral("В Open Library есть обложка этой книги.");
    QTest::newRow("html") << true << QStringLiteral("страница HTML");
}

// The found book's cover is offered in the cover's part and taken only by
// "Взять обложку"; a page instead of a picture is told and takes nothing.
void TestIsbnLookup::coverOffered()
{
    QFETCH(bool, page);
    QFETCH(QString, note);
    FakeService service;
    service.set(QStringLiteral("9785170904341"), Mode::Found);
    service.setCoverIsPage(page);
    userSettings()->setValue(QStringLiteral("lookup/address"), service.address());
    userSettings()->setValue(QStringLiteral("lookup/coverAddress"), service.address());
    ProgramFixture program(places, books);
    program.start();
    const QStringList before = program.catalogue().rows(bookRows);
    QVERIFY(program.modals().whileShown(Form2, [] { Form1->N7->trigger(); }, [&] {
        CoverBox *box = Form2->Details->coverBox();
        Form2->Edit6->setText(QStringLiteral("9785170904341"));
        QTest::mouseClick(Form2->Button4, Qt::LeftButton);
        auto *note_ = box->findChild<QLabel *>(QStringLiteral("coverLookupNote"));
        auto *take = box->findChild<QPushButton *>(QStringLiteral("takeCoverButton"));
        QVERIFY(note_ && take);
        QTRY_VERIFY(!Form2->CoverLookup1->busy() && !Form2->IsbnLookup1->busy());
        QTRY_VERIFY2(note_->text().contains(note), qPrintable(note_->text()));
        QVERIFY(box->isVisible());
        QCOMPARE(box->coverName(), QString()); // never put in by itself
        QCOMPARE(take->isVisible(), !page);
        if (!page) {
            QTest::mouseClick(take, Qt::LeftButton);
            QTRY_VERIFY(!box->coverName().isEmpty());
            QVERIFY(!take->isVisible());
        }
        program.modals().takeMessages();
    }));
    QCOMPARE(program.catalogue().rows(bookRows), before); // nothing written without "Сохранить"
}

// A shelf: an owned book, a new one, one unknown, one scanned twice, one
// that is no ISBN; then the new one added to the chosen place with its ISBN.
void TestIsbnLookup::scanningWindow()
{
    FakeService service;
    service.set(QStringLiteral("9785170904341"), Mode::Found);
    service.set(QStringLiteral("9791090636071"), Mode::Empty);
    userSettings()->setValue(QStringLiteral("lookup/address"), service.address());
    ProgramFixture program(places, books);
    program.catalogue().exec(QStringLiteral("INSERT INTO BookIsbn VALUES (1, '080442957X', '9780804429573')"));
    program.start();

    ScanWindow window(*Form1);
    auto *scanField = window.findChild<QLineEdit *>(QStringLiteral("scanEdit"));
    auto *placeBox = window.findChild<QComboBox *>(QStringLiteral("placeBox"));
    auto *scanned = window.findChild<QListWidget *>(QStringLiteral("scannedList"));
    auto *status = window.findChild<QLabel *>(QStringLiteral("statusLabel"));
    auto *asking = window.findChild<lookup::IsbnLookup *>(QStringLiteral("isbnLookup"));
    QVERIFY(scanField && placeBox && scanned && status && asking);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(QApplication::focusWidget(), scanField);
    placeBox->setCurrentIndex(placeBox->findText(QStringLiteral("Дача")));
    QCOMPARE(placeBox->currentText(), QStringLiteral("Дача"));
    const auto scan = [&](const QString &text) {
        typeText(scanField, text);
        QTest::keyClick(scanField, Qt::Key_Return);
        QTRY_VERIFY(!asking->busy());
    };
    const auto line = [&](int row) { return scanned->item(row)->text(); };

    scan(QStringLiteral("080442957Ч"));
    QCOMPARE(line(0), QStringLiteral("уже есть: Толстой Л. Н. — Война и мир (Кабинет)"));
    QCOMPARE(window.lastSound(), ScanWindow::Owned);
    scan(QStringLiteral("9785170904341"));
    QCOMPARE(line(1), QStringLiteral("новая: Михаил Булгаков — Мастер и Маргарита"));
    QCOMPARE(window.lastSound(), ScanWindow::New);
    QCOMPARE(scanField->accessibleDescription(), line(1));
    QCOMPARE(status->text(), line(1));
    scan(QStringLiteral("979-10-90636-07-1"));
    QCOMPARE(line(2), QStringLiteral("не найдена: 9791090636071"));
    QCOMPARE(window.lastSound(), ScanWindow::NotFound);
    scan(QStringLiteral("5-17-090434-7")); // the new book once more, as its ISBN-10
    scan(QStringLiteral("привет"));
    QCOMPARE(scanned->count(), 3);
    QVERIFY(status->text().startsWith(QStringLiteral("Это не ISBN")));
    QCOMPARE(service.requests().size(), 2);
    QVERIFY(scanField->text().isEmpty());

    auto *addButton = window.findChild<QPushButton *>(QStringLiteral("addButton"));
    QVERIFY(addButton);
    QTest::mouseClick(addButton, Qt::LeftButton);
    QCOMPARE(program.modals().takeMessages(), QStringList{"Добавлено книг: 1, место «Дача»."});
    QCOMPARE(program.catalogue().rows(bookRows),
             (QStringList{"1|Толстой Л. Н.|Война и мир|1|", "2|Михаил Булгаков|Мастер и Маргарита|2|"}));
    // The imprint where the catalogue keeps it, not in the note.
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Book, City, Publisher, Year, Pages FROM BookImprint")),
             QStringList{"2|Москва|АСТ|2015|480"});
    QCOMPARE(program.catalogue().rows(QStringLiteral("SELECT Book, Typed FROM BookIsbn ORDER BY Book")),
             (QStringList{"1|080442957X", "2|9785170904341"}));
    QCOMPARE(line(1), QStringLiteral("добавлена: Михаил Булгаков — Мастер и Маргарита"));
    // Adding again adds nothing more.
    QTest::mouseClick(addButton, Qt::LeftButton);
    QCOMPARE(program.catalogue().rows(bookRows).size(), 2);
    program.modals().takeMessages();

    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("copyMissingButton")), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("9791090636071"));

    // Escape closes the window.
    QTest::keyClick(scanField, Qt::Key_Escape);
    QTRY_VERIFY(!window.isVisible());
}

void TestIsbnLookup::scanningWindowOpensFromMenu()
{
    ProgramFixture program(places, books);
    program.start();
    QCOMPARE(Form1->findChild<QAction *>("ActionScan")->text(), QStringLiteral("С&канировать книги…"));
    QCOMPARE(Form1->findChild<QAction *>("ActionScan")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QVERIFY(Form1->findChild<QMenu *>("MenuCatalogue")->actions().contains(Form1->findChild<QAction *>("ActionScan")));
    QString title;
    bool noDefault = true;
    program.modals().onNextModal([&](QWidget *window) {
        title = window->windowTitle();
        for (QPushButton *button : window->findChildren<QPushButton *>())
            noDefault = noDefault && !button->isDefault();
        static_cast<TForm *>(window)->Close();
    });
    Form1->findChild<QAction *>("ActionScan")->trigger();
    QCOMPARE(title, QStringLiteral("Сканировать книги"));
    QVERIFY(noDefault);
}

// Never answered: the question comes as the window opens, not at a scan
// whose Enter could answer it; "no" lists unknown books without a request.
void TestIsbnLookup::scanningWindowAsksFirst()
{
    userSettings()->clear();
    FakeService service;
    userSettings()->setValue(QStringLiteral("lookup/address"), service.address());
    ProgramFixture program(places, books);
    program.start();
    program.modals().setAnswer(QMessageBox::No);
    ScanWindow window(*Form1);
    auto *scanField = window.findChild<QLineEdit *>(QStringLiteral("scanEdit"));
    auto *lookupBox = window.findChild<QCheckBox *>(QStringLiteral("lookupBox"));
    auto *scanned = window.findChild<QListWidget *>(QStringLiteral("scannedList"));
    QVERIFY(scanField && lookupBox && scanned);
    window.show();
    QTRY_COMPARE(program.modals().messages(), QStringList{lookup::consentQuestion()});
    QTRY_COMPARE(QApplication::focusWidget(), scanField);
    QVERIFY(!lookupBox->isChecked());
    typeText(scanField, QStringLiteral("9785170904341"));
    QTest::keyClick(scanField, Qt::Key_Return);
    QCOMPARE(scanned->item(0)->text(),
             QStringLiteral("не найдена: 9785170904341 (поиск в интернете выключен)"));
    QCOMPARE(program.modals().messages().size(), 1);
    QVERIFY(service.requests().isEmpty());
    window.Close();
}

void TestIsbnLookup::scanResultsTold_data()
{
    QTest::addColumn<QString>("scanned");
    QTest::addColumn<bool>("asking"); // whether the window asks the service
    QTest::addColumn<QString>("told");
    QTest::newRow("owned") << "080442957X" << true << "уже есть: Толстой Л. Н. — Война и мир (Кабинет)";
    QTest::newRow("found") << "9785170904341" << true << "новая: Михаил Булгаков — Мастер и Маргарита";
    QTest::newRow("not found") << "9791090636071" << true << "не найдена: 9791090636071";
    QTest::newRow("lookup failed") << "9780000000002" << true << "не найдена: 9780000000002 (";
    QTest::newRow("lookup off") << "9785170904341" << false
                                << "не найдена: 9785170904341 (поиск в интернете выключен)";
    QTest::newRow("not an ISBN") << "12345" << true << "Это не ISBN: «12345».";
}

// Each scan's line is told to the screen reader while the focus stays in
// the scan field; nothing is told before the line is known.
void TestIsbnLookup::scanResultsTold()
{
    QFETCH(QString, scanned);
    QFETCH(bool, asking);
    QFETCH(QString, told);
    FakeService service;
    service.set(QStringLiteral("9785170904341"), Mode::Found);
    service.set(QStringLiteral("9780000000002"), Mode::Failing);
    userSettings()->setValue(QStringLiteral("lookup/address"), service.address());
    lookup::setConsent(asking);
    ProgramFixture program(places, books);
    program.catalogue().exec(QStringLiteral("INSERT INTO BookIsbn VALUES (1, '080442957X', '9780804429573')"));
    program.start();
    ScanWindow window(*Form1);
    auto *scanField = window.findChild<QLineEdit *>(QStringLiteral("scanEdit"));
    QVERIFY(scanField);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const ToldResults results;
    typeText(scanField, scanned);
    QTest::keyClick(scanField, Qt::Key_Return);
    QTRY_COMPARE(results.texts().size(), 1);
    QVERIFY2(results.texts().first().startsWith(told), qPrintable(results.texts().first()));
    QCOMPARE(QApplication::focusWidget(), scanField);
    QTest::qWait(300);
    QCOMPARE(results.texts().size(), 1);
}

// Numbers scanned faster than they are answered: every line told, each once.
void TestIsbnLookup::scanBurstEveryLineTold()
{
    FakeService service;
    service.set(QStringLiteral("9785170904341"), Mode::Found);
    userSettings()->setValue(QStringLiteral("lookup/address"), service.address());
    lookup::setConsent(true);
    ProgramFixture program(places, books);
    program.start();
    ScanWindow window(*Form1);
    auto *scanField = window.findChild<QLineEdit *>(QStringLiteral("scanEdit"));
    QVERIFY(scanField);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const ToldResults results;
    const QStringList numbers = {"9785170904341", "9791090636071", "привет", "9785000000007"};
    for (const QString &number : numbers) {
        typeText(scanField, number);
        QTest::keyClick(scanField, Qt::Key_Return);
    }
    QTRY_COMPARE(results.texts().size(), 4);
    // As the answers come: the one that is no ISBN needs none.
    QVERIFY2(results.texts().at(0).startsWith(QStringLiteral("Это не ISBN")), qPrintable(results.texts().at(0)));
    QCOMPARE(results.texts().mid(1), (QStringList{"новая: Михаил Булгаков — Мастер и Маргарита",
                                                  "не найдена: 9791090636071", "не найдена: 9785000000007"}));
}

// The widgets tested here need the QApplication this macro creates. The .moc include below serves
// TestIsbnLookup, whose Q_OBJECT stands in this source file.
QTEST_MAIN(TestIsbnLookup)
#include "tst_isbnlookup.moc"
