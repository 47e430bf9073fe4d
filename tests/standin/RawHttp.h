#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QPair>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

namespace telvora::test {

// One GET on a socket of its own, for what QNetworkAccessManager hides: the
// request target goes out byte for byte (so "+" and "%2B" stay apart), and
// the caller sees when the head and each piece of the body arrive, and
// whether the server has gone quiet with the connection still open.
//
//     RawHttp get(port, "/lista/trava.m3u");
//     QVERIFY(get.waitForHead(5000));
//     QVERIFY(get.staysQuiet(700));
class RawHttp
{
public:
    RawHttp(quint16 port, const QByteArray &target, const QByteArray &method = "GET",
            const QList<QPair<QByteArray, QByteArray>> &headers = {})
        : m_socket(std::make_unique<QTcpSocket>())
    {
        m_clock.start();
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(), [this] { read(); });
        m_socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        QByteArray request = method + ' ' + target
            + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nConnection: close\r\n";
        for (const auto &[name, value] : headers)
            request += name + ": " + value + "\r\n";
        request += "\r\n";
        m_socket->write(request);
        m_isHead = method == "HEAD";
    }

    // Called with each piece of the body instead of keeping it in body().
    void setBodySink(std::function<void(const QByteArray &)> sink) { m_sink = std::move(sink); }

    bool waitForHead(int timeoutMs)
    {
        return waitUntil([this] { return m_headDone; }, timeoutMs);
    }
    // Until at least `bytes` of the body have arrived.
    bool waitForBody(qint64 bytes, int timeoutMs)
    {
        return waitUntil([this, bytes] { return m_bodyBytes >= bytes; }, timeoutMs);
    }
    // Until the whole body (Content-Length) has arrived.
    bool waitForEnd(int timeoutMs)
    {
        return waitUntil([this] { return isComplete(); }, timeoutMs);
    }

    // True when nothing arrives for `ms` and the connection stays open.
    bool staysQuiet(int ms)
    {
        const qint64 before = m_received;
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        read();
        return m_received == before && isOpen();
    }

    bool isOpen() const { return m_socket->state() == QAbstractSocket::ConnectedState; }
    bool isComplete() const { return m_headDone && (m_isHead || m_bodyBytes >= m_contentLength); }

    int status() const { return m_status; }
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : m_headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    qint64 contentLength() const { return m_contentLength; }
    const QByteArray &body() const { return m_body; }
    qint64 bodyBytes() const { return m_bodyBytes; }
    qint64 headAfterMs() const { return m_headAfterMs; } // since the request went out

private:
    template<typename Done>
    bool waitUntil(Done done, int timeoutMs)
    {
        read();
        const QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired()) {
            if (m_socket->state() == QAbstractSocket::UnconnectedState && m_socket->bytesAvailable() == 0)
                break;
            QEventLoop loop;
            QObject::connect(m_socket.get(), &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(m_socket.get(), &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
            QTimer::singleShot(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 200)), &loop,
                               &QEventLoop::quit);
            loop.exec();
            read();
        }
        return done();
    }

    void read()
    {
        const QByteArray data = m_socket->readAll();
        if (data.isEmpty())
            return;
        m_received += data.size();
        if (m_headDone) {
            takeBody(data);
            return;
        }
        m_pending += data;
        const qsizetype end = m_pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_headAfterMs = m_clock.elapsed();
        const QList<QByteArray> lines = m_pending.left(end).split('\n');
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        m_status = statusLine.value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                m_headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        m_contentLength = header("content-length").toLongLong();
        m_headDone = true;
        const QByteArray rest = m_pending.mid(end + 4);
        m_pending.clear();
        if (!rest.isEmpty())
            takeBody(rest);
    }

    void takeBody(const QByteArray &data)
    {
        m_bodyBytes += data.size();
        if (m_sink)
            m_sink(data);
        else
            m_body += data;
    }

    std::unique_ptr<QTcpSocket> m_socket;
    QElapsedTimer m_clock;
    std::function<void(const QByteArray &)> m_sink;
    bool m_isHead = false;
    bool m_headDone = false;
    QByteArray m_pending;
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_contentLength = 0;
    QByteArray m_body;
    qint64 m_bodyBytes = 0;
    qint64 m_received = 0;
    qint64 m_headAfterMs = -1;
};

} // namespace telvora::test
