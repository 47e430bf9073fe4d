#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <list>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace telvora::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request as the peer received it, byte for byte.
struct RecordedRequest {
    QByteArray method;   // "POST"
    QByteArray target;   // as in the request line: "/telvora_2_0/api/auth_service_v1.php"
    QByteArray version;  // "HTTP/1.1"
    HeaderList headers;  // in the order sent, names as sent
    QByteArray body;     // exactly Content-Length bytes
    QByteArray raw;      // the whole request
    int connection = -1; // 0-based index of the connection it came on

    // First value of a header, names compared case-insensitively; a null
    // QByteArray when the header is absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const { return headerCount(name) > 0; }
    int headerCount(QByteArrayView name) const;
};

// What the peer does on one connection: a script of raw writes, waits (on
// telvora::Clock, so a FakeClock drives them), a close or a stall. By default
// the script starts once a complete request has been read; beforeRequest()
// starts it as soon as the connection is accepted. A script that ends without
// close() or stall() leaves the connection open for the next request.
class ScriptedAnswer
{
public:
    ScriptedAnswer() = default;

    // A well-formed HTTP/1.1 answer (Content-Length, "Connection: close"), then close.
    static ScriptedAnswer http(int status, const QByteArray &body = {}, const HeaderList &headers = {});
    // The same with "Content-Type: application/json; charset=utf-8".
    static ScriptedAnswer json(int status, const QByteArray &body);
    // These bytes exactly, then close.
    static ScriptedAnswer raw(const QByteArray &bytes);
    // Reads the request and never answers; the connection stays open.
    static ScriptedAnswer silent();
    // Closes the connection as soon as it is accepted, before reading a byte.
    static ScriptedAnswer closeAtOnce();
    // Reads the request, then closes without answering a byte.
    static ScriptedAnswer closeAfterRequest();
    // `first` at once, then `piece` every `everyMs`, `times` times; the
    // connection stays open. A server that never lets an idle limit pass.
    static ScriptedAnswer drip(const QByteArray &first, const QByteArray &piece, int everyMs, int times);

    ScriptedAnswer &write(const QByteArray &bytes);
    ScriptedAnswer &wait(int msec);
    ScriptedAnswer &close();
    ScriptedAnswer &stall();
    ScriptedAnswer &beforeRequest(bool immediate = true);

    // Status line and headers of an answer, ending with the blank line.
    // `contentLength` < 0 leaves Content-Length out. An empty `reason` uses a
    // standard one ("OK", "Not Found", ...), or "Status" when none is known.
    static QByteArray head(int status, const HeaderList &headers = {}, qint64 contentLength = -1,
                           const QByteArray &reason = {});
    static QByteArray response(int status, const QByteArray &body, const HeaderList &headers = {});
    // One chunk of a chunked body ("Transfer-Encoding: chunked"), and the
    // empty chunk that ends such a body.
    static QByteArray chunk(const QByteArray &bytes);
    static QByteArray lastChunk() { return "0\r\n\r\n"; }

    struct Step {
        enum class Kind { Write, Wait, Close, Stall };
        Kind kind;
        QByteArray bytes;
        int msec = 0;
    };
    const QList<Step> &steps() const { return m_steps; }
    bool startsBeforeRequest() const { return m_beforeRequest; }

private:
    QList<Step> m_steps;
    bool m_beforeRequest = false;
};

// A raw HTTP/1.1 server on 127.0.0.1 (a free port) for tests that cross the
// network: it records every request and answers with scripted bytes, so a
// test controls exactly what the client sees (stalls, early closes, broken
// heads, odd statuses). Answers are taken in order from the queue, then the
// fallback (HTTP 500 "no scripted answer" unless set). Request bodies must
// carry Content-Length (chunked uploads are not read). Everything runs on the
// thread that owns the peer; its connections end with it.
class ScriptedHttpPeer : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedHttpPeer(QObject *parent = nullptr);
    ~ScriptedHttpPeer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>", the form of AppConfig::backendBaseUrl.
    QString baseUrl() const;
    // baseUrl() + path; `path` starts with a slash.
    QString url(const QString &path = QStringLiteral("/")) const;

    void enqueue(const ScriptedAnswer &answer);
    void setFallback(const ScriptedAnswer &answer);
    // Answers every request for `path` (the target without its query) with
    // `answer`, before the queue and the fallback: for clients that ask for
    // several addresses in an order of their own (a player's playlists).
    // Not for answers that start before the request.
    void route(const QByteArray &path, const ScriptedAnswer &answer);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    // Connections accepted so far, and those still open (neither side closed).
    int connectionCount() const { return m_connectionCount; }
    int openConnections() const;
    // Processes events until that many requests (connections) arrived.
    bool waitForRequests(int count, int timeoutMs = 5000);
    bool waitForConnections(int count, int timeoutMs = 5000);
    // Aborts every open connection.
    void closeConnections();

    // A loopback port that nothing listens on: connecting to it is refused.
    static quint16 refusedPort();

Q_SIGNALS:
    void requestReceived(int index);

private:
    struct Connection;
    void accept();
    void readFrom(Connection *connection);
    void run(Connection *connection);
    ScriptedAnswer takeAnswer(const QByteArray &target = {});
    const ScriptedAnswer &nextAnswer() const;

    QTcpServer *m_server;
    QList<ScriptedAnswer> m_queue;
    ScriptedAnswer m_fallback;
    QList<QPair<QByteArray, ScriptedAnswer>> m_routes;
    QList<RecordedRequest> m_requests;
    std::list<std::unique_ptr<Connection>> m_connections;
    int m_connectionCount = 0;
};

// A loopback port that listens but whose accept queue is full, so a new
// connection attempt neither succeeds nor is refused: it hangs until the
// client gives up. For connect time-outs. Unix only; isValid() is false
// where it cannot be made.
class FullBacklogPort
{
public:
    FullBacklogPort();
    ~FullBacklogPort();
    FullBacklogPort(const FullBacklogPort &) = delete;
    FullBacklogPort &operator=(const FullBacklogPort &) = delete;

    bool isValid() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString baseUrl() const;

private:
    int m_listener = -1;
    QList<int> m_fillers;
    quint16 m_port = 0;
};

} // namespace telvora::test
