/*
 * Sends one HTTP/1.1 request over its own TCP connection and hands the parsed response to a
 * coroutine. sendHttpRequest() starts an Exchange and waits on the Outcome the two share. The
 * Exchange is a state machine driven by socket signals and timers: it moves from connecting to
 * head to body, gathers input in m_buffer and consumes it in process(). Success and failure both
 * lead to finish(), and m_finished lets only the first of them count.
 */
#include "platform/cast/HttpExchange.h"

#include "core/Clock.h"
#include "core/Completion.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>

#include <memory>
#include <optional>

namespace telvora::cast {

// The first field wins when a name is repeated. A missing one gives a null array, which
// beginBody() tests for.
QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const HttpHeader &h : headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return {};
}

namespace {

constexpr qsizetype kSocketReadBuffer = 64 * 1024;
constexpr qsizetype kMaxChunkLine = 1024;
constexpr int kMaxHeaders = 100;

// Shared by the coroutine and the exchange, so the result outlives the exchange. One of response
// and error is set before `done` completes.
struct Outcome {
    Completion done;
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
};

// Parses "HTTP/1.x NNN reason" strictly enough to reject garbage: the
// status is three digits and one of the classes HTTP defines (100 to 599).
std::optional<int> parseStatusLine(QByteArrayView line)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The size test comes before at(), which needs a valid index. In "HTTP/1.1 200 OK" index 7 is
    // the minor version, 8 the space, and 9 to 11 build up 2, 20, 200; "HTTP/1.1 2000" is refused
    // at index 12.
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || !digit(line.at(7)) || line.at(8) != ' ')
        return std::nullopt;
    int status = 0;
    for (int i = 9; i < 12; ++i) {
        const char c = line.at(i);
        if (!digit(c))
            return std::nullopt;
        status = status * 10 + (c - '0');
    }
    if (line.size() > 12 && line.at(12) != ' ')
        return std::nullopt;
    if (status < 100 || status > 599)
        return std::nullopt;
    return status;
}

// Digits only; anything else (signs, spaces inside, overflow) is invalid.
std::optional<qint64> parseContentLength(QByteArrayView text)
{
    const QByteArrayView t = text.trimmed();
    // Eighteen digits reach at most 999999999999999999, which fits a qint64, so the sum below
    // cannot overflow.
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    qint64 n = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

class Exchange final : public QObject
{
public:
    Exchange(HttpRequest request, HttpLimits limits, std::shared_ptr<Outcome> outcome, QObject *parent)
        : QObject(parent)
        , m_request(std::move(request))
        , m_limits(limits)
        , m_outcome(std::move(outcome))
    {
    }

    // An owner destroyed in mid-request takes the exchange with it; the wait then ends with a
    // `cancelled` error instead of hanging. The socket and timers are children and still exist
    // here, as ~QObject deletes them later.
    ~Exchange() override
    {
        if (!m_finished)
            finishWithError(HttpError::Kind::cancelled, QStringLiteral("Requisicao cancelada"));
    }

    void start()
    {
        const QUrl &url = m_request.url;
        if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()
            || !url.userInfo().isEmpty()) {
            // Neither socket nor timers exist yet, which is why finish() tests its pointers.
            finishWithError(HttpError::Kind::invalidRequest, QStringLiteral("Endereco invalido"));
            return;
        }
        m_socket = new QTcpSocket(this);
        // Connects straight to the host, whatever proxy the application has set.
        m_socket->setProxy(QNetworkProxy::NoProxy);
        m_socket->setReadBufferSize(kSocketReadBuffer);
        connect(m_socket, &QTcpSocket::connected, this, &Exchange::onConnected);
        connect(m_socket, &QTcpSocket::readyRead, this, &Exchange::onReadyRead);
        connect(m_socket, &QTcpSocket::disconnected, this, &Exchange::onClosed);
        connect(m_socket, &QTcpSocket::errorOccurred, this, &Exchange::onSocketError);

        m_timer = Clock::instance().createTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &ClockTimer::timeout, this, &Exchange::onTimeout);
        // Made after the phase timer, so that of two limits due at once the
        // phase's fires first.
        m_deadline = Clock::instance().createTimer(this);
        m_deadline->setSingleShot(true);
        connect(m_deadline, &ClockTimer::timeout, this, [this] {
            finishWithError(HttpError::Kind::wholeTimeout,
                            QStringLiteral("Tempo total da requisicao esgotado"));
        });

        // Phase and timers are ready before connecting: the error handler picks its message by the
        // phase, and the connect limit also covers a name lookup.
        m_phase = Phase::connecting;
        m_timer->start(int(m_limits.connectTimeout.count()));
        m_deadline->start(int(m_limits.wholeTimeout.count()));
        m_socket->connectToHost(url.host(), quint16(url.port(80)));
    }

private:
    enum class Phase { idle, connecting, head, body };
    enum class BodyMode { untilClose, fixed, chunked };
    enum class ChunkStep { size, data, dataEnd };

    QByteArray requestBytes() const
    {
        const QUrl &url = m_request.url;
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        // QUrl::host() returns an IPv6 literal without the brackets that the Host header needs.
        // The port is added only when the URL names one.
        if (QHostAddress(url.host()).protocol() == QAbstractSocket::IPv6Protocol)
            host = '[' + host + ']';
        if (url.port() != -1)
            host += ':' + QByteArray::number(url.port());

        QByteArray out = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const HttpHeader &h : m_request.headers)
            out += h.name + ": " + h.value + "\r\n";
        // A POST without a body still announces length 0, so that the receiver does not have to
        // guess.
        if (!m_request.body.isEmpty() || m_request.method == "POST")
            out += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += m_request.body;
        return out;
    }

    void onConnected()
    {
        if (m_phase != Phase::connecting)
            return;
        m_phase = Phase::head;
        // One timer serves all phases: start() drops what was left of the connect limit and counts
        // anew. m_deadline keeps running.
        m_timer->start(int(m_limits.headTimeout.count()));
        m_socket->write(requestBytes());
    }

    void onTimeout()
    {
        switch (m_phase) {
        case Phase::connecting:
            finishWithError(HttpError::Kind::connectTimeout, QStringLiteral("Timeout ao conectar"));
            break;
        case Phase::head:
            finishWithError(HttpError::Kind::headTimeout, QStringLiteral("Timeout aguardando resposta"));
            break;
        case Phase::body:
            finishWithError(HttpError::Kind::bodyTimeout, QStringLiteral("Timeout lendo resposta"));
            break;
        case Phase::idle: break;
        }
    }

    void onReadyRead()
    {
        if (m_finished || !m_socket)
            return;
        // Drains the socket, as bytes already buffered may bring no further readyRead. Parsing
        // after each read lets a size limit stop the transfer early.
        while (!m_finished && m_socket->bytesAvailable() > 0) {
            m_buffer += m_socket->read(kSocketReadBuffer);
            process();
        }
    }

    void onClosed()
    {
        if (m_finished)
            return;
        onReadyRead(); // bytes that arrived together with the close
        if (m_finished)
            return;
        // Without a length or chunks the close is the only end mark and means success; in any
        // other state the response was cut short.
        if (m_phase == Phase::body && m_bodyMode == BodyMode::untilClose) {
            succeed();
            return;
        }
        finishWithError(HttpError::Kind::network,
                        m_phase == Phase::connecting
                            ? QStringLiteral("Falha ao conectar")
                            : QStringLiteral("Conexao encerrada antes da resposta completa"));
    }

    void onSocketError(QAbstractSocket::SocketError error)
    {
        if (m_finished)
            return;
        // Qt reports a close by the peer as an error as well as through `disconnected`. Both take
        // the same path, and the first to arrive finishes the exchange.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            onClosed();
            return;
        }
        if (m_phase == Phase::connecting) {
            finishWithError(HttpError::Kind::network,
                            QStringLiteral("Falha ao conectar: %1").arg(m_socket->errorString()));
            return;
        }
        // Bytes received before the failure may still complete the response. A body that runs
        // until the close is not accepted here, since a broken connection does not prove its end.
        onReadyRead();
        if (!m_finished)
            finishWithError(HttpError::Kind::network,
                            QStringLiteral("Falha de rede: %1").arg(m_socket->errorString()));
    }

    void process()
    {
        // Two separate tests, because head and body may share one read, and a body of announced
        // length 0 has to finish without further input.
        if (m_phase == Phase::head)
            processHead();
        if (!m_finished && m_phase == Phase::body)
            processBody();
    }

    void processHead()
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // All that is buffered is still head here, so a head that never ends stops at the
                // limit.
                if (m_headBytes + m_buffer.size() > m_limits.maxHeadBytes)
                    finishWithError(HttpError::Kind::tooLarge,
                                    QStringLiteral("Cabecalho da resposta grande demais"));
                return;
            }
            // Adds up over interim answers, so they share one limit with the real one. "HTTP/1.1
            // 100 Continue" ends at 21, which makes 25 with the blank line, and the next head
            // counts on from there.
            m_headBytes += end + 4;
            if (m_headBytes > m_limits.maxHeadBytes) {
                finishWithError(HttpError::Kind::tooLarge,
                                QStringLiteral("Cabecalho da resposta grande demais"));
                return;
            }
            const QByteArray head = m_buffer.left(end);
            m_buffer.remove(0, end + 4);
            if (!parseHead(head))
                return;
            // Interim answers (100 Continue) are followed by the real one.
            if (m_response.status >= 100 && m_response.status < 200) {
                // Interim fields must not mix with those of the final answer. The loop goes on
                // because that answer may already be in m_buffer; the head timer is not restarted.
                m_response = {};
                continue;
            }
            beginBody();
            return;
        }
    }

    bool parseHead(const QByteArray &head)
    {
        // Split at LF, with trimmed() removing the CR. Lines that have no name before a colon are
        // skipped and do not count towards kMaxHeaders.
        const QList<QByteArray> lines = head.split('\n');
        const std::optional<int> status = parseStatusLine(QByteArrayView(lines.first()).trimmed());
        if (!status) {
            finishWithError(HttpError::Kind::malformed, QStringLiteral("Resposta HTTP invalida"));
            return false;
        }
        m_response.status = *status;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            if (m_response.headers.size() >= kMaxHeaders) {
                finishWithError(HttpError::Kind::tooLarge,
                                QStringLiteral("Cabecalho da resposta grande demais"));
                return false;
            }
            m_response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return true;
    }

    void beginBody()
    {
        m_phase = Phase::body;
        // Limits the body as a whole, not the gap between two reads: nothing restarts it.
        m_timer->start(int(m_limits.bodyTimeout.count()));

        const QByteArray encoding = m_response.header("Transfer-Encoding").toLower();
        const QByteArray length = m_response.header("Content-Length");
        if (encoding.contains("chunked")) {
            m_bodyMode = BodyMode::chunked;
        } else if (!length.isNull()) {
            const std::optional<qint64> n = parseContentLength(length);
            if (!n) {
                finishWithError(HttpError::Kind::malformed, QStringLiteral("Resposta HTTP invalida"));
                return;
            }
            // Refused on the announcement alone, before the body is gathered.
            if (*n > m_limits.maxBodyBytes) {
                finishWithError(HttpError::Kind::tooLarge, QStringLiteral("Resposta grande demais"));
                return;
            }
            m_bodyMode = BodyMode::fixed;
            m_contentLength = *n;
        } else if (m_response.status == 204 || m_response.status == 304 || m_request.method == "HEAD") {
            m_bodyMode = BodyMode::fixed;
            m_contentLength = 0;
        } else {
            m_bodyMode = BodyMode::untilClose;
        }
    }

    // The body grows only here, so maxBodyBytes holds in every mode. On false the exchange is
    // already finished and m_buffer cleared: the caller must return.
    bool appendBody(QByteArrayView bytes)
    {
        if (m_response.body.size() + bytes.size() > m_limits.maxBodyBytes) {
            finishWithError(HttpError::Kind::tooLarge, QStringLiteral("Resposta grande demais"));
            return false;
        }
        m_response.body.append(bytes);
        return true;
    }

    void processBody()
    {
        switch (m_bodyMode) {
        case BodyMode::untilClose:
            if (appendBody(m_buffer))
                m_buffer.clear();
            return;
        case BodyMode::fixed: {
            // With a length of 10, 7 bytes stored and 5 buffered, 3 are missing: three are
            // appended, two are dropped, and the body is complete.
            const qsizetype missing = qsizetype(m_contentLength) - m_response.body.size();
            if (!appendBody(QByteArrayView(m_buffer).first(qMin(missing, m_buffer.size()))))
                return;
            m_buffer.clear(); // anything past the announced length is ignored
            if (m_response.body.size() == m_contentLength)
                succeed();
            return;
        }
        case BodyMode::chunked: processChunks(); return;
        }
    }

    // m_chunkStep and m_chunkLeft keep the place between reads, so a step short of input returns
    // and the next call resumes it. A chunk goes through size, data and dataEnd, then the next
    // size follows.
    void processChunks()
    {
        while (!m_finished) {
            switch (m_chunkStep) {
            case ChunkStep::size: {
                // The same cap whether the line came in one read or in pieces (a
                // line of the cap may wait for the end of its CRLF).
                const qsizetype eol = m_buffer.indexOf("\r\n");
                if ((eol < 0 && m_buffer.size() > kMaxChunkLine + 1) || eol > kMaxChunkLine) {
                    finishWithError(HttpError::Kind::malformed, QStringLiteral("Resposta HTTP invalida"));
                    return;
                }
                if (eol < 0)
                    return;
                QByteArray sizeText = m_buffer.left(eol);
                m_buffer.remove(0, eol + 2);
                const qsizetype ext = sizeText.indexOf(';');
                if (ext >= 0)
                    sizeText.truncate(ext);
                sizeText = sizeText.trimmed();
                bool ok = false;
                // Eight hex digits give at most 4294967295, well inside a qint64. "1A;x=y" has
                // been cut to "1A" and gives 26; an empty text leaves ok false.
                const qint64 size = sizeText.size() <= 8 ? sizeText.toLongLong(&ok, 16) : -1;
                if (!ok || size < 0) {
                    finishWithError(HttpError::Kind::malformed, QStringLiteral("Resposta HTTP invalida"));
                    return;
                }
                if (size == 0) {
                    succeed(); // trailers, if any, are not needed
                    return;
                }
                if (m_response.body.size() + size > m_limits.maxBodyBytes) {
                    finishWithError(HttpError::Kind::tooLarge, QStringLiteral("Resposta grande demais"));
                    return;
                }
                m_chunkLeft = size;
                m_chunkStep = ChunkStep::data;
                break;
            }
            case ChunkStep::data: {
                if (m_buffer.isEmpty())
                    return;
                // With 26 bytes left and 10 buffered, 10 are taken and 16 remain for later reads.
                // Bytes beyond the chunk stay in m_buffer for the next step.
                const qsizetype take = qsizetype(qMin<qint64>(m_chunkLeft, m_buffer.size()));
                if (!appendBody(QByteArrayView(m_buffer).first(take)))
                    return;
                m_buffer.remove(0, take);
                m_chunkLeft -= take;
                if (m_chunkLeft == 0)
                    m_chunkStep = ChunkStep::dataEnd;
                break;
            }
            case ChunkStep::dataEnd:
                // The CR may arrive before its LF; both are needed to judge.
                if (m_buffer.size() < 2)
                    return;
                if (!m_buffer.startsWith("\r\n")) {
                    finishWithError(HttpError::Kind::malformed, QStringLiteral("Resposta HTTP invalida"));
                    return;
                }
                m_buffer.remove(0, 2);
                m_chunkStep = ChunkStep::size;
                break;
            }
        }
    }

    void succeed()
    {
        if (m_finished)
            return;
        m_outcome->response = std::move(m_response);
        finish();
    }

    void finishWithError(HttpError::Kind kind, QString message)
    {
        if (m_finished)
            return;
        m_outcome->error.emplace(kind, std::move(message));
        finish();
    }

    void finish()
    {
        // Set first, so that nothing called below can end the exchange a second time.
        m_finished = true;
        m_phase = Phase::idle;
        if (m_timer)
            m_timer->stop();
        if (m_deadline)
            m_deadline->stop();
        if (m_socket) {
            // Forced close: nothing of this exchange stays open or reaches us.
            QObject::disconnect(m_socket, nullptr, this, nullptr);
            // Must follow the disconnect, as abort() can emit `disconnected` at once.
            m_socket->abort();
        }
        m_buffer.clear();
        // Comes last: the waiting coroutine reads the outcome once this is complete.
        m_outcome->done.complete();
    }

    HttpRequest m_request;
    HttpLimits m_limits;
    std::shared_ptr<Outcome> m_outcome;
    QPointer<QTcpSocket> m_socket;
    ClockTimer *m_timer = nullptr;
    ClockTimer *m_deadline = nullptr;
    Phase m_phase = Phase::idle;
    BodyMode m_bodyMode = BodyMode::untilClose;
    ChunkStep m_chunkStep = ChunkStep::size;
    qint64 m_chunkLeft = 0;
    qint64 m_contentLength = 0;
    // Bytes of completed heads only, interim ones included.
    qsizetype m_headBytes = 0;
    QByteArray m_buffer;
    HttpResponse m_response;
    bool m_finished = false;
};

} // namespace

// The exchange belongs to `owner`, whose destruction ends the wait with a `cancelled` error. An
// address refused in start() reaches the caller the same way, as an HttpError thrown after the
// wait.
QCoro::Task<HttpResponse> sendHttpRequest(QObject *owner, HttpRequest request, HttpLimits limits)
{
    auto outcome = std::make_shared<Outcome>();
    QPointer<Exchange> exchange = new Exchange(std::move(request), limits, outcome, owner);
    exchange->start();
    co_await outcome->done;
    // Null when the owner has already deleted the exchange; deleting null does nothing.
    delete exchange.data();
    if (outcome->error)
        throw *outcome->error;
    co_return std::move(*outcome->response);
}

} // namespace telvora::cast
