// Answers of the HTTP peers of the casting layer (renderers' descriptions and
// SOAP answers): a loopback server sends the input as the answer and closes,
// once whole and once cut into small writes. The exchange must end as soon as
// the peer closes, keep its limits, fail only in the ways a peer can cause,
// and reach the same outcome however the answer was cut.
//
// Input: byte 0 is the size of the cuts (1..256, larger for long answers), byte 1 picks the method
// (bits 0-1) and whether the peer resets the connection instead of closing it
// (bit 2); the rest is the answer.

#include "FuzzSupport.h"

#include "platform/cast/HttpExchange.h"
#include "support/FakeClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

using namespace telvora;
using namespace telvora::cast;

namespace {

constexpr qsizetype maxHead = 1024;
constexpr qsizetype maxBody = 2048;
constexpr int hangLimitMs = 5000;

// Never destroyed: Qt objects must not outlive Qt's own statics at exit.
QCoreApplication *app = nullptr;
test::FakeClock *fakeClock = nullptr; // never advanced: no time-out can end an exchange
QTcpServer *server = nullptr;

struct Outcome {
    bool done = false;
    std::optional<HttpResponse> response;
    std::optional<HttpError::Kind> error;

    bool operator==(const Outcome &other) const
    {
        if (done != other.done || error != other.error || response.has_value() != other.response.has_value())
            return false;
        if (!response)
            return true;
        if (response->status != other.response->status || response->body != other.response->body
            || response->headers.size() != other.response->headers.size())
            return false;
        for (qsizetype i = 0; i < response->headers.size(); ++i) {
            if (response->headers[i].name != other.response->headers[i].name
                || response->headers[i].value != other.response->headers[i].value)
                return false;
        }
        return true;
    }
};

QCoro::Task<> exchange(QObject *owner, HttpRequest request, std::shared_ptr<Outcome> out)
{
    HttpLimits limits;
    limits.maxHeadBytes = maxHead;
    limits.maxBodyBytes = maxBody;
    try {
        HttpResponse response = co_await sendHttpRequest(owner, std::move(request), limits);
        out->response = std::move(response);
    } catch (const HttpError &e) {
        out->error = e.kind();
    }
    out->done = true;
}

void spin()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

Outcome run(const QByteArray &method, const QByteArray &answer, qsizetype cut, bool reset)
{
    QObject owner;
    auto out = std::make_shared<Outcome>();
    HttpRequest request;
    request.method = method;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/description.xml").arg(server->serverPort()));
    if (method == "POST")
        request.body = "<s:Envelope/>";
    exchange(&owner, std::move(request), out);

    QElapsedTimer waited;
    waited.start();
    while (!server->hasPendingConnections() && !out->done) {
        FUZZ_CHECK(waited.elapsed() < hangLimitMs, "the exchange never connected");
        server->waitForNewConnection(5);
        spin();
    }
    FUZZ_CHECK(!out->done, "the exchange ended before the peer answered");
    std::unique_ptr<QTcpSocket> peer(server->nextPendingConnection());
    FUZZ_CHECK(peer != nullptr, "no connection to answer");
    // Each cut goes out at once, not held back until the last one is acknowledged.
    peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    QByteArray received;
    const QByteArray requestEnd = "\r\n\r\n"
        + (method == "POST" ? QByteArray("<s:Envelope/>") : QByteArray());
    for (qsizetype at = 0; at < answer.size() && !out->done; at += cut) {
        peer->write(answer.mid(at, cut));
        peer->flush();
        spin();
        spin();
        received += peer->readAll();
    }
    // Closing with the request unread would reset the connection instead.
    waited.restart();
    while (!reset && !out->done && !received.endsWith(requestEnd)) {
        FUZZ_CHECK(waited.elapsed() < hangLimitMs, "the request never arrived");
        peer->waitForReadyRead(5);
        received += peer->readAll();
        spin();
    }
    if (reset)
        peer->abort();
    else
        peer->disconnectFromHost();

    waited.restart();
    while (!out->done) {
        FUZZ_CHECK(waited.elapsed() < hangLimitMs, "the exchange did not end when the peer closed");
        spin();
    }
    return *out;
}

void check(const Outcome &outcome)
{
    if (outcome.response) {
        const HttpResponse &r = *outcome.response;
        FUZZ_CHECK(r.status >= 0 && r.status <= 999 && !(r.status >= 100 && r.status < 200),
                   "an interim or impossible status was returned");
        FUZZ_CHECK(r.body.size() <= maxBody, "a body over the limit was returned");
        FUZZ_CHECK(r.headers.size() <= 100, "more headers than the limit");
        return;
    }
    FUZZ_CHECK(outcome.error == HttpError::Kind::malformed || outcome.error == HttpError::Kind::tooLarge
                   || outcome.error == HttpError::Kind::network,
               "a peer's answer ended the exchange with a time-out, cancel or invalid request");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::quietLogs();
    app = new QCoreApplication(*argc, *argv);
    fakeClock = new test::FakeClock();
    server = new QTcpServer();
    if (!server->listen(QHostAddress::LocalHost))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray answer = fuzz::bytes(data + 2, size - 2);
    // At most 16 cuts: every read costs the sanitizers a fresh 64 KiB buffer.
    const qsizetype cut = qMax<qsizetype>(1 + data[0], answer.size() / 16);
    static const QByteArray methods[] = {"GET", "HEAD", "POST", "GET"};
    const QByteArray &method = methods[data[1] & 3];
    const bool reset = (data[1] & 4) != 0;

    const Outcome whole = run(method, answer, qMax<qsizetype>(answer.size(), 1), reset);
    check(whole);
    const Outcome pieces = run(method, answer, cut, reset);
    check(pieces);
    // A reset may drop bytes the exchange had not read yet, depending on
    // timing; a close never does.
    FUZZ_CHECK(reset || whole == pieces, "the outcome depends on how the answer was cut");
    return 0;
}
