#pragma once

#include "core/Faults.h"
#include "core/Http.h"

#include <QAbstractHttpServer>
#include <QPointer>
#include <QTcpSocket>

#include <optional>

namespace telvora::standin {

class Router;

// The HTTP side of the stand-in: accepts connections on 127.0.0.1 only,
// copies each request out of Qt's parser, applies the fault switch (when one
// is given) and writes the router's answer. Requests larger than
// maxRequestBytes are refused with 413 and the connection is closed, so a
// client cannot make the stand-in buffer without bound.
class HttpFrontend : public QAbstractHttpServer
{
    Q_OBJECT
public:
    static constexpr qint64 maxRequestBytes = 1024 * 1024;

    // `faults` is null unless the stand-in runs with --enable-faults.
    HttpFrontend(Router &router, Faults *faults, QObject *parent = nullptr);

    // Listens on 127.0.0.1:`port` (0: a free port). Returns the port, or 0
    // with `error` set.
    quint16 listenOnLoopback(quint16 port, QString *error);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void respond(const QPointer<QTcpSocket> &socket, const HttpRequest &request,
                 const std::optional<Fault> &fault);
    void write(QTcpSocket *socket, const HttpRequest &request, HttpResponse response);
    void writeFile(QTcpSocket *socket, const HttpRequest &request, const HttpResponse &response,
                   bool closeAfter);
    // Sends an open file or generated body (taking it over), with the
    // request's byte range and the response's pause.
    void writeBody(QTcpSocket *socket, const HttpRequest &request, const HttpResponse &response,
                   QIODevice *body, bool closeAfter);

    Router &m_router;
    Faults *m_faults;
    quint16 m_port = 0;
};

} // namespace telvora::standin
