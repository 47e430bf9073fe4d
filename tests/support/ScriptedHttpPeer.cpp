/*
 * Plays scripted HTTP/1.1 answers, byte for byte and with timed pauses, to a client under test,
 * and records what that client sent. A ScriptedAnswer is a list of write, wait, close and stall
 * steps; ScriptedHttpPeer accepts loopback connections, parses each complete request, picks an
 * answer by route, queue or fallback, and runs its steps. Reading and running call each other on
 * one Connection, whose flags decide who may proceed. All of it depends on a spinning event loop,
 * so answers must be set before the request they are meant for arrives. FullBacklogPort stands
 * apart, offering a port where connecting hangs.
 */
#include "support/ScriptedHttpPeer.h"

#include "core/Clock.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#if defined(Q_OS_UNIX)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace telvora::test {

// ---- RecordedRequest -------------------------------------------------------

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    // The first match wins when a header is repeated. An absent header and one with an empty value
    // both give an empty result; headerCount() tells them apart.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

int RecordedRequest::headerCount(QByteArrayView name) const
{
    int n = 0;
    for (const auto &h : headers)
        n += h.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return n;
}

// ---- ScriptedAnswer --------------------------------------------------------

namespace {
QByteArray standardReason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 418: return "I'm a teapot";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
} // namespace

QByteArray ScriptedAnswer::head(int status, const HeaderList &headers, qint64 contentLength,
                                const QByteArray &reason)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' '
        + (reason.isEmpty() ? standardReason(status) : reason) + "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    // A negative length leaves the header out, as a chunked body or one ended by closing needs; 0
    // still writes "Content-Length: 0".
    if (contentLength >= 0)
        out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    out += "\r\n";
    return out;
}

QByteArray ScriptedAnswer::response(int status, const QByteArray &body, const HeaderList &headers)
{
    HeaderList all = headers;
    // The header matches what http() does with these bytes: raw() closes the connection after
    // writing them.
    all.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    return head(status, all, body.size()) + body;
}

QByteArray ScriptedAnswer::chunk(const QByteArray &bytes)
{
    // The size line is hexadecimal, so 26 bytes start with "1a". Empty input gives "0\r\n\r\n",
    // the chunk that ends a chunked body.
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

ScriptedAnswer ScriptedAnswer::http(int status, const QByteArray &body, const HeaderList &headers)
{
    return raw(response(status, body, headers));
}

ScriptedAnswer ScriptedAnswer::json(int status, const QByteArray &body)
{
    return http(status, body, {{"Content-Type", "application/json; charset=utf-8"}});
}

ScriptedAnswer ScriptedAnswer::raw(const QByteArray &bytes)
{
    ScriptedAnswer a;
    a.write(bytes).close();
    return a;
}

ScriptedAnswer ScriptedAnswer::silent()
{
    // The request is still read and recorded; the client then waits on an open connection that
    // sends nothing.
    ScriptedAnswer a;
    a.stall();
    return a;
}

ScriptedAnswer ScriptedAnswer::drip(const QByteArray &first, const QByteArray &piece, int everyMs, int times)
{
    ScriptedAnswer a;
    a.write(first);
    // Each wait comes before its piece: with everyMs 100 and times 3, `first` goes out at once and
    // the pieces about 100, 200 and 300 ms later. The connection then stays open, so the client
    // never sees an end.
    for (int i = 0; i < times; ++i)
        a.wait(everyMs).write(piece);
    a.stall();
    return a;
}

ScriptedAnswer ScriptedAnswer::closeAtOnce()
{
    ScriptedAnswer a;
    // The flag covers the whole script, wherever in the chain it is set. It is looked at when a
    // connection is accepted, and only on the queue's front or the fallback, so a routed answer
    // still waits for its request.
    a.beforeRequest().close();
    return a;
}

ScriptedAnswer ScriptedAnswer::closeAfterRequest()
{
    ScriptedAnswer a;
    a.close();
    return a;
}

ScriptedAnswer &ScriptedAnswer::write(const QByteArray &bytes)
{
    m_steps.append({Step::Kind::Write, bytes, 0});
    return *this;
}

ScriptedAnswer &ScriptedAnswer::wait(int msec)
{
    m_steps.append({Step::Kind::Wait, {}, msec});
    return *this;
}

ScriptedAnswer &ScriptedAnswer::close()
{
    m_steps.append({Step::Kind::Close, {}, 0});
    return *this;
}

ScriptedAnswer &ScriptedAnswer::stall()
{
    m_steps.append({Step::Kind::Stall, {}, 0});
    return *this;
}

ScriptedAnswer &ScriptedAnswer::beforeRequest(bool immediate)
{
    m_beforeRequest = immediate;
    return *this;
}

// ---- ScriptedHttpPeer ------------------------------------------------------

struct ScriptedHttpPeer::Connection {
    // Becomes null once the socket is deleted, while the Connection itself stays in m_connections,
    // so the pointer must be checked before use.
    QPointer<QTcpSocket> socket;
    int index = 0;
    QByteArray buffer;
    bool answering = false; // a script runs; further input waits
    bool finished = false;  // closed or stalled for good
    ScriptedAnswer answer;
    qsizetype step = 0;
};

ScriptedHttpPeer::ScriptedHttpPeer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_fallback(ScriptedAnswer::http(500, "no scripted answer"))
{
    connect(m_server, &QTcpServer::newConnection, this, &ScriptedHttpPeer::accept);
    // Port 0 lets the system pick a free one, which port() reports afterwards.
    m_server->listen(QHostAddress::LocalHost, 0);
}

ScriptedHttpPeer::~ScriptedHttpPeer()
{
    closeConnections();
}

bool ScriptedHttpPeer::isListening() const
{
    return m_server->isListening();
}

quint16 ScriptedHttpPeer::port() const
{
    return m_server->serverPort();
}

QString ScriptedHttpPeer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString ScriptedHttpPeer::url(const QString &path) const
{
    return baseUrl() + path;
}

void ScriptedHttpPeer::enqueue(const ScriptedAnswer &answer)
{
    m_queue.append(answer);
}

void ScriptedHttpPeer::setFallback(const ScriptedAnswer &answer)
{
    m_fallback = answer;
}

bool ScriptedHttpPeer::waitForRequests(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

bool ScriptedHttpPeer::waitForConnections(int count, int timeoutMs)
{
    // Counts every connection accepted so far, closed ones included; openConnections() gives those
    // still connected.
    return QTest::qWaitFor([&] { return m_connectionCount >= count; }, timeoutMs);
}

int ScriptedHttpPeer::openConnections() const
{
    int n = 0;
    for (const auto &c : m_connections)
        n += (c->socket && c->socket->state() == QAbstractSocket::ConnectedState) ? 1 : 0;
    return n;
}

void ScriptedHttpPeer::closeConnections()
{
    for (auto &c : m_connections) {
        // Set before abort(), which emits `disconnected` synchronously, so no script or parsing
        // goes on for this connection.
        c->finished = true;
        if (c->socket)
            c->socket->abort();
    }
}

quint16 ScriptedHttpPeer::refusedPort()
{
    QTcpServer probe;
    // Binding and closing again yields a port number with no listener behind it, so connecting to
    // it is refused. 0 means no port could be bound.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

const ScriptedAnswer &ScriptedHttpPeer::nextAnswer() const
{
    return m_queue.isEmpty() ? m_fallback : m_queue.first();
}

ScriptedAnswer ScriptedHttpPeer::takeAnswer(const QByteArray &target)
{
    const qsizetype query = target.indexOf('?');
    const QByteArray path = query < 0 ? target : target.left(query);
    // Routes go before the queue, match the path without its query ("/a?x=1" finds "/a") and are
    // not used up. A routed request leaves the queue untouched, and of two routes for one path the
    // first added wins.
    for (const auto &[routed, answer] : std::as_const(m_routes)) {
        if (routed == path)
            return answer;
    }
    return m_queue.isEmpty() ? m_fallback : m_queue.takeFirst();
}

void ScriptedHttpPeer::route(const QByteArray &path, const ScriptedAnswer &answer)
{
    m_routes.append({path, answer});
}

void ScriptedHttpPeer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto owned = std::make_unique<Connection>();
        // The handlers keep this raw pointer. It stays valid when m_connections grows, because the
        // vector holds owning pointers and not the objects themselves.
        Connection *c = owned.get();
        c->socket = socket;
        c->index = m_connectionCount++;
        m_connections.push_back(std::move(owned));

        connect(socket, &QTcpSocket::readyRead, this, [this, c] { readFrom(c); });
        connect(socket, &QTcpSocket::disconnected, this, [c, socket] {
            c->finished = true;
            socket->deleteLater();
        });

        // Peeks without taking, so an ordinary answer stays queued until a full request has
        // arrived.
        if (nextAnswer().startsBeforeRequest()) {
            c->answer = takeAnswer();
            c->answering = true;
            c->step = 0;
            run(c);
        }
    }
}

void ScriptedHttpPeer::readFrom(Connection *c)
{
    if (!c->socket)
        return;
    // Input is buffered even while a script runs; the loop below leaves it unparsed until run()
    // clears `answering` and calls back here.
    c->buffer += c->socket->readAll();
    while (!c->answering && !c->finished) {
        // A head may arrive in several reads; until its blank line is in, the bytes just stay in
        // the buffer.
        const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
        RecordedRequest request;
        request.connection = c->index;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.version = requestLine.value(2);
        qint64 contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon);
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // With the blank line at offset 40 and a Content-Length of 5 the request takes 40 + 4 + 5
        // = 49 bytes; a buffer of 47 waits for the next read. Bytes past 49 belong to the next
        // request.
        const qsizetype total = headEnd + 4 + contentLength;
        if (c->buffer.size() < total)
            return;
        request.body = c->buffer.mid(headEnd + 4, contentLength);
        request.raw = c->buffer.left(total);
        // Must come before run(), which may re-enter readFrom() and would otherwise parse the same
        // request again.
        c->buffer.remove(0, total);

        m_requests.append(request);
        c->answer = takeAnswer(request.target);
        c->answering = true;
        c->step = 0;
        // Emitted once the request is stored and its answer taken, but before any step runs. A
        // directly connected slot that enqueues an answer therefore affects a later request, not
        // this one.
        Q_EMIT requestReceived(int(m_requests.size() - 1));
        run(c);
    }
}

void ScriptedHttpPeer::run(Connection *c)
{
    while (c->socket && !c->finished && c->step < c->answer.steps().size()) {
        // The step counter moves on before the step runs, so the call made after a wait resumes
        // with the following step.
        const ScriptedAnswer::Step &step = c->answer.steps()[c->step++];
        switch (step.kind) {
        case ScriptedAnswer::Step::Kind::Write:
            c->socket->write(step.bytes);
            c->socket->flush();
            break;
        case ScriptedAnswer::Step::Kind::Wait: {
            ClockTimer *timer = Clock::instance().createTimer(c->socket);
            timer->setSingleShot(true);
            connect(timer, &ClockTimer::timeout, this, [this, c, timer] {
                timer->deleteLater();
                run(c);
            });
            timer->start(step.msec);
            // `answering` stays true during the pause, so requests that arrive meanwhile are held
            // back.
            return;
        }
        case ScriptedAnswer::Step::Kind::Close:
            c->finished = true;
            // Bytes already written are still sent before the socket closes, unlike the abort() in
            // closeConnections().
            c->socket->disconnectFromHost();
            return;
        // Only marks the connection finished: the socket stays open, and neither later steps nor
        // further requests are handled.
        case ScriptedAnswer::Step::Kind::Stall: c->finished = true; return;
        }
    }
    // A script that ran out without closing or stalling keeps the connection alive. Requests
    // buffered in the meantime are picked up now, since no new readyRead need come for them.
    if (c->socket && !c->finished) {
        c->answering = false;
        readFrom(c);
    }
}

// ---- FullBacklogPort -------------------------------------------------------

FullBacklogPort::FullBacklogPort()
{
#if defined(Q_OS_UNIX)
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        return;
    // The port is left at 0 so that the kernel chooses one; getsockname() then writes it into
    // `address`, which the fillers connect to.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A backlog of 0 leaves room for one pending connection; the fillers take
    // it, and the kernel then drops further attempts' SYNs, so they hang.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 0) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (filler < 0)
            continue;
        ::fcntl(filler, F_SETFL, ::fcntl(filler, F_GETFL) | O_NONBLOCK);
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        // Kept open until the destructor, as nothing ever accepts them and they have to go on
        // occupying the queue.
        m_fillers.append(filler);
    }
    QTest::qWait(20); // let the fillers' handshakes fill the queue
    m_port = ntohs(address.sin_port);
#endif
}

FullBacklogPort::~FullBacklogPort()
{
#if defined(Q_OS_UNIX)
    for (int fd : m_fillers)
        ::close(fd);
    if (m_listener >= 0)
        ::close(m_listener);
#endif
}

QString FullBacklogPort::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

} // namespace telvora::test
