/*
 * Serves a one-page site over HTTP, with each connection on a libmicrohttpd thread. The library
 * enters handle() repeatedly for one request: begin() checks rate, path and announced size and
 * makes a Request, body pieces go through takePart(), and a call without data leads to finish(),
 * which gives the picture to the Upload. completed() then frees the Request. An Upload that needs
 * the Server's own thread goes through onWindow(), which stop() has to wake before it waits for
 * the connection threads. One mutex guards the rate buckets, the stopping flag and the answers
 * passed between threads.
 */
#include "PhoneServer.h"

#include "PictureLimits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QNetworkInterface>
#include <QRandomGenerator>

#include <microhttpd.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <condition_variable>
#include <mutex>

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one. Without this call
// the linker may drop the resource, and the page would not be found.
static void initPhoneResources()
{
    Q_INIT_RESOURCE(phone); // the page lives in a static library
}

namespace phone {

namespace {

// A null address means no test has set one. Once set it stays for the life of the process, since
// listenOnLoopbackForTests() refuses a null address too.
QHostAddress &loopbackForTests()
{
    static QHostAddress address;
    return address;
}

bool &noHomeNetwork()
{
    static bool none = false;
    return none;
}

// Equal or not, in a time that does not depend on where they differ.
bool sameSecret(const char *given, const QByteArray &secret)
{
    // Collects the differing bits of all positions, so a wrong first character costs as much time
    // as a wrong last one. Only the first secret.size() characters are compared; what follows them
    // is for the caller to check.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < secret.size(); ++i) {
        const char c = given[i];
        difference |= static_cast<unsigned char>(c ^ secret.at(i));
        if (c == '\0') // too short: keep the loop's length, fail at the end
            return false;
    }
    return difference == 0;
}

// Escaping comes before the line breaks are put in, or the <br> itself would be escaped: "a<b",
// newline, "c" becomes "a&lt;b<br>c".
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")).toUtf8();
}

// One request as it arrives: headers first, then the body in pieces.
struct Request
{
    // Page is a GET and has no body to parse; Photo is a POST and has a post processor.
    enum Kind { Page, Photo } kind = Page;
    QElapsedTimer started;
    // Counts raw body bytes, the form's wrapping included, for the speed check; the size limit
    // goes by picture alone.
    qint64 received = 0;
    QByteArray picture;
    QByteArray pictureType;
    bool tooLarge = false;
    bool wantsText = false; // the page's script asks; a plain form gets the page back
    MHD_PostProcessor *post = nullptr;

    // Runs for a request dropped in begin() as well as for one that completed() frees, so the post
    // processor is released on both paths.
    ~Request()
    {
        if (post)
            MHD_destroy_post_processor(post);
    }
};

} // namespace

bool isHomeNetworkAddress(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol
           && (address.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8)
               || address.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12)
               || address.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16));
}

std::optional<QHostAddress> homeAddress()
{
    if (noHomeNetwork())
        return std::nullopt;
    // The first match in the system's order wins; with two home networks, say cable and Wi-Fi, the
    // phone has to be able to reach that one.
    for (const QNetworkInterface &networkInterface : QNetworkInterface::allInterfaces()) {
        const auto flags = networkInterface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack) || flags.testFlag(QNetworkInterface::IsPointToPoint))
            continue;
        for (const QNetworkAddressEntry &entry : networkInterface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (isHomeNetworkAddress(address))
                return address;
        }
    }
    return std::nullopt;
}

void noHomeNetworkForTests(bool none)
{
    noHomeNetwork() = none;
}

bool listenOnLoopbackForTests(const QHostAddress &loopback)
{
    // IPv4 only, because start() fills a sockaddr_in; ::1 is refused here.
    if (!loopback.isLoopback() || loopback.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    loopbackForTests() = loopback;
    return true;
}

struct Server::Private
{
    Server *q = nullptr;
    Upload upload;
    MHD_Daemon *daemon = nullptr;
    // Connection threads read it without the lock. That holds because it is written before the
    // daemon starts and cleared after the daemon has stopped.
    QByteArray secret; // 32 hex digits
    QUrl page;
    QByteArray pageTemplate;
    // Atomic because connection threads raise it without taking the mutex.
    std::atomic_int refused{0};

    std::mutex mutex; // guards what follows
    std::condition_variable answered;
    bool stopping = false;
    struct Allowance
    {
        // A new address starts with a full bucket, so its first two requests pass at once.
        double tokens = requestsPerSecond;
        qint64 at = 0; // ms on `clock`
    };
    QHash<QString, Allowance> allowances; // by the client's address
    QElapsedTimer clock;

    bool allowed(const QString &client);
    void refuse();
    MHD_Result respond(MHD_Connection *connection, unsigned status, const QByteArray &body, const char *type);
    MHD_Result refuseWith(MHD_Connection *connection, unsigned status, const QString &words);
    MHD_Result pageWith(MHD_Connection *connection, Request *request, unsigned status, const QString &result);
    MHD_Result begin(MHD_Connection *connection, const char *url, const char *method, void **state);
    MHD_Result finish(MHD_Connection *connection, Request *request);

    static MHD_Result handle(void *self, MHD_Connection *connection, const char *url, const char *method,
                             const char *version, const char *data, size_t *size, void **state);
    static MHD_Result takePart(void *request, MHD_ValueKind kind, const char *key, const char *filename,
                               const char *type, const char *encoding, const char *data, uint64_t offset,
                               size_t size);
    static void completed(void *self, MHD_Connection *connection, void **state, MHD_RequestTerminationCode why);
};

// At most requestsPerSecond from one address, in a bucket that refills as time goes.
bool Server::Private::allowed(const QString &client)
{
    std::lock_guard lock(mutex);
    const qint64 now = clock.elapsed();
    if (allowances.size() > 1000)
        allowances.clear(); // a flood of addresses: forget them rather than grow
    Allowance &allowance = allowances[client];
    if (allowance.at == 0)
        allowance.at = now;
    // Refills by the time passed, up to the full bucket. With 0 tokens left, 250 ms bring 0.5 and
    // the request is refused; another 250 ms bring it to 1 and the next one passes. The refill is
    // stored even on a refusal, so at must move along with it or the same time would count twice.
    allowance.tokens = std::min<double>(requestsPerSecond,
                                        allowance.tokens + double(now - allowance.at) * requestsPerSecond / 1000.0);
    allowance.at = now;
    if (allowance.tokens < 1)
        return false;
    allowance.tokens -= 1;
    return true;
}

void Server::Private::refuse()
{
    const int count = ++refused;
    // Called on a connection's thread, so the signal is queued to the Server's own. The number is
    // captured by value, as refused may have grown by the time the signal is sent.
    QMetaObject::invokeMethod(q, [q = q, count] { emit q->refusedChanged(count); }, Qt::QueuedConnection);
}

MHD_Result Server::Private::respond(MHD_Connection *connection, unsigned status, const QByteArray &body,
                                    const char *type)
{
    // The library must copy the body: callers pass temporaries that are gone before the response
    // is sent.
    MHD_Response *response =
        MHD_create_response_from_buffer(size_t(body.size()), const_cast<char *>(body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, "Content-Type", type);
    MHD_add_response_header(response, "Cache-Control", "no-store");
    // The secret is in the address: never pass it on, never frame the page.
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    // With default-src 'none' the page has to carry its own style and script. A page that starts
    // loading something by address needs a source added here.
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
                            "img-src data:; connect-src 'self'; form-action 'self'; frame-ancestors 'none'");
    const MHD_Result result = MHD_queue_response(connection, status, response);
    // Gives up only this function's reference; a queued response stays alive in the library until
    // it is sent.
    MHD_destroy_response(response);
    return result;
}

MHD_Result Server::Private::refuseWith(MHD_Connection *connection, unsigned status, const QString &words)
{
    // Each refusal worded here is counted here, so callers must not call refuse() as well.
    refuse();
    return respond(connection, status, words.toUtf8(), "text/plain; charset=utf-8");
}

MHD_Result Server::Private::pageWith(MHD_Connection *connection, Request *request, unsigned status,
                                     const QString &result)
{
    // The script gets the bare words, unescaped, as plain text; a form sent without it gets the
    // whole page again with the words filled in.
    if (request && request->wantsText)
        return respond(connection, status, result.toUtf8(), "text/plain; charset=utf-8");
    QByteArray page = pageTemplate;
    page.replace("{{title}}", escaped(upload.title))
        .replace("{{button}}", escaped(upload.button))
        .replace("{{hint}}", escaped(upload.hint))
        .replace("{{result}}", escaped(result));
    return respond(connection, status, page, "text/html; charset=utf-8");
}

// The headers are in: refuse at once what has no business here.
MHD_Result Server::Private::begin(MHD_Connection *connection, const char *url, const char *method, void **state)
{
    // Without connection info the client is an empty string, and such requests share one bucket.
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const QString client = info ? QHostAddress(info->client_addr).toString() : QString();
    // Comes before the secret is looked at, so wrong guesses use up the allowance too. Loading the
    // page costs a token like sending a photo does.
    if (!allowed(client))
        return refuseWith(connection, MHD_HTTP_TOO_MANY_REQUESTS, QStringLiteral("Слишком часто: подождите секунду."));

    // "/SECRET/" is the page, "/SECRET/photo" takes a photo; anything else is not here.
    const bool secretGiven = url[0] == '/' && sameSecret(url + 1, secret) && url[1 + secret.size()] == '/';
    // Once sameSecret() has held, the first 32 characters after the slash are not the end of the
    // string, so reading the one after them stays within it. For "/SECRET/photo" the rest is
    // "photo", for "/SECRET/" it is empty.
    const char *rest = secretGiven ? url + 2 + secret.size() : "";
    const bool get = qstrcmp(method, "GET") == 0;
    const bool post = qstrcmp(method, "POST") == 0;
    if (!secretGiven || !((get && *rest == '\0') || (post && qstrcmp(rest, "photo") == 0)))
        return refuseWith(connection, MHD_HTTP_NOT_FOUND, QStringLiteral("Нет такой страницы."));
    // Owned here until release(): a refusal below frees it and leaves *state null, which
    // completed() can delete harmlessly.
    auto request = std::make_unique<Request>();
    request->started.start();
    const char *accept = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Accept");
    request->wantsText = accept && qstrcmp(accept, "text/plain") == 0;
    if (post) {
        request->kind = Request::Photo;
        // Only an early check on what the phone announces. A missing length, or one that is no
        // number and reads as 0, passes, and takePart() then counts the bytes that really come.
        // The extra 64 KB leaves room for the form's wrapping.
        const char *length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
        // The photo and the form around it.
        if (length && QByteArray(length).toLongLong() > picture::maxBytes + 64 * 1024)
            return refuseWith(connection, MHD_HTTP_CONTENT_TOO_LARGE,
                              QStringLiteral("Фотография слишком велика: можно не больше %1 МБ.")
                                  .arg(picture::maxBytes / (1024 * 1024)));
        request->post = MHD_create_post_processor(connection, 64 * 1024, &Private::takePart, request.get());
        if (!request->post) // neither a form nor a multipart body
            return refuseWith(connection, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE, QStringLiteral("Это не фотография."));
    }
    *state = request.release();
    return MHD_YES;
}

// Called by the post processor from within MHD_post_process(), possibly many times for one field,
// each time with the next piece; hence append.
MHD_Result Server::Private::takePart(void *self, MHD_ValueKind, const char *key, const char *, const char *type,
                                     const char *, const char *data, uint64_t, size_t size)
{
    auto *request = static_cast<Request *>(self);
    if (qstrcmp(key, "photo") != 0)
        return MHD_YES; // other fields are not used
    if (type)
        request->pictureType = type;
    // Checked before appending, so the picture held in memory never exceeds picture::maxBytes.
    // MHD_NO stops the parsing, and handle() then drops the connection.
    if (request->picture.size() + qint64(size) > picture::maxBytes) {
        request->tooLarge = true;
        return MHD_NO;
    }
    request->picture.append(data, qsizetype(size));
    return MHD_YES;
}

// The whole body is in.
MHD_Result Server::Private::finish(MHD_Connection *connection, Request *request)
{
    if (request->kind == Request::Page)
        return pageWith(connection, request, MHD_HTTP_OK, QString());
    if (request->tooLarge)
        return refuseWith(connection, MHD_HTTP_CONTENT_TOO_LARGE,
                          QStringLiteral("Фотография слишком велика: можно не больше %1 МБ.")
                              .arg(picture::maxBytes / (1024 * 1024)));
    // The declared type is the phone's word alone, so the first 16 bytes have to look like a
    // picture too.
    if (request->picture.isEmpty() || !request->pictureType.startsWith("image/")
        || !picture::looksLikePicture(request->picture.left(16))) {
        // Counted by hand because the answer goes through pageWith(): a plain form gets the page
        // back and can try another photo.
        refuse();
        return pageWith(connection, request, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE,
                        QStringLiteral("Это не фотография: снимите штрихкод камерой."));
    }
    // Moved out of the request, so the bytes go when this function returns rather than when the
    // request is completed. The mutex must not be held here: received() may wait in onWindow(),
    // which takes it.
    const QByteArray picture = std::exchange(request->picture, {});
    return pageWith(connection, request, MHD_HTTP_OK, upload.received(picture, *q));
}

MHD_Result Server::Private::handle(void *self, MHD_Connection *connection, const char *url, const char *method,
                                   const char *, const char *data, size_t *size, void **state)
{
    auto *d = static_cast<Private *>(self);
    try {
        // The first call for a request brings only the headers and a null state; begin() sets the
        // state, and later calls find it.
        if (!*state)
            return d->begin(connection, url, method, state);
        auto *request = static_cast<Request *>(*state);
        if (*size == 0)
            return d->finish(connection, request);
        request->received += qint64(*size);
        // Measured from the headers. After 4000 ms, 40000 bytes make 10000 a second and are
        // refused, while 80000 make 20000 and pass, the floor being 16384. The grace test comes
        // first and also keeps the division from meeting a zero.
        const qint64 elapsed = request->started.elapsed();
        // A body that trickles in holds a connection: a photo comes faster than this.
        if (elapsed > slowBodyGraceSeconds * 1000
            && request->received * 1000 / elapsed < slowestBodyBytesPerSecond) {
            d->refuse();
            return MHD_NO;
        }
        // A page request that brings a body has no post processor and ends as not taken. Setting
        // the size to 0 tells the library that the whole piece was used; otherwise it would offer
        // the rest again.
        const bool taken = request->post && MHD_post_process(request->post, data, *size) == MHD_YES;
        *size = 0;
        if (!taken) { // too large, or not a form
            d->refuse();
            return MHD_NO;
        }
        return MHD_YES;
    } catch (...) {
        return MHD_NO; // never into the C library
    }
}

// The one place that frees a Request once begin() has released it, whether the request was
// answered or broken off.
void Server::Private::completed(void *, MHD_Connection *, void **state, MHD_RequestTerminationCode)
{
    delete static_cast<Request *>(*state);
    *state = nullptr;
}

Server::Server(Upload upload, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->upload = std::move(upload);
    initPhoneResources();
    QFile page(QStringLiteral(":/phone/PhonePage.html"));
    if (page.open(QIODevice::ReadOnly))
        d->pageTemplate = page.readAll();
    // Runs on across start() and stop(); the buckets only need differences of its time.
    d->clock.start();
}

Server::~Server()
{
    stop();
}

void Server::start()
{
    // A second start() is a restart: old connections end, and the secret and port are chosen anew.
    stop();
    const QHostAddress loopback = loopbackForTests();
    // The no-network switch wins over a loopback set by a test: homeAddress() then returns nothing
    // and the start fails.
    const std::optional<QHostAddress> address =
        loopback.isNull() || noHomeNetwork() ? homeAddress() : std::optional(loopback);
    if (!address)
        throw ServerError(QStringLiteral("У компьютера нет адреса в домашней сети, и телефону не к чему "
                                         "подключиться. Подключите компьютер к той же сети Wi-Fi, что и "
                                         "телефон, — или снимите штрихкоды камерой телефона, перенесите "
                                         "снимки на компьютер и откройте их кнопкой «Распознать штрихкоды "
                                         "на фотографиях…»."));
    // 16 bytes are filled as four 32-bit numbers from the system's generator; toHex() makes them
    // the 32 characters of the path.
    QByteArray secret(16, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(secret.data()),
                                         reinterpret_cast<quint32 *>(secret.data() + secret.size()));
    {
        std::lock_guard lock(d->mutex);
        // Has to be reset before the daemon runs, or onWindow() would stop waiting at once after a
        // restart.
        d->stopping = false;
        d->allowances.clear();
    }
    d->secret = secret.toHex();
    d->refused = 0;

    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = 0; // a free port, chosen by the system
    bound.sin_addr.s_addr = htonl(address->toIPv4Address());
    // A thread per connection lets one upload wait for its window while others are served.
    // Everything handle() reads without the lock must be in place before this call, as requests
    // can come in at once.
    d->daemon = MHD_start_daemon(
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0, nullptr, nullptr,
        &Private::handle, d.get(), MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr *>(&bound),
        MHD_OPTION_CONNECTION_TIMEOUT, unsigned(slowBodyGraceSeconds + 2), MHD_OPTION_CONNECTION_LIMIT, 16u,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, 4u, MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(128 * 1024),
        MHD_OPTION_NOTIFY_COMPLETED, &Private::completed, d.get(), MHD_OPTION_END);
    if (!d->daemon)
        throw ServerError(QStringLiteral("Не удалось открыть порт для телефона на адресе %1.").arg(address->toString()));
    // The system chose the port, so it is asked of the running daemon. The page address is filled
    // in last; a start that failed leaves it empty.
    const MHD_DaemonInfo *info = MHD_get_daemon_info(d->daemon, MHD_DAEMON_INFO_BIND_PORT);
    d->page.setScheme(QStringLiteral("http"));
    d->page.setHost(address->toString());
    d->page.setPort(info ? info->port : 0);
    d->page.setPath(QStringLiteral("/%1/").arg(QString::fromLatin1(d->secret)));
}

void Server::stop()
{
    if (!d->daemon)
        return;
    {
        // Set under the mutex so that a thread in onWindow() cannot miss it between checking its
        // condition and going to sleep.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    // Must come before MHD_stop_daemon(), which waits for the connection threads. One of them may
    // be waiting for work queued to the very thread that is blocked here, and would hold it until
    // the timeout.
    d->answered.notify_all();
    MHD_stop_daemon(d->daemon); // closes the connections and waits for their threads
    d->daemon = nullptr;
    // Cleared only now that no connection thread is left to read the secret.
    d->page.clear();
    d->secret.clear();
}

bool Server::listening() const
{
    return d->daemon != nullptr;
}

QUrl Server::pageAddress() const
{
    return d->page;
}

int Server::refused() const
{
    return d->refused;
}

std::optional<QString> Server::onWindow(std::function<QString()> work)
{
    struct Answer
    {
        std::optional<QString> words;
    };
    // Shared with the queued call, which may run after the waiting thread has given up; its late
    // answer then goes into memory still alive and is read by nobody.
    auto answer = std::make_shared<Answer>();
    Private *d = this->d.get();
    // Must not be called from the Server's own thread: the queued call could not run while that
    // thread waits, and the wait would last its full time.
    QMetaObject::invokeMethod(
        this,
        [d, answer, work = std::move(work)] {
            // Runs before the lock is taken, so slow work does not hold up other requests, and
            // work that calls stop() does not lock the mutex twice.
            QString words = work();
            std::lock_guard lock(d->mutex);
            answer->words = std::move(words);
            d->answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(d->mutex);
    // The condition is checked before sleeping, so an answer given before the wait began is not
    // lost. An answer already there is returned even when the server is stopping.
    d->answered.wait_for(lock, std::chrono::seconds(windowAnswerSeconds),
                         [&] { return answer->words.has_value() || d->stopping; });
    return answer->words;
}

} // namespace phone
