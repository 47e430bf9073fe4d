#include "core/HttpFrontend.h"

#include "core/Reply.h"
#include "core/Router.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHttpServerRequest>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <cstring>

Q_LOGGING_CATEGORY(lcHttp, "telvora.standin.http")
// One line per request (method, path, endpoint, status, time); never a body,
// header value or token.
Q_LOGGING_CATEGORY(lcRequests, "telvora.standin.requests")

namespace telvora::standin {

namespace {
constexpr const char *pendingBytesProperty = "standinPendingBytes";
constexpr const char *controlPrefix = "/__standin/";

// Counts what a connection has sent since its last complete request and
// refuses it past the limit, before Qt's parser has buffered it all.
class BoundedTcpServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Connected before the HTTP server's own slot, so it runs first.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            const qint64 pending = socket->property(pendingBytesProperty).toLongLong()
                + socket->bytesAvailable();
            socket->setProperty(pendingBytesProperty, pending);
            if (pending <= HttpFrontend::maxRequestBytes)
                return;
            qCWarning(lcHttp) << "request larger than" << HttpFrontend::maxRequestBytes << "bytes refused";
            // Nothing more of this connection reaches the parser.
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            const QByteArray body = Reply::error(413, QStringLiteral("Requisicao grande demais.")).body();
            socket->write("HTTP/1.1 413 Payload Too Large\r\n"
                          "Content-Type: application/json; charset=utf-8\r\n"
                          "Connection: close\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        addPendingConnection(socket);
    }
};

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

bool wantsClose(const HttpRequest &request)
{
    return request.header("connection").trimmed().toLower() == "close";
}

QByteArray head(int status, const HttpResponse &response, qint64 length, bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

// Parses a single "bytes=a-b", "bytes=a-" or "bytes=-n" range against `size`.
// Returns false for a header that asks for something else (the whole file is
// sent then); sets `unsatisfiable` for a range outside the file.
bool parseRange(const QByteArray &header, qint64 size, qint64 *from, qint64 *to, bool *unsatisfiable)
{
    static const QRegularExpression re(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto m = re.match(QString::fromLatin1(header.trimmed()));
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return false;
    *unsatisfiable = false;
    if (m.captured(1).isEmpty()) {
        const qint64 suffix = m.captured(2).toLongLong();
        if (suffix <= 0 || size == 0) {
            *unsatisfiable = true;
            return true;
        }
        *from = qMax<qint64>(0, size - suffix);
        *to = size - 1;
        return true;
    }
    *from = m.captured(1).toLongLong();
    *to = m.captured(2).isEmpty() ? size - 1 : qMin(m.captured(2).toLongLong(), size - 1);
    if (*from >= size || *from > *to)
        *unsatisfiable = true;
    return true;
}

// A body made while it is sent (HttpResponse::stream) as a random-access
// device, so that it goes out exactly like a file: ranges, pause and all.
class GeneratedBody : public QIODevice
{
public:
    GeneratedBody(std::function<QByteArray(qint64, qint64)> source, qint64 length)
        : m_source(std::move(source))
        , m_length(length)
    {
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }
    bool seek(qint64 pos) override
    {
        if (pos < 0 || pos > m_length || !QIODevice::seek(pos))
            return false;
        m_offset = pos;
        return true;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 want = qMin(maxSize, m_length - m_offset);
        if (want <= 0)
            return 0;
        const QByteArray bytes = m_source(m_offset, want);
        if (bytes.size() != want)
            return -1; // the source broke its length: FileStreamer aborts
        std::memcpy(data, bytes.constData(), size_t(want));
        m_offset += want;
        return want;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::function<QByteArray(qint64, qint64)> m_source;
    qint64 m_length;
    qint64 m_offset = 0;
};

// Feeds a file (or generated body) range to a socket as fast as the socket
// drains; a child of the socket, so it ends with the connection. With
// `pauseAfter` (>= 0) it stops once that many bytes of the range have left
// its buffer, stays silent for `pauseMs` and then sends the rest.
class FileStreamer : public QObject
{
public:
    FileStreamer(QTcpSocket *socket, QIODevice *file, qint64 remaining, bool closeAfter,
                 qint64 pauseAfter = -1, int pauseMs = 0)
        : QObject(socket)
        , m_socket(socket)
        , m_file(file)
        , m_remaining(remaining)
        , m_untilPause(pauseMs > 0 ? pauseAfter : -1)
        , m_closeAfter(closeAfter)
    {
        m_file->setParent(this);
        if (m_untilPause >= 0) {
            m_pause = new QTimer(this);
            m_pause->setSingleShot(true);
            m_pause->setTimerType(Qt::PreciseTimer); // a coarse one may end the pause early
            m_pause->setInterval(pauseMs);
            connect(m_pause, &QTimer::timeout, this, &FileStreamer::resume);
        }
        connect(socket, &QTcpSocket::bytesWritten, this, &FileStreamer::pump);
        pump();
    }

private:
    void pump()
    {
        if (m_pause && m_pause->isActive())
            return;
        constexpr qint64 chunk = 64 * 1024;
        while (m_remaining > 0 && m_socket->bytesToWrite() < 4 * chunk) {
            if (m_untilPause == 0) {
                // Silent from the moment the bytes before the pause are out
                // of our hands; bytesWritten brings us back until then.
                if (m_socket->bytesToWrite() == 0) {
                    m_untilPause = -1;
                    m_pause->start();
                }
                return;
            }
            qint64 want = qMin(chunk, m_remaining);
            if (m_untilPause > 0)
                want = qMin(want, m_untilPause);
            const QByteArray data = m_file->read(want);
            if (data.isEmpty()) {
                m_socket->abort(); // the file shrank under us: the length sent is wrong
                return;
            }
            m_remaining -= data.size();
            if (m_untilPause > 0)
                m_untilPause -= data.size();
            m_socket->write(data);
        }
        if (m_remaining == 0) {
            if (m_closeAfter)
                m_socket->disconnectFromHost();
            deleteLater();
        }
    }

    void resume()
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            deleteLater(); // the client left during the pause
            return;
        }
        pump();
    }

    QTcpSocket *m_socket;
    QIODevice *m_file;
    qint64 m_remaining;
    qint64 m_untilPause; // bytes still to send before the pause; -1: no pause, or it is over
    bool m_closeAfter;
    QTimer *m_pause = nullptr;
};
} // namespace

HttpFrontend::HttpFrontend(Router &router, Faults *faults, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_router(router)
    , m_faults(faults)
{
}

quint16 HttpFrontend::listenOnLoopback(quint16 port, QString *error)
{
    auto *server = new BoundedTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        *error = server->errorString();
        delete server;
        return 0;
    }
    bind(server);
    m_port = server->serverPort();
    return m_port;
}

bool HttpFrontend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    socket->setProperty(pendingBytesProperty, 0);

    HttpRequest copy;
    copy.method = methodName(request.method());
    copy.path = request.url().path();
    copy.query = request.query();
    copy.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
    copy.headers = request.headers();
    copy.body = request.body();
    copy.localPort = m_port;

    std::optional<Fault> fault;
    if (m_faults && !copy.path.startsWith(QLatin1String(controlPrefix)))
        fault = m_faults->take(copy);

    const QPointer<QTcpSocket> guard(socket);
    if (fault && fault->delayMs > 0) {
        QTimer::singleShot(fault->delayMs, this, [this, guard, copy, fault] { respond(guard, copy, fault); });
    } else {
        respond(guard, copy, fault);
    }
    return true;
}

void HttpFrontend::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // handleRequest() takes every request; this only guards against a change
    // in Qt's dispatch.
    socket->disconnectFromHost();
}

void HttpFrontend::respond(const QPointer<QTcpSocket> &socket, const HttpRequest &request,
                           const std::optional<Fault> &fault)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return; // the client gave up while a delay ran
    QElapsedTimer timer;
    timer.start();

    HttpResponse response;
    if (fault && fault->drop) {
        response.dropConnection = true;
    } else if (fault && fault->body) {
        response = HttpResponse::bytes(fault->status.value_or(200), *fault->body,
                                       "application/json; charset=utf-8");
    } else {
        response = m_router.dispatch(request);
        if (fault && fault->status)
            response.status = *fault->status;
    }

    QString file, endpoint;
    Router::gatewayKey(request, &file, &endpoint);
    qCDebug(lcRequests).noquote() << request.method << request.path
                                  << (endpoint.isEmpty() ? QString() : endpoint) << "->"
                                  << (response.dropConnection ? QStringLiteral("dropped")
                                                              : QString::number(response.status))
                                  << (fault ? "(fault)" : "") << timer.elapsed() << "ms";

    if (response.dropConnection) {
        socket->abort();
        return;
    }
    if (response.headDelayMs > 0) {
        // A slow server: the connection stays open and silent meanwhile.
        const int delay = response.headDelayMs;
        response.headDelayMs = 0;
        QTimer::singleShot(delay, Qt::PreciseTimer, this,
                           [this, guard = socket, request, response = std::move(response)]() mutable {
                               if (guard && guard->state() == QAbstractSocket::ConnectedState)
                                   write(guard, request, std::move(response));
                           });
        return;
    }
    write(socket, request, std::move(response));
}

void HttpFrontend::write(QTcpSocket *socket, const HttpRequest &request, HttpResponse response)
{
    const bool close = wantsClose(request);
    if (!response.filePath.isEmpty()) {
        writeFile(socket, request, response, close);
        return;
    }
    if (response.stream) {
        auto *body = new GeneratedBody(response.stream, qMax<qint64>(0, response.streamLength));
        body->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        writeBody(socket, request, response, body, close);
        return;
    }
    socket->write(head(response.status, response, response.body.size(), close));
    if (request.method != "HEAD")
        socket->write(response.body);
    if (close)
        socket->disconnectFromHost();
}

void HttpFrontend::writeFile(QTcpSocket *socket, const HttpRequest &request, const HttpResponse &response,
                             bool closeAfter)
{
    auto *file = new QFile(response.filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        write(socket, request, Reply::error(404, QStringLiteral("Recurso nao encontrado.")).toHttp());
        return;
    }
    writeBody(socket, request, response, file, closeAfter);
}

void HttpFrontend::writeBody(QTcpSocket *socket, const HttpRequest &request, const HttpResponse &response,
                             QIODevice *file, bool closeAfter)
{
    const qint64 size = file->size();
    HttpResponse headers = response;
    headers.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    qint64 from = 0, to = size - 1;
    bool unsatisfiable = false;
    int status = response.status;
    if (parseRange(request.header("range"), size, &from, &to, &unsatisfiable)) {
        if (unsatisfiable) {
            delete file;
            HttpResponse refusal = HttpResponse::bytes(416, {}, {});
            refusal.headers.append(
                qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)));
            write(socket, request, refusal);
            return;
        }
        status = 206;
        headers.headers.append(qMakePair(QByteArray("Content-Range"),
                                         "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to)
                                             + '/' + QByteArray::number(size)));
    }
    const qint64 length = size == 0 ? 0 : to - from + 1;
    socket->write(head(status, headers, length, closeAfter));
    if (request.method == "HEAD" || length == 0) {
        delete file;
        if (closeAfter)
            socket->disconnectFromHost();
        return;
    }
    file->seek(from);
    // The pause point must fall inside this range: a request that starts at
    // or past it (a player reconnecting after the stall) goes at full speed.
    const bool pauses = response.pauseMs > 0 && response.pauseAtByte > from && response.pauseAtByte <= to;
    new FileStreamer(socket, file, length, closeAfter, pauses ? response.pauseAtByte - from : -1,
                     pauses ? response.pauseMs : 0);
}

} // namespace telvora::standin
